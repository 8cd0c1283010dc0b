// Blocks of a text put together on two threads and written in order on one.
#include "spreadsheet/row_text.h"

#include <optional>
#include <system_error>
#include <thread>

namespace vellor {

bool BlockWriter::run(const Write& write) {
  std::optional<std::thread> second;
  try {
    second.emplace([this] { _second(); });
  } catch (const std::system_error&) {
    return false;
  }
  // However this ends, the second thread stops at its next block and is joined; the lock below is
  // let go first.
  struct Stop {
    BlockWriter& writer;
    std::thread& thread;
    ~Stop() {
      {
        const std::lock_guard lock(writer._mutex);
        writer._stopped = true;
      }
      writer._changed.notify_all();
      thread.join();
    }
  } stop{*this, *second};
  std::unique_lock lock(_mutex);
  for (std::size_t k = 0; k < _blocks; ++k) {
    // Block k is made once it was taken and its buffer holds it: no later block takes that buffer
    // before block k is written.
    Slot& slot = _slots[k % _slots.size()];
    for (;;) {
      if (_failure != nullptr) std::rethrow_exception(_failure);
      if (_nextToMake > k && slot.state == State::made) break;
      // While it waits, this thread makes what it can itself.
      if (!_makeNext(lock)) _changed.wait(lock);
    }
    lock.unlock();
    write(std::string_view(_buffers[k % _buffers.size()]._bytes.get(), slot.size));
    lock.lock();
    slot.state = State::free;
    _changed.notify_all();
  }
  return true;
}

bool BlockWriter::_makeNext(std::unique_lock<std::mutex>& lock) {
  if (_stopped || _nextToMake >= _blocks) return false;
  const std::size_t k = _nextToMake;
  Slot& slot = _slots[k % _slots.size()];
  if (slot.state != State::free) return false;
  ++_nextToMake;
  slot.state = State::making;
  lock.unlock();
  std::size_t size = 0;
  try {
    size = _make(k, _buffers[k % _buffers.size()]);
  } catch (...) {
    lock.lock();
    throw;
  }
  lock.lock();
  slot.size = size;
  slot.state = State::made;
  _changed.notify_all();
  return true;
}

void BlockWriter::_second() noexcept {
  std::unique_lock lock(_mutex);
  try {
    while (!_stopped && _nextToMake < _blocks) {
      if (!_makeNext(lock)) _changed.wait(lock);
    }
  } catch (...) {
    // The calling thread raises it in its place.
    _failure = std::current_exception();
    _changed.notify_all();
  }
}

}  // namespace vellor
