#pragma once

#include <cstdint>
#include <vector>

#include "spreadsheet/decoder/models/cell_style.h"
#include "spreadsheet/decoder/models/decoded_value.h"

namespace vellor {

// One decoded sheet. Style entries point at styles owned by the decoder or at
// CellStyle::defaultStyle(); a null entry is an absent style.
struct SpreadsheetTable {
  std::vector<std::vector<DecodedValue>> rows;
  std::vector<std::vector<const CellStyle*>> styles;
  std::int64_t maxRows = 0;
  std::int64_t maxCols = 0;
};

}  // namespace vellor
