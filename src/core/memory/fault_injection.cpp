// Failures made on purpose: counters of allocations and file calls, and the one that is to fail.
#include "core/memory/fault_injection.h"

#include <atomic>

namespace vellor::faults {

namespace {

struct Counter {
  std::atomic<std::uint64_t> failing{0};  // 0: none
  std::atomic<std::uint64_t> count{0};
};

Counter counters[2];

Counter& counterOf(Kind kind) { return counters[kind == Kind::allocation ? 0 : 1]; }

}  // namespace

void failAt(Kind kind, std::uint64_t nth) noexcept {
  Counter& counter = counterOf(kind);
  counter.failing.store(0);
  counter.count.store(0);
  counter.failing.store(nth);
}

bool shouldFail(Kind kind) noexcept {
  Counter& counter = counterOf(kind);
  const std::uint64_t failing = counter.failing.load(std::memory_order_relaxed);
  if (failing == 0) return false;
  return counter.count.fetch_add(1) + 1 == failing;
}

std::uint64_t counted(Kind kind) noexcept { return counterOf(kind).count.load(); }

}  // namespace vellor::faults
