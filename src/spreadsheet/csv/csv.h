// The delimited-text reader: lines and fields with one separator and one quote character.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/errors.h"

namespace vellor {

// Row parser for delimited text with one separator and one quote character.
//
// The scanner hands each field to a sink as it finds it, without making a text of its own for it:
// a field that stands in the scanned text as it is (almost every field) is handed over as a view
// of that text. Only a quoted field with doubled quotes or over several lines is put together, in
// a buffer that the next field reuses.
class CSV {
 public:
  using Fields = std::vector<std::string>;
  // Takes one parsed row; returning false ends the parse early without a failure.
  using RowSink = std::function<bool(Fields&& row)>;

  // separator and quote are one ASCII character each, different from each other and from CR and
  // LF; throws Error otherwise.
  CSV(std::string separator, std::string quote, bool allowMultiLine);

  // The rows of the lines, in order. Throws Error("Invalid row!") or
  // Error("incomplete or invalid last row").
  [[nodiscard]] std::vector<Fields> parseLines(const std::vector<std::string_view>& lines) const;
  // Like parseLines over splitLines(text), handing each row to the sink as soon as it is complete,
  // without building the list of lines.
  void parseText(std::string_view text, const RowSink& sink) const;
  // Like parseText, handing over each field as it is found: `sink.field(text, inPlace, plain)` for
  // every field of a row, in order, then `sink.endRow()`, which returns false to end the parse
  // early. `text` is a view of `text` itself when `inPlace`, otherwise valid until the next call.
  // `plain` says that the field holds no tab, line feed or two spaces in a row, and neither begins
  // nor ends with whitespace or a byte outside ASCII: what the scan learns on the way, so that a
  // sink that cleans texts up need not look at such a field again. A parse that fails leaves the
  // fields of its last row handed over without their endRow().
  template <typename FieldSink>
  void scanText(std::string_view text, FieldSink& sink) const;
  // One row's fields, or nothing when the row still has to go on. Throws Error("Invalid row!").
  [[nodiscard]] std::optional<Fields> parseIncompleteRow(std::string_view text) const;

 private:
  // The state of a row being scanned, kept between lines while it is open.
  struct OpenRow {
    // The row's last field is a quoted field whose closing quote has not come yet; its text so far
    // is in `built`.
    bool inQuotedField = false;
    // A quoted field closed and was followed by other text: the row can never complete.
    bool dead = false;
    std::string built;
  };

 public:
  // Where a scan of a text stands between two stretches of it: the start of its next line, and the
  // row that is still open there, if any.
  class Position {
   public:
    explicit Position(std::size_t offset = 0) : _offset(offset) {}
    [[nodiscard]] std::size_t offset() const { return _offset; }
    [[nodiscard]] bool rowOpen() const { return _open; }

   private:
    friend class CSV;
    std::size_t _offset;
    OpenRow _row;
    bool _open = false;
  };

  // Like scanText over the lines of `text` that start at or after `position` and before `end` (a
  // line start, or the text's size), carrying an open row over from `position` and leaving the one
  // still open at `end` there; an open row is no failure until finish(). False when the sink ended
  // the parse early. A scan of a text in consecutive stretches hands the sink what one scanText
  // over the whole text hands it.
  template <typename FieldSink>
  bool scanPart(std::string_view text, std::size_t end, Position& position, FieldSink& sink) const;
  // Ends the scan of a text at its end: throws Error("incomplete or invalid last row") when a row
  // is still open.
  void finish(const Position& position) const;
  // Where a text may be cut in two for scanPart near `from`: the first line start at or after it
  // before which the quotes add up to an even number, so that no quoted field is open there as long
  // as every quote opens, closes or doubles one; the text's size when there is none. Only a guess:
  // whether a row is open there shows when the part before it is scanned.
  [[nodiscard]] std::size_t cutNear(std::string_view text, std::size_t from) const;

  const std::string& separator() const { return _separator; }
  const std::string& quote() const { return _quote; }
  bool allowMultiLine() const { return _allowMultiLine; }

 private:
  std::string _separator;
  std::string _quote;
  bool _allowMultiLine;
  char _s;
  char _q;

