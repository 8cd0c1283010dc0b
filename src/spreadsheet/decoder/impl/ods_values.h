// The cell values and texts of an OpenDocument spreadsheet as the decoder reads them: numbers,
// dates, durations, and the text of a paragraph with its line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/text/utf8.h"
#include "spreadsheet/decoder/models/decoded_value.h"
#include "spreadsheet/decoder/package/odf_package.h"

namespace vellor::ods_impl {

// Longest text one cell may hold, in characters. Real cells stay far below it; beyond it a file
// is broken or hostile (a "text:c" of two thousand million spaces), so it fails instead of eating
// the memory.
constexpr std::int64_t maxCellTextLength = 1'000'000;

// A text from the file as it appears in a message: quoted, and cut when long.
std::string quoted(std::string_view text);
MissingValueError missingAttribute(std::string_view element, std::string_view attribute);
LimitError cellTextTooLong();

// Where a cell's value stands, by its "office:value-type": "float", "percentage" and "currency" in
// "office:value", "boolean", "date" and "time" in their own attributes; any other type, "string"
// included, and a cell without a type in its "text:p" paragraphs, or, without any, in
// "office:string-value".
enum class ValueSource : std::uint8_t { number, boolean, date, time, paragraphs };
ValueSource valueSourceOf(std::optional<std::string_view> valueType);

// The value of "office:value": an integer or a double; 1 as a boolean when the formula is TRUE().
DecodedValue readNumber(std::string_view text, std::string_view formula);
// An ISO 8601 date or date-time as text: 2024-03-01 gives 2024-03-01T00:00:00.000; see the source.
std::string readDate(std::string_view text);
// A duration such as PT10H20M30S as T10:20:30.
std::string readTime(std::string_view text);

// The text of the paragraph being read. OpenDocument text is a tree (spans, links, notes), and each
// element hands its text to its parent with every CR LF made a single LF, so two halves of a pair
// that only meet one level up are joined there, and CR CR LF two levels deep becomes LF. The text
// arrives as a stream, so the pieces of all open elements share one buffer, each element owning the
// tail that started at its start tag. A carriage return taken out is overwritten with a NUL (XML
// text never holds one) and dropped when the text is copied out; `_pairs` lists every place where
// a CR still stands right before an LF, so an element that closes looks only at those.
class ParagraphText {
 public:
  [[nodiscard]] bool active() const { return _active; }
  void open() { _active = true; }
  [[nodiscard]] std::size_t mark() const { return _buffer.size(); }

  // A text node: its own CR LF pairs become LF as it is added.
  void appendText(std::string_view text) {
    const std::size_t start = _buffer.size();
    const std::size_t carriageReturn = text.find('\r');
    if (carriageReturn == std::string_view::npos) {
      _buffer.append(text);
      _addBoundaryPair(start);
    } else {
      _buffer.append(text.substr(0, carriageReturn));
      for (std::size_t i = carriageReturn; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        _buffer.push_back(text[i]);
      }
      _addPairsFrom(start);
    }
    _characters += static_cast<std::int64_t>(countCodePoints(std::string_view(_buffer).substr(start)));
    if (_characters > maxCellTextLength) throw cellTextTooLong();
  }

  // Characters that an element stands for ("text:s", "text:tab", "text:line-break").
  void appendRepeated(char character, std::int64_t count) {
    if (count > maxCellTextLength - _characters) throw cellTextTooLong();
    const std::size_t start = _buffer.size();
    _buffer.append(static_cast<std::size_t>(count), character);
    _characters += count;
    _addPairsFrom(start);
  }

  // The element whose text began at `start` ends: its CR LF pairs become LF.
  void closePiece(std::size_t start) {
    if (_pairs.empty() || _pairs.back().lineFeed < start) return;
    std::size_t first = _pairs.size();
    while (first > 0 && _pairs[first - 1].lineFeed >= start) --first;
    std::size_t kept = first;
    for (std::size_t i = first; i < _pairs.size(); ++i) {
      Pair pair = _pairs[i];
      if (pair.carriageReturn >= start) {
        _buffer[pair.carriageReturn] = '\0';
        ++_removed;
        --_characters;
        if (pair.carriageReturn == 0 || _buffer[pair.carriageReturn - 1] != '\r') continue;
        --pair.carriageReturn;
      }
      _pairs[kept++] = pair;
    }
    _pairs.resize(kept);
  }

  // Appends the text from `start` on and gives the number of characters appended.
  std::int64_t copy(std::size_t start, std::string& out) const {
    const std::string_view text = std::string_view(_buffer).substr(start);
    const std::size_t before = out.size();
    if (_removed == 0) {
      out.append(text);
    } else {
      for (char c : text) {
        if (c != '\0') out.push_back(c);
      }
    }
    return start == 0 ? _characters
                      : static_cast<std::int64_t>(countCodePoints(std::string_view(out).substr(before)));
  }

  void close() {
    _buffer.clear();
    _pairs.clear();
    _removed = 0;
    _characters = 0;
    _active = false;
  }

 private:
  struct Pair {
    std::size_t lineFeed;
    std::size_t carriageReturn;
  };

  // Records the CR LF pairs that the text added from `start` on makes, with the character before it.
  void _addPairsFrom(std::size_t start) {
    _addBoundaryPair(start);
    for (std::size_t i = _buffer.find('\r', start); i != std::string::npos; i = _buffer.find('\r', i + 1)) {
      if (i + 1 < _buffer.size() && _buffer[i + 1] == '\n') _pairs.push_back({i + 1, i});
    }
  }

  // A CR that ended the text before `start` and an LF that begins the text from there.
  void _addBoundaryPair(std::size_t start) {
    if (start > 0 && _buffer[start - 1] == '\r' && start < _buffer.size() && _buffer[start] == '\n') {
      _pairs.push_back({start, start - 1});
    }
  }

  std::string _buffer;
  std::vector<Pair> _pairs;
  std::size_t _removed = 0;
  std::int64_t _characters = 0;
  bool _active = false;
};

}  // namespace vellor::ods_impl
