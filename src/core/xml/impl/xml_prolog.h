// The XML reader outside the root element: the byte-order mark, the XML declaration, the document
// type, comments, processing instructions and the root's start tag; after the root, what may follow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/xml/impl/xml_bytes.h"
#include "core/xml/impl/xml_content.h"
#include "core/xml/impl/xml_cursor.h"
#include "core/xml/xml_limits.h"

namespace vellor::xml_impl {

// Reads what stands before and after the root element.
template <typename Handler>
class XmlProlog {
 public:
  XmlProlog(XmlCursor& cursor, XmlContent<Handler>& content, Handler& handler)
      : _cursor(cursor), _content(content), _handler(handler) {}

  // Whitespace, comments, instructions, the declarations and the root's start tag from p. Returns
  // where parsing stops: past one of them, or at an unfinished one.
  const char* read(const char* p, const char* end) {
    const XmlCursor::Position saved = _cursor.mark();
    const bool wasAtStart = _atStart;
    const bool wasAfterMark = _skippedMark;
    const auto wait = [&] {
      _cursor.rewind(saved);
      _atStart = wasAtStart;
      _skippedMark = wasAfterMark;
      return _cursor.stopAt(p);
    };
    const bool inProlog = _cursor.mode() == Mode::prolog;
    if (_atStart && inProlog) {
      // A byte-order mark the stream begins with (a second one after the first dropped) is skipped.
      const std::size_t have = std::min<std::size_t>(static_cast<std::size_t>(end - p), 3);
      if (std::string_view(p, have) == utf8ByteOrderMark.substr(0, have)) {
        if (have < 3) return wait();
        _atStart = false;
        _skippedMark = true;
        return p + 3;
      }
    }
    const bool declarationAllowed = _atStart || _skippedMark;
    _atStart = false;
    _skippedMark = false;
    const char* spaceEnd = _cursor.skipSpaces(p, end);
    if (spaceEnd != p) return spaceEnd;
    if (*p == '<' && p + 3 < end && p[1] == '!' && p[2] == '-') {
      if (p[3] != '-') _cursor.fail(p + 3, invalidToken);
      _cursor.startComment(_cursor.mode());
      return p + 4;
    }
    const Token t = _token(p, end);
    if (t.kind == Tok::partial) return wait();
    if (t.open && t.kind != Tok::space) {
      if (inProlog || _cursor.moreFollows()) return wait();
      _cursor.fail(p, "junk after document element");
    }
    switch (t.kind) {
      case Tok::space:
        return t.next;
      case Tok::pi:
        if (_lastPi.isXml) {
          if (!declarationAllowed || !inProlog) {
            _cursor.fail(p, inProlog ? "XML or text declaration not at start of entity"
                                     : "junk after document element");
          }
          _xmlDeclaration(p + 5, _lastPi.dataEnd);
          return t.next;
        }
        _cursor.reportPi(_lastPi, _handler);
        return t.next;
      case Tok::declOpen:
        if (inProlog && !_doctypeSeen && _is(t, p + 2, "DOCTYPE")) {
          const char* next = _doctype(t.next, end);
          if (next == nullptr) return wait();
          return next;
        }
        break;
      case Tok::instanceStart:
        if (inProlog) {
          const int first = _cursor.nameChar(p + 1, end, true);
          if (first < 0) return wait();
          if (first == 0) _cursor.fail(p + 1, invalidToken);
          const char* next = _content.startTag(p, p + 1 + first, end);
          if (next == nullptr) return wait();
          return next;
        }
        break;
      default:
        break;
    }
    _cursor.fail(p, inProlog ? "syntax error" : "junk after document element");
  }

 private:
  // Tokens outside the root element. Every other token expat knows there is told apart by its
  // bytes (so an error in it is found where expat finds it), then refused as one.
  enum class Tok {
    partial,  // the bytes end before the token can be told
    space,
    name,
    literal,
    openBracket,
    declClose,
    declOpen,
    pi,
    instanceStart,
    other,
  };

