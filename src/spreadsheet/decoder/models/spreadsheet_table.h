// One decoded sheet: its rows of cells and their styles.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "spreadsheet/cell_store.h"
#include "spreadsheet/decoder/models/cell_style.h"
#include "spreadsheet/decoder/models/decoded_value.h"

namespace vellor {

// One decoded sheet: rows of cells over the workbook's text arena, each cell with the index of its
// style in `cellStyles`. Style entries point at styles owned by the decoder or at
// CellStyle::defaultStyle(); index 0, a null entry, is an absent style.
struct SpreadsheetTable {
  SpreadsheetTable() : texts(std::make_shared<TextArena>()) {}
  explicit SpreadsheetTable(std::shared_ptr<TextArena> arena) : texts(std::move(arena)) {}
  // A table of the given rows, as a decoder would have appended them.
  SpreadsheetTable(const std::vector<std::vector<DecodedValue>>& rows,
                   const std::vector<std::vector<const CellStyle*>>& styles, std::int64_t maxRows = 0,
                   std::int64_t maxCols = 0);

  std::shared_ptr<TextArena> texts;
  // Rows read as their own length until the table is normalised, then as maxCols cells.
  CellStore store;
  std::vector<const CellStyle*> cellStyles{nullptr};
  std::int64_t maxRows = 0;
  std::int64_t maxCols = 0;

  [[nodiscard]] CellCodec cellCodec() const { return CellCodec(*texts); }
  [[nodiscard]] std::size_t rowCount() const { return store.rowCount(); }
  [[nodiscard]] std::size_t rowLength(std::size_t i) const { return store.rowLength(i); }
  [[nodiscard]] DecodedValue value(std::size_t i, std::size_t j) const {
    return decodedOf(cellCodec(), store.cell(i, j));
  }
  [[nodiscard]] const CellStyle* style(std::size_t i, std::size_t j) const {
    return cellStyles[store.style(i, j)];
  }
  // The rows as lists of values and of styles (copies, for checks and tools; the import reads the
  // cells in place).
  [[nodiscard]] std::vector<std::vector<DecodedValue>> valueRows() const;
  [[nodiscard]] std::vector<std::vector<const CellStyle*>> styleRows() const;

  // The index of a style in `cellStyles`, added on first use.
  std::uint32_t styleIndex(const CellStyle* style);

 private:
  std::unordered_map<const CellStyle*, std::uint32_t> _styleIndexes;
  const CellStyle* _lastStyle = nullptr;
  std::uint32_t _lastIndex = 0;
};

}  // namespace vellor
