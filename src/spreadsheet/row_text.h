// The text form of rows: cells joined by a tab, every line ended by a line feed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace vellor {

// The memory in which the pieces of a text are put together before they are written: taken once,
// at the size of a piece, and reused for every piece of every text written through it. A row
// longer than a piece widens it.
class PieceBuffer {
 public:
  // A piece is handed on once it is this long or the next row does not fit.
  static constexpr std::size_t pieceSize = std::size_t{1} << 20;

 private:
  friend class RowTextWriter;
  std::unique_ptr<char[]> _bytes;
  std::size_t _capacity = 0;
};

// Writes rows as text, one line per row: its cells joined by one tab, the line ended by one line
// feed, with no quoting or escaping. The cells are copied straight into a buffer (PieceBuffer),
// which is handed to `write` in pieces of whole lines of about a megabyte, so a large table is
// never held whole; the last piece goes out with finish(). An `edit` may change each piece in
// place before it goes out, keeping its length.
class RowTextWriter {
 public:
  using Write = std::function<void(std::string_view)>;
  using Edit = std::function<void(std::span<char>)>;

  // The writer keeps references to `write` and `buffer`, which must outlive it: a temporary write
  // callback is refused.
  RowTextWriter(const Write& write, PieceBuffer& buffer, Edit edit = {})
      : _write(write), _edit(std::move(edit)), _buffer(buffer) {
    if (_buffer._capacity < PieceBuffer::pieceSize) _widen(PieceBuffer::pieceSize);
  }
  explicit RowTextWriter(const Write& write) : RowTextWriter(write, _ownBuffer) {}
  explicit RowTextWriter(Write&&) = delete;
  RowTextWriter(Write&&, PieceBuffer&, Edit = {}) = delete;

  // One row: `count` cells, cell j with the text `text(j)`, then `emptyCells` empty cells, of which
  // only the tabs remain.
  template <typename Text>
  void row(std::size_t count, const Text& text, std::size_t emptyCells = 0) {
    std::size_t rowStart = _size;
    for (std::size_t j = 0; j < count; ++j) {
      const std::string_view cell = text(j);
      _makeRoom(rowStart, cell.size() + 1);
      char* to = _buffer._bytes.get() + _size;
      if (j > 0) *to++ = '\t';
      if (!cell.empty()) std::memcpy(to, cell.data(), cell.size());
      _size = static_cast<std::size_t>(to - _buffer._bytes.get()) + cell.size();
    }
    const std::size_t tabs = emptyCells == 0 ? 0 : count > 0 ? emptyCells : emptyCells - 1;
    _makeRoom(rowStart, tabs + 1);
    std::memset(_buffer._bytes.get() + _size, '\t', tabs);
    _size += tabs;
    _buffer._bytes[_size++] = '\n';
    if (_size >= PieceBuffer::pieceSize) _handOn(_size);
  }
  // Hands on what is left.
  void finish() {
    if (_size > 0) _handOn(_size);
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
  const Write& _write;
  Edit _edit;
  PieceBuffer _ownBuffer;
  PieceBuffer& _buffer;
  std::size_t _size = 0;

  // Room for `bytes` more: the whole lines before the row under way (from `rowStart`) go out
  // first, and the buffer widens only for a row longer than it.
  void _makeRoom(std::size_t& rowStart, std::size_t bytes) {
    if (_size + bytes <= _buffer._capacity) return;
    if (rowStart > 0) {
      _handOn(rowStart);
      rowStart = 0;
      if (_size + bytes <= _buffer._capacity) return;
    }
    _widen(std::max(_buffer._capacity * 2, _size + bytes));
  }
  // Hands the first `size` bytes on and keeps the rest at the front.
  void _handOn(std::size_t size) {
    char* bytes = _buffer._bytes.get();
    if (_edit) _edit(std::span<char>(bytes, size));
    _write(std::string_view(bytes, size));
    std::memmove(bytes, bytes + size, _size - size);
    _size -= size;
  }
  void _widen(std::size_t capacity) {
    auto wider = std::make_unique_for_overwrite<char[]>(capacity);
    if (_size > 0) std::memcpy(wider.get(), _buffer._bytes.get(), _size);
    _buffer._bytes = std::move(wider);
    _buffer._capacity = capacity;
  }
};

}  // namespace vellor
