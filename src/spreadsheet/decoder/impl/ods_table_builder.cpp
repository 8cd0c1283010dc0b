// Assembles the rows and cells of an OpenDocument spreadsheet into its tables.
#include "spreadsheet/decoder/impl/ods_table_builder.h"

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/text/number_text.h"
#include "spreadsheet/decoder/impl/ods_values.h"

namespace vellor {

namespace ods_impl {

// A missing attribute gives the default count. Unreadable text gives count 0 plus its message, not
// an exception, so the builder can drop the error when the cell or row turns out to be trailing
// and empty.
RepeatCount readRepeatCount(std::optional<std::string_view> text, std::string_view attribute) {
  if (!text) return {};
  if (const std::optional<std::int64_t> count = tryParseIntegerText(*text)) return {*count, {}};
  return {0, "Invalid repeat count " + quoted(*text) + " in '" + std::string(attribute) + "'"};
}

}  // namespace ods_impl

// --- tables -----------------------------------------------------------------------------------

void OdsDecoder::TableBuilder::startTable(std::string_view name) {
  // Tables nest on a stack; each start takes a fresh order number, and the name is placed in the
  // decoder's tables at once so the table keeps the position of its start.
  TableState& state = _tables.emplace_back();
  state.name.assign(name);
  state.order = ++_tablesSeen;
  state.table = SpreadsheetTable(_decoder._texts);
  // A later table of the same name replaces the earlier one in its place.
  _decoder._tables.set(state.name, SpreadsheetTable(_decoder._texts));
  // Only the state holding the latest order for a name is stored at its end. If table "A" (order
  // 1) holds a nested "A" (order 2), the inner one ends first and is stored, and the outer one is
  // then dropped.
  _latestTable[state.name] = state.order;
}

void OdsDecoder::TableBuilder::endTable() {
  TableState& state = _tables.back();
  // Rows still held are the trailing empty rows: they are dropped, repeat counts unread.
  _checkSize(state, state.table.maxRows, state.table.maxCols);
  _normalizeTable(state.table);
  // The entry was set in startTable, so find() does not miss here.
  if (_latestTable[state.name] == state.order) *_decoder._tables.find(state.name) = std::move(state.table);
  _tables.pop_back();
}

// The per-table check comes first, then the workbook total. Passing state.cells as the old size
// replaces this table's earlier charge: a table charged 100 cells that grows to 150 adds 50.
void OdsDecoder::TableBuilder::_checkSize(TableState& state, std::int64_t rows, std::int64_t columns) {
  checkTableSize(state.name, rows, columns);
  const std::int64_t cells = multiplySaturated(rows, columns);
  if (!_decoder._budget.resizeTable(state.cells, cells)) {
    throw LimitError("The tables of the workbook hold more than " + std::to_string(maxTableCells) + " cells");
  }
  state.cells = cells;
}

// A failed charge stays counted; the thrown LimitError ends the decoding.
void OdsDecoder::TableBuilder::_chargeText(std::int64_t bytes) {
  if (!_decoder._budget.chargeText(bytes)) {
    throw LimitError("The cell texts of the workbook exceed " + std::to_string(maxDecodedTextBytes) +
                     " bytes");
  }
}

// --- rows -------------------------------------------------------------------------------------

void OdsDecoder::TableBuilder::startRow(ods_impl::RepeatCount repeat) {
  // Row frames are reused by nesting depth, so their vectors keep their capacity.
  if (_rowDepth == _rows.size()) _rows.emplace_back();
  RowFrame& row = _rows[_rowDepth++];
  RowContent& content = row.content;
  content.runs.clear();
  content.width = content.textBytes = 0;
  content.hasValue = content.filled = false;
  content.repeat = repeat.count;
  content.repeatError = std::move(repeat.error);
  content.cellError.clear();
  row.cells = row.lastValueCell = row.runsAtLastValue = 0;
  row.badCell = noSlot;
  row.entries = 0;
  row.mergeable = row.overflow = false;
  // The row belongs to every table open at its start, outer ones included, and each receives it at
  // endRow.
  row.tables = _tables.size();
  row.slots.assign(row.tables, noSlot);
  for (std::size_t i = 0; i < row.tables; ++i) {
    TableState& table = _tables[i];
    // A row inside an open row of the same table comes after it in document order.
    if (table.openRows > 0) {
      row.slots[i] = table.deferred.size();
      table.deferred.emplace_back();
    }
    ++table.openRows;
  }
}

void OdsDecoder::TableBuilder::addCell(DecodedValue value, const CellStyle* style,
                                       const ods_impl::RepeatCount& repeat) {
  RowFrame& row = _rows[_rowDepth - 1];
  RowContent& content = row.content;
  const std::size_t index = row.cells++;
  const bool absent = isAbsent(value);
  std::int64_t count = repeat.count > 0 ? repeat.count : 0;
  // A bad repeat count makes the cell count nothing, and the first one is remembered; endRow
  // raises it only if a valued cell lies at or after it.
  if (!repeat.error.empty()) {
    count = 0;
    if (row.badCell == noSlot) {
      row.badCell = index;
      row.badCellError = repeat.error;
    }
  }
  if (!absent) {
    content.hasValue = true;
    // A row is filled only when some valued cell has at least one copy.
    content.filled = content.filled || count > 0;
    row.lastValueCell = index;
  }
  if (count > 0 && !row.overflow) {
    // Consecutive absent cells of one style merge into one run, with saturating counts. Any valued
    // cell ends the merging.
    if (absent && row.mergeable && content.runs.back().style == style) {
      content.runs.back().count = addSaturated(content.runs.back().count, count);
    } else {
      // Text is charged once per run here, and per copy later in _appendRow; textBytes is kept so
      // endRow can refund this charge.
      if (value.isText()) {
        const auto bytes = static_cast<std::int64_t>(value.text().size());
        _chargeText(bytes);
        content.textBytes += bytes;
      }
      content.runs.push_back({std::move(value), style, count});
      row.mergeable = absent;
    }
  }
  if (!absent) {
    row.mergeable = false;
    row.runsAtLastValue = content.runs.size();
  }
  // Entries counts absent cells too, and width stops at the last valued cell. With "x"×2,
  // absent×3, "y"×1, entries run 2, 5, 6 and the width is 6; without "y" the width is 2.
  row.entries = addSaturated(row.entries, count);
  // Cells beyond the widest table need not be kept: a row that wide fails the size check as
  // soon as any of it is expanded.
  if (row.entries > maxTableCells) row.overflow = true;
  if (!absent) content.width = row.entries;
}

// Trailing cells without value go, and the row is handed to its tables.
void OdsDecoder::TableBuilder::endRow() {
  RowFrame& row = _rows[--_rowDepth];
  RowContent& content = row.content;
  // This drops the absent runs after the last valued cell.
  content.runs.resize(row.runsAtLastValue);
  if (content.hasValue && row.badCell != noSlot && row.badCell <= row.lastValueCell) {
    content.cellError = row.badCellError;
  }
  for (std::size_t i = 0; i < row.tables; ++i) {
    TableState& table = _tables[i];
    --table.openRows;
    if (row.slots[i] != noSlot) {
      // The copy kept in the deferred slot is charged again, and refunded when it is appended.
      _chargeText(content.textBytes);
      table.deferred[row.slots[i]] = content;
      continue;
    }
    _appendRow(table, content);
    // Deferred rows go in only when the table's outermost open row has ended.
    if (table.openRows == 0 && !table.deferred.empty()) {
      for (RowContent& deferred : table.deferred) {
        _appendRow(table, deferred);
        _decoder._budget.refundText(deferred.textBytes);
      }
      table.deferred.clear();
    }
  }
  // This is the refund of addCell's per-run charge; stored cells were charged per copy, and
  // deferred copies separately.
  _decoder._budget.refundText(content.textBytes);
  content.textBytes = 0;
}

void OdsDecoder::TableBuilder::_appendRow(TableState& state, RowContent& content) {
  // A row without a value may be trailing, so it is only held; a bad repeat count of such a row
  // waits per table until a valued row follows.
  if (!content.hasValue) {
    // Maybe a trailing row: its repeat count is read only once a row with a value follows.
    if (!content.repeatError.empty()) {
      if (state.heldRepeatError.empty()) state.heldRepeatError = content.repeatError;
    } else {
      _holdRows(state, content.repeat, 0, nullptr);
    }
    return;
  }
  if (!state.heldRepeatError.empty()) throw FormatError(state.heldRepeatError);
  if (!content.cellError.empty()) throw FormatError(content.cellError);
  if (!content.repeatError.empty()) throw FormatError(content.repeatError);
  SpreadsheetTable& table = state.table;
  const std::int64_t copies = std::max<std::int64_t>(content.repeat, 0);
  table.maxCols = std::max(table.maxCols, content.width);
  // Valued cells with zero copies are held with their width and styles, and count only if a filled
  // row comes later.
  if (!content.filled) {
    // Cells with a value but no copies: absent entries that count only if a later row fills.
    _holdRows(state, copies, content.width, &content.runs);
    return;
  }
  // Held rows are checked before they are built. Ten stored rows, 1,000 held rows and 2 copies
  // check 1,012 rows.
  const std::int64_t rows =
      addSaturated(addSaturated(static_cast<std::int64_t>(table.rowCount()), state.heldCount), copies);
  _checkSize(state, rows, table.maxCols);
  _releaseHeldRows(state);
  if (copies > 0) {
    std::int64_t rowText = 0;
    for (const CellRun& run : content.runs) {
      if (run.value.isText()) {
        rowText = addSaturated(
            rowText, multiplySaturated(static_cast<std::int64_t>(run.value.text().size()), run.count));
      }
    }
    // Text is charged per copy: a run "abc" of count 4 is 12 bytes, and with the row repeated 3
    // times that is 36 bytes.
    _chargeText(multiplySaturated(rowText, copies));
    // One text per run, one handle per cell; the copies of the row share its cells.
    CellCodec make(*table.texts);
    _rowCells.clear();
    _rowStyles.clear();
    for (const CellRun& run : content.runs) {
      const auto count = static_cast<std::size_t>(run.count);
      // One Cell per run, repeated count times.
      const Cell cell =
          _decoder._sheetTexts ? _decoder._sheetTexts->of(run.value) : cellOf(_textCache, make, run.value);
      _rowCells.insert(_rowCells.end(), count, cell);
      _rowStyles.insert(_rowStyles.end(), count, table.styleIndex(run.style));
    }
    table.store.appendRow(_rowCells, _rowStyles);
    // copies is at least 1 here, so this adds copies − 1 repeats of the appended row.
    table.store.repeatLastRow(static_cast<std::size_t>(copies - 1));
  }
  // Held rows enter maxRows only once released, so trailing empty rows never count.
  table.maxRows = static_cast<std::int64_t>(table.rowCount());
}

void OdsDecoder::TableBuilder::_holdRows(TableState& state, std::int64_t count, std::int64_t width,
                                         const std::vector<CellRun>* runs) {
  if (count <= 0) return;
  state.heldCount = addSaturated(state.heldCount, count);
  // Consecutive empty held runs merge into one entry.
  if (width == 0 && !state.held.empty() && state.held.back().width == 0) {
    state.held.back().count = addSaturated(state.held.back().count, count);
    return;
  }
  HeldRows& held = state.held.emplace_back();
  held.count = count;
  held.width = width;
  // Rows wider than any table can hold are never expanded (the size check fails first).
  if (runs != nullptr && width <= maxTableCells) {
    for (const CellRun& run : *runs) held.styles.emplace_back(run.style, run.count);
  }
}

void OdsDecoder::TableBuilder::_releaseHeldRows(TableState& state) {
  SpreadsheetTable& table = state.table;
  for (const HeldRows& held : state.held) {
    if (held.count <= 0) continue;
    if (held.width == 0) {
      table.store.appendEmptyRows(static_cast<std::size_t>(held.count));
      continue;
    }
    // Held rows of width above zero are absent cells that keep their runs' styles.
    _rowCells.assign(static_cast<std::size_t>(held.width), Cell());
    _rowStyles.clear();
    for (const auto& [style, count] : held.styles)
      _rowStyles.insert(_rowStyles.end(), static_cast<std::size_t>(count), table.styleIndex(style));
    table.store.appendRow(_rowCells, _rowStyles);
    table.store.repeatLastRow(static_cast<std::size_t>(held.count - 1));
  }
  // Releasing empties the hold, so the same rows are not appended twice.
  state.held.clear();
  state.heldCount = 0;
}

}  // namespace vellor
