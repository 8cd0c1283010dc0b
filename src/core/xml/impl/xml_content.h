// The XML reader inside the root element: text, start and end tags with their attributes, and CDATA
// sections.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/impl/byte_buffer.h"
#include "core/xml/impl/xml_bytes.h"
#include "core/xml/impl/xml_cursor.h"
#include "core/xml/xml_limits.h"
#include "core/xml/xml_tokenizer.h"

namespace vellor::xml_impl {

// Reads the elements of a document and reports them with their text to a Handler with the
// members of XmlTokenHandler (called directly, so a handler of a final class costs no virtual call).
template <typename Handler>
class XmlContent {
 public:
  XmlContent(XmlCursor& cursor, Handler& handler) : _cursor(cursor), _handler(handler) {}

  // From now on an undefined entity in an attribute value is left out: the document's type lies
  // outside it and could declare the entity.
  void leaveOutUndefinedEntitiesInValues() { _undefinedEntityInValueIsError = false; }

  // New bytes are about to be parsed.
  void startBytes() { _stoppedInValue = '\0'; }

  // Text and markup inside the root element. Returns where parsing stops: the end, the start of an
  // unfinished token (then == p when nothing was consumed), or where another mode takes over.
  const char* read(const char* p, const char* end) {
    const char* run = p;
    for (;;) {
      p = findSpecial(p, end, '<', '&', ']');
      if (p == end) {
        _runBegin = run;
        _runEnd = p;
        _addRun();
        return end;
      }
      const unsigned char c = byteAt(p);
      if (c == '<') {
        _runBegin = run;
        _runEnd = p;
        const XmlCursor::Position saved = _cursor.mark();
        const char* next = _markup(p, end);
        if (next == nullptr) {
          _cursor.rewind(saved);
          _addRun();
          return _cursor.stopAt(p);
        }
        _runBegin = _runEnd = nullptr;
        if (_cursor.mode() != Mode::content) return next;
        p = run = next;
        continue;
      }
      if (c == '&') {
        _runBegin = run;
        _runEnd = p;
        _addRun();
        const XmlCursor::Position saved = _cursor.mark();
        Reference ref;
        const char* next = _cursor.reference(p, end, ref);
        if (next == nullptr) {
          _cursor.rewind(saved);
          return _cursor.stopAt(p);
        }
        _resolveInText(p, ref);
        p = run = next;
        continue;
      }
      if (c == ']') {
        // "]]>" may not stand in text.
        if (p + 1 == end || (p[1] == ']' && p + 2 == end)) {
          _runBegin = run;
          _runEnd = p;
          _addRun();
          return _cursor.stopAt(p);
        }
        if (p[1] == ']' && p[2] == '>') _cursor.fail(p + 2, invalidToken);
        ++p;
        continue;
      }
      const int length = _cursor.plainCharacter(p, end);
      if (length == 0) {
        _runBegin = run;
        _runEnd = p;
        _addRun();
        return _cursor.stopAt(p);
      }
      p += length;
    }
  }

  // CDATA content from p, line ends as written. Returns past "]]>", or where the bytes stop.
  const char* cdataBody(const char* p, const char* end) {
    for (;;) {
      const char* s = findSpecial(p, end, ']', ']', ']');
      _appendCdata(p, static_cast<std::size_t>(s - p));
      if (s == end) return end;
      p = s;
      const unsigned char c = byteAt(p);
      if (c == ']') {
        if (p + 1 == end || (p[1] == ']' && p + 2 == end)) return _cursor.stopAt(p);
        if (p[1] == ']' && p[2] == '>') {
          _cursor.enter(Mode::content);
          _handler.cdata(_cdataText);
          return p + 3;
        }
        _appendCdata(p, 1);
        ++p;
        continue;
      }
      const int length = _cursor.plainCharacter(p, end);
      if (length == 0) return _cursor.stopAt(p);
      _appendCdata(p, static_cast<std::size_t>(length));
      p += length;
    }
  }

