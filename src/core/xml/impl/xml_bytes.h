// The XML reader's byte level: classes of ASCII bytes, the code points of names and text, and the
// scans that pass plain bytes sixteen at a time. UTF-8 itself is decoded by core/text/utf8.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/text/utf8.h"

namespace vellor::xml_impl {

// The helpers are file-local rather than inline, so that GCC keeps its own judgement on inlining
// them. Each translation unit that instantiates the reader (xml_reader.cpp, xml_stream.cpp and the
// decoders, each over its own handler) gets its own copy, so every instantiation calls the copy of
// its own unit.
namespace {

enum : unsigned char {
  nameStartClass = 1,
  nameClass = 2,
  spaceClass = 4,
  pubidClass = 8,
  declNameClass = 16
};

constexpr std::array<unsigned char, 256> makeAsciiClasses() {
  std::array<unsigned char, 256> classes{};
  const auto add = [&](int c, int bits) {
    classes[static_cast<std::size_t>(c)] |= static_cast<unsigned char>(bits);
  };
  for (int c = 'a'; c <= 'z'; ++c) add(c, nameStartClass | nameClass | pubidClass | declNameClass);
  for (int c = 'A'; c <= 'Z'; ++c) add(c, nameStartClass | nameClass | pubidClass | declNameClass);
  for (int c = '0'; c <= '9'; ++c) add(c, nameClass | pubidClass);
  for (int c : {'_', ':'}) add(c, nameStartClass | nameClass | pubidClass | declNameClass);
  for (int c : {'-', '.'}) add(c, nameClass | pubidClass);
  for (int c : {' ', '\t', '\n', '\r'}) add(c, spaceClass);
  for (int c :
       {' ', '\n', '\r', '\'', '(', ')', '+', ',', '/', '=', '?', ';', '!', '*', '#', '@', '$', '%'}) {
    add(c, pubidClass);
  }
  return classes;
}

constexpr std::array<unsigned char, 256> asciiClasses = makeAsciiClasses();

unsigned char byteAt(const char* p) { return static_cast<unsigned char>(*p); }

bool isSpace(char c) { return (asciiClasses[static_cast<unsigned char>(c)] & spaceClass) != 0; }

bool hasClass(char c, unsigned char bits) {
  return (asciiClasses[static_cast<unsigned char>(c)] & bits) != 0;
}

// Name characters beyond ASCII, by the ranges of XML 1.0, fifth edition.
bool isNameStartCodePoint(char32_t c) {
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameCodePoint(char32_t c) {
  return isNameStartCodePoint(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isXmlCodePoint(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The UTF-8 sequence at p, whose first byte is 0x80 or above: a call of its own, out of the name scans.
Utf8Sequence decodeAt(const char* p, const char* end, char32_t& codePoint, std::size_t& length) {
  return decodeUtf8Sequence(p, end, codePoint, length);
}

// First byte from p that is a control character, not ASCII, or one of a, b, c; `end` when none is.
// Plain runs of text and attribute values pass sixteen bytes per step.
[[gnu::always_inline]] inline const char* findSpecial(const char* p, const char* end, char a, char b,
                                                      char c) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: bytes from 0x80 count as negative, so one comparison finds controls and non-ASCII.
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, va)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, vb), _mm_cmpeq_epi8(v, vc)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#else
  // Eight bytes per step: a word without control, non-ASCII or wanted bytes is skipped whole.
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const auto zeroByte = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t special = (w & highs) | zeroByte(w & 0xE0E0E0E0E0E0E0E0ULL) |
                                  zeroByte(w ^ (ones * static_cast<unsigned char>(a))) |
                                  zeroByte(w ^ (ones * static_cast<unsigned char>(b))) |
                                  zeroByte(w ^ (ones * static_cast<unsigned char>(c)));
    if (special != 0) break;
    p += 8;
  }
#endif
  for (; p < end; ++p) {
    const unsigned char u = byteAt(p);
    if (u < 0x20 || u >= 0x80 || *p == a || *p == b || *p == c) return p;
  }
  return end;
}

// Equal texts; names are mostly a few bytes, which a loop compares faster than a call.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace
}  // namespace vellor::xml_impl
