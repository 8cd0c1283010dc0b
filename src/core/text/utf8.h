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

// The byte-order mark of UTF-8.
inline constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// The bytes without a leading UTF-8 byte-order mark.
std::string_view dropByteOrderMark(std::string_view bytes);

// What strict decoding makes of one sequence.
enum class Utf8Sequence : std::uint8_t {
  ok,
  truncated,  // the bytes end inside a well-formed beginning
  malformed,  // a byte that starts no sequence or does not continue it, an overlong form, a
              // surrogate or a code point above U+10FFFF
};

// The length of the sequence that a lead byte starts (0: it starts none) and the range its
// second byte must lie in; the narrowed ranges shut out overlong forms, surrogates and code points
// above U+10FFFF.
struct Utf8Lead {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

constexpr Utf8Lead utf8Lead(unsigned char c) {
  if (c < 0x80) return {1, 0, 0};
  if (c < 0xC2) return {0, 0, 0};
  if (c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Decodes strictly the sequence at `p` (below `end`), whose first byte is 0x80 or above; on `ok`
// sets `codePoint` and `length`. Inline for the inner loops of the checks and the XML reader; the
// reader calls it through a function of its own, since inlined into every name scan it makes
// tag-heavy parts read slower.
inline Utf8Sequence decodeUtf8Sequence(const char* p, const char* end, char32_t& codePoint,
                                       std::size_t& length) {
  const auto byte = [p](std::size_t k) { return static_cast<unsigned char>(p[k]); };
  const Utf8Lead lead = utf8Lead(byte(0));
  if (lead.length == 0) return Utf8Sequence::malformed;
  std::uint32_t value = byte(0) & (0x7Fu >> lead.length);
  for (std::size_t k = 1; k < lead.length; ++k) {
    if (p + k >= end) return Utf8Sequence::truncated;
    const unsigned char next = byte(k);
    if (k == 1 ? (next < lead.low || next > lead.high) : (next & 0xC0) != 0x80)
      return Utf8Sequence::malformed;
    value = (value << 6) | (next & 0x3Fu);
  }
  codePoint = static_cast<char32_t>(value);
  length = lead.length;
  return Utf8Sequence::ok;
}

// The offset of the first malformed sequence in the bytes, or their size; a well-formed beginning
// cut off by the end counts as fine.
std::size_t firstMalformedUtf8(std::string_view bytes);

// The length of the beginning of a sequence that the bytes end inside (its lead byte and the
// continuation bytes after it), 0 when the last sequence is complete; judged by the lead byte
// alone, so the bytes are not checked.
constexpr std::size_t truncatedSequenceLength(std::string_view bytes) {
  for (std::size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
    const char byte = bytes[bytes.size() - k];
    if (isContinuationByte(byte)) continue;
    return codePointLength(byte) > k ? k : 0;
  }
  return 0;
}

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The text of strictly decoded bytes, a leading byte-order mark dropped; throws DecodingError on
// malformed bytes, naming `what` (a file or part name) in the message.
std::string_view decodeUtf8(std::string_view bytes, std::string_view what);

// Reads the code point at `pos` of valid UTF-8 and advances `pos` past it.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

// Writes the UTF-8 form of a code point (at most four bytes) to `out`; gives its length.
std::size_t encodeCodePoint(char32_t codePoint, char* out);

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
