#pragma once

#include <cstdint>

#include "core/ordered_map.h"

namespace vellor {

// Look-ups of a sheet by row key and by column header.
struct Index {
  OrderedMap<std::int64_t> rows;
  OrderedMap<std::int64_t> columns;

  void clear() {
    rows.clear();
    columns.clear();
  }
};

}  // namespace vellor
