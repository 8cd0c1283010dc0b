// The colours of a cell that has none of its own.
#pragma once

#include <string_view>

namespace vellor {

// Black text on a white fill, AARRGGBB: the colours of every cell without a style of its own,
// in a decoded table and on a sheet alike.
constexpr std::string_view defaultFontColor = "FF000000";
constexpr std::string_view defaultBackgroundColor = "FFFFFFFF";

}  // namespace vellor
