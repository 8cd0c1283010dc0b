// The delimited-text reader: lines and fields with one separator and one quote character.
#include "spreadsheet/csv/csv.h"

#include <cstring>
#include <utility>

#include "core/errors.h"

namespace vellor {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isAsciiCharacter(const std::string& text) {
  return text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80;
}

// True when a line terminator as "$" sees it starts at pos: LF, CR, or the UTF-8 form of U+2028
// (line separator) or U+2029 (paragraph separator).
bool lineBreakAt(std::string_view text, std::size_t pos) {
  const char c = text[pos];
  if (c == '\n' || c == '\r') return true;
  return c == '\xE2' && pos + 2 < text.size() && text[pos + 1] == '\x80' &&
         (text[pos + 2] == '\xA8' || text[pos + 2] == '\xA9');
}

// Hands out the lines of a text one by one: split at CR LF, LF and a lone CR, the terminators
// dropped, no line after a final terminator.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : _text(text), _nextLf(find('\n')), _nextCr(find('\r')) {}

  bool next(std::string_view& line) {
    if (_pos >= _text.size()) return false;
    // The next LF and CR are remembered, so every byte is searched once even when a file has
    // only one kind of terminator.
    if (_nextLf != npos && _nextLf < _pos) _nextLf = find('\n');
    if (_nextCr != npos && _nextCr < _pos) _nextCr = find('\r');
    const std::size_t end = _nextLf < _nextCr ? _nextLf : _nextCr;
    if (end == npos) {
      line = _text.substr(_pos);
      _pos = _text.size();
      return true;
    }
    line = _text.substr(_pos, end - _pos);
    _pos = end + 1;
    if (_text[end] == '\r' && _pos < _text.size() && _text[_pos] == '\n') ++_pos;
    return true;
  }

 private:
  std::string_view _text;
  std::size_t _pos = 0;
  std::size_t _nextLf;
  std::size_t _nextCr;

  std::size_t find(char c) const {
    if (_pos >= _text.size()) return npos;
    const void* found = std::memchr(_text.data() + _pos, c, _text.size() - _pos);
    return found == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(found) - _text.data());
  }
};

}  // namespace

CSV::CSV(std::string separator, std::string quote, bool allowMultiLine)
    : _separator(std::move(separator)),
      _quote(std::move(quote)),
      _allowMultiLine(allowMultiLine),
      _s(0),
      _q(0) {
  // The scanner works on bytes; that matches character-wise matching only for ASCII delimiters,
  // and a delimiter that is also a line terminator would make rows ambiguous.
  if (!isAsciiCharacter(_separator) || !isAsciiCharacter(_quote) || _separator == _quote ||
      _separator == "\n" || _separator == "\r" || _quote == "\n" || _quote == "\r") {
    throw Error("CSV separator and quote must be two different ASCII characters other than CR and LF");
  }
  _s = _separator[0];
  _q = _quote[0];
}

// Every step below gives what the four row patterns give under ECMAScript matching (greedy, with
// backtracking, "$" also before LF, CR, U+2028 and U+2029), in one pass without backtracking:
// - unquoted field ([^QS]+)(?:S|$): the maximal run of other characters ends at a separator or
//   the end, and the match ends there; if it ends at a quote instead, the row fails (see below);
// - quoted field Q((?:Q{2}|[^Q])*)Q(?:S|$): the greedy run of doubled quotes and other
//   characters ends at the first lone quote; giving back a doubled quote or another character can
//   never be followed by a quote and then a separator or "$", so the match exists only if that
//   lone quote is followed by a separator, a line terminator or the end.
bool CSV::_scanRow(std::string_view text, OpenRow& row) const {
  std::size_t pos = 0;
  if (row.inQuotedField) {
    pos = _scanQuotedField(text, 0, row);
    if (pos == npos) return false;
  }
  const std::size_t size = text.size();
  while (pos < size) {
    const char c = text[pos];
    if (c == _s) {
      row.fields.emplace_back();
      ++pos;
      continue;
    }
    if (c == _q) {
      row.fields.emplace_back();
      row.inQuotedField = true;
      pos = _scanQuotedField(text, pos + 1, row);
      if (pos == npos) return false;
      continue;
    }
    std::size_t end = pos + 1;
    while (end < size && text[end] != _s && text[end] != _q) ++end;
    if (end == size || text[end] == _s) {
      row.fields.emplace_back(text.substr(pos, end - pos));
      pos = end == size ? size : end + 1;
      continue;
    }
    // The run stopped at a quote: the row is invalid. Backtracking could still end the field
    // before the run's last line terminator, but the rest then starts at that terminator and runs
    // into the same quote with no terminator left, where no pattern fits.
    throw Error("Invalid row!");
  }
  return true;
}

std::size_t CSV::_scanQuotedField(std::string_view text, std::size_t pos, OpenRow& row) const {
  std::string& field = row.fields.back();
  const std::size_t size = text.size();
  for (;;) {
    const std::size_t quote = text.find(_q, pos);
    if (quote == npos) {
      field.append(text.substr(pos));
      return npos;
    }
    field.append(text.substr(pos, quote - pos));
    if (quote + 1 < size && text[quote + 1] == _q) {
      // A doubled quote inside quotes stands for one quote.
      field.push_back(_q);
      pos = quote + 2;
      continue;
    }
    row.inQuotedField = false;
    const std::size_t after = quote + 1;
    if (after == size) return size;
    if (text[after] == _s) return after + 1;
    if (lineBreakAt(text, after)) return after;
    row.dead = true;
    return npos;
  }
}

std::optional<CSV::Fields> CSV::parseIncompleteRow(std::string_view text) const {
  OpenRow row;
  if (!_scanRow(text, row)) return std::nullopt;
  return std::move(row.fields);
}

template <typename NextLine>
void CSV::_parse(NextLine nextLine, const RowSink& sink) const {
  OpenRow row;
  bool open = false;
  std::size_t lastWidth = 0;
  std::string_view line;
  while (nextLine(line)) {
    if (open) {
      // A row that goes on takes the next line after a single line feed.
      row.fields.back().push_back('\n');
    } else {
      row.fields.reserve(lastWidth);
    }
    if (_scanRow(line, row)) {
      open = false;
      lastWidth = row.fields.size();
      if (!sink(std::move(row.fields))) return;
      row = OpenRow{};
      continue;
    }
    if (!_allowMultiLine) throw Error("Invalid row!");
    // Appending lines never revives a dead row and nothing else can fail before the end, so the
    // outcome is already the one the end of the text would give.
    if (row.dead) throw Error("incomplete or invalid last row");
    open = true;
  }
  if (open) throw Error("incomplete or invalid last row");
}

std::vector<CSV::Fields> CSV::parseLines(const std::vector<std::string_view>& lines) const {
  std::vector<Fields> rows;
  std::size_t next = 0;
  _parse(
      [&](std::string_view& line) {
        if (next == lines.size()) return false;
        line = lines[next++];
        return true;
      },
      [&](Fields&& fields) {
        rows.push_back(std::move(fields));
        return true;
      });
  return rows;
}

void CSV::parseText(std::string_view text, const RowSink& sink) const {
  LineCursor cursor(text);
  _parse([&](std::string_view& line) { return cursor.next(line); }, sink);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) lines.push_back(line);
  return lines;
}

}  // namespace vellor
