// The delimited-text reader: lines and fields with one separator and one quote character.
#include "spreadsheet/csv/csv.h"

#include <bit>
#include <utility>

namespace vellor {

namespace {

bool isAsciiCharacter(const std::string& text) {
  return text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80;
}

// Whether `byte` stands an odd number of times in the text.
bool oddCount(std::string_view text, char byte) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  bool odd = false;
#if defined(__SSE2__)
  // Each lane flips with every match in it; the lanes together flip as often as the text has matches.
  const __m128i wanted = _mm_set1_epi8(byte);
  __m128i flips = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    flips = _mm_xor_si128(flips, _mm_cmpeq_epi8(bytes, wanted));
  }
  odd = (std::popcount(static_cast<unsigned>(_mm_movemask_epi8(flips))) & 1) != 0;
#endif
  for (; i < size; ++i) {
    if (data[i] == byte) odd = !odd;
  }
  return odd;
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
  OpenRow row;
  bool open = false;
  _parse(
      [&](std::string_view& line, const char*& readable) {
        if (next == lines.size()) return false;
        line = lines[next++];
        readable = line.data() + line.size();
        return true;
      },
      row, open, collector);
  if (open) _incompleteLastRow();
  return rows;
}

void CSV::finish(const Position& position) const {
  if (position._open) _incompleteLastRow();
}

std::size_t CSV::cutNear(std::string_view text, std::size_t from) const {
  const std::size_t size = text.size();
  if (from >= size) return size;
  // From the byte before `from`: a line end there makes `from` itself a line start.
  const std::size_t start = from > 0 ? from - 1 : 0;
  bool odd = oddCount(text.substr(0, start), _q);
  for (std::size_t i = start; i < size; ++i) {
    const char c = text[i];
    if (c == _q) {
      odd = !odd;
    } else if ((c == '\n' || c == '\r') && !odd) {
      // CR LF is one line end: the cut goes after both.
      if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
      return i + 1;
    }
  }
  return size;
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
