// The programs' operator new and delete: mimalloc where it is the allocator, and memory that runs
// out always raised as std::bad_alloc. Debian builds mimalloc as a C library whose own operator new
// aborts the process when memory runs out, whatever new-handler is set; the definitions here take
// precedence over it.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "core/memory/fault_injection.h"
#include "core/memory/large_pages.h"

#ifdef VELLOR_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

void* allocate(std::size_t size) noexcept {
  if (vellor::faults::shouldFail(vellor::faults::Kind::allocation)) return nullptr;
#ifdef VELLOR_MIMALLOC
  return mi_malloc(size);
#else
  return std::malloc(size == 0 ? 1 : size);
#endif
}

void* allocateAligned(std::size_t size, std::size_t alignment) noexcept {
  if (vellor::faults::shouldFail(vellor::faults::Kind::allocation)) return nullptr;
#ifdef VELLOR_MIMALLOC
  return mi_malloc_aligned(size, alignment);
#else
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (rounded < size) return nullptr;
  return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
#endif
}

void release(void* pointer) noexcept {
#ifdef VELLOR_MIMALLOC
  mi_free(pointer);
#else
  std::free(pointer);
#endif
}

// As the standard's operator new does: the new-handler, if any, may free memory and have the
// allocation tried again; without one the failure is a std::bad_alloc.
template <typename Allocate>
void* allocateOrThrow(Allocate allocateOnce) {
  for (;;) {
    if (void* pointer = allocateOnce()) return pointer;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The allocator's options are set before the program's own objects are made, and before most of
// the runtime's: the earlier, the fewer blocks stand in memory taken without them.
#ifdef VELLOR_MIMALLOC
__attribute__((constructor(101))) void setAllocatorOptions() { vellor::useLargeMemoryPages(); }
#endif

}  // namespace

void* operator new(std::size_t size) {
  return allocateOrThrow([size] { return allocate(size); });
}
void* operator new[](std::size_t size) {
  return allocateOrThrow([size] { return allocate(size); });
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow([=] { return allocateAligned(size, static_cast<std::size_t>(alignment)); });
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow([=] { return allocateAligned(size, static_cast<std::size_t>(alignment)); });
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { release(pointer); }
