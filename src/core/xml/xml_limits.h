// The limits every XML parser here keeps to.
#pragma once

#include <cstddef>

namespace vellor {

// Largest text node, CDATA section or single piece of markup a parser accepts (RangeError beyond).
constexpr std::size_t maxXmlTextSize = 64u * 1024 * 1024;

}  // namespace vellor
