// The delimited-text reader: lines and fields with one separator and one quote character.
#include "spreadsheet/csv/csv.h"

#include <utility>

namespace vellor {

namespace {

bool isAsciiCharacter(const std::string& text) {
  return text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80;
}

// Collects the fields of each row as texts of their own.
class FieldCollector {
 public:
  explicit FieldCollector(const CSV::RowSink& sink) : _sink(&sink) {}
  void field(std::string_view text, bool /*inPlace*/, bool /*plain*/) { _fields.emplace_back(text); }
  bool endRow() {
    const std::size_t width = _fields.size();
    const bool goOn = (*_sink)(std::move(_fields));
    _fields = CSV::Fields();
    _fields.reserve(width);
    return goOn;
  }
  CSV::Fields& fields() { return _fields; }

 private:
  const CSV::RowSink* _sink;
  CSV::Fields _fields;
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

void CSV::_invalidRow() { throw Error("Invalid row!"); }

void CSV::_incompleteLastRow() { throw Error("incomplete or invalid last row"); }

// True when a line terminator as "$" sees it starts at pos: LF, CR, or the UTF-8 form of U+2028
// (line separator) or U+2029 (paragraph separator).
bool CSV::_lineBreakAt(std::string_view text, std::size_t pos) {
  const char c = text[pos];
  if (c == '\n' || c == '\r') return true;
  return c == '\xE2' && pos + 2 < text.size() && text[pos + 1] == '\x80' &&
         (text[pos + 2] == '\xA8' || text[pos + 2] == '\xA9');
}

std::optional<CSV::Fields> CSV::parseIncompleteRow(std::string_view text) const {
  OpenRow row;
  const RowSink none;
  FieldCollector collector(none);
  if (!_scanRow(text, text.data() + text.size(), row, collector)) return std::nullopt;
  return std::move(collector.fields());
}

std::vector<CSV::Fields> CSV::parseLines(const std::vector<std::string_view>& lines) const {
  std::vector<Fields> rows;
  const RowSink collect = [&](Fields&& fields) {
    rows.push_back(std::move(fields));
    return true;
  };
  FieldCollector collector(collect);
  std::size_t next = 0;
  _parse(
      [&](std::string_view& line, const char*& readable) {
        if (next == lines.size()) return false;
        line = lines[next++];
        readable = line.data() + line.size();
        return true;
      },
      collector);
  return rows;
}

void CSV::parseText(std::string_view text, const RowSink& sink) const {
  FieldCollector collector(sink);
  scanText(text, collector);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) lines.push_back(line);
  return lines;
}

}  // namespace vellor