  // Scans one line into the row from its start, continuing an open quoted field first. True when
  // the row is complete; false when the rest begins with a quote that opens no complete quoted
  // field. The bytes up to `readable` (at or after the line's end) may be read, not used.
  template <typename FieldSink>
  bool _scanRow(std::string_view line, const char* readable, OpenRow& row, FieldSink& sink) const;
  // Continues a quoted field from pos, its text so far in row.built when row.inQuotedField; gives
  // the position after the field and what follows it, or npos when the field is unfinished or the
  // row dead.
  template <typename FieldSink>
  std::size_t _scanQuotedField(std::string_view line, std::size_t pos, OpenRow& row, FieldSink& sink) const;
  // The first separator or quote at or after pos (> 0), or the line's size. Sets `plain` to false
  // when a tab, a line feed or two spaces in a row stand from pos - 1 up to there.
  std::size_t _findDelimiter(std::string_view line, std::size_t pos, const char* readable, bool& plain) const;

  // Scans the lines that `nextLine` hands out into `row`, open or not; false when the sink ended
  // the parse early. An open row at the end is left to the caller.
  template <typename NextLine, typename FieldSink>
  bool _parse(NextLine nextLine, OpenRow& row, bool& open, FieldSink& sink) const;
  [[noreturn]] static void _invalidRow();
  [[noreturn]] static void _incompleteLastRow();
  static bool _lineBreakAt(std::string_view text, std::size_t pos);
  // Whitespace, or a byte of a character outside ASCII, which may be whitespace.
  static bool _edgeByte(char c);
};

// The lines of a text split at CR LF, LF and a lone CR; an empty piece after the last terminator
// is not a line.
std::vector<std::string_view> splitLines(std::string_view text);

// Hands out the lines of a text one by one: split at CR LF, LF and a lone CR, the terminators
// dropped, no line after a final terminator.
class LineCursor {
 public:
  // The lines from `from`, a line start.
  explicit LineCursor(std::string_view text, std::size_t from = 0)
      : _text(text), _pos(from), _nextLf(_find('\n')), _nextCr(_find('\r')) {}

  bool next(std::string_view& line) {
    if (_pos >= _text.size()) return false;
    // The next LF and CR are remembered, so every byte is searched once even when a file has
    // only one kind of terminator.
    if (_nextLf != npos && _nextLf < _pos) _nextLf = _find('\n');
    if (_nextCr != npos && _nextCr < _pos) _nextCr = _find('\r');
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
  // Where the next line starts.
  [[nodiscard]] std::size_t position() const { return _pos; }

 private:
  static constexpr std::size_t npos = std::string_view::npos;
  std::string_view _text;
  std::size_t _pos;
  std::size_t _nextLf;
  std::size_t _nextCr;

  std::size_t _find(char c) const {
    if (_pos >= _text.size()) return npos;
    const void* found = std::memchr(_text.data() + _pos, c, _text.size() - _pos);
    return found == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(found) - _text.data());
  }
};

// Every step below gives what the four row patterns give under ECMAScript matching (greedy, with
// backtracking, "$" also before LF, CR, U+2028 and U+2029), in one pass without backtracking:
// - unquoted field ([^QS]+)(?:S|$): the maximal run of other characters ends at a separator or
//   the end, and the match ends there; if it ends at a quote instead, the row fails (see below);
// - quoted field Q((?:Q{2}|[^Q])*)Q(?:S|$): the greedy run of doubled quotes and other
//   characters ends at the first lone quote; giving back a doubled quote or another character can
//   never be followed by a quote and then a separator or "$", so the match exists only if that
//   lone quote is followed by a separator, a line terminator or the end.
template <typename FieldSink>
bool CSV::_scanRow(std::string_view line, const char* readable, OpenRow& row, FieldSink& sink) const {
  std::size_t pos = 0;
  if (row.inQuotedField) {
    pos = _scanQuotedField(line, 0, row, sink);
    if (pos == std::string_view::npos) return false;
  }
  const std::size_t size = line.size();
  while (pos < size) {
    const char c = line[pos];
    if (c == _s) {
      sink.field(line.substr(pos, 0), true, true);
      ++pos;
      continue;
    }
    if (c == _q) {
      pos = _scanQuotedField(line, pos + 1, row, sink);
      if (pos == std::string_view::npos) return false;
      continue;
    }
    bool plain = true;
    const std::size_t end = _findDelimiter(line, pos + 1, readable, plain);
    if (end == size || line[end] == _s) {
      plain = plain && !_edgeByte(line[pos]) && !_edgeByte(line[end - 1]);
      sink.field(line.substr(pos, end - pos), true, plain);
      pos = end == size ? size : end + 1;
      continue;
    }
    // The run stopped at a quote: the row is invalid. Backtracking could still end the field
    // before the run's last line terminator, but the rest then starts at that terminator and runs
    // into the same quote with no terminator left, where no pattern fits.
    _invalidRow();
  }
  return true;
}

template <typename FieldSink>
std::size_t CSV::_scanQuotedField(std::string_view line, std::size_t pos, OpenRow& row,
                                  FieldSink& sink) const {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t size = line.size();
  // Until a doubled quote or the end of the line turns up, the field is the run from its start.
  const std::size_t start = pos;
  bool built = row.inQuotedField;
  for (;;) {
    const void* found = pos < size ? std::memchr(line.data() + pos, _q, size - pos) : nullptr;
    if (found == nullptr) {
      if (!built) row.built.clear();
      row.built.append(line.substr(pos));
      row.inQuotedField = true;
      return npos;
    }
    const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
    if (quote + 1 < size && line[quote + 1] == _q) {
      // A doubled quote inside quotes stands for one quote.
      if (!built)
        row.built.assign(line.substr(start, quote - start));
      else
        row.built.append(line.substr(pos, quote - pos));
      row.built.push_back(_q);
      built = true;
      pos = quote + 2;
      continue;
    }
    if (built) {
      row.built.append(line.substr(pos, quote - pos));
      sink.field(std::string_view(row.built), false, false);
    } else {
      sink.field(line.substr(start, quote - start), true, false);
    }
    row.inQuotedField = false;
    const std::size_t after = quote + 1;
    if (after == size) return size;
    if (line[after] == _s) return after + 1;
    if (_lineBreakAt(line, after)) return after;
    row.dead = true;
    return npos;
  }
}

inline bool CSV::_edgeByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x09 && byte <= 0x0D) || byte == ' ' || byte >= 0x80;
}

