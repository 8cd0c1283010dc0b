#include "core/xml/xml_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/xml/xml_stream.h"

namespace vellor {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr const char* invalidToken = "not well-formed (invalid token)";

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

enum class Decoded { ok, truncated, malformed };

// Decodes the UTF-8 sequence at p (its first byte is 0x80 or above) into `codePoint` and `length`.
Decoded decodeAt(const char* p, const char* end, char32_t& codePoint, int& length) {
  const unsigned char c = byteAt(p);
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return Decoded::malformed;
  }
  std::uint32_t value = c & (0x7Fu >> length);
  for (int k = 1; k < length; ++k) {
    if (p + k >= end) return Decoded::truncated;
    const unsigned char next = byteAt(p + k);
    if (k == 1 ? (next < low || next > high) : (next & 0xC0) != 0x80) return Decoded::malformed;
    value = (value << 6) | (next & 0x3Fu);
  }
  codePoint = static_cast<char32_t>(value);
  return Decoded::ok;
}

// Start of the first malformed UTF-8 sequence in the bytes, or `end`; a well-formed beginning cut off
// by `end` counts as fine.
const char* firstMalformed(const char* p, const char* end) {
  while (p < end) {
    if (byteAt(p) < 0x80) {
      ++p;
      continue;
    }
    char32_t codePoint = 0;
    int length = 0;
    switch (decodeAt(p, end, codePoint, length)) {
      case Decoded::ok:
        p += length;
        break;
      case Decoded::truncated:
        return end;
      case Decoded::malformed:
        return p;
    }
  }
  return end;
}

// Length of a well-formed beginning of a sequence that the bytes end inside, 0 when there is none.
std::size_t truncatedTail(std::string_view bytes) {
  for (std::size_t k = 1; k <= 3 && k <= bytes.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - k]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > k ? k : 0;
  }
  return 0;
}

