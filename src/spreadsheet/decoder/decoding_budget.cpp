// The size check of one table against the decoding limits.
#include "spreadsheet/decoder/decoding_budget.h"

#include <string>

#include "core/errors.h"

namespace vellor {

void checkTableSize(std::string_view sheetName, std::int64_t rows, std::int64_t columns) {
  if (rows <= 0 || columns <= 0 || rows <= maxTableCells / columns) {
    return;
  }
  throw LimitError("Sheet '" + std::string(sheetName) + "' is too large: " + std::to_string(rows) +
                   " rows x " + std::to_string(columns) + " columns exceed the limit of " +
                   std::to_string(maxTableCells) + " cells");
}

}  // namespace vellor
