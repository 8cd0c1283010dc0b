// The text form of rows: cells joined by a tab, every line ended by a line feed.
#pragma once

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

namespace vellor {

// The memory in which a piece of a text is put together before it is written: taken once, at the
// size of a piece, and reused for every piece of every text written through it. A row longer than
// a piece widens it.
class PieceBuffer {
 public:
  // A piece is handed on once it is this long or the next row does not fit.
  static constexpr std::size_t pieceSize = std::size_t{1} << 19;

 private:
  friend class RowTextWriter;
  friend class BlockWriter;
  std::unique_ptr<char[]> _bytes;
  std::size_t _capacity = 0;
};

// The buffers of a text written on two threads (Sheet::write): blocks of it are put together in
// some while others are written. A run keeps them for all its briefings; a text written on one
// thread takes the first.
using PieceBuffers = std::array<PieceBuffer, 3>;

// A text made of blocks, put together on the calling thread and on a second one at once and handed
// to `write` in order on the calling thread: each thread takes the next block whose buffer is free
// (block k goes into buffer k modulo their number, free once the block before it there is written),
// and the calling thread writes the next block as soon as it is whole.
class BlockWriter {
 public:
  using Write = std::function<void(std::string_view)>;
  // Puts block k together in `buffer` and gives its size.
  using Make = std::function<std::size_t(std::size_t k, PieceBuffer& buffer)>;

  BlockWriter(PieceBuffers& buffers, std::size_t blocks, Make make)
      : _buffers(buffers), _blocks(blocks), _make(std::move(make)) {}

  // Writes every block; what `make` or `write` throws ends it and goes on to the caller, once the
  // second thread has stopped. False when no second thread could be started: nothing was written.
  bool run(const Write& write);

 private:
  enum class State { free, making, made };
  struct Slot {
    State state = State::free;
    std::size_t size = 0;
  };

  PieceBuffers& _buffers;
  std::size_t _blocks;
  Make _make;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::array<Slot, std::tuple_size_v<PieceBuffers>> _slots{};
  std::size_t _nextToMake = 0;
  bool _stopped = false;
  std::exception_ptr _failure;  // of the second thread

  // Makes the next block if its buffer is free; false when there is none to make now. Called with
  // `lock` held, which it lets go while the block is made.
  bool _makeNext(std::unique_lock<std::mutex>& lock);
  void _second() noexcept;
};

// Writes rows as text, one line per row: its cells joined by one tab, the line ended by one line
// feed, with no quoting or escaping. The cells are copied straight into a buffer (PieceBuffer),
// which is handed to `write` in pieces of whole lines of about half a megabyte, so a large table is
// never held whole; the last piece goes out with finish(). An `edit` may change each piece in place
// before it goes out, keeping its length. A writer without `write` keeps its rows in the buffer.
class RowTextWriter {
 public:
  using Write = std::function<void(std::string_view)>;
  using Edit = std::function<void(std::span<char>)>;

  // The writer keeps references to `write` and `buffer`, which must outlive it: a temporary write
  // callback is refused.
  RowTextWriter(const Write& write, PieceBuffer& buffer, Edit edit = {})
      : _write(&write), _edit(std::move(edit)), _buffer(&buffer) {
    _widen(PieceBuffer::pieceSize);
  }
  explicit RowTextWriter(const Write& write) : RowTextWriter(write, _ownBuffer) {}
  explicit RowTextWriter(Write&&) = delete;
  RowTextWriter(Write&&, PieceBuffer&, Edit = {}) = delete;
  // Puts all its rows together in `buffer`, which widens as they need, and hands nothing on; its
  // text is text().
  explicit RowTextWriter(PieceBuffer& buffer) : _buffer(&buffer) { _widen(PieceBuffer::pieceSize); }

  // One row: `count` cells, cell j with the text `text(j)`, then `emptyCells` empty cells, of which
  // only the tabs remain.
  template <typename Text>
  void row(std::size_t count, const Text& text, std::size_t emptyCells = 0) {
    std::size_t rowStart = _size;
    for (std::size_t j = 0; j < count; ++j) {
      const std::string_view cell = text(j);
      _makeRoom(rowStart, cell.size() + 1);
      char* to = _buffer->_bytes.get() + _size;
      if (j > 0) *to++ = '\t';
      _copy(to, cell);
      _size = static_cast<std::size_t>(to - _buffer->_bytes.get()) + cell.size();
    }
    const std::size_t tabs = emptyCells == 0 ? 0 : count > 0 ? emptyCells : emptyCells - 1;
    _makeRoom(rowStart, tabs + 1);
    std::memset(_buffer->_bytes.get() + _size, '\t', tabs);
    _size += tabs;
    _buffer->_bytes[_size++] = '\n';
    if (_size >= PieceBuffer::pieceSize && _write != nullptr) _handOn(_size);
  }
  // Hands on what is left.
  void finish() {
    if (_size > 0 && _write != nullptr) _handOn(_size);
  }
  // The text put together and not handed on.
  [[nodiscard]] std::span<char> text() const { return {_buffer->_bytes.get(), _size}; }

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
  const Write* _write = nullptr;  // none: everything stays in the buffer
  Edit _edit;
  PieceBuffer _ownBuffer;
  PieceBuffer* _buffer;
  std::size_t _size = 0;

  // Cell texts are mostly short: those are copied without a call.
  static void _copy(char* to, std::string_view text) {
    const std::size_t size = text.size();
    if (size >= 8 && size <= 16) {
      std::uint64_t head;
      std::uint64_t tail;
      std::memcpy(&head, text.data(), 8);
      std::memcpy(&tail, text.data() + size - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
      std::uint32_t head;
      std::uint32_t tail;
      std::memcpy(&head, text.data(), 4);
      std::memcpy(&tail, text.data() + size - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + size - 4, &tail, 4);
    } else if (size > 16) {
      std::memcpy(to, text.data(), size);
    } else if (size > 0) {
      to[0] = text[0];
      to[size / 2] = text[size / 2];
      to[size - 1] = text[size - 1];
    }
  }
  // Room for `bytes` more: the whole lines before the row under way (from `rowStart`) go out
  // first, and the buffer widens only for a row longer than it.
  void _makeRoom(std::size_t& rowStart, std::size_t bytes) {
    if (_size + bytes <= _buffer->_capacity) return;
    if (rowStart > 0 && _write != nullptr) {
      _handOn(rowStart);
      rowStart = 0;
      if (_size + bytes <= _buffer->_capacity) return;
    }
    _widen(std::max(_buffer->_capacity * 2, _size + bytes));
  }
  // Hands the first `size` bytes on and keeps the rest at the front.
  void _handOn(std::size_t size) {
    char* bytes = _buffer->_bytes.get();
    if (_edit) _edit(std::span<char>(bytes, size));
    (*_write)(std::string_view(bytes, size));
    std::memmove(bytes, bytes + size, _size - size);
    _size -= size;
  }
  // At least `capacity` bytes, the first `_size` kept.
  void _widen(std::size_t capacity) {
    if (_buffer->_capacity >= capacity) return;
    auto wider = std::make_unique_for_overwrite<char[]>(capacity);
    if (_size > 0) std::memcpy(wider.get(), _buffer->_bytes.get(), _size);
    _buffer->_bytes = std::move(wider);
    _buffer->_capacity = capacity;
  }
};

}  // namespace vellor
