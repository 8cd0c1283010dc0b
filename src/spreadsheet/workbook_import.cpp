// The sheets of a decoded workbook: every table's values turned into texts in place.
#include "spreadsheet/workbook_import.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/extensions/file_extension.h"
#include "core/io/file_io.h"
#include "core/text/number_text.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/vo/style.h"

namespace vellor {

namespace {

// The sheet of one table, made from the table's own cells. A table of decoded values has every
// value turned into a text cell in place (integers, doubles and booleans get their text form,
// absent cells stay absent and read as the empty text), and the sheet rewrites the texts; a table
// of sheet texts (CellForm::sheetText) is handed over as it is. The style indexes keep their
// meaning through a list of sheet styles.
std::shared_ptr<const Sheet> toSheet(SpreadsheetTable& table, CellForm form) {
  const auto rowCount = static_cast<std::size_t>(std::max<std::int64_t>(table.maxRows, 0));
  const auto columnCount = static_cast<std::size_t>(std::max<std::int64_t>(table.maxCols, 0));
  CellStore cells = std::move(table.store);
  table.store = CellStore{};
  // The decoders hand over normalised tables; this keeps to maxRows x maxCols whatever came.
  cells.reshape(rowCount, columnCount);

  if (form == CellForm::decoded) {
    CellCodec texts(*table.texts);
    TextCache cache;
    Cell trueText;
    Cell falseText;
    cells.forEachCell([&](Cell& cell) {
      switch (cell.kind()) {
        case CellKind::integer:
          cell = cache.text(texts, integerToText(texts.integerOf(cell)));
          break;
        case CellKind::real:
          cell = cache.text(texts, doubleToText(texts.realOf(cell)));
          break;
        case CellKind::boolean: {
          const bool value = CellCodec::booleanOf(cell);
          Cell& text = value ? trueText : falseText;
          if (text.isAbsent()) text = texts.text(value ? "true" : "false");
          cell = text;
          break;
        }
        case CellKind::text:
        case CellKind::absent:
          break;
      }
    });
  }

  std::vector<const Style*> styles;
  styles.reserve(table.cellStyles.size());
  for (const CellStyle* style : table.cellStyles) {
    styles.push_back(style == nullptr ? &Style::defaultStyle()
                                      : Style::intern(style->foreground, style->background));
  }
  return std::make_shared<const Sheet>(
      table.texts, std::move(cells), std::move(styles),
      form == CellForm::sheetText ? Sheet::TextState::converted : Sheet::TextState::asRead);
}

}  // namespace

std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheetsFromTables(
    OrderedMap<SpreadsheetTable> tables, CellForm form) {
  std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheets;
  sheets.reserve(tables.size());
  for (auto& [name, table] : tables) {
    sheets.emplace_back(name, toSheet(table, form));
  }
  return sheets;
}

void Spreadsheet::_parseWithSpreadsheetDecoder(const std::string& file) {
  // The decoder makes the texts the sheets show as it reads.
  const std::unique_ptr<SpreadsheetDecoder> decoder =
      SpreadsheetDecoder::decodeBytes(readFileBytes(file), FileExtension::getName(file), CellForm::sheetText);
  // The decoder stays alive while its tables are converted: their styles point into it. The
  // package is no longer needed, and its bytes go first.
  decoder->releaseArchive();
  std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheets =
      sheetsFromTables(decoder->takeTables(), CellForm::sheetText);
  // Stored only once every table is converted, so a failure leaves the sheets as they were.
  for (auto& [name, sheet] : sheets) {
    _sheets.set(std::move(name), std::move(sheet));
  }
}

}  // namespace vellor
