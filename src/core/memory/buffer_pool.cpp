// Large work buffers kept from one member of a package, and one file of a run, to the next.
#include "core/memory/buffer_pool.h"

#include <array>
#include <mutex>
#include <utility>

namespace vellor {

namespace {

// At most this many buffers are kept, 8 MiB of them at most: what the readers of two members
// read at once take.
constexpr std::size_t keptBuffers = 32;
constexpr std::size_t keptBytes = 8u * 1024 * 1024;

struct Kept {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

struct Pool {
  std::mutex mutex;
  std::array<Kept, keptBuffers> buffers;
  std::size_t count = 0;
  std::size_t bytes = 0;
};

Pool& pool() {
  // Never destroyed: buffers may be given back while the program ends.
  static Pool* const instance = new Pool;
  return *instance;
}

}  // namespace

std::unique_ptr<char[]> BufferPool::take(std::size_t size) {
  Pool& kept = pool();
  {
    const std::lock_guard lock(kept.mutex);
    for (std::size_t i = kept.count; i-- > 0;) {
      if (kept.buffers[i].size != size) continue;
      std::unique_ptr<char[]> bytes = std::move(kept.buffers[i].bytes);
      kept.bytes -= size;
      kept.buffers[i] = std::move(kept.buffers[--kept.count]);
      return bytes;
    }
  }
  return std::make_unique_for_overwrite<char[]>(size);
}

void BufferPool::giveBack(std::unique_ptr<char[]> bytes, std::size_t size) noexcept {
  if (!bytes) return;
  Pool& kept = pool();
  const std::lock_guard lock(kept.mutex);
  if (kept.count == keptBuffers || size > keptBytes - kept.bytes) return;  // freed as `bytes` goes
  kept.buffers[kept.count++] = Kept{std::move(bytes), size};
  kept.bytes += size;
}

}  // namespace vellor