  struct Token {
    Tok kind = Tok::partial;
    const char* next = nullptr;
    bool open = false;  // the bytes end right after it: more bytes could still lengthen it
  };

  XmlCursor& _cursor;
  XmlContent<Handler>& _content;
  Handler& _handler;
  bool _atStart = true;  // nothing read yet: a byte-order mark or the XML declaration may come
  bool _skippedMark = false;
  bool _doctypeSeen = false;
  bool _standalone = false;
  Pi _lastPi;  // the latest instruction the tokenizer read

  static Token _single(Tok kind, const char* next) { return Token{kind, next, false}; }

  static bool _is(const Token& t, const char* p, std::string_view keyword) {
    return std::string_view(p, static_cast<std::size_t>(t.next - p)) == keyword;
  }

  // ---- the tokens

  Token _token(const char* p, const char* end) {
    switch (*p) {
      case '"':
      case '\'':
        return _literal(p, end);
      case '<':
        return _lessThan(p, end);
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        return _single(Tok::space, _cursor.skipSpaces(p, end));
      case '%': {
        // A lone percent sign or a parameter entity reference.
        const char* q = p + 1;
        if (q == end) return {};
        if (isSpace(*q) || *q == '%') return _single(Tok::other, q);
        const int first = _cursor.nameChar(q, end, true);
        if (first < 0) return {};
        if (first == 0) _cursor.fail(q, invalidToken);
        const char* stop = _cursor.nameEnd(q + first, end);
        if (stop == nullptr) return {};
        if (*stop != ';') _cursor.fail(stop, invalidToken);
        return _single(Tok::other, stop + 1);
      }
      case '[':
        return _single(Tok::openBracket, p + 1);
      case ']':
        // A closing bracket, or the "]]>" that closes a conditional section.
        if (p + 1 == end) return Token{Tok::other, end, true};
        if (p[1] == ']') {
          if (p + 2 == end) return {};
          if (p[2] == '>') return _single(Tok::other, p + 3);
        }
        return _single(Tok::other, p + 1);
      case ')':
        // A closing parenthesis, alone or with '*', '?' or '+'.
        if (p + 1 == end) return Token{Tok::other, end, true};
        switch (p[1]) {
          case '*':
          case '?':
          case '+':
            return _single(Tok::other, p + 2);
          case ' ':
          case '\t':
          case '\n':
          case '\r':
          case '>':
          case ',':
          case '|':
          case ')':
            return _single(Tok::other, p + 1);
          default:
            _cursor.fail(p + 1, invalidToken);
        }
      case ',':
      case '(':
      case '|':
        return _single(Tok::other, p + 1);
      case '>':
        return _single(Tok::declClose, p + 1);
      case '#':
        return _poundName(p, end);
      default:
        return _nameToken(p, end);
    }
  }

  // A keyword such as "#IMPLIED" at p.
  Token _poundName(const char* p, const char* end) {
    const char* q = p + 1;
    if (q == end) return {};
    const int first = _cursor.nameChar(q, end, true);
    if (first < 0) return {};
    if (first == 0) _cursor.fail(q, invalidToken);
    const char* stop = _cursor.nameEnd(q + first, end);
    if (stop == nullptr) return _cursor.nameWasCut() ? Token{} : Token{Tok::other, end, true};
    switch (*stop) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case ')':
      case '>':
      case '%':
      case '|':
        return _single(Tok::other, stop);
      default:
        _cursor.fail(stop, invalidToken);
    }
  }

