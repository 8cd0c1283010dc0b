// How the parts of an OpenDocument package are named.
#pragma once

#include <string_view>

namespace vellor {

// The member of an OpenDocument package that holds the document's content.
constexpr std::string_view odsContentPart = "content.xml";

}  // namespace vellor
