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
  friend class PieceRelay;
  std::unique_ptr<char[]> _bytes;
  std::size_t _capacity = 0;
};

// The buffers of a text written on two threads (Sheet::write): one is filled while another is
// written. A run keeps them for all its briefings; a text written on one thread takes the first.
using PieceBuffers = std::array<PieceBuffer, 3>;

// Pieces of text passed from the thread that makes them to the thread that writes them, through
// buffers that go round. The writing thread stops the making one (stop()) when it gives up.
class PieceRelay {
 public:
  explicit PieceRelay(PieceBuffers& buffers);

  // The making thread's side. A buffer to fill: waits for one to be free; throws Stopped once the
  // writing thread has stopped.
  struct Stopped {};
  PieceBuffer& takeFree();
  // Passes on the first `size` bytes of `filled`, which the maker no longer changes.
  void pass(PieceBuffer& filled, std::size_t size);
  // No piece comes after the ones passed on: the text is whole, or `failure` ended it.
  void finish(std::exception_ptr failure = nullptr);

  // The writing thread's side. The next piece, or false once the maker has finished and every
  // piece was taken; the piece's buffer is free again at the next call.
  bool next(std::string_view& piece);
  void stop();
  [[nodiscard]] std::exception_ptr failure() const { return _failure; }

 private:
  struct Piece {
    PieceBuffer* buffer;
    std::size_t size;
  };
  PieceBuffers& _buffers;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::array<PieceBuffer*, std::tuple_size_v<PieceBuffers>> _free{};
  std::size_t _freeCount = 0;
  std::array<Piece, std::tuple_size_v<PieceBuffers>> _filled{};
  std::size_t _filledFirst = 0;
  std::size_t _filledCount = 0;
  PieceBuffer* _writing = nullptr;  // the piece the writing thread holds
  bool _finished = false;
  bool _stopped = false;
  std::exception_ptr _failure;
};

// Writes rows as text, one line per row: its cells joined by one tab, the line ended by one line
// feed, with no quoting or escaping. The cells are copied straight into a buffer (PieceBuffer),
// which is handed on in pieces of whole lines of about half a megabyte, so a large table is never
// held whole: to `write`, or, on another thread, through a relay. The last piece goes out with
// finish(). An `edit` may change each piece in place before it goes out, keeping its length.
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
  // Passes its pieces on through `relay`, from the buffers it hands out.
  RowTextWriter(PieceRelay& relay, Edit edit)
      : _relay(&relay), _edit(std::move(edit)), _buffer(&relay.takeFree()) {
    _widen(PieceBuffer::pieceSize);
  }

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
  const Write* _write = nullptr;
  PieceRelay* _relay = nullptr;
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
    if (rowStart > 0) {
      _handOn(rowStart);
      rowStart = 0;
      if (_size + bytes <= _buffer->_capacity) return;
    }
    _widen(std::max(_buffer->_capacity * 2, _size + bytes));
  }
  // Hands the first `size` bytes on and goes on with the rest at the front of a buffer.
  void _handOn(std::size_t size) {
    char* bytes = _buffer->_bytes.get();
    if (_edit) _edit(std::span<char>(bytes, size));
    if (_relay == nullptr) {
      (*_write)(std::string_view(bytes, size));
      std::memmove(bytes, bytes + size, _size - size);
    } else {
      // The rest of the row under way goes on in the next buffer.
      PieceBuffer& next = _relay->takeFree();
      const std::size_t rest = _size - size;
      if (next._capacity < std::max(PieceBuffer::pieceSize, rest)) {
        next._bytes = std::make_unique_for_overwrite<char[]>(std::max(PieceBuffer::pieceSize, rest));
        next._capacity = std::max(PieceBuffer::pieceSize, rest);
      }
      if (rest > 0) std::memcpy(next._bytes.get(), bytes + size, rest);
      _relay->pass(*_buffer, size);
      _buffer = &next;
    }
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