  // A name, or a name token that begins with a character no name begins with; a name may carry one
  // of '+', '*' or '?'. Only a bare name is told apart.
  Token _nameToken(const char* p, const char* end) {
    Tok kind = Tok::name;
    int first = _cursor.nameChar(p, end, true);
    if (first < 0) return {};
    bool nmtoken = false;
    if (first == 0) {
      nmtoken = true;
      kind = Tok::other;
      first = _cursor.nameChar(p, end, false);
      if (first < 0) return {};
      if (first == 0) _cursor.fail(p, invalidToken);
    }
    const char* stop = _cursor.nameEnd(p + first, end);
    if (stop == nullptr) return _cursor.nameWasCut() ? Token{} : Token{kind, end, true};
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
        return _single(kind, stop);
      case '+':
      case '*':
      case '?':
        if (nmtoken) _cursor.fail(stop, invalidToken);
        return _single(Tok::other, stop + 1);
      default:
        _cursor.fail(stop, invalidToken);
    }
  }

  Token _literal(const char* p, const char* end) {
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
            return _single(Tok::literal, q);
          default:
            _cursor.fail(q, invalidToken);
        }
      }
      const int length = _cursor.plainCharacter(q, end);
      if (length == 0) return {};
      q += length;
    }
  }

  // A token that begins with '<': a declaration's keyword, a comment, a conditional section, an
  // instruction or the root's start tag (its first character).
  Token _lessThan(const char* p, const char* end) {
    if (p + 1 == end) return {};
    const char c = p[1];
    if (c == '!') {
      const char* q = p + 2;
      if (q == end) return {};
      if (*q == '-') return _comment(q + 1, end);
      if (*q == '[') return _single(Tok::other, q + 1);
      if (!hasClass(*q, declNameClass)) _cursor.fail(q, invalidToken);
      for (++q; q < end; ++q) {
        if (hasClass(*q, declNameClass)) continue;
        if (*q == '%') {
          if (q + 1 == end) return {};
          if (isSpace(q[1]) || q[1] == '%') _cursor.fail(q, invalidToken);
          return _single(Tok::declOpen, q);
        }
        if (isSpace(*q)) return _single(Tok::declOpen, q);
        _cursor.fail(q, invalidToken);
      }
      return {};
    }
    if (c == '?') {
      const char* next = _cursor.piToken(p, end, _lastPi);
      if (next == nullptr) return {};
      return _single(Tok::pi, next);
    }
    if (hasClass(c, nameStartClass) || byteAt(p + 1) >= 0x80) return _single(Tok::instanceStart, p);
    _cursor.fail(p + 1, invalidToken);
  }

  // A comment read whole, from its second '-'; a comment where a declaration's parts stand.
  Token _comment(const char* q, const char* end) {
    if (q == end) return {};
    if (*q != '-') _cursor.fail(q, invalidToken);
    ++q;
    for (;;) {
      const char* s = findSpecial(q, end, '-', '-', '-');
      if (s == end) return {};
      q = s;
      if (*q == '-') {
        if (q + 1 == end) return {};
        if (q[1] == '-') {
          if (q + 2 == end) return {};
          if (q[2] != '>') _cursor.fail(q + 2, invalidToken);
          return _single(Tok::other, q + 3);
        }
        ++q;
        continue;
      }
      const int length = _cursor.plainCharacter(q, end);
      if (length == 0) return {};
      q += length;
    }
  }

  // ---- the XML declaration

  static bool _isDeclSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // One pseudo-attribute from p: `name` empty at the end. False when malformed, `p` then at the fault.
  static bool _pseudoAttribute(const char*& p, const char* end, std::string_view& name,
                               std::string_view& value) {
    name = {};
    if (p == end) return true;
    if (!_isDeclSpace(*p)) return false;
    while (p < end && _isDeclSpace(*p)) ++p;
    if (p == end) return true;
    const char* nameBegin = p;
    const char* nameStop = nullptr;
    for (;;) {
      if (p == end || byteAt(p) >= 0x80) return false;
      if (*p == '=') {
        nameStop = p;
        break;
      }
      if (_isDeclSpace(*p)) {
        nameStop = p;
        while (p < end && _isDeclSpace(*p)) ++p;
        if (p == end || *p != '=') return false;
        break;
      }
      ++p;
    }
    if (nameStop == nameBegin) return false;
    ++p;
    while (p < end && _isDeclSpace(*p)) ++p;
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
  void _xmlDeclaration(const char* p, const char* end) {
    const char* at = p;
    const auto bad = [&](const char* where) { _cursor.fail(where, "XML declaration not well-formed"); };
    std::string_view name;
    std::string_view value;
    if (!_pseudoAttribute(at, end, name, value)) bad(at);
    if (name != "version") bad(name.empty() ? at : name.data());
    if (!_pseudoAttribute(at, end, name, value)) bad(at);
    if (name.empty()) return;
    if (name == "encoding") {
      const char c = value.empty() ? '\0' : value[0];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) bad(value.data());
      if (!_pseudoAttribute(at, end, name, value)) bad(at);
      if (name.empty()) return;
    }
    if (name != "standalone") bad(name.data());
    if (value == "yes") {
      _standalone = true;
    } else if (value != "no") {
      bad(value.data());
    }
    while (at < end && _isDeclSpace(*at)) ++at;
    if (at != end) bad(at);
  }

  // ---- the document type

  // The declaration from after "<!DOCTYPE" to its '>'; nullptr when unfinished. Its external
  // identifier is checked and never read. An internal subset is refused whatever it declares: a
  // part of a package may hold no declarations, and entities could expand without bound.
  const char* _doctype(const char* p, const char* end) {
    // What may come next.
    enum class Next { name, externalIdOrClose, publicId, systemId, close };
    Next next = Next::name;
    const char* q = p;
    for (;;) {
      if (q == end) return nullptr;
      const Token t = _token(q, end);
      if (t.kind == Tok::partial || t.open) return nullptr;
      const char* at = q;
      q = t.next;
      if (t.kind == Tok::space) continue;
      const bool isName = t.kind == Tok::name;
      switch (next) {
        case Next::name:
          if (!isName) _cursor.fail(at, "syntax error");
          next = Next::externalIdOrClose;
          break;
        case Next::publicId:
          if (t.kind != Tok::literal) _cursor.fail(at, "syntax error");
          if (!_isPublicId(at + 1, q - 1)) _cursor.fail(at, "illegal character(s) in public id");
          next = Next::systemId;
          break;
        case Next::systemId:
          if (t.kind != Tok::literal) _cursor.fail(at, "syntax error");
          next = Next::close;
          break;
        case Next::externalIdOrClose:
        case Next::close:
          if (t.kind == Tok::openBracket) _refuseInternalSubset();
          if (t.kind == Tok::declClose) return _closeDoctype(q, next == Next::close);
          if (next == Next::externalIdOrClose && isName && _is(t, at, "SYSTEM")) {
            next = Next::systemId;
          } else if (next == Next::externalIdOrClose && isName && _is(t, at, "PUBLIC")) {
            next = Next::publicId;
          } else {
            _cursor.fail(at, "syntax error");
          }
          break;
      }
      if (static_cast<std::size_t>(q - p) > maxXmlTextSize) _cursor.throwMarkupLimit();
    }
  }

  static bool _isPublicId(const char* p, const char* end) {
    for (; p < end; ++p) {
      if (byteAt(p) >= 0x80 || !hasClass(*p, pubidClass)) return false;
    }
    return true;
  }

  [[noreturn]] void _refuseInternalSubset() const {
    _cursor.recheckPiece();
    throw XmlError("document type declarations are not allowed in '" + _cursor.partName() + "'");
  }

  // The document type is read; with an external identifier, an undefined entity in an attribute
  // value could be declared out there, unless the document says it stands alone.
  const char* _closeDoctype(const char* next, bool externalId) {
    _doctypeSeen = true;
    if (externalId && !_standalone) _content.leaveOutUndefinedEntitiesInValues();
    return next;
  }
};

}  // namespace vellor::xml_impl
