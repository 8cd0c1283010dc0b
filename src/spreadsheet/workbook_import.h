// The sheets of a decoded workbook.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ordered_map.h"
#include "spreadsheet/decoder/models/spreadsheet_table.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"
#include "spreadsheet/sheet.h"

namespace vellor {

// The sheet of every decoded table, in the tables' order, named as the table; `form` is what the
// decoder made of the cells. Each table's rows are released as they are converted; the cell
// styles the tables point at must outlive the call.
std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheetsFromTables(
    OrderedMap<SpreadsheetTable> tables, CellForm form = CellForm::decoded);

}  // namespace vellor
