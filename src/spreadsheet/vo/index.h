// Look-ups of a sheet by row key and by column header.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/ordered_map.h"

namespace vellor {

// Look-ups of a sheet by row key and by column header. The keys are views of the sheet's own
// cell texts.
using IndexMap = OrderedMap<std::int64_t, std::string_view>;
struct Index {
  IndexMap rows;
  IndexMap columns;

  void clear() {
    rows.clear();
    columns.clear();
  }
};

}  // namespace vellor
