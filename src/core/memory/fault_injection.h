// Failures made on purpose: the N-th allocation or file call fails, so that tests can prove that
// every such failure ends in a clean error. Only a build with VELLOR_FAULT_INJECTION counts.
#pragma once

#include <cstdint>

namespace vellor::faults {

enum class Kind { allocation, fileCall };

#ifdef VELLOR_FAULT_INJECTION
// From now on, the `nth` event of `kind` (counted from 1) fails; 0 makes none fail. Either way the
// count starts again.
void failAt(Kind kind, std::uint64_t nth) noexcept;
// Counts one event of `kind`; true when it is the one that is to fail.
bool shouldFail(Kind kind) noexcept;
// The events of `kind` counted since the last failAt.
std::uint64_t counted(Kind kind) noexcept;
#else
constexpr bool shouldFail(Kind) noexcept { return false; }
#endif

}  // namespace vellor::faults
