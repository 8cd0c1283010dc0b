// Where the XML reader stands: the part of the document it reads, the line and column, the errors it
// raises there, and what every part reads alike: line ends, characters, names, references, comments
// and processing instructions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/xml/impl/xml_bytes.h"
#include "core/xml/xml_limits.h"

namespace vellor::xml_impl {

inline constexpr const char* invalidToken = "not well-formed (invalid token)";

// The part of the document the next bytes belong to.
enum class Mode { prolog, content, epilog, comment, cdata };

enum class RefKind { character, entity };

struct Reference {
  RefKind kind = RefKind::entity;
  std::uint32_t codePoint = 0;  // of a character reference; beyond 0x10FFFF when too large
  std::string_view name;
};

struct Pi {
  std::string_view target;
  const char* dataBegin = nullptr;
  const char* dataEnd = nullptr;
  bool isXml = false;  // the target is "xml": a declaration
};

// The reader's place in the stream and the steps every part of the document shares.
class XmlCursor {
 public:
  // Line and column so far, for the place of an error.
  struct Position {
    std::uint64_t line = 1;
    std::uint64_t lineStart = 0;      // offset of the line's first byte
    std::uint64_t lastCrEnd = ~0ULL;  // offset just after the latest CR: an LF there ends no line
    std::uint64_t extra = 0;          // continuation bytes of the characters read so far
    std::uint64_t extraAtLineStart = 0;
  };

  explicit XmlCursor(std::string partName) : _partName(std::move(partName)) {}

  [[nodiscard]] const std::string& partName() const { return _partName; }

  // ---- the part being read and the bytes it is read from

  [[nodiscard]] Mode mode() const { return _mode; }
  void enter(Mode mode) { _mode = mode; }

  // The bytes about to be parsed begin at `data`, at this offset in the stream.
  void startBytes(const char* data, std::uint64_t offset) {
    _begin = data;
    _base = offset;
  }
  [[nodiscard]] std::uint64_t offsetOf(const char* p) const {
    return _base + static_cast<std::uint64_t>(p - _begin);
  }

  // Stops before an unfinished token at p; the feed keeps it for the next bytes.
  const char* stopAt(const char* p) {
    _stopped = true;
    return p;
  }
  // True once after a stop.
  bool takeStop() { return std::exchange(_stopped, false); }

  // The bytes being parsed end before the bytes fed so far do.
  [[nodiscard]] bool moreFollows() const { return _moreFollows; }
  void setMoreFollows(bool moreFollows) { _moreFollows = moreFollows; }

  [[nodiscard]] Position mark() const { return _pos; }
  void rewind(const Position& mark) { _pos = mark; }

  // The piece of the stream a feed brings, from this offset; an XML error checks it for bad UTF-8 first.
  void beginPiece(std::string_view piece, std::uint64_t offset) {
    _piece = piece;
    _pieceOffset = offset;
  }
  // The piece is read; the stream so far ends at `fed`, inside a character when `pending` is not empty.
  void endPiece(std::uint64_t fed, std::string_view pending) {
    _piece = {};
    _pieceOffset = fed;
    _pending = pending;
  }
  [[nodiscard]] const std::string& pending() const { return _pending; }

  // ---- errors

  [[noreturn]] void throwMalformed(std::uint64_t offset) const {
    throw DecodingError("Invalid UTF-8 in '" + _partName + "' at byte " + std::to_string(offset));
  }

  // The whole current piece is checked before anything in it counts as malformed XML, so bad UTF-8
  // anywhere in the piece is reported first.
  void recheckPiece() const {
    const std::string joined = _pending + std::string(_piece);
    const std::size_t bad = firstMalformedUtf8(joined);
    if (bad != joined.size()) throwMalformed(_pieceOffset - _pending.size() + bad);
  }