  // A start tag at p whose name goes on at q; nullptr when unfinished.
  const char* startTag(const char* p, const char* q, const char* end) {
    const char* nameStop = _cursor.plainNameEnd(q, end);
    if (nameStop == nullptr) return nullptr;
    const std::string_view name(p + 1, static_cast<std::size_t>(nameStop - (p + 1)));
    _values.clear();
    _attributeList.clear();
    _copiedValues.clear();
    _deferredAt = nullptr;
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
        if (q[1] != '>') _cursor.fail(q + 1, invalidToken);
        q += 2;
        empty = true;
        break;
      }
      q = _attribute(q, end);
      if (q == nullptr) return nullptr;
    }
    if (static_cast<std::size_t>(q - p) > maxXmlTextSize) _cursor.throwMarkupLimit();
    if (_deferredAt != nullptr) _cursor.fail(_deferredAt, _deferredWhat);
    if (_attributeList.size() >= 2) _checkDuplicates();
    // The values written into `_values` are placed now that it grows no more.
    for (const CopiedValue& copied : _copiedValues) {
      _attributeList[copied.attribute].value = std::string_view(_values.data() + copied.offset, copied.size);
    }
    _flushText();
    _handler.startElement(name, std::span<const XmlAttribute>(_attributeList));
    if (empty) {
      _handler.endElement(name);
      if (_openStarts.empty()) _cursor.enter(Mode::epilog);
    } else {
      _openStarts.push_back(_openNames.size());
      _openNames.append(name.data(), name.size());
      _cursor.enter(Mode::content);
    }
    return q;
  }

  // True when the bytes can only go on the attribute value an unfinished tag stops in: then they
  // join the tag without reading it all again, so a huge value costs no more than once.
  [[nodiscard]] bool onlyContinuesValue(const char* p, const char* end) const {
    if (_stoppedInValue == '\0') return false;
    for (;;) {
      p = findSpecial(p, end, _stoppedInValue, '<', '&');
      if (p == end) return true;
      if (*p != '\t' && *p != '\n' && *p != '\r') return false;
      ++p;
    }
  }

 private:
  // The value of attribute `attribute` of the start tag being read, as normalising or references
  // changed it: `size` bytes of `_values` from `offset`.
  struct CopiedValue {
    std::size_t attribute;
    std::size_t offset;
    std::size_t size;
  };

  XmlCursor& _cursor;
  Handler& _handler;
  bool _undefinedEntityInValueIsError = true;

  std::string _text;                // the text node gathered so far
  const char* _runBegin = nullptr;  // text of the current node still in the bytes being parsed
  const char* _runEnd = nullptr;
  std::string _cdataText;

  ByteBuffer _openNames;  // the names of the open elements, one after the other
  std::vector<std::size_t> _openStarts;

  // The attributes of the start tag being read: names and values in the bytes, except the values
  // that normalising or references change, which are written into `_values`.
  std::vector<XmlAttribute> _attributeList;
  std::vector<CopiedValue> _copiedValues;
  ByteBuffer _values;
  std::vector<std::string_view> _sortedNames;
  char _stoppedInValue = '\0';        // the quote of the attribute value an unfinished tag stops in
  const char* _deferredAt = nullptr;  // first error of a start tag that shows only once it is whole
  const char* _deferredWhat = nullptr;

  // ---- text

  void _addRun() {
    if (_runEnd > _runBegin) {
      const auto size = static_cast<std::size_t>(_runEnd - _runBegin);
      _cursor.checkTextLimit(_text.size(), size);
      _text.append(_runBegin, size);
    }
    _runBegin = _runEnd = nullptr;
  }

  // Reports the text node gathered so far; comes before any other event.
  void _flushText() {
    if (_text.empty()) {
      if (_runEnd > _runBegin) {
        const auto size = static_cast<std::size_t>(_runEnd - _runBegin);
        _cursor.checkTextLimit(0, size);
        const std::string_view run(_runBegin, size);
        _runBegin = _runEnd = nullptr;
        _handler.text(run);
      }
      return;
    }
    _addRun();
    _handler.text(_text);
    _text.clear();
  }

  void _resolveInText(const char* at, const Reference& ref) {
    if (ref.kind == RefKind::character) {
      if (!isXmlCodePoint(ref.codePoint)) _cursor.fail(at, "reference to invalid character number");
      char encoded[4];
      const std::size_t length = encodeCodePoint(ref.codePoint, encoded);
      _cursor.checkTextLimit(_text.size(), length);
      _text.append(encoded, length);
      return;
    }
    const char c = XmlCursor::predefinedEntity(ref.name);
    if (c == '\0') _cursor.fail(at, "undefined entity");
    _cursor.checkTextLimit(_text.size(), 1);
    _text.push_back(c);
  }

  void _appendCdata(const char* p, std::size_t size) {
    _cursor.checkTextLimit(_cdataText.size(), size);
    _cdataText.append(p, size);
  }

  // ---- markup

  // Markup at p ('<') inside the root element; nullptr when unfinished.
  const char* _markup(const char* p, const char* end) {
    if (p + 1 == end) return nullptr;
    const char c = p[1];
    if (c == '/') return _endTag(p, end);
    if (c == '!') {
      if (p + 2 == end) return nullptr;
      if (p[2] == '-') {
        if (p + 3 == end) return nullptr;
        if (p[3] != '-') _cursor.fail(p + 3, invalidToken);
        _flushText();
        _cursor.startComment(Mode::content);
        return p + 4;
      }
      if (p[2] == '[') {
        // The section's keyword is told only once all its characters are there.
        if (end - (p + 3) < 6) return nullptr;
        static constexpr std::string_view keyword = "CDATA[";
        for (std::size_t i = 0; i < keyword.size(); ++i) {
          if (p[3 + i] != keyword[i]) _cursor.fail(p + 3 + i, invalidToken);
        }
        _flushText();
        _cdataText.clear();
        _cursor.enter(Mode::cdata);
        return p + 9;
      }
      _cursor.fail(p + 2, invalidToken);
    }
    if (c == '?') {
      Pi pi;
      const char* next = _cursor.piToken(p, end, pi);
      if (next == nullptr) return nullptr;
      if (pi.isXml) _cursor.fail(p, "XML or text declaration not at start of entity");
      _flushText();
      _cursor.reportPi(pi, _handler);
      return next;
    }
    const int first = _cursor.nameStartChar(p + 1, end);
    if (first < 0) return nullptr;
    if (first == 0) _cursor.fail(p + 1, invalidToken);
    return startTag(p, p + 1 + first, end);
  }

  // Space and one attribute from q inside a start tag; returns past its value, nullptr when
  // unfinished.
  const char* _attribute(const char* q, const char* end) {
    if (!isSpace(*q)) _cursor.fail(q, invalidToken);
    q = _cursor.skipSpaces(q, end);
    if (q == end) return nullptr;
    if (*q == '>' || *q == '/') return q;
    const int first = _cursor.nameStartChar(q, end);
    if (first < 0) return nullptr;
    if (first == 0) _cursor.fail(q, invalidToken);
    const char* attributeName = q;
    q = _cursor.plainNameEnd(q + first, end);
    if (q == nullptr) return nullptr;
    _attributeList.push_back(
        XmlAttribute{std::string_view(attributeName, static_cast<std::size_t>(q - attributeName)), {}});
    if (*q != '=') {
      q = _cursor.skipSpaces(q, end);
      if (q == end) return nullptr;
      if (*q != '=') _cursor.fail(q, invalidToken);
    }
    ++q;
    if (q != end && (*q == '"' || *q == '\'')) return _attributeValue(q + 1, end, *q);
    q = _cursor.skipSpaces(q, end);
    if (q == end) return nullptr;
    if (*q != '"' && *q != '\'') _cursor.fail(q, invalidToken);
    return _attributeValue(q + 1, end, *q);
  }

  void _checkDuplicates() {
    const std::size_t count = _attributeList.size();
    const auto nameAt = [&](std::size_t i) { return _attributeList[i].name; };
    if (count <= 16) {
      for (std::size_t i = 1; i < count; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (sameName(nameAt(i), nameAt(j)))
            _cursor.fail(_attributeList[i].name.data(), "duplicate attribute");
        }
      }
      return;
    }
    _sortedNames.clear();
    for (std::size_t i = 0; i < count; ++i) _sortedNames.push_back(nameAt(i));
    std::sort(_sortedNames.begin(), _sortedNames.end());
    const auto twice = std::adjacent_find(_sortedNames.begin(), _sortedNames.end());
    if (twice != _sortedNames.end()) {
      // Reported where that name stands the second time.
      bool seen = false;
      for (std::size_t i = 0; i < count; ++i) {
        if (nameAt(i) != *twice) continue;
        if (seen) _cursor.fail(_attributeList[i].name.data(), "duplicate attribute");
        seen = true;
      }
    }
  }

  // The value from p up to its closing quote; returns past the quote. A value that reads as written
  // stays in the bytes; one that normalising or a reference changes is written into `_values`.
  const char* _attributeValue(const char* p, const char* end, char quote) {
    const char* const start = p;
    bool copied = false;
    std::size_t offset = 0;
    for (;;) {
      const char* s = findSpecial(p, end, quote, '<', '&');
      if (copied) _values.append(p, static_cast<std::size_t>(s - p));
      if (s == end) {
        _stoppedInValue = quote;
        return nullptr;
      }
      p = s;
      const unsigned char c = byteAt(p);
      if (*p == quote) {
        if (copied) {
          _copiedValues.push_back(CopiedValue{_attributeList.size() - 1, offset, _values.size() - offset});
        } else {
          _attributeList.back().value = std::string_view(start, static_cast<std::size_t>(p - start));
        }
        return p + 1;
      }
      if (c >= 0x80) {
        const int length = _cursor.character(p, end);
        if (length == 0) return nullptr;
        if (copied) _values.append(p, static_cast<std::size_t>(length));
        p += length;
        continue;
      }
      if (c == '<') _cursor.fail(p, invalidToken);
      if (!copied) {
        copied = true;
        offset = _values.size();
        _values.append(start, static_cast<std::size_t>(p - start));
      }
      if (c == '&') {
        Reference ref;
        const char* next = _cursor.reference(p, end, ref);
        if (next == nullptr) return nullptr;
        _resolveInValue(p, ref);
        p = next;
        continue;
      }
      if (c < 0x20) {
        // A literal line end or tab reads as one space; CR LF is one line end.
        if (c == '\n') {
          const bool afterCr = _cursor.followsCarriageReturn(p);
          _cursor.newLine(p);
          if (!afterCr) _values.push(' ');
        } else if (c == '\r') {
          _cursor.carriageReturn(p);
          _values.push(' ');
        } else if (c == '\t') {
          _values.push(' ');
        } else {
          _cursor.fail(p, invalidToken);
        }
        ++p;
        continue;
      }
      _cursor.fail(p, invalidToken);
    }
  }

  // Resolves a reference in an attribute value; a problem waits until the start tag is whole.
  void _resolveInValue(const char* at, const Reference& ref) {
    if (ref.kind == RefKind::character) {
      if (!isXmlCodePoint(ref.codePoint)) {
        _defer(at, "reference to invalid character number");
        return;
      }
      char encoded[4];
      _values.append(encoded, encodeCodePoint(ref.codePoint, encoded));
      return;
    }
    const char c = XmlCursor::predefinedEntity(ref.name);
    if (c != '\0') {
      _values.push(c);
    } else if (_undefinedEntityInValueIsError) {
      _defer(at, "undefined entity");
    }
  }

  void _defer(const char* at, const char* what) {
    if (_deferredAt == nullptr) {
      _deferredAt = at;
      _deferredWhat = what;
    }
  }

  const char* _endTag(const char* p, const char* end) {
    const char* q = p + 2;
    if (q == end) return nullptr;
    const int first = _cursor.nameStartChar(q, end);
    if (first < 0) return nullptr;
    if (first == 0) _cursor.fail(q, invalidToken);
    const char* nameStop = _cursor.plainNameEnd(q + first, end);
    if (nameStop == nullptr) return nullptr;
    const char* r = nameStop;
    if (*r != '>') {
      if (!isSpace(*r)) _cursor.fail(r, invalidToken);
      r = _cursor.skipSpaces(r, end);
      if (r == end) return nullptr;
      if (*r != '>') _cursor.fail(r, invalidToken);
    }
    const std::string_view name(q, static_cast<std::size_t>(nameStop - q));
    const std::size_t openStart = _openStarts.back();
    if (!sameName(name, std::string_view(_openNames.data() + openStart, _openNames.size() - openStart))) {
      _cursor.fail(q, "mismatched tag");
    }
    _flushText();
    _handler.endElement(name);
    _openNames.resize(openStart);
    _openStarts.pop_back();
    if (_openStarts.empty()) _cursor.enter(Mode::epilog);
    return r + 1;
  }
};

}  // namespace vellor::xml_impl
