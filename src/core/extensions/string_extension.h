// Text helpers over UTF-8: case, user-perceived characters and ranges of them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellor {

// Text helpers over UTF-8 texts.
struct StringExtension {
  // The user-perceived characters (extended grapheme clusters) from `start` up to, not including,
  // `end`, or to the end of the text without `end`. Throws RangeError when a position lies outside.
  static std::string getRange(std::string_view text, std::size_t start,
                              std::optional<std::size_t> end = std::nullopt);
  // Both texts compared lower-cased.
  static bool equalsIgnoreCase(std::string_view text, std::string_view other);
  // The whole text matches ^[+-]?\d+$ (ASCII digits).
  static bool isInteger(std::string_view text);
  // The text with every letter lower-cased (full Unicode case mapping per code point).
  static std::string toLowerCase(std::string_view text);
  // The text with every letter upper-cased.
  static std::string toUpperCase(std::string_view text);
};

}  // namespace vellor