  [[noreturn]] void failAt(std::uint64_t offset, const std::string& what) const {
    recheckPiece();
    const std::uint64_t extra = _pos.extra;
    const std::uint64_t column =
        offset >= _pos.lineStart
            ? offset - _pos.lineStart - std::min(offset - _pos.lineStart, extra - _pos.extraAtLineStart)
            : 0;
    throw XmlError("XML error in '" + _partName + "' at line " + std::to_string(_pos.line) + ", column " +
                   std::to_string(column + 1) + ": " + what);
  }

  [[noreturn]] void fail(const char* at, const std::string& what) const { failAt(offsetOf(at), what); }

  [[noreturn]] void throwMarkupLimit() const {
    throw LimitError("markup in '" + _partName + "' is larger than the limit of " +
                     std::to_string(maxXmlTextSize) + " bytes");
  }

  void checkTextLimit(std::size_t have, std::size_t adding) const {
    if (adding > maxXmlTextSize - have) {
      throw LimitError("text in '" + _partName + "' is larger than the limit of " +
                       std::to_string(maxXmlTextSize) + " bytes");
    }
  }

  // ---- line ends and characters

  void newLine(const char* lf) {
    const std::uint64_t at = offsetOf(lf);
    if (at != _pos.lastCrEnd) ++_pos.line;
    _pos.lineStart = at + 1;
    _pos.extraAtLineStart = _pos.extra;
  }

  void carriageReturn(const char* cr) {
    const std::uint64_t at = offsetOf(cr);
    ++_pos.line;
    _pos.lineStart = at + 1;
    _pos.lastCrEnd = at + 1;
    _pos.extraAtLineStart = _pos.extra;
  }

  [[nodiscard]] bool followsCarriageReturn(const char* lf) const { return offsetOf(lf) == _pos.lastCrEnd; }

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

