// Large work buffers kept from one member of a package, and one file of a run, to the next.
#pragma once

#include <cstddef>
#include <memory>

namespace vellor {

// The work buffers of the readers (inflated pieces, recorded XML events) are taken from here and
// given back when a member is read, so the next member or file reuses their memory instead of
// asking the system for fresh pages. What is kept is bounded; the rest is freed. Thread-safe.
class BufferPool {
 public:
  // A buffer of `size` bytes, its content undefined: one given back at that size, else a new one.
  [[nodiscard]] static std::unique_ptr<char[]> take(std::size_t size);
  // Keeps a buffer of `size` bytes for a later take(); frees it when the pool holds enough.
  static void giveBack(std::unique_ptr<char[]> bytes, std::size_t size) noexcept;
};

}  // namespace vellor