inline std::size_t CSV::_findDelimiter(std::string_view line, std::size_t pos, const char* readable,
                                       bool& plain) const {
  const char* const data = line.data();
  const std::size_t size = line.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time while they may be read; a delimiter found beyond the line's end only
  // says that the line has none.
  const __m128i separator = _mm_set1_epi8(_s);
  const __m128i quote = _mm_set1_epi8(_q);
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const auto readableFrom = static_cast<std::size_t>(readable - data);
  unsigned spaceBefore = data[pos - 1] == ' ' ? 1 : 0;  // the byte before the block is a space
  unsigned odd = 0;
  while (pos + 16 <= readableFrom) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    const auto found = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, separator), _mm_cmpeq_epi8(bytes, quote))));
    const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
    const auto breaks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, lineFeed))));
    odd = breaks | (spaces & ((spaces << 1) | spaceBefore));
    std::size_t end = found != 0 ? pos + static_cast<std::size_t>(__builtin_ctz(found)) : pos + 16;
    if (end > size) end = size;
    // Only the bytes before the end belong to the field.
    if ((odd & ((1u << (end - pos)) - 1)) != 0) plain = false;
    if (found != 0 || end == size) return end;
    spaceBefore = spaces >> 15;
    pos += 16;
  }
#else
  (void)readable;
#endif
  for (; pos < size && data[pos] != _s && data[pos] != _q; ++pos) {
    const char c = data[pos];
    if (c == '\t' || c == '\n' || (c == ' ' && data[pos - 1] == ' ')) plain = false;
  }
  return pos;
}

template <typename NextLine, typename FieldSink>
bool CSV::_parse(NextLine nextLine, OpenRow& row, bool& open, FieldSink& sink) const {
  std::string_view line;
  const char* readable = nullptr;
  while (nextLine(line, readable)) {
    // A row that goes on takes the next line after a single line feed.
    if (open) row.built.push_back('\n');
    if (_scanRow(line, readable, row, sink)) {
      open = false;
      if (!sink.endRow()) return false;
      continue;
    }
    if (!_allowMultiLine) _invalidRow();
    // Appending lines never revives a dead row and nothing else can fail before the end, so the
    // outcome is already the one the end of the text would give.
    if (row.dead) _incompleteLastRow();
    open = true;
  }
  return true;
}

template <typename FieldSink>
void CSV::scanText(std::string_view text, FieldSink& sink) const {
  Position position;
  if (scanPart(text, text.size(), position, sink)) finish(position);
}

template <typename FieldSink>
bool CSV::scanPart(std::string_view text, std::size_t end, Position& position, FieldSink& sink) const {
  LineCursor cursor(text.substr(0, end), position._offset);
  // Lines are read past their end up to the text's end, beyond the part's end too.
  const char* const readableEnd = text.data() + text.size();
  const bool whole = _parse(
      [&](std::string_view& line, const char*& readable) {
        readable = readableEnd;
        return cursor.next(line);
      },
      position._row, position._open, sink);
  position._offset = cursor.position();
  return whole;
}

}  // namespace vellor
