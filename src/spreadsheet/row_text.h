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

  // The writer keeps a reference to `write`, which must outlive it: a temporary is refused.
  explicit RowTextWriter(const Write& write) : _write(write) {}
  explicit RowTextWriter(Write&&) = delete;

  // One row: `count` cells, cell j with the text `text(j)`, then `emptyCells` empty cells, of which
  // only the tabs remain.
  template <typename Text>
  void row(std::size_t count, const Text& text, std::size_t emptyCells = 0) {
    for (std::size_t j = 0; j < count; ++j) {
      if (j > 0) _piece.push_back('\t');
      _piece.append(text(j));
    }
    if (emptyCells > 0) _piece.append(count > 0 ? emptyCells : emptyCells - 1, '\t');
    _piece.push_back('\n');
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

  // Every row of `rows` (each a vector of cell texts), then finish().
  template <typename Rows>
  static void writeRows(const Rows& rows, const Write& write) {
    RowTextWriter writer(write);
    for (const auto& cells : rows) {
      writer.row(cells.size(), [&cells](std::size_t j) -> std::string_view { return cells[j]; });
    }
    writer.finish();
  }

 private:
  static constexpr std::size_t pieceSize = std::size_t{1} << 20;

  const Write& _write;
  std::string _piece;
};

}  // namespace vellor