  // A character from 0x80 on where any character may stand; returns its length, 0 when cut off.
  int character(const char* p, const char* end) {
    char32_t codePoint = 0;
    const int length = _decode(p, end, codePoint);
    if (length == 0) return 0;
    if (codePoint == 0xFFFE || codePoint == 0xFFFF) fail(p, invalidToken);
    _pos.extra += static_cast<std::uint64_t>(length - 1);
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

  // ---- names

  // Length of the name character at p (a start character when `start`): 0 when there is none, -1
  // when the bytes end inside it.
  int nameChar(const char* p, const char* end, bool start) {
    const unsigned char c = byteAt(p);
    if (c < 0x80) return hasClass(*p, start ? nameStartClass : nameClass) ? 1 : 0;
    char32_t codePoint = 0;
    const int length = _decode(p, end, codePoint);
    if (length == 0) return -1;
    if (!(start ? isNameStartCodePoint(codePoint) : isNameCodePoint(codePoint))) return 0;
    _pos.extra += static_cast<std::uint64_t>(length - 1);
    return length;
  }

  // End of the name that goes on at p; nullptr when the bytes end inside it (`nameWasCut` then
  // tells whether they end inside a character).
  const char* nameEnd(const char* p, const char* end) {
    _nameCut = false;
    for (;;) {
      while (p < end && hasClass(*p, nameClass)) ++p;
      if (p == end) return nullptr;
      if (byteAt(p) < 0x80) return p;
      const int length = nameChar(p, end, false);
      if (length < 0) {
        _nameCut = true;
        return nullptr;
      }
      if (length == 0) return p;
      p += length;
    }
  }
  [[nodiscard]] bool nameWasCut() const { return _nameCut; }

  // nameChar for a start character, an ASCII one told inline.
  int nameStartChar(const char* p, const char* end) {
    if (byteAt(p) < 0x80) return hasClass(*p, nameStartClass) ? 1 : 0;
    return nameChar(p, end, true);
  }

  // nameEnd, a name of ASCII characters read inline: the names of markup mostly are.
  const char* plainNameEnd(const char* p, const char* end) {
    while (p < end && hasClass(*p, nameClass)) ++p;
    if (p < end && byteAt(p) < 0x80) return p;
    return nameEnd(p, end);
  }

  // ---- references

  // Reads `&...;` at p; nullptr when the bytes end inside it.
  const char* reference(const char* p, const char* end, Reference& ref) {
    const char* q = p + 1;
    if (q == end) return nullptr;
    if (*q == '#') return _characterReference(q + 1, end, ref);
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

  // ---- comments and processing instructions

  void startComment(Mode returnTo) {
    _commentReturn = returnTo;
    _commentText.clear();
    _mode = Mode::comment;
  }

  // Comment text from p; line ends read as LF. Returns past "-->", or where the bytes stop.
  template <typename Handler>
  const char* commentBody(const char* p, const char* end, Handler& handler) {
    for (;;) {
      const char* s = findSpecial(p, end, '-', '-', '-');
      _appendComment(p, static_cast<std::size_t>(s - p));
      if (s == end) return end;
      p = s;
      const unsigned char c = byteAt(p);
      if (c == '-') {
        if (p + 1 == end) return stopAt(p);
        if (p[1] != '-') {
          _appendComment(p, 1);
          ++p;
          continue;
        }
        if (p + 2 == end) return stopAt(p);
        if (p[2] != '>') fail(p + 2, invalidToken);
        _mode = _commentReturn;
        handler.comment(_commentText);
        return p + 3;
      }
      if (c < 0x20) {
        if (c == '\n') {
          const bool afterCr = followsCarriageReturn(p);
          newLine(p);
          if (!afterCr) _appendComment("\n", 1);
        } else if (c == '\r') {
          carriageReturn(p);
          _appendComment("\n", 1);
        } else if (c == '\t') {
          _appendComment(p, 1);
        } else {
          fail(p, invalidToken);
        }
        ++p;
        continue;
      }
      const int length = character(p, end);
      if (length == 0) return stopAt(p);
      _appendComment(p, static_cast<std::size_t>(length));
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
      if (*q == '?') {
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

  // Reports the instruction with its line ends read as LF.
  template <typename Handler>
  void reportPi(const Pi& pi, Handler& handler) {
    std::string data;
    data.reserve(static_cast<std::size_t>(pi.dataEnd - pi.dataBegin));
    for (const char* p = pi.dataBegin; p < pi.dataEnd; ++p) {
      if (*p == '\r') {
        data.push_back('\n');
        if (p + 1 < pi.dataEnd && p[1] == '\n') ++p;
      } else {
        data.push_back(*p);
      }
    }
    handler.processingInstruction(pi.target, data);
  }

 private:
  std::string _partName;
  Mode _mode = Mode::prolog;
  Mode _commentReturn = Mode::prolog;  // where a comment returns to
  std::string _commentText;
  const char* _begin = nullptr;  // the bytes being parsed and their offset in the stream
  std::uint64_t _base = 0;
  bool _stopped = false;
  bool _moreFollows = false;
  bool _nameCut = false;
  Position _pos;
  std::string_view _piece;  // the bytes of the current feed, for the UTF-8 check an XML error first makes
  std::uint64_t _pieceOffset = 0;
  std::string _pending;  // the unfinished UTF-8 sequence the stream ended with before this feed

  // Decodes a character from 0x80 on; returns its length, 0 when the bytes end inside it.
  int _decode(const char* p, const char* end, char32_t& codePoint) const {
    std::size_t length = 0;
    switch (decodeAt(p, end, codePoint, length)) {
      case Utf8Sequence::ok:
        return static_cast<int>(length);
      case Utf8Sequence::truncated:
        return 0;
      case Utf8Sequence::malformed:
        break;
    }
    throwMalformed(offsetOf(p));
  }

  // The rest of `&#...;` from q, after the '#'; nullptr when the bytes end inside it.
  const char* _characterReference(const char* q, const char* end, Reference& ref) const {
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

  void _appendComment(const char* p, std::size_t size) {
    if (size > maxXmlTextSize - _commentText.size()) throwMarkupLimit();
    _commentText.append(p, size);
  }
};

}  // namespace vellor::xml_impl