// Writes the UTF-8 form of a code point to `out`; returns its length.
std::size_t encodeUtf8(std::uint32_t cp, char* out) {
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

// A byte buffer whose appends stay inline; attribute names and values gather here per start tag.
class ByteBuffer {
 public:
  void clear() { _size = 0; }
  [[nodiscard]] std::size_t size() const { return _size; }
  [[nodiscard]] const char* data() const { return _bytes.get(); }
  void append(const char* p, std::size_t n) {
    if (n > _capacity - _size) grow(n);
    std::memcpy(_bytes.get() + _size, p, n);
    _size += n;
  }
  void push(char c) {
    if (_size == _capacity) grow(1);
    _bytes[_size++] = c;
  }

 private:
  void grow(std::size_t n) {
    const std::size_t capacity = std::max(_capacity * 2, std::max<std::size_t>(_size + n, 256));
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (_size > 0) std::memcpy(bytes.get(), _bytes.get(), _size);
    _bytes = std::move(bytes);
    _capacity = capacity;
  }

  std::unique_ptr<char[]> _bytes;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
};

// First byte from p that is a control character, not ASCII, or one of a, b, c; `end` when none is.
// Plain runs of text and attribute values pass sixteen bytes per step.
const char* findSpecial(const char* p, const char* end, char a, char b, char c) {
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

// Tokens of the prolog and the document type declaration.
enum class Tok {
  partial,  // the bytes end before the token can be told
  space,
  name,
  nmtoken,
  nameQuestion,
  nameAsterisk,
  namePlus,
  literal,
  poundName,
  percent,
  paramEntityRef,
  openParen,
  closeParen,
  closeParenQuestion,
  closeParenAsterisk,
  closeParenPlus,
  orBar,
  comma,
  openBracket,
  closeBracket,
  condSectOpen,
  condSectClose,
  declClose,
  declOpen,
  comment,
  pi,
  instanceStart,
};

struct Token {
  Tok kind = Tok::partial;
  const char* next = nullptr;
  bool open = false;  // the bytes end right after it: more bytes could still lengthen it
};

}  // namespace

struct XmlReader::State {
  enum class Mode { prolog, content, epilog, comment, cdata };

  // Where the reader stands, for the line and column of an error.
  struct Position {
    std::uint64_t line = 1;
    std::uint64_t lineStart = 0;      // offset of the line's first byte
    std::uint64_t lastCrEnd = ~0ULL;  // offset just after the latest CR: an LF there ends no line
    std::uint64_t extra = 0;          // continuation bytes of the characters read so far
    std::uint64_t extraAtLineStart = 0;
  };

  struct Pi {
    std::string_view target;
    const char* dataBegin = nullptr;
    const char* dataEnd = nullptr;
    bool isXml = false;  // the target is "xml": a declaration
  };

  XmlTokenHandler& handler;
  std::string partName;
  std::exception_ptr failure;

  // The bytes of the current feed, for the UTF-8 check an XML error first makes.
  std::string_view piece;
  std::uint64_t pieceOffset = 0;
  std::string pending;     // the unfinished UTF-8 sequence the stream ended with before this feed
  std::uint64_t fed = 0;   // bytes fed so far
  std::string streamTail;  // the last bytes fed, up to three

  bool byteOrderMarkChecked = false;
  std::string head;  // the first bytes while fewer than a byte-order mark's three have arrived

  std::string carry;  // an unfinished token, from offset carryOffset
  std::uint64_t carryOffset = 0;

  const char* begin = nullptr;  // the bytes being parsed and their offset in the stream
  std::uint64_t base = 0;
  Position pos;

  Mode mode = Mode::prolog;
  Mode commentReturn = Mode::prolog;
  bool atStart = true;  // nothing read yet: a byte-order mark or the XML declaration may come
  bool doctypeSeen = false;
  bool standalone = false;
  bool hasParamEntityRefs = false;  // an external subset or a parameter entity reference was named

  std::string text;
  const char* runBegin = nullptr;  // text of the current node still in the bytes being parsed
  const char* runEnd = nullptr;
  std::string cdataText;
  std::string commentText;

  std::string openNames;
  std::vector<std::size_t> openStarts;

  ByteBuffer attributes;                      // name NUL value NUL, for each attribute
  std::vector<std::size_t> attributeStarts;   // offset of each name in `attributes`
  std::vector<std::size_t> valueStarts;       // offset of each value in `attributes`
  std::vector<const char*> attributeNamesAt;  // where each name stands in the bytes
  std::vector<const char*> attributePointers;
  std::vector<std::string_view> sortedNames;
  bool moreFollows = false;          // the bytes being parsed end before the bytes fed so far do
  char stoppedInValue = '\0';        // the quote of the attribute value an unfinished tag stops in
  const char* deferredAt = nullptr;  // first error of a start tag that shows only once it is whole
  const char* deferredWhat = nullptr;

  struct DtdEvent {
    bool isComment;
    std::string target;
    std::string data;
  };
  std::vector<DtdEvent> dtdEvents;

  State(XmlTokenHandler& eventHandler, std::string part) : handler(eventHandler), partName(std::move(part)) {}

  std::uint64_t offsetOf(const char* p) const { return base + static_cast<std::uint64_t>(p - begin); }

  // ---- errors

  [[noreturn]] void throwMalformed(std::uint64_t offset) const {
    throw DecodingError("Invalid UTF-8 in '" + partName + "' at byte " + std::to_string(offset));
  }

  // The whole current piece is checked before anything in it counts as malformed XML, so bad UTF-8
  // anywhere in the piece is reported first.
  void recheckPiece() const {
    const std::string joined = pending + std::string(piece);
    const char* start = joined.data();
    const char* bad = firstMalformed(start, start + joined.size());
    if (bad != start + joined.size()) {
      throwMalformed(pieceOffset - pending.size() + static_cast<std::uint64_t>(bad - start));
    }
  }

  [[noreturn]] void failAtOffset(std::uint64_t offset, std::uint64_t extra, const std::string& what) const {
    recheckPiece();
    const std::uint64_t column =
        offset >= pos.lineStart
            ? offset - pos.lineStart - std::min(offset - pos.lineStart, extra - pos.extraAtLineStart)
            : 0;
    throw XmlError("XML error in '" + partName + "' at line " + std::to_string(pos.line) + ", column " +
                   std::to_string(column + 1) + ": " + what);
  }

  [[noreturn]] void fail(const char* at, const std::string& what) const {
    failAtOffset(offsetOf(at), pos.extra, what);
  }

  [[noreturn]] void throwMarkupLimit() const {
    throw LimitError("markup in '" + partName + "' is larger than the limit of " +
                     std::to_string(maxXmlTextSize) + " bytes");
  }

  void checkTextLimit(std::size_t have, std::size_t adding) const {
    if (adding > maxXmlTextSize - have) {
      throw LimitError("text in '" + partName + "' is larger than the limit of " +
                       std::to_string(maxXmlTextSize) + " bytes");
    }
  }

  // ---- positions and characters

  void newLine(const char* lf) {
    const std::uint64_t at = offsetOf(lf);
    if (at != pos.lastCrEnd) ++pos.line;
    pos.lineStart = at + 1;
    pos.extraAtLineStart = pos.extra;
  }

  void carriageReturn(const char* cr) {
    const std::uint64_t at = offsetOf(cr);
    ++pos.line;
    pos.lineStart = at + 1;
    pos.lastCrEnd = at + 1;
    pos.extraAtLineStart = pos.extra;
  }

  bool followsCarriageReturn(const char* lf) const { return offsetOf(lf) == pos.lastCrEnd; }

  const char* skipSpaces(const char* p, const char* end) {
    while (p < end) {
      const char c = *p;
      if (c == ' ' || c == '\t') {
        ++p;
      } else if (c == '\n') {
        newLine(p++);
      } else if (c == '\r') {
        carriageReturn(p++);
      } else {
        break;
      }
    }
    return p;
  }

  // Decodes a character from 0x80 on; returns its length, 0 when the bytes end inside it.
  int decode(const char* p, const char* end, char32_t& codePoint) const {
    int length = 0;
    switch (decodeAt(p, end, codePoint, length)) {
      case Decoded::ok:
        return length;
      case Decoded::truncated:
        return 0;
      case Decoded::malformed:
        break;
    }
    throwMalformed(offsetOf(p));
  }

  // A character from 0x80 on where any character may stand; returns its length, 0 when cut off.
  int character(const char* p, const char* end) {
    char32_t codePoint = 0;
    const int length = decode(p, end, codePoint);
    if (length == 0) return 0;
    if (codePoint == 0xFFFE || codePoint == 0xFFFF) fail(p, invalidToken);
    pos.extra += static_cast<std::uint64_t>(length - 1);
    return length;
  }

  // Steps over a character where it means nothing special: a line end is counted, a tab passes,
  // another control character or a character XML forbids fails. Returns its length, 0 when the
  // bytes end inside it.
  int plainCharacter(const char* p, const char* end) {
    const unsigned char c = byteAt(p);
    if (c >= 0x80) return character(p, end);
    if (c == '\n') {
      newLine(p);
    } else if (c == '\r') {
      carriageReturn(p);
    } else if (c < 0x20 && c != '\t') {
      fail(p, invalidToken);
    }
    return 1;
  }

  // Length of the name character at p (a start character when `start`): 0 when there is none, -1
  // when the bytes end inside it.
  int nameChar(const char* p, const char* end, bool start) {
    const unsigned char c = byteAt(p);
    if (c < 0x80) return hasClass(*p, start ? nameStartClass : nameClass) ? 1 : 0;
    char32_t codePoint = 0;
    const int length = decode(p, end, codePoint);
    if (length == 0) return -1;
    if (!(start ? isNameStartCodePoint(codePoint) : isNameCodePoint(codePoint))) return 0;
    pos.extra += static_cast<std::uint64_t>(length - 1);
    return length;
  }

  // End of the name that goes on at p; nullptr when the bytes end inside it (`nameCut` then tells
  // whether they end inside a character).
  bool nameCut = false;

  const char* nameEnd(const char* p, const char* end) {
    nameCut = false;
    for (;;) {
      while (p < end && hasClass(*p, nameClass)) ++p;
      if (p == end) return nullptr;
      if (byteAt(p) < 0x80) return p;
      const int length = nameChar(p, end, false);
      if (length < 0) {
        nameCut = true;
        return nullptr;
      }
      if (length == 0) return p;
      p += length;
    }
  }

  // ---- text

  void addRun() {
    if (runEnd > runBegin) {
      const auto size = static_cast<std::size_t>(runEnd - runBegin);
      checkTextLimit(text.size(), size);
      text.append(runBegin, size);
    }
    runBegin = runEnd = nullptr;
  }

  // Reports the text node gathered so far; comes before any other event.
  void flushText() {
    if (text.empty()) {
      if (runEnd > runBegin) {
        const auto size = static_cast<std::size_t>(runEnd - runBegin);
        checkTextLimit(0, size);
        const std::string_view run(runBegin, size);
        runBegin = runEnd = nullptr;
        handler.text(run);
      }
      return;
    }
    addRun();
    handler.text(text);
    text.clear();
  }

  // ---- references

  enum class RefKind { character, entity };

  struct Reference {
    RefKind kind = RefKind::entity;
    std::uint32_t codePoint = 0;  // of a character reference; beyond 0x10FFFF when too large
    std::string_view name;
  };

  // Reads `&...;` at p; nullptr when the bytes end inside it.
  const char* reference(const char* p, const char* end, Reference& ref) {
    const char* q = p + 1;
    if (q == end) return nullptr;
    if (*q == '#') {
      ++q;
      if (q == end) return nullptr;
      ref.kind = RefKind::character;
      std::uint32_t value = 0;
      const bool hex = *q == 'x';
      if (hex) ++q;
      const char* digits = q;
      for (;; ++q) {
        if (q == end) return nullptr;
        const char c = *q;
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
          digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
          digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
          digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c == ';' && q != digits) {
          break;
        } else {
          fail(q, invalidToken);
        }
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
      }
      ref.codePoint = value;
      return q + 1;
    }
    const int first = nameChar(q, end, true);
    if (first < 0) return nullptr;
    if (first == 0) fail(q, invalidToken);
    const char* nameStop = nameEnd(q + first, end);
    if (nameStop == nullptr) return nullptr;
    if (*nameStop != ';') fail(nameStop, invalidToken);
    ref.kind = RefKind::entity;
    ref.name = std::string_view(q, static_cast<std::size_t>(nameStop - q));
    return nameStop + 1;
  }

  static char predefinedEntity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return '\0';
  }

  // An undefined entity is an error, except in attribute values of a document whose DTD lies partly
  // outside it: there the reference is left out, as it could name an entity declared out there.
  bool undefinedEntityIsError() const { return !hasParamEntityRefs || standalone; }

  // Resolves a reference in an attribute value; a problem waits until the start tag is whole.
  void resolveInAttribute(const char* at, const Reference& ref, ByteBuffer& out) {
    if (ref.kind == RefKind::character) {
      if (!isXmlCodePoint(ref.codePoint)) {
        defer(at, "reference to invalid character number");
        return;
      }
      char encoded[4];
      out.append(encoded, encodeUtf8(ref.codePoint, encoded));
      return;
    }
    const char c = predefinedEntity(ref.name);
    if (c != '\0') {
      out.push(c);
    } else if (undefinedEntityIsError()) {
      defer(at, "undefined entity");
    }
  }

  void defer(const char* at, const char* what) {
    if (deferredAt == nullptr) {
      deferredAt = at;
      deferredWhat = what;
    }
  }

  // ---- the main loop

  // Parses bytes from `data`; returns how many were consumed: all but an unfinished token.
  std::size_t parse(const char* data, const char* end, std::uint64_t offset) {
    begin = data;
    base = offset;
    stoppedInValue = '\0';
    const char* p = data;
    while (p < end) {
      const char* next = nullptr;
      switch (mode) {
        case Mode::content:
          next = content(p, end);
          break;
        case Mode::prolog:
        case Mode::epilog:
          next = outside(p, end);
          break;
        case Mode::comment:
          next = commentBody(p, end);
          break;
        case Mode::cdata:
          next = cdataBody(p, end);
          break;
      }
      p = next;
      if (stopped) {
        // An unfinished token: its bytes are read once more when it is complete, but bad UTF-8 in
        // them counts now.
        stopped = false;
        validateTail(p, end);
        return static_cast<std::size_t>(p - data);
      }
    }
    return static_cast<std::size_t>(p - data);
  }

  void validateTail(const char* p, const char* end) const {
    const char* bad = firstMalformed(p, end);
    if (bad != end) throwMalformed(offsetOf(bad));
  }

  // Text and markup inside the root element. Returns where parsing stops: the end, the start of an
  // unfinished token (then == p when nothing was consumed), or where another mode takes over.
  const char* content(const char* p, const char* end) {
    const char* run = p;
    for (;;) {
      p = findSpecial(p, end, '<', '&', ']');
      if (p == end) {
        runBegin = run;
        runEnd = p;
        addRun();
        return end;
      }
      const unsigned char c = byteAt(p);
      if (c == '<') {
        runBegin = run;
        runEnd = p;
        const Position saved = pos;
        const char* next = markup(p, end);
        if (next == nullptr) {
          pos = saved;
          addRun();
          return stopAt(p);
        }
        runBegin = runEnd = nullptr;
        if (mode != Mode::content) return next;
        p = run = next;
        continue;
      }
      if (c == '&') {
        runBegin = run;
        runEnd = p;
        addRun();
        const Position saved = pos;
        Reference ref;
        const char* next = reference(p, end, ref);
        if (next == nullptr) {
          pos = saved;
          return stopAt(p);
        }
        resolveInText(p, ref);
        p = run = next;
        continue;
      }
      if (c == ']') {
        // "]]>" may not stand in text.
        if (p + 1 == end || (p[1] == ']' && p + 2 == end)) {
          runBegin = run;
          runEnd = p;
          addRun();
          return stopAt(p);
        }
        if (p[1] == ']' && p[2] == '>') fail(p + 2, invalidToken);
        ++p;
        continue;
      }
      const int length = plainCharacter(p, end);
      if (length == 0) {
        runBegin = run;
        runEnd = p;
        addRun();
        return stopAt(p);
      }
      p += length;
    }
  }

  // Stops before an unfinished token at p; the caller keeps it for the next bytes.
  const char* stopAt(const char* p) {
    stopped = true;
    return p;
  }
  bool stopped = false;

  void resolveInText(const char* at, const Reference& ref) {
    if (ref.kind == RefKind::character) {
      if (!isXmlCodePoint(ref.codePoint)) fail(at, "reference to invalid character number");
      char encoded[4];
      const std::size_t length = encodeUtf8(ref.codePoint, encoded);
      checkTextLimit(text.size(), length);
      text.append(encoded, length);
      return;
    }
    const char c = predefinedEntity(ref.name);
    if (c == '\0') fail(at, "undefined entity");
    checkTextLimit(text.size(), 1);
    text.push_back(c);
  }

  // Markup at p ('<') inside the root element; nullptr when unfinished.
  const char* markup(const char* p, const char* end) {
    if (p + 1 == end) return nullptr;
    const char c = p[1];
    if (c == '/') return endTag(p, end);
    if (c == '!') {
      if (p + 2 == end) return nullptr;
      if (p[2] == '-') {
        if (p + 3 == end) return nullptr;
        if (p[3] != '-') fail(p + 3, invalidToken);
        flushText();
        startComment(Mode::content);
        return p + 4;
      }
      if (p[2] == '[') {
        // The section's keyword is told only once all its characters are there.
        if (end - (p + 3) < 6) return nullptr;
        static constexpr std::string_view keyword = "CDATA[";
        for (std::size_t i = 0; i < keyword.size(); ++i) {
          if (p[3 + i] != keyword[i]) fail(p + 3 + i, invalidToken);
        }
        flushText();
        cdataText.clear();
        mode = Mode::cdata;
        return p + 9;
      }
      fail(p + 2, invalidToken);
    }
    if (c == '?') {
      Pi pi;
      const char* next = piToken(p, end, pi);
      if (next == nullptr) return nullptr;
      if (pi.isXml) fail(p, "XML or text declaration not at start of entity");
      flushText();
      reportPi(pi);
      return next;
    }
    const int first = nameChar(p + 1, end, true);
    if (first < 0) return nullptr;
    if (first == 0) fail(p + 1, invalidToken);
    return startTag(p, p + 1 + first, end);
  }

  // ---- tags

  // A start tag at p whose name goes on at q; nullptr when unfinished.
  const char* startTag(const char* p, const char* q, const char* end) {
    const char* nameStop = nameEnd(q, end);
    if (nameStop == nullptr) return nullptr;
    const std::string_view name(p + 1, static_cast<std::size_t>(nameStop - (p + 1)));
    attributes.clear();
    attributeStarts.clear();
    valueStarts.clear();
    attributeNamesAt.clear();
    deferredAt = nullptr;
    q = nameStop;
    bool empty = false;
    for (;;) {
      if (q == end) return nullptr;
      if (*q == '>') {
        ++q;
        break;
      }
      if (*q == '/') {
        if (q + 1 == end) return nullptr;
        if (q[1] != '>') fail(q + 1, invalidToken);
        q += 2;
        empty = true;
        break;
      }
      if (!isSpace(*q)) fail(q, invalidToken);
      q = skipSpaces(q, end);
      if (q == end) return nullptr;
      if (*q == '>' || *q == '/') continue;
      const int first = nameChar(q, end, true);
      if (first < 0) return nullptr;
      if (first == 0) fail(q, invalidToken);
      const char* attributeName = q;
      q = nameEnd(q + first, end);
      if (q == nullptr) return nullptr;
      attributeStarts.push_back(attributes.size());
      attributeNamesAt.push_back(attributeName);
      attributes.append(attributeName, static_cast<std::size_t>(q - attributeName));
      attributes.push('\0');
      valueStarts.push_back(attributes.size());
      q = skipSpaces(q, end);
      if (q == end) return nullptr;
      if (*q != '=') fail(q, invalidToken);
      q = skipSpaces(q + 1, end);
      if (q == end) return nullptr;
      if (*q != '"' && *q != '\'') fail(q, invalidToken);
      q = attributeValue(q + 1, end, *q);
      if (q == nullptr) return nullptr;
    }
    if (static_cast<std::size_t>(q - p) > maxXmlTextSize) throwMarkupLimit();
    if (deferredAt != nullptr) fail(deferredAt, deferredWhat);
    checkDuplicates();
    attributePointers.clear();
    for (std::size_t i = 0; i < attributeStarts.size(); ++i) {
      attributePointers.push_back(attributes.data() + attributeStarts[i]);
      attributePointers.push_back(attributes.data() + valueStarts[i]);
    }
    attributePointers.push_back(nullptr);
    flushText();
    handler.startElement(name, attributePointers.data());
    if (empty) {
      handler.endElement(name);
      if (openStarts.empty()) mode = Mode::epilog;
    } else {
      openStarts.push_back(openNames.size());
      openNames.append(name);
      mode = Mode::content;
    }
    return q;
  }

  void checkDuplicates() {
    const std::size_t count = attributeStarts.size();
    if (count < 2) return;
    const auto nameAt = [&](std::size_t i) {
      return std::string_view(attributes.data() + attributeStarts[i],
                              valueStarts[i] - attributeStarts[i] - 1);
    };
    if (count <= 16) {
      for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (sameName(nameAt(i), nameAt(j))) fail(attributeNamesAt[i], "duplicate attribute");
        }
      }
      return;
    }
    sortedNames.clear();
    for (std::size_t i = 0; i < count; ++i) sortedNames.push_back(nameAt(i));
    std::sort(sortedNames.begin(), sortedNames.end());
    const auto twice = std::adjacent_find(sortedNames.begin(), sortedNames.end());
    if (twice != sortedNames.end()) {
      // Reported where that name stands the second time.
      bool seen = false;
      for (std::size_t i = 0; i < count; ++i) {
        if (nameAt(i) != *twice) continue;
        if (seen) fail(attributeNamesAt[i], "duplicate attribute");
        seen = true;
      }
    }
  }

  // The value from p up to its closing quote, normalised into `attributes`; returns past the quote.
  const char* attributeValue(const char* p, const char* end, char quote) {
    for (;;) {
      const char* s = findSpecial(p, end, quote, '<', '&');
      attributes.append(p, static_cast<std::size_t>(s - p));
      if (s == end) {
        stoppedInValue = quote;
        return nullptr;
      }
      p = s;
      const unsigned char c = byteAt(p);
      if (*p == quote) {
        attributes.push('\0');
        return p + 1;
      }
      if (c == '<') fail(p, invalidToken);
      if (c == '&') {
        Reference ref;
        const char* next = reference(p, end, ref);
        if (next == nullptr) return nullptr;
        resolveInAttribute(p, ref, attributes);
        p = next;
        continue;
      }
      if (c < 0x20) {
        // A literal line end or tab reads as one space; CR LF is one line end.
        if (c == '\n') {
          const bool afterCr = followsCarriageReturn(p);
          newLine(p);
          if (!afterCr) attributes.push(' ');
        } else if (c == '\r') {
          carriageReturn(p);
          attributes.push(' ');
        } else if (c == '\t') {
          attributes.push(' ');
        } else {
          fail(p, invalidToken);
        }
        ++p;
        continue;
      }
      const int length = character(p, end);
      if (length == 0) return nullptr;
      attributes.append(p, static_cast<std::size_t>(length));
      p += length;
    }
  }

  const char* endTag(const char* p, const char* end) {
    const char* q = p + 2;
    if (q == end) return nullptr;
    const int first = nameChar(q, end, true);
    if (first < 0) return nullptr;
    if (first == 0) fail(q, invalidToken);
    const char* nameStop = nameEnd(q + first, end);
    if (nameStop == nullptr) return nullptr;
    const char* r = nameStop;
    if (*r != '>') {
      if (!isSpace(*r)) fail(r, invalidToken);
      r = skipSpaces(r, end);
      if (r == end) return nullptr;
      if (*r != '>') fail(r, invalidToken);
    }
    const std::string_view name(q, static_cast<std::size_t>(nameStop - q));
    if (!sameName(name, std::string_view(openNames).substr(openStarts.back()))) fail(q, "mismatched tag");
    flushText();
    handler.endElement(name);
    openNames.resize(openStarts.back());
    openStarts.pop_back();
    if (openStarts.empty()) mode = Mode::epilog;
    return r + 1;
  }

  // ---- comments, CDATA sections and processing instructions

  void startComment(Mode returnTo) {
    commentReturn = returnTo;
    commentText.clear();
    mode = Mode::comment;
  }

  void appendComment(const char* p, std::size_t size) {
    if (size > maxXmlTextSize - commentText.size()) throwMarkupLimit();
    commentText.append(p, size);
  }

  // Comment text from p; line ends read as LF. Returns past "-->", or where the bytes stop.
  const char* commentBody(const char* p, const char* end) {
    for (;;) {
      const char* s = findSpecial(p, end, '-', '-', '-');
      appendComment(p, static_cast<std::size_t>(s - p));
      if (s == end) return end;
      p = s;
      const unsigned char c = byteAt(p);
      if (c == '-') {
        if (p + 1 == end) return stopAt(p);
        if (p[1] != '-') {
          appendComment(p, 1);
          ++p;
          continue;
        }
        if (p + 2 == end) return stopAt(p);
        if (p[2] != '>') fail(p + 2, invalidToken);
        mode = commentReturn;
        handler.comment(commentText);
        return p + 3;
      }
      if (c < 0x20) {
        if (c == '\n') {
          const bool afterCr = followsCarriageReturn(p);
          newLine(p);
          if (!afterCr) appendComment("\n", 1);
        } else if (c == '\r') {
          carriageReturn(p);
          appendComment("\n", 1);
        } else if (c == '\t') {
          appendComment(p, 1);
        } else {
          fail(p, invalidToken);
        }
        ++p;
        continue;
      }
      const int length = character(p, end);
      if (length == 0) return stopAt(p);
      appendComment(p, static_cast<std::size_t>(length));
      p += length;
    }
  }

  void appendCdata(const char* p, std::size_t size) {
    checkTextLimit(cdataText.size(), size);
    cdataText.append(p, size);
  }

  // CDATA content from p, line ends as written. Returns past "]]>", or where the bytes stop.
  const char* cdataBody(const char* p, const char* end) {
    for (;;) {
      const char* s = findSpecial(p, end, ']', ']', ']');
      appendCdata(p, static_cast<std::size_t>(s - p));
      if (s == end) return end;
      p = s;
      const unsigned char c = byteAt(p);
      if (c == ']') {
        if (p + 1 == end || (p[1] == ']' && p + 2 == end)) return stopAt(p);
        if (p[1] == ']' && p[2] == '>') {
          mode = Mode::content;
          handler.cdata(cdataText);
          return p + 3;
        }
        appendCdata(p, 1);
        ++p;
        continue;
      }
      const int length = plainCharacter(p, end);
      if (length == 0) return stopAt(p);
      appendCdata(p, static_cast<std::size_t>(length));
      p += length;
    }
  }

  // A processing instruction at p ("<?"); nullptr when unfinished.
  const char* piToken(const char* p, const char* end, Pi& pi) {
    pi = Pi{};
    const char* q = p + 2;
    if (q == end) return nullptr;
    const int first = nameChar(q, end, true);
    if (first < 0) return nullptr;
    if (first == 0) fail(q, invalidToken);
    const char* targetEnd = nameEnd(q + first, end);
    if (targetEnd == nullptr) return nullptr;
    pi.target = std::string_view(q, static_cast<std::size_t>(targetEnd - q));
    const char c = *targetEnd;
    if (c != '?' && !isSpace(c)) fail(targetEnd, invalidToken);
    if (pi.target.size() == 3 && (pi.target[0] | 0x20) == 'x' && (pi.target[1] | 0x20) == 'm' &&
        (pi.target[2] | 0x20) == 'l') {
      // Only "xml" itself names the declaration; other spellings are reserved.
      if (pi.target != "xml") fail(targetEnd, invalidToken);
      pi.isXml = true;
    }
    if (c == '?') {
      if (targetEnd + 1 == end) return nullptr;
      if (targetEnd[1] != '>') fail(targetEnd + 1, invalidToken);
      pi.dataBegin = pi.dataEnd = targetEnd;
      return targetEnd + 2;
    }
    q = targetEnd;
    for (;;) {
      const char* s = findSpecial(q, end, '?', '?', '?');
      if (s == end) return nullptr;
      q = s;
      const unsigned char u = byteAt(q);
      if (u == '?') {
        if (q + 1 == end) return nullptr;
        if (q[1] == '>') {
          pi.dataEnd = q;
          break;
        }
        ++q;
        continue;
      }
      const int length = plainCharacter(q, end);
      if (length == 0) return nullptr;
      q += length;
    }
    const char* data = targetEnd;
    while (data < pi.dataEnd && isSpace(*data)) ++data;
    pi.dataBegin = data;
    return pi.dataEnd + 2;
  }

  // Text with its line ends read as LF, as comments and instructions report them.
  static std::string normalisedLines(const char* p, const char* end) {
    std::string out;
    out.reserve(static_cast<std::size_t>(end - p));
    for (; p < end; ++p) {
      if (*p == '\r') {
        out.push_back('\n');
        if (p + 1 < end && p[1] == '\n') ++p;
      } else {
        out.push_back(*p);
      }
    }
    return out;
  }

  void reportPi(const Pi& pi) {
    const std::string data = normalisedLines(pi.dataBegin, pi.dataEnd);
    handler.processingInstruction(pi.target, data);
  }

  // ---- the XML declaration

  static bool isDeclSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // One pseudo-attribute from p: `name` empty at the end. False when malformed, `p` then at the fault.
  static bool pseudoAttribute(const char*& p, const char* end, std::string_view& name,
                              std::string_view& value) {
    name = {};
    if (p == end) return true;
    if (!isDeclSpace(*p)) return false;
    while (p < end && isDeclSpace(*p)) ++p;
    if (p == end) return true;
    const char* nameBegin = p;
    const char* nameStop = nullptr;
    for (;;) {
      if (p == end || byteAt(p) >= 0x80) return false;
      if (*p == '=') {
        nameStop = p;
        break;
      }
      if (isDeclSpace(*p)) {
        nameStop = p;
        while (p < end && isDeclSpace(*p)) ++p;
        if (p == end || *p != '=') return false;
        break;
      }
      ++p;
    }
    if (nameStop == nameBegin) return false;
    ++p;
    while (p < end && isDeclSpace(*p)) ++p;
    if (p == end || (*p != '"' && *p != '\'')) return false;
    const char open = *p++;
    const char* valueBegin = p;
    for (;; ++p) {
      if (p == end) return false;
      const char c = *p;
      if (c == open) break;
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '-' || c == '_')) {
        return false;
      }
    }
    name = std::string_view(nameBegin, static_cast<std::size_t>(nameStop - nameBegin));
    value = std::string_view(valueBegin, static_cast<std::size_t>(p - valueBegin));
    ++p;
    return true;
  }

  // The declaration between "<?xml" and "?>". Its encoding is not followed: the bytes are UTF-8.
  void xmlDeclaration(const char* p, const char* end) {
    const char* at = p;
    const auto bad = [&](const char* where) { fail(where, "XML declaration not well-formed"); };
    std::string_view name;
    std::string_view value;
    if (!pseudoAttribute(at, end, name, value)) bad(at);
    if (name != "version") bad(name.empty() ? at : name.data());
    if (!pseudoAttribute(at, end, name, value)) bad(at);
    if (name.empty()) return;
    if (name == "encoding") {
      const char c = value.empty() ? '\0' : value[0];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) bad(value.data());
      if (!pseudoAttribute(at, end, name, value)) bad(at);
      if (name.empty()) return;
    }
    if (name != "standalone") bad(name.data());
    if (value == "yes") {
      standalone = true;
    } else if (value != "no") {
      bad(value.data());
    }
    while (at < end && isDeclSpace(*at)) ++at;
    if (at != end) bad(at);
  }

  // ---- prolog and epilog

  // Outside the root element: whitespace, comments, instructions, the DTD and the root's start tag.
  const char* outside(const char* p, const char* end) {
    const Position saved = pos;
    const bool wasAtStart = atStart;
    const bool wasAfterMark = skippedMark;
    const auto wait = [&] {
      pos = saved;
      atStart = wasAtStart;
      skippedMark = wasAfterMark;
      return stopAt(p);
    };
    if (atStart && mode == Mode::prolog) {
      // A byte-order mark the stream begins with (a second one after the first dropped) is skipped.
      const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(end - p), 3);
      if (std::string_view(p, have) == byteOrderMark.substr(0, have)) {
        if (have < 3) return wait();
        atStart = false;
        skippedMark = true;
        return p + 3;
      }
    }
    const bool declarationAllowed = atStart || skippedMark;
    atStart = false;
    skippedMark = false;
    const char* spaceEnd = skipSpaces(p, end);
    if (spaceEnd != p) return spaceEnd;
    if (*p == '<' && p + 3 < end && p[1] == '!' && p[2] == '-') {
      if (p[3] != '-') fail(p + 3, invalidToken);
      startComment(mode);
      return p + 4;
    }
    const Token t = prologToken(p, end);
    if (t.kind == Tok::partial) return wait();
    if (t.open && t.kind != Tok::space) {
      if (mode == Mode::prolog || moreFollows) return wait();
      fail(p, "junk after document element");
    }
    switch (t.kind) {
      case Tok::space:
        return t.next;
      case Tok::comment:
        reportComment(p + 4, t.next - 3);
        return t.next;
      case Tok::pi: {
        const Pi& pi = lastPi;
        const char* next = t.next;
        if (pi.isXml) {
          if (!declarationAllowed || mode != Mode::prolog) {
            fail(p, mode == Mode::prolog ? "XML or text declaration not at start of entity"
                                         : "junk after document element");
          }
          xmlDeclaration(p + 5, pi.dataEnd);
          return next;
        }
        reportPi(pi);
        return next;
      }
      case Tok::declOpen:
        if (mode == Mode::prolog && !doctypeSeen &&
            std::string_view(p + 2, static_cast<std::size_t>(t.next - p - 2)) == "DOCTYPE") {
          const char* next = doctype(t.next, end);
          if (next == nullptr) return wait();
          return next;
        }
        break;
      case Tok::instanceStart:
        if (mode == Mode::prolog) {
          const int first = nameChar(p + 1, end, true);
          if (first < 0) return wait();
          if (first == 0) fail(p + 1, invalidToken);
          const char* next = startTag(p, p + 1 + first, end);
          if (next == nullptr) return wait();
          return next;
        }
        break;
      default:
        break;
    }
    fail(p, mode == Mode::prolog ? "syntax error" : "junk after document element");
  }
  bool skippedMark = false;

  void reportComment(const char* p, const char* end) {
    const std::string data = normalisedLines(p, end);
    handler.comment(data);
  }

  // ---- the prolog tokenizer

  Pi lastPi;  // the latest instruction the tokenizer read

  Token single(Tok kind, const char* next) const { return Token{kind, next, false}; }

  Token prologToken(const char* p, const char* end) {
    const char c = *p;
    switch (c) {
      case '"':
      case '\'':
        return literal(p, end);
      case '<':
        return lessThan(p, end);
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        return single(Tok::space, skipSpaces(p, end));
      case '%': {
        const char* q = p + 1;
        if (q == end) return {};
        if (isSpace(*q) || *q == '%') return single(Tok::percent, q);
        const int first = nameChar(q, end, true);
        if (first < 0) return {};
        if (first == 0) fail(q, invalidToken);
        const char* stop = nameEnd(q + first, end);
        if (stop == nullptr) return {};
        if (*stop != ';') fail(stop, invalidToken);
        return single(Tok::paramEntityRef, stop + 1);
      }
      case ',':
        return single(Tok::comma, p + 1);
      case '[':
        return single(Tok::openBracket, p + 1);
      case ']':
        if (p + 1 == end) return Token{Tok::closeBracket, end, true};
        if (p[1] == ']') {
          if (p + 2 == end) return {};
          if (p[2] == '>') return single(Tok::condSectClose, p + 3);
        }
        return single(Tok::closeBracket, p + 1);
      case '(':
        return single(Tok::openParen, p + 1);
      case ')': {
        if (p + 1 == end) return Token{Tok::closeParen, end, true};
        switch (p[1]) {
          case '*':
            return single(Tok::closeParenAsterisk, p + 2);
          case '?':
            return single(Tok::closeParenQuestion, p + 2);
          case '+':
            return single(Tok::closeParenPlus, p + 2);
          case ' ':
          case '\t':
          case '\n':
          case '\r':
          case '>':
          case ',':
          case '|':
          case ')':
            return single(Tok::closeParen, p + 1);
          default:
            fail(p + 1, invalidToken);
        }
      }
      case '|':
        return single(Tok::orBar, p + 1);
      case '>':
        return single(Tok::declClose, p + 1);
      case '#': {
        const char* q = p + 1;
        if (q == end) return {};
        const int first = nameChar(q, end, true);
        if (first < 0) return {};
        if (first == 0) fail(q, invalidToken);
        const char* stop = nameEnd(q + first, end);
        if (stop == nullptr) return nameCut ? Token{} : Token{Tok::poundName, end, true};
        switch (*stop) {
          case ' ':
          case '\t':
          case '\n':
          case '\r':
          case ')':
          case '>':
          case '%':
          case '|':
            return single(Tok::poundName, stop);
          default:
            fail(stop, invalidToken);
        }
      }
      default:
        return nameToken(p, end);
    }
  }

  Token nameToken(const char* p, const char* end) {
    Tok kind = Tok::name;
    int first = nameChar(p, end, true);
    if (first < 0) return {};
    if (first == 0) {
      kind = Tok::nmtoken;
      first = nameChar(p, end, false);
      if (first < 0) return {};
      if (first == 0) fail(p, invalidToken);
    }
    const char* stop = nameEnd(p + first, end);
    if (stop == nullptr) return nameCut ? Token{} : Token{kind, end, true};
    switch (*stop) {
      case '>':
      case ')':
      case ',':
      case '|':
      case '[':
      case '%':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        return single(kind, stop);
      case '+':
      case '*':
      case '?':
        if (kind == Tok::nmtoken) fail(stop, invalidToken);
        return single(*stop == '+'   ? Tok::namePlus
                      : *stop == '*' ? Tok::nameAsterisk
                                     : Tok::nameQuestion,
                      stop + 1);
      default:
        fail(stop, invalidToken);
    }
  }

  Token literal(const char* p, const char* end) {
    const char quote = *p;
    const char* q = p + 1;
    for (;;) {
      const char* s = findSpecial(q, end, quote, quote, quote);
      if (s == end) return {};
      q = s;
      if (*q == quote) {
        ++q;
        if (q == end) return Token{Tok::literal, end, true};
        switch (*q) {
          case ' ':
          case '\t':
          case '\n':
          case '\r':
          case '>':
          case '%':
          case '[':
            return single(Tok::literal, q);
          default:
            fail(q, invalidToken);
        }
      }
      const int length = plainCharacter(q, end);
      if (length == 0) return {};
      q += length;
    }
  }

  Token lessThan(const char* p, const char* end) {
    if (p + 1 == end) return {};
    const char c = p[1];
    if (c == '!') {
      const char* q = p + 2;
      if (q == end) return {};
      if (*q == '-') {
        ++q;
        if (q == end) return {};
        if (*q != '-') fail(q, invalidToken);
        ++q;
        for (;;) {
          const char* s = findSpecial(q, end, '-', '-', '-');
          if (s == end) return {};
          q = s;
          const unsigned char u = byteAt(q);
          if (u == '-') {
            if (q + 1 == end) return {};
            if (q[1] == '-') {
              if (q + 2 == end) return {};
              if (q[2] != '>') fail(q + 2, invalidToken);
              return single(Tok::comment, q + 3);
            }
            ++q;
            continue;
          }
          const int length = plainCharacter(q, end);
          if (length == 0) return {};
          q += length;
        }
      }
      if (*q == '[') return single(Tok::condSectOpen, q + 1);
      if (!hasClass(*q, declNameClass)) fail(q, invalidToken);
      for (++q; q < end; ++q) {
        if (hasClass(*q, declNameClass)) continue;
        if (*q == '%') {
          if (q + 1 == end) return {};
          if (isSpace(q[1]) || q[1] == '%') fail(q, invalidToken);
          return single(Tok::declOpen, q);
        }
        if (isSpace(*q)) return single(Tok::declOpen, q);
        fail(q, invalidToken);
      }
      return {};
    }
    if (c == '?') {
      const char* next = piToken(p, end, lastPi);
      if (next == nullptr) return {};
      return single(Tok::pi, next);
    }
    if (hasClass(c, nameStartClass) || byteAt(p + 1) >= 0x80) return single(Tok::instanceStart, p);
    fail(p + 1, invalidToken);
  }

  // ---- the document type declaration

  bool isPublicId(const char* p, const char* end) const {
    for (; p < end; ++p) {
      if (byteAt(p) >= 0x80 || !hasClass(*p, pubidClass)) return false;
    }
    return true;
  }

  // An attribute default from the internal subset, checked as expat checks it (never applied).
  void checkDefaultValue(const char* p, const char* end, bool paramRefs) {
    while (p < end) {
      if (*p == '<') fail(p, invalidToken);
      if (*p != '&') {
        ++p;
        continue;
      }
      Reference ref;
      const char* next = reference(p, end, ref);
      if (next == nullptr) fail(p, invalidToken);
      if (ref.kind == RefKind::character) {
        if (!isXmlCodePoint(ref.codePoint)) fail(p, "reference to invalid character number");
      } else if (predefinedEntity(ref.name) == '\0' && (!paramRefs || standalone)) {
        fail(p, "undefined entity");
      }
      p = next;
    }
  }

  static bool is(const Token& t, const char* p, std::string_view keyword) {
    return std::string_view(p, static_cast<std::size_t>(t.next - p)) == keyword;
  }

  // The declaration from after "<!DOCTYPE" to its closing '>'; nullptr when unfinished. Its rules
  // are checked, nothing in it is applied; entity declarations are refused.
  const char* doctype(const char* p, const char* end) {
    enum class Role {
      doctype0,
      doctype1,
      doctype2,
      doctype3,
      doctype4,
      doctype5,
      internalSubset,
      entity0,
      entity1,
      entity2,
      entity3,
      entity4,
      entity5,
      entity6,
      entity7,
      entity8,
      entity9,
      entity10,
      notation0,
      notation1,
      notation2,
      notation3,
      notation4,
      attlist0,
      attlist1,
      attlist2,
      attlist3,
      attlist4,
      attlist5,
      attlist6,
      attlist7,
      attlist8,
      attlist9,
      element0,
      element1,
      element2,
      element3,
      element4,
      element5,
      element6,
      element7,
      declClose,
    };
    Role role = Role::doctype0;
    bool paramRefs = false;
    bool keepProcessing = true;
    std::vector<char> groups;  // the connector of each open group of a content model, 0 while none
    dtdEvents.clear();
    const char* q = p;
    for (;;) {
      if (q == end) return nullptr;
      const Token t = prologToken(q, end);
      if (t.kind == Tok::partial || t.open) return nullptr;
      const char* at = q;
      q = t.next;
      if (t.kind == Tok::space) continue;
      const auto syntax = [&] { fail(at, "syntax error"); };
      const bool isName = t.kind == Tok::name;
      switch (role) {
        case Role::doctype0:
          if (!isName) syntax();
          role = Role::doctype1;
          break;
        case Role::doctype1:
        case Role::doctype4:
          if (t.kind == Tok::openBracket) {
            role = Role::internalSubset;
          } else if (t.kind == Tok::declClose) {
            return finishDoctype(q, paramRefs);
          } else if (role == Role::doctype1 && isName && is(t, at, "SYSTEM")) {
            role = Role::doctype3;
          } else if (role == Role::doctype1 && isName && is(t, at, "PUBLIC")) {
            role = Role::doctype2;
          } else {
            syntax();
          }
          break;
        case Role::doctype2:
          if (t.kind != Tok::literal) syntax();
          if (!isPublicId(at + 1, q - 1)) fail(at, "illegal character(s) in public id");
          paramRefs = true;
          role = Role::doctype3;
          break;
        case Role::doctype3:
          if (t.kind != Tok::literal) syntax();
          paramRefs = true;
          role = Role::doctype4;
          break;
        case Role::doctype5:
          if (t.kind != Tok::declClose) syntax();
          return finishDoctype(q, paramRefs);
        case Role::internalSubset:
          if (t.kind == Tok::declOpen) {
            if (is(t, at, "<!ENTITY")) {
              role = Role::entity0;
            } else if (is(t, at, "<!ATTLIST")) {
              role = Role::attlist0;
            } else if (is(t, at, "<!ELEMENT")) {
              role = Role::element0;
            } else if (is(t, at, "<!NOTATION")) {
              role = Role::notation0;
            } else {
              syntax();
            }
          } else if (t.kind == Tok::pi) {
            const Pi& pi = lastPi;
            if (pi.isXml) fail(at, "XML or text declaration not at start of entity");
            dtdEvents.push_back({false, std::string(pi.target), normalisedLines(pi.dataBegin, pi.dataEnd)});
          } else if (t.kind == Tok::comment) {
            dtdEvents.push_back({true, {}, normalisedLines(at + 4, q - 3)});
          } else if (t.kind == Tok::paramEntityRef) {
            // Declarations after a reference to an unread parameter entity are not processed.
            paramRefs = true;
            keepProcessing = standalone;
          } else if (t.kind == Tok::closeBracket) {
            role = Role::doctype5;
          } else {
            syntax();
          }
          break;
        case Role::entity0:
          if (t.kind == Tok::percent) {
            role = Role::entity1;
          } else if (isName) {
            role = Role::entity2;
          } else {
            syntax();
          }
          break;
        case Role::entity1:
          if (!isName) syntax();
          role = Role::entity7;
          break;
        case Role::entity2:
        case Role::entity7:
          if (isName && is(t, at, "SYSTEM")) {
            role = role == Role::entity2 ? Role::entity4 : Role::entity9;
          } else if (isName && is(t, at, "PUBLIC")) {
            role = role == Role::entity2 ? Role::entity3 : Role::entity8;
          } else if (t.kind == Tok::literal) {
            if (keepProcessing) refuseEntity();
            role = Role::declClose;
          } else {
            syntax();
          }
          break;
        case Role::entity3:
        case Role::entity8:
          if (t.kind != Tok::literal) syntax();
          if (!isPublicId(at + 1, q - 1)) fail(at, "illegal character(s) in public id");
          role = role == Role::entity3 ? Role::entity4 : Role::entity9;
          break;
        case Role::entity4:
        case Role::entity9:
          if (t.kind != Tok::literal) syntax();
          role = role == Role::entity4 ? Role::entity5 : Role::entity10;
          break;
        case Role::entity5:
          if (t.kind == Tok::declClose) {
            if (keepProcessing) refuseEntity();
            role = Role::internalSubset;
          } else if (isName && is(t, at, "NDATA")) {
            role = Role::entity6;
          } else {
            syntax();
          }
          break;
        case Role::entity6:
          if (!isName) syntax();
          if (keepProcessing) refuseEntity();
          role = Role::declClose;
          break;
        case Role::entity10:
          if (t.kind != Tok::declClose) syntax();
          if (keepProcessing) refuseEntity();
          role = Role::internalSubset;
          break;
        case Role::notation0:
          if (!isName) syntax();
          role = Role::notation1;
          break;
        case Role::notation1:
          if (isName && is(t, at, "SYSTEM")) {
            role = Role::notation3;
          } else if (isName && is(t, at, "PUBLIC")) {
            role = Role::notation2;
          } else {
            syntax();
          }
          break;
        case Role::notation2:
          if (t.kind != Tok::literal) syntax();
          if (!isPublicId(at + 1, q - 1)) fail(at, "illegal character(s) in public id");
          role = Role::notation4;
          break;
        case Role::notation3:
          if (t.kind != Tok::literal) syntax();
          role = Role::declClose;
          break;
        case Role::notation4:
          if (t.kind == Tok::literal) {
            role = Role::declClose;
          } else if (t.kind == Tok::declClose) {
            role = Role::internalSubset;
          } else {
            syntax();
          }
          break;
        case Role::attlist0:
          if (!isName) syntax();
          role = Role::attlist1;
          break;
        case Role::attlist1:
          if (t.kind == Tok::declClose) {
            role = Role::internalSubset;
          } else if (isName) {
            role = Role::attlist2;
          } else {
            syntax();
          }
          break;
        case Role::attlist2:
          if (isName) {
            static constexpr std::string_view types[] = {"CDATA",  "ID",       "IDREF",   "IDREFS",
                                                         "ENTITY", "ENTITIES", "NMTOKEN", "NMTOKENS"};
            if (std::any_of(std::begin(types), std::end(types),
                            [&](std::string_view type) { return is(t, at, type); })) {
              role = Role::attlist8;
            } else if (is(t, at, "NOTATION")) {
              role = Role::attlist5;
            } else {
              syntax();
            }
          } else if (t.kind == Tok::openParen) {
            role = Role::attlist3;
          } else {
            syntax();
          }
          break;
        case Role::attlist3:
          if (!isName && t.kind != Tok::nmtoken) syntax();
          role = Role::attlist4;
          break;
        case Role::attlist4:
        case Role::attlist7:
          if (t.kind == Tok::closeParen) {
            role = Role::attlist8;
          } else if (t.kind == Tok::orBar) {
            role = role == Role::attlist4 ? Role::attlist3 : Role::attlist6;
          } else {
            syntax();
          }
          break;
        case Role::attlist5:
          if (t.kind != Tok::openParen) syntax();
          role = Role::attlist6;
          break;
        case Role::attlist6:
          if (!isName) syntax();
          role = Role::attlist7;
          break;
        case Role::attlist8:
          if (t.kind == Tok::poundName) {
            if (is(t, at, "#IMPLIED") || is(t, at, "#REQUIRED")) {
              role = Role::attlist1;
            } else if (is(t, at, "#FIXED")) {
              role = Role::attlist9;
            } else {
              syntax();
            }
          } else if (t.kind == Tok::literal) {
            if (keepProcessing) checkDefaultValue(at + 1, q - 1, paramRefs);
            role = Role::attlist1;
          } else {
            syntax();
          }
          break;
        case Role::attlist9:
          if (t.kind != Tok::literal) syntax();
          if (keepProcessing) checkDefaultValue(at + 1, q - 1, paramRefs);
          role = Role::attlist1;
          break;
        case Role::element0:
          if (!isName) syntax();
          role = Role::element1;
          break;
        case Role::element1:
          if (isName && (is(t, at, "EMPTY") || is(t, at, "ANY"))) {
            role = Role::declClose;
          } else if (t.kind == Tok::openParen) {
            groups.assign(1, '\0');
            role = Role::element2;
          } else {
            syntax();
          }
          break;
        case Role::element2:
        case Role::element6:
          if (role == Role::element2 && t.kind == Tok::poundName && is(t, at, "#PCDATA")) {
            role = Role::element3;
          } else if (t.kind == Tok::openParen) {
            groups.push_back('\0');
            role = Role::element6;
          } else if (isName || t.kind == Tok::nameQuestion || t.kind == Tok::nameAsterisk ||
                     t.kind == Tok::namePlus) {
            role = Role::element7;
          } else {
            syntax();
          }
          break;
        case Role::element3:
          if (t.kind == Tok::closeParen || t.kind == Tok::closeParenAsterisk) {
            role = Role::declClose;
          } else if (t.kind == Tok::orBar) {
            role = Role::element4;
          } else {
            syntax();
          }
          break;
        case Role::element4:
          if (!isName) syntax();
          role = Role::element5;
          break;
        case Role::element5:
          if (t.kind == Tok::closeParenAsterisk) {
            role = Role::declClose;
          } else if (t.kind == Tok::orBar) {
            role = Role::element4;
          } else {
            syntax();
          }
          break;
        case Role::element7:
          if (t.kind == Tok::closeParen || t.kind == Tok::closeParenAsterisk ||
              t.kind == Tok::closeParenQuestion || t.kind == Tok::closeParenPlus) {
            groups.pop_back();
            if (groups.empty()) role = Role::declClose;
          } else if (t.kind == Tok::comma || t.kind == Tok::orBar) {
            // One group joins its parts either all by ',' or all by '|'.
            const char connector = t.kind == Tok::comma ? ',' : '|';
            if (groups.back() != '\0' && groups.back() != connector) syntax();
            groups.back() = connector;
            role = Role::element6;
          } else {
            syntax();
          }
          break;
        case Role::declClose:
          if (t.kind != Tok::declClose) syntax();
          role = Role::internalSubset;
          break;
      }
      if (static_cast<std::size_t>(q - p) > maxXmlTextSize) throwMarkupLimit();
    }
  }

  [[noreturn]] void refuseEntity() const {
    recheckPiece();
    throw XmlError("entity declarations are not allowed in '" + partName + "'");
  }

  const char* finishDoctype(const char* next, bool paramRefs) {
    doctypeSeen = true;
    hasParamEntityRefs = paramRefs;
    for (const DtdEvent& event : dtdEvents) {
      if (event.isComment) {
        handler.comment(event.data);
      } else {
        handler.processingInstruction(event.target, event.data);
      }
    }
    dtdEvents.clear();
    return next;
  }

  // ---- feeding

  // True when the bytes can only go on the attribute value an unfinished tag stops in: then they
  // join the tag without reading it all again, so a huge value costs no more than once.
  bool onlyContinuesValue(const char* p, const char* end) const {
    if (stoppedInValue == '\0') return false;
    for (;;) {
      p = findSpecial(p, end, stoppedInValue, '<', '&');
      if (p == end) return true;
      if (*p != '\t' && *p != '\n' && *p != '\r') return false;
      ++p;
    }
  }

  // Parses a piece of the stream (after the byte-order mark stage) at the given stream offset.
  void consume(std::string_view bytes, std::uint64_t offset) {
    const char* data = bytes.data();
    const char* end = data + bytes.size();
    if (!carry.empty() && onlyContinuesValue(data, end)) {
      if (bytes.size() > maxXmlTextSize - carry.size()) throwMarkupLimit();
      carry.append(data, bytes.size());
      return;
    }
    while (!carry.empty() && data < end) {
      // Complete the unfinished token from the new bytes, at least as many as it holds so far.
      const std::size_t held = carry.size();
      const char* stop =
          static_cast<const char*>(std::memchr(data, '>', static_cast<std::size_t>(end - data)));
      std::size_t take =
          stop != nullptr ? static_cast<std::size_t>(stop - data) + 1 : static_cast<std::size_t>(end - data);
      take = std::min(std::max(take, held), static_cast<std::size_t>(end - data));
      carry.append(data, take);
      data += take;
      offset += take;
      moreFollows = data < end;
      const std::size_t used = parse(carry.data(), carry.data() + carry.size(), carryOffset);
      moreFollows = false;
      if (used >= held) {
        // The token is done; what is left of the appended bytes is read from the piece itself.
        const std::size_t back = carry.size() - used;
        data -= back;
        offset -= back;
        carry.clear();
        break;
      }
      carry.erase(0, used);
      carryOffset += used;
      if (carry.size() > maxXmlTextSize) throwMarkupLimit();
    }
    if (data == end) return;
    const std::size_t used = parse(data, end, offset);
    if (used < bytes.size() - static_cast<std::size_t>(data - bytes.data())) {
      carry.assign(data + used, end);
      carryOffset = offset + used;
      if (carry.size() > maxXmlTextSize) throwMarkupLimit();
    }
  }

  void feed(std::string_view bytes) {
    piece = bytes;
    pieceOffset = fed;
    std::string_view rest = bytes;
    if (!byteOrderMarkChecked) {
      if (head.size() + rest.size() < byteOrderMark.size()) {
        const std::string joined = head + std::string(rest);
        const char* bad = firstMalformed(joined.data(), joined.data() + joined.size());
        if (bad != joined.data() + joined.size())
          throwMalformed(static_cast<std::uint64_t>(bad - joined.data()));
        head.append(rest);
        advance(bytes);
        return;
      }
      byteOrderMarkChecked = true;
      if (!head.empty()) {
        const std::size_t missing = byteOrderMark.size() - head.size();
        head.append(rest.substr(0, missing));
        rest.remove_prefix(missing);
        if (head != byteOrderMark) consume(head, 0);
      } else if (rest.substr(0, byteOrderMark.size()) == byteOrderMark) {
        rest.remove_prefix(byteOrderMark.size());
      }
      head.clear();
    }
    if (!rest.empty()) consume(rest, fed + (bytes.size() - rest.size()));
    advance(bytes);
  }

  void advance(std::string_view bytes) {
    fed += bytes.size();
    streamTail.append(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 3)));
    if (streamTail.size() > 3) streamTail.erase(0, streamTail.size() - 3);
    pending = streamTail.substr(streamTail.size() - truncatedTail(streamTail));
    piece = {};
    pieceOffset = fed;
  }

  void finish() {
    piece = {};
    pieceOffset = fed;
    if (!pending.empty()) {
      throw DecodingError("Invalid UTF-8 in '" + partName + "': sequence cut off at byte " +
                          std::to_string(fed - pending.size()));
    }
    if (!byteOrderMarkChecked) {
      byteOrderMarkChecked = true;
      if (!head.empty()) {
        const std::string bytes = head;
        head.clear();
        consume(bytes, 0);
      }
    }
    begin = carry.data();
    base = fed - carry.size();
    const char* endAt = carry.data() + carry.size();
    if (mode == Mode::cdata) fail(endAt, "unclosed CDATA section");
    if (!carry.empty() || mode == Mode::comment) fail(endAt, "unclosed token");
    if (mode != Mode::epilog) {
      begin = nullptr;
      failAtOffset(fed, pos.extra, "no element found");
    }
  }
};

XmlReader::XmlReader(XmlTokenHandler& handler, std::string partName)
    : _state(std::make_unique<State>(handler, std::move(partName))) {}

XmlReader::~XmlReader() = default;

void XmlReader::feed(std::string_view bytes) {
  State& state = *_state;
  if (state.failure) std::rethrow_exception(state.failure);
  try {
    state.feed(bytes);
  } catch (...) {
    state.failure = std::current_exception();
    throw;
  }
}

void XmlReader::finish() {
  State& state = *_state;
  if (state.failure) std::rethrow_exception(state.failure);
  try {
    state.finish();
  } catch (...) {
    state.failure = std::current_exception();
    throw;
  }
}

}  // namespace vellor
