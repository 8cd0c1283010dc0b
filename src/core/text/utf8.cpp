// Strict UTF-8: checking bytes whole or in pieces, and code points.
#include "core/text/utf8.h"

#include <bit>
#include <cstring>

#include "core/errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellor {

namespace {

// The top bit of each of eight bytes: a word ANDed with this is nonzero exactly when one of its
// bytes is 0x80 or above, that is, not ASCII.
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Checks bytes from `pos`; on return `pos` is the end (ok) or the start of the offending
// sequence (malformed, or a well-formed beginning cut off by the end of the bytes).
Utf8Sequence scanUtf8(const unsigned char* bytes, std::size_t size, std::size_t& pos) {
  std::size_t i = pos;
  while (i < size) {
    // Most of what passes here is ASCII markup: many bytes at a time, up to the first that is not.
#if defined(__SSE2__)
    while (i + 16 <= size) {
      // movemask gathers the top bit of each of the 16 bytes into one mask, so countr_zero gives
      // the index of the first non-ASCII byte; a mask of 0b100 moves i by 2, onto that byte.
      const auto high = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i))));
      if (high != 0) {
        i += static_cast<std::size_t>(std::countr_zero(high));
        break;
      }
      i += 16;
    }
#endif
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      const std::uint64_t high = word & highBits;
      if (high != 0) {
        // On little-endian machines the lowest set bit belongs to the first byte in memory: high =
        // 0x8000 gives bit 15, byte 1. Elsewhere i stays at the word's start and the single-byte
        // step below goes over its ASCII bytes one at a time.
        if constexpr (std::endian::native == std::endian::little)
          i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
        break;
      }
      i += 8;
    }
    if (i >= size) break;
    // Reached for the last few bytes, fewer than the fast loops take, and after them for the byte
    // they stopped at.
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    std::size_t length = 0;
    const auto* at = reinterpret_cast<const char*>(bytes + i);
    const Utf8Sequence sequence = decodeUtf8Sequence(at, at + (size - i), codePoint, length);
    // Both failures leave pos at the sequence's lead byte, so a caller can report or keep the
    // bytes from there.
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

// Only a malformed result reports its position; a truncated one gives the size, as the declaration
// promises.
std::size_t firstMalformedUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  return scanUtf8(asBytes(bytes), bytes.size(), pos) == Utf8Sequence::malformed ? pos : bytes.size();
}

// A truncated ending makes the bytes invalid here, unlike in firstMalformedUtf8.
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
      // Offsets count from the bytes as given, byte-order mark included: a bad byte at 5 of the
      // text after a mark is reported at 8.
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
  const Utf8Lead lead = utf8Lead(c);
  // Unlike decodeUtf8Sequence, only the lead byte and the room left are checked; the ranges of
  // continuation bytes are not.
  if (lead.length == 0 || pos + lead.length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  // The mask keeps the lead's payload bits, 0x1F, 0x0F or 0x07 for lengths 2 to 4: 0xC3 0xA9 gives
  // (0x03 << 6) | 0x29 = 0xE9.
  std::uint32_t codePoint = c & (0x7Fu >> lead.length);
  for (std::uint32_t k = 1; k < lead.length; ++k) {
    codePoint = (codePoint << 6) | (bytes[pos + k] & 0x3Fu);
  }
  pos += lead.length;
  return static_cast<char32_t>(codePoint);
}

// The length follows from the thresholds 0x80, 0x800 and 0x10000: U+20AC becomes E2 82 AC.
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
    // _offset still points at the pending sequence's lead byte here, so the error names where that
    // sequence began.
    if (scan == Utf8Sequence::malformed) throwMalformed(_what, _offset);
    if (scan == Utf8Sequence::ok) {
      _offset += _pendingLength;
      _pendingLength = 0;
    }
  }
  // The piece went entirely into completing, or extending, the pending sequence.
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
      // _offset stops at the start of the kept beginning (at most three bytes, under four), so a
      // later error within it reports that start.
      _offset += checked;
      _pendingLength = static_cast<std::uint32_t>(rest.size() - checked);
      std::memcpy(_pending, rest.data() + checked, _pendingLength);
      return;
  }
}

// Must be called after the last piece; without it a stream ending inside a sequence passes
// unnoticed.
void Utf8StreamValidator::finish() const {
  if (_pendingLength > 0) throwTruncated(_what, _offset);
}

}  // namespace vellor
