// Assembles the rows and cells of an OpenDocument spreadsheet into its tables: repeated rows and
// columns, rows held back while they may be trailing, and tables inside cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "spreadsheet/decoder/impl/ods_decoder.h"
#include "spreadsheet/decoder/models/decoded_value.h"

namespace vellor {

namespace ods_impl {

// A repeat count ("table:number-rows-repeated", "table:number-columns-repeated") as read: 1
// without the attribute, 0 with the error to raise when its text is no integer; the error counts
// only where the copies would.
struct RepeatCount {
  std::int64_t count = 1;
  std::string error;
};
RepeatCount readRepeatCount(std::optional<std::string_view> text, std::string_view attribute);

}  // namespace ods_impl

// Builds the decoder's tables from the row and cell elements as they stream past.
// - A row's cells are held, compactly (a repeated cell once, with its count), only until the row
//   ends; then its trailing cells without value are dropped and the rest is expanded.
// - Rows without value are held back as counts until a row with a value shows they were not
//   trailing, so an empty row repeated to the sheet's last row costs nothing.
// - A row belongs to every table it stands in, at any depth, so a table inside a cell also lends
//   its rows to the outer table, in document order, as a whole-document reading would.
// Failures are thrown as they are met; the caller decides when to raise them.
class OdsDecoder::TableBuilder {
 public:
  explicit TableBuilder(OdsDecoder& decoder) : _decoder(decoder) {}

  // Whether a table is open: rows outside every table are no rows of the workbook.
  [[nodiscard]] bool inTable() const { return !_tables.empty(); }

  // A "table:table" named `name` begins and ends. A later table of the same name replaces the
  // earlier one in its place.
  void startTable(std::string_view name);
  void endTable();

  // A row element begins, repeated as `repeat` says, and ends: it is handed to its tables.
  void startRow(ods_impl::RepeatCount repeat);
  void endRow();

  // A cell element of the innermost open row ended with this value and style.
  void addCell(DecodedValue value, const CellStyle* style, const ods_impl::RepeatCount& repeat);

 private:
  static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

  // One cell element of the open row with its count of copies (at least one).
  struct CellRun {
    DecodedValue value;
    const CellStyle* style;
    std::int64_t count;
  };

  // What one row element adds to each table it stands in.
  struct RowContent {
    std::vector<CellRun> runs;   // up to the row's last cell with a value
    std::int64_t width = 0;      // entries the runs expand to
    std::int64_t textBytes = 0;  // bytes of text in the runs
    std::int64_t repeat = 1;
    bool hasValue = false;    // some cell reads as a value: the row is not empty
    bool filled = false;      // some value stands at least once
    std::string repeatError;  // its repeat count is no number
    std::string cellError;    // a kept cell's repeat count is no number
  };

  struct RowFrame {
    RowContent content;
    std::size_t tables = 0;          // tables open when the row began: the tables it stands in
    std::vector<std::size_t> slots;  // per such table, its place in the table's deferred rows
    std::size_t cells = 0;
    std::size_t lastValueCell = 0;
    std::size_t badCell = noSlot;
    std::string badCellError;
    std::size_t runsAtLastValue = 0;
    std::int64_t entries = 0;
    bool mergeable = false;  // the last run is an absent value that the next one may join
    bool overflow = false;   // wider than any table may be: further cells are only counted
  };

  // Consecutive rows without value, after the table's last row with a value.
  struct HeldRows {
    std::int64_t count = 0;
    std::int64_t width = 0;
    std::vector<std::pair<const CellStyle*, std::int64_t>> styles;  // their cells' styles, with counts
  };

  struct TableState {
    std::string name;
    std::uint64_t order = 0;
    SpreadsheetTable table;
    std::vector<HeldRows> held;
    std::int64_t heldCount = 0;
    std::string heldRepeatError;  // a held empty row's repeat count is no number
    std::size_t openRows = 0;
    std::vector<RowContent> deferred;  // rows inside an open row, waiting for it
    std::int64_t cells = 0;            // rows x columns counted against the limits
  };

  OdsDecoder& _decoder;
  std::vector<TableState> _tables;
  std::unordered_map<std::string, std::uint64_t> _latestTable;
  std::uint64_t _tablesSeen = 0;
  std::vector<RowFrame> _rows;
  std::size_t _rowDepth = 0;
  // The row being added to a table.
  std::vector<Cell> _rowCells;
  std::vector<std::uint32_t> _rowStyles;
  TextCache _textCache;

  // Fails before a table grows beyond the limit of one table or of all tables together.
  void _checkSize(TableState& state, std::int64_t rows, std::int64_t columns);
  void _chargeText(std::int64_t bytes);
  // Adds one row element to a table: held back while it has no value, expanded otherwise.
  void _appendRow(TableState& state, RowContent& content);
  void _holdRows(TableState& state, std::int64_t count, std::int64_t width, const std::vector<CellRun>* runs);
  // Rows held back turn out not to be trailing: they become rows of absent values.
  void _releaseHeldRows(TableState& state);
};

}  // namespace vellor
