// Strict UTF-8: checking bytes whole or in pieces, and code points.
#include "core/text/utf8.h"

#include <array>
#include <cstring>

#include "core/errors.h"

namespace vellor {

namespace {

constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Length of the sequence that a lead byte starts, and the allowed range of its second byte;
// the narrowed ranges shut out overlong forms, surrogates and code points above U+10FFFF.
struct Lead {
  std::uint8_t length;  // 0: not a lead byte
  unsigned char low;
  unsigned char high;
};

constexpr Lead leadOf(unsigned char c) {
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

constexpr std::array<Lead, 256> makeLeads() {
  std::array<Lead, 256> leads{};
  for (std::size_t c = 0; c < leads.size(); ++c) leads[c] = leadOf(static_cast<unsigned char>(c));
  return leads;
}

constexpr std::array<Lead, 256> leads = makeLeads();

// The sequence at p, whose lead byte is 0x80 or above.
[[gnu::always_inline]] inline Utf8Sequence decodeAt(const unsigned char* p, const unsigned char* end,
                                                    char32_t& codePoint, std::size_t& length) {
  const Lead lead = leads[*p];
  if (lead.length == 0) return Utf8Sequence::malformed;
  if (p + 1 >= end) return Utf8Sequence::truncated;
  if (p[1] < lead.low || p[1] > lead.high) return Utf8Sequence::malformed;
  std::uint32_t value = ((*p & (0x7Fu >> lead.length)) << 6) | (p[1] & 0x3Fu);
  for (std::size_t k = 2; k < lead.length; ++k) {
    if (p + k >= end) return Utf8Sequence::truncated;
    if ((p[k] & 0xC0) != 0x80) return Utf8Sequence::malformed;
    value = (value << 6) | (p[k] & 0x3Fu);
  }
  codePoint = static_cast<char32_t>(value);
  length = lead.length;
  return Utf8Sequence::ok;
}

// Checks bytes from `pos`; on return `pos` is the end (ok) or the start of the offending
// sequence (malformed, or a well-formed beginning cut off by the end of the bytes).
Utf8Sequence scanUtf8(const unsigned char* bytes, std::size_t size, std::size_t& pos) {
  std::size_t i = pos;
  while (i < size) {
    // Most of what passes here is ASCII markup: eight bytes at a time.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if ((word & highBits) != 0) break;
      i += 8;
    }
    if (i >= size) break;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    std::size_t length = 0;
    const Utf8Sequence sequence = decodeAt(bytes + i, bytes + size, codePoint, length);
    if (sequence != Utf8Sequence::ok) {
      pos = i;
      return sequence;
    }
    i += length;
  }
  pos = size;
  return Utf8Sequence::ok;
}

const unsigned char* asBytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

[[noreturn]] void throwMalformed(std::string_view what, std::size_t offset) {
  throw DecodingError("Invalid UTF-8 in '" + std::string(what) + "' at byte " + std::to_string(offset));
}

[[noreturn]] void throwTruncated(std::string_view what, std::size_t offset) {
  throw DecodingError("Invalid UTF-8 in '" + std::string(what) + "': sequence cut off at byte " +
                      std::to_string(offset));
}

}  // namespace

std::string_view dropByteOrderMark(std::string_view bytes) {
  if (bytes.starts_with(utf8ByteOrderMark)) bytes.remove_prefix(utf8ByteOrderMark.size());
  return bytes;
}

Utf8Sequence decodeUtf8Sequence(const char* p, const char* end, char32_t& codePoint, std::size_t& length) {
  return decodeAt(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end),
                  codePoint, length);
}

std::size_t firstMalformedUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  return scanUtf8(asBytes(bytes), bytes.size(), pos) == Utf8Sequence::malformed ? pos : bytes.size();
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  return scanUtf8(asBytes(bytes), bytes.size(), pos) == Utf8Sequence::ok;
}

std::string_view decodeUtf8(std::string_view bytes, std::string_view what) {
  const std::string_view text = dropByteOrderMark(bytes);
  std::size_t pos = 0;
  switch (scanUtf8(asBytes(text), text.size(), pos)) {
    case Utf8Sequence::ok:
      return text;
    case Utf8Sequence::truncated:
      throwTruncated(what, pos + (bytes.size() - text.size()));
    case Utf8Sequence::malformed:
      break;
  }
  throwMalformed(what, pos + (bytes.size() - text.size()));
}

char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
  const auto* bytes = asBytes(text);
  const unsigned char c = bytes[pos];
  if (c < 0x80) {
    ++pos;
    return c;
  }
  // Callers hand valid UTF-8; anything else still advances, as U+FFFD, so no loop can stall.
  const Lead lead = leads[c];
  if (lead.length == 0 || pos + lead.length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  std::uint32_t codePoint = c & (0x7Fu >> lead.length);
  for (std::uint32_t k = 1; k < lead.length; ++k) {
    codePoint = (codePoint << 6) | (bytes[pos + k] & 0x3Fu);
  }
  pos += lead.length;
  return static_cast<char32_t>(codePoint);
}

std::size_t encodeCodePoint(char32_t codePoint, char* out) {
  const auto cp = static_cast<std::uint32_t>(codePoint);
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void appendCodePoint(std::string& out, char32_t codePoint) {
  char bytes[4];
  out.append(bytes, encodeCodePoint(codePoint, bytes));
}

void Utf8StreamValidator::feed(std::string_view bytes) {
  std::size_t pos = 0;
  // Complete a sequence that the previous piece cut off.
  while (_pendingLength > 0 && pos < bytes.size()) {
    _pending[_pendingLength++] = static_cast<unsigned char>(bytes[pos++]);
    std::size_t checked = 0;
    const Utf8Sequence scan = scanUtf8(_pending, _pendingLength, checked);
    if (scan == Utf8Sequence::malformed) throwMalformed(_what, _offset);
    if (scan == Utf8Sequence::ok) {
      _offset += _pendingLength;
      _pendingLength = 0;
    }
  }
  if (pos == bytes.size()) return;
  const std::string_view rest = bytes.substr(pos);
  std::size_t checked = 0;
  switch (scanUtf8(asBytes(rest), rest.size(), checked)) {
    case Utf8Sequence::ok:
      _offset += rest.size();
      return;
    case Utf8Sequence::malformed:
      throwMalformed(_what, _offset + checked);
    case Utf8Sequence::truncated:
      _offset += checked;
      _pendingLength = static_cast<std::uint32_t>(rest.size() - checked);
      std::memcpy(_pending, rest.data() + checked, _pendingLength);
      return;
  }
}

void Utf8StreamValidator::finish() const {
  if (_pendingLength > 0) throwTruncated(_what, _offset);
}

}  // namespace vellor
