#pragma once

#include <string>
#include <vector>

#include "spreadsheet/sheet.h"

namespace vellor {

// The rows of a sheet as a grid of texts, for assertions.
inline std::vector<Row> grid(const Sheet& sheet) {
  std::vector<Row> rows;
  for (const SheetRow row : sheet.data()) rows.emplace_back(row.begin(), row.end());
  return rows;
}

// The styles of a sheet, parallel to grid(sheet).
inline std::vector<StyleRow> styleGrid(const Sheet& sheet) {
  std::vector<StyleRow> rows;
  for (const SheetRow row : sheet.data()) {
    StyleRow& styles = rows.emplace_back();
    for (std::size_t j = 0; j < row.size(); ++j) styles.push_back(&row.style(j));
  }
  return rows;
}

}  // namespace vellor
