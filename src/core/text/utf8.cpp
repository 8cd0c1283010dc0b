// Strict UTF-8: checking bytes whole or in pieces, and code points.
#include "core/text/utf8.h"

#include <cstring>

#include "core/errors.h"

namespace vellor {

namespace {

constexpr std::uint64_t highBits = 0x8080808080808080ULL;

enum class Scan { ok, malformed, truncated };

// Length of the sequence that a lead byte starts, and the allowed range of its second byte;
// the narrowed ranges shut out overlong forms, surrogates and code points above U+10FFFF.
struct Lead {
  std::uint32_t length;  // 0: not a lead byte
  unsigned char low;
  unsigned char high;
};

Lead leadOf(unsigned char c) {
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

// Checks bytes from `pos`; on return `pos` is the end (ok) or the start of the offending
// sequence (malformed, or a well-formed beginning cut off by the end of the bytes).
Scan scanUtf8(const unsigned char* bytes, std::size_t size, std::size_t& pos) {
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
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    const Lead lead = leadOf(c);
    if (lead.length == 0) {
      pos = i;
      return Scan::malformed;
    }
    if (i + 1 >= size) {
      pos = i;
      return Scan::truncated;
    }
    if (bytes[i + 1] < lead.low || bytes[i + 1] > lead.high) {
      pos = i;
      return Scan::malformed;
    }
    for (std::uint32_t k = 2; k < lead.length; ++k) {
      if (i + k >= size) {
        pos = i;
        return Scan::truncated;
      }
      if ((bytes[i + k] & 0xC0) != 0x80) {
        pos = i;
        return Scan::malformed;
      }
    }
    i += lead.length;
  }
  pos = size;
  return Scan::ok;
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
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  return scanUtf8(asBytes(bytes), bytes.size(), pos) == Scan::ok;
}

std::string_view decodeUtf8(std::string_view bytes, std::string_view what) {
  const std::string_view text = dropByteOrderMark(bytes);
  std::size_t pos = 0;
  switch (scanUtf8(asBytes(text), text.size(), pos)) {
    case Scan::ok:
      return text;
    case Scan::truncated:
      throwTruncated(what, pos + (bytes.size() - text.size()));
    case Scan::malformed:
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
  const Lead lead = leadOf(c);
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

void appendCodePoint(std::string& out, char32_t codePoint) {
  const auto cp = static_cast<std::uint32_t>(codePoint);
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void Utf8StreamValidator::feed(std::string_view bytes) {
  std::size_t pos = 0;
  // Complete a sequence that the previous piece cut off.
  while (_pendingLength > 0 && pos < bytes.size()) {
    _pending[_pendingLength++] = static_cast<unsigned char>(bytes[pos++]);
    std::size_t checked = 0;
    const Scan scan = scanUtf8(_pending, _pendingLength, checked);
    if (scan == Scan::malformed) throwMalformed(_what, _offset);
    if (scan == Scan::ok) {
      _offset += _pendingLength;
      _pendingLength = 0;
    }
  }
  if (pos == bytes.size()) return;
  const std::string_view rest = bytes.substr(pos);
  std::size_t checked = 0;
  switch (scanUtf8(asBytes(rest), rest.size(), checked)) {
    case Scan::ok:
      _offset += rest.size();
      return;
    case Scan::malformed:
      throwMalformed(_what, _offset + checked);
    case Scan::truncated:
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
