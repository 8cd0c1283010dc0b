// The whitespace set with which texts are trimmed.
#include "core/text/whitespace.h"

#include <cstddef>

#include "core/text/utf8.h"

namespace vellor {

bool isWhitespace(char32_t codePoint) {
  // Below 0x80 only tab through carriage return (0x09..0x0D) and the space count.
  if (codePoint < 0x80) return (codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x20;
  switch (codePoint) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return codePoint >= 0x2000 && codePoint <= 0x200A;
  }
}

std::string_view trimWhitespace(std::string_view text) {
  std::size_t begin = 0;
  // Steps forward one code point at a time, so begin moves only past whitespace; an all-whitespace
  // text leaves begin at its size and yields an empty view.
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!isWhitespace(nextCodePoint(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previousCodePoint(text, end, begin);
    std::size_t next = start;
    const char32_t codePoint = nextCodePoint(text, next);
    // The character found backwards must end exactly at `end`; otherwise trimming stops and the
    // tail stays.
    if (next != end || !isWhitespace(codePoint)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace vellor
