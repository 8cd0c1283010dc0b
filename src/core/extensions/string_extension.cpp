// Text helpers over UTF-8: case, user-perceived characters and ranges of them.
#include "core/extensions/string_extension.h"

#include <utf8proc.h>

#include <cstdint>

#include "core/errors.h"
#include "core/text/ascii.h"
#include "core/text/utf8.h"

namespace vellor {

namespace {

// Walks a text one user-perceived character (extended grapheme cluster) at a time.
class GraphemeCursor {
 public:
  explicit GraphemeCursor(std::string_view text) : _text(text) {
    if (!_text.empty()) _current = static_cast<std::int32_t>(nextCodePoint(_text, _next));
  }

  std::size_t offset() const { return _offset; }
  bool atEnd() const { return _offset >= _text.size(); }

  // Moves past the cluster at the cursor.
  void advance() {
    while (true) {
      if (_next >= _text.size()) {
        _offset = _text.size();
        return;
      }
      const std::size_t at = _next;
      const auto following = static_cast<std::int32_t>(nextCodePoint(_text, _next));
      bool breaks = true;
      if (_current < 0x80 && following < 0x80 && _current != '\r') {
        // No rule joins two ASCII characters but CR LF; the state may restart after a break.
        _state = 0;
      } else {
        breaks = utf8proc_grapheme_break_stateful(_current, following, &_state);
      }
      _current = following;
      if (breaks) {
        _offset = at;
        return;
      }
    }
  }

 private:
  std::string_view _text;
  std::size_t _offset = 0;  // start of the cluster at the cursor
  std::size_t _next = 0;    // byte after the code point `_current`
  std::int32_t _current = 0;
  std::int32_t _state = 0;
};

[[noreturn]] void throwRange(std::string_view name, std::size_t value, std::size_t low, std::size_t high) {
  throw RangeError("Invalid value for " + std::string(name) + ": Not in inclusive range " +
                   std::to_string(low) + ".." + std::to_string(high) + ": " + std::to_string(value));
}

// The number of clusters of the text, counting on from a cursor at cluster `position`.
std::size_t countFrom(GraphemeCursor& cursor, std::size_t position) {
  while (!cursor.atEnd()) {
    cursor.advance();
    ++position;
  }
  return position;
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

template <typename Map>
std::string mapCodePoints(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto codePoint = static_cast<std::int32_t>(nextCodePoint(text, pos));
    appendCodePoint(out, static_cast<char32_t>(map(codePoint)));
  }
  return out;
}

}  // namespace

std::string StringExtension::getRange(std::string_view text, std::size_t start,
                                      std::optional<std::size_t> end) {
  // Cell references and most texts are ASCII without CR LF: one character per byte.
  if (isAscii(text) && text.find("\r\n") == std::string_view::npos) {
    if (start > text.size()) throwRange("start", start, 0, text.size());
    if (!end) return std::string(text.substr(start));
    if (*end < start || *end > text.size()) throwRange("end", *end, start, text.size());
    return std::string(text.substr(start, *end - start));
  }
  GraphemeCursor cursor(text);
  std::size_t position = 0;
  while (position < start && !cursor.atEnd()) {
    cursor.advance();
    ++position;
  }
  if (position < start) throwRange("start", start, 0, position);
  const std::size_t from = cursor.offset();
  if (!end) return std::string(text.substr(from));
  if (*end < start) throwRange("end", *end, start, countFrom(cursor, position));
  while (position < *end && !cursor.atEnd()) {
    cursor.advance();
    ++position;
  }
  if (position < *end) throwRange("end", *end, start, position);
  return std::string(text.substr(from, cursor.offset() - from));
}

bool StringExtension::equalsIgnoreCase(std::string_view text, std::string_view other) {
  if (isAscii(text) && isAscii(other)) {
    return equalsIgnoringAsciiCase(text, other);
  }
  return toLowerCase(text) == toLowerCase(other);
}

bool StringExtension::isInteger(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

std::string StringExtension::toLowerCase(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) c = toAsciiLower(c);
    return out;
  }
  return mapCodePoints(text, utf8proc_tolower);
}

std::string StringExtension::toUpperCase(std::string_view text) {
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out) c = toAsciiUpper(c);
    return out;
  }
  return mapCodePoints(text, utf8proc_toupper);
}

}  // namespace vellor
