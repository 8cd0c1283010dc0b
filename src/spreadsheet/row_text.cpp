// Pieces of text passed on from the thread that makes them to the thread that writes them.
#include "spreadsheet/row_text.h"

namespace vellor {

PieceRelay::PieceRelay(PieceBuffers& buffers) : _buffers(buffers) {
  for (PieceBuffer& buffer : _buffers) _free[_freeCount++] = &buffer;
}

PieceBuffer& PieceRelay::takeFree() {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [this] { return _freeCount > 0 || _stopped; });
  if (_stopped) throw Stopped{};
  return *_free[--_freeCount];
}

void PieceRelay::pass(PieceBuffer& filled, std::size_t size) {
  {
    const std::lock_guard lock(_mutex);
    _filled[(_filledFirst + _filledCount) % _filled.size()] = Piece{&filled, size};
    ++_filledCount;
  }
  _changed.notify_all();
}

void PieceRelay::finish(std::exception_ptr failure) {
  {
    const std::lock_guard lock(_mutex);
    _finished = true;
    _failure = std::move(failure);
  }
  _changed.notify_all();
}

bool PieceRelay::next(std::string_view& piece) {
  std::unique_lock lock(_mutex);
  if (_writing != nullptr) {
    _free[_freeCount++] = _writing;
    _writing = nullptr;
    _changed.notify_all();
  }
  _changed.wait(lock, [this] { return _filledCount > 0 || _finished; });
  if (_filledCount == 0) return false;
  const Piece taken = _filled[_filledFirst];
  _filledFirst = (_filledFirst + 1) % _filled.size();
  --_filledCount;
  _writing = taken.buffer;
  piece = std::string_view(taken.buffer->_bytes.get(), taken.size);
  return true;
}

void PieceRelay::stop() {
  {
    const std::lock_guard lock(_mutex);
    _stopped = true;
  }
  _changed.notify_all();
}

}  // namespace vellor
