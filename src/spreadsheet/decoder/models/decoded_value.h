#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vellor {

// The value of a place that holds no cell.
struct Absent {
  bool operator==(const Absent&) const = default;
};

// One decoded cell: absent, text, 64-bit integer, double or boolean.
using DecodedValue = std::variant<Absent, std::string, std::int64_t, double, bool>;

inline bool isAbsent(const DecodedValue& value) { return std::holds_alternative<Absent>(value); }

}  // namespace vellor
