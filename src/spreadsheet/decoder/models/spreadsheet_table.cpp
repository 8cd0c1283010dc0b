// One decoded sheet: its rows of cells and their styles.
#include "spreadsheet/decoder/models/spreadsheet_table.h"

#include <algorithm>

namespace vellor {

SpreadsheetTable::SpreadsheetTable(const std::vector<std::vector<DecodedValue>>& rows,
                                   const std::vector<std::vector<const CellStyle*>>& styles,
                                   std::int64_t rowCount, std::int64_t columnCount)
    : SpreadsheetTable() {
  maxRows = rowCount;
  maxCols = columnCount;
  // Each value's text is copied into the table's own arena through this codec before the row is
  // stored.
  CellCodec make = cellCodec();
  std::vector<Cell> cells;
  std::vector<std::uint32_t> indexes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<const CellStyle*> none;
    // Rows past the end of `styles` get no style indexes at all.
    const std::vector<const CellStyle*>& rowStyles = i < styles.size() ? styles[i] : none;
    // A style row longer than its value row keeps its entries over absent values.
    cells.assign(std::max(rows[i].size(), rowStyles.size()), Cell());
    // Places past the value row keep a default Cell, so the style entries there sit over absent
    // values.
    for (std::size_t j = 0; j < rows[i].size(); ++j) cells[j] = cellOf(make, rows[i][j]);
    indexes.clear();
    for (const CellStyle* style : rowStyles) indexes.push_back(styleIndex(style));
    // The style index list may be shorter than the cell list; `cells` and `indexes` are reused, so
    // nothing carries over between rows.
    store.appendRow(cells, indexes);
  }
}

std::vector<std::vector<DecodedValue>> SpreadsheetTable::valueRows() const {
  std::vector<std::vector<DecodedValue>> rows(rowCount());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rowLength(i); ++j) rows[i].push_back(value(i, j));
  }
  return rows;
}

std::vector<std::vector<const CellStyle*>> SpreadsheetTable::styleRows() const {
  std::vector<std::vector<const CellStyle*>> rows(rowCount());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rowLength(i); ++j) rows[i].push_back(style(i, j));
  }
  return rows;
}

std::uint32_t SpreadsheetTable::styleIndex(const CellStyle* style) {
  if (style == nullptr) return 0;
  // Runs of the same style skip the map lookup.
  if (style == _lastStyle) return _lastIndex;
  // A new style takes the next free index: with only the null entry, the first style gets 1.
  auto [found, added] = _styleIndexes.try_emplace(style, static_cast<std::uint32_t>(cellStyles.size()));
  if (added) cellStyles.push_back(style);
  _lastStyle = style;
  _lastIndex = found->second;
  return _lastIndex;
}

}  // namespace vellor
