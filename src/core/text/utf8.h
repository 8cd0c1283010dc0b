// Strict UTF-8: checking bytes whole or in pieces, and code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vellor {

// Texts are held as UTF-8 throughout; "decoding" bytes means checking them strictly.

// Whether a byte continues a code point (10xxxxxx) instead of starting one.
constexpr bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The number of bytes of the code point that begins with `lead`.
constexpr std::size_t codePointLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// The start of the code point that ends just before `end` (which is above `begin`): at most three
// continuation bytes are stepped over, and never `begin`.
constexpr std::size_t previousCodePoint(std::string_view text, std::size_t end, std::size_t begin = 0) {
  std::size_t start = end - 1;
  while (start > begin && end - start < 4 && isContinuationByte(text[start])) --start;
  return start;
}

// The code points of valid UTF-8.
constexpr std::size_t countCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) count += isContinuationByte(byte) ? 0 : 1;
  return count;
}

// The bytes without a leading UTF-8 byte-order mark (EF BB BF).
std::string_view dropByteOrderMark(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The text of strictly decoded bytes, a leading byte-order mark dropped; throws DecodingError on
// malformed bytes, naming `what` (a file or part name) in the message.
std::string_view decodeUtf8(std::string_view bytes, std::string_view what);

// Reads the code point at `pos` of valid UTF-8 and advances `pos` past it.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point.
void appendCodePoint(std::string& out, char32_t codePoint);

// Strict UTF-8 check over a byte stream that arrives in pieces; a sequence may be split between pieces.
class Utf8StreamValidator {
 public:
  explicit Utf8StreamValidator(std::string what) : _what(std::move(what)) {}
  // Checks the next piece; throws DecodingError on malformed bytes.
  void feed(std::string_view bytes);
  // Throws DecodingError when the stream ended inside a sequence.
  void finish() const;

 private:
  std::string _what;
  std::size_t _offset = 0;         // bytes of the stream accepted so far
  unsigned char _pending[4] = {};  // start of a sequence cut off by the end of a piece
  std::uint32_t _pendingLength = 0;
};

}  // namespace vellor
