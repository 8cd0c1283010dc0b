// The text form of rows: cells joined by a tab, every line ended by a line feed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vellor {

// Writes rows as text, one line per row: its cells joined by one tab, the line ended by one line
// feed, with no quoting or escaping. The text is handed to `write` in pieces of about a megabyte,
// so a large table is never held whole; the last piece goes out with finish().
class RowTextWriter {
 public:
  using Write = std::function<void(std::string_view)>;

  explicit RowTextWriter(const Write& write) : _write(write) {}

  // The next cell of the row, as it is.
  void cell(std::string_view text) { startCell().append(text); }
  // The next cell of the row, left for the caller to append to the returned text.
  std::string& startCell() {
    if (_cellsInRow++ > 0) _piece.push_back('\t');
    return _piece;
  }
  // `count` empty cells: only their tabs remain.
  void emptyCells(std::size_t count) {
    if (count == 0) return;
    const std::size_t tabs = _cellsInRow > 0 ? count : count - 1;
    _piece.append(tabs, '\t');
    _cellsInRow += count;
  }
  // Ends the row's line.
  void endRow() {
    _piece.push_back('\n');
    _cellsInRow = 0;
    if (_piece.size() >= pieceSize) {
      _write(_piece);
      _piece.clear();
    }
  }
  // Hands on what is left.
  void finish() {
    if (!_piece.empty()) _write(_piece);
    _piece.clear();
  }

  // Every row of `rows` (each a range of cell texts), then finish().
  template <typename Rows>
  static void writeRows(const Rows& rows, const Write& write) {
    RowTextWriter writer(write);
    for (const auto& row : rows) {
      for (const auto& text : row) writer.cell(text);
      writer.endRow();
    }
    writer.finish();
  }

 private:
  static constexpr std::size_t pieceSize = std::size_t{1} << 20;

  const Write& _write;
  std::string _piece;
  std::size_t _cellsInRow = 0;
};

}  // namespace vellor
