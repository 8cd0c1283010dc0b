#include "spreadsheet/workbook_import.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/extensions/file_extension.h"
#include "core/text/number_text.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/vo/style.h"

namespace vellor {

namespace {

// The text of a decoded value.
std::string textOf(const DecodedValue& value) {
  switch (value.kind()) {
    case DecodedValue::Kind::text:
      return std::string(value.text());
    case DecodedValue::Kind::integer:
      return integerToText(value.integer());
    case DecodedValue::Kind::real:
      return doubleToText(value.real());
    case DecodedValue::Kind::boolean:
      return value.boolean() ? "true" : "false";
    case DecodedValue::Kind::absent:
      break;
  }
  return {};
}

// The sheet style of a cell style, found once per distinct cell style of the workbook.
class StyleConverter {
 public:
  const Style* operator()(const CellStyle* cellStyle) {
    if (cellStyle == nullptr) {
      return &Style::defaultStyle();
    }
    if (cellStyle == _lastCellStyle) {
      return _lastStyle;
    }
    const Style*& style = _styles[cellStyle];
    if (style == nullptr) {
      style = Style::intern(cellStyle->foreground, cellStyle->background);
    }
    _lastCellStyle = cellStyle;
    _lastStyle = style;
    return style;
  }

 private:
  std::unordered_map<const CellStyle*, const Style*> _styles;
  const CellStyle* _lastCellStyle = nullptr;
  const Style* _lastStyle = nullptr;
};

// The sheet of one table. Each decoded row is released once its texts are taken, so the table
// and the sheet are not both held whole.
std::shared_ptr<const Sheet> toSheet(SpreadsheetTable& table, StyleConverter& styleOf) {
  const auto rowCount = static_cast<std::size_t>(std::max<std::int64_t>(table.maxRows, 0));
  const auto columnCount = static_cast<std::size_t>(std::max<std::int64_t>(table.maxCols, 0));
  std::vector<Row> data;
  std::vector<StyleRow> style;
  data.reserve(rowCount);
  style.reserve(rowCount);
  for (std::size_t i = 0; i < rowCount; ++i) {
    std::vector<DecodedValue> noValues;
    std::vector<const CellStyle*> noStyles;
    std::vector<DecodedValue>& values = i < table.rows.size() ? table.rows[i] : noValues;
    // Style rows may be missing, short or hold absent entries: those cells get the default style.
    std::vector<const CellStyle*>& styles = i < table.styles.size() ? table.styles[i] : noStyles;
    Row& texts = data.emplace_back();
    StyleRow& styleRow = style.emplace_back();
    texts.reserve(columnCount);
    styleRow.reserve(columnCount);
    for (std::size_t j = 0; j < columnCount; ++j) {
      styleRow.push_back(styleOf(j < styles.size() ? styles[j] : nullptr));
      texts.push_back(j < values.size() ? textOf(values[j]) : std::string());
    }
    std::vector<DecodedValue>().swap(values);
    std::vector<const CellStyle*>().swap(styles);
  }
  table.rows.clear();
  table.styles.clear();
  return std::make_shared<const Sheet>(std::move(data), std::move(style));
}

}  // namespace

std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheetsFromTables(
    OrderedMap<SpreadsheetTable> tables) {
  StyleConverter styleOf;
  std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheets;
  sheets.reserve(tables.size());
  for (auto& [name, table] : tables) {
    sheets.emplace_back(name, toSheet(table, styleOf));
  }
  return sheets;
}

void Spreadsheet::_parseWithSpreadsheetDecoder(const std::string& file) {
  const std::unique_ptr<SpreadsheetDecoder> decoder =
      SpreadsheetDecoder::decodeBytes(readFileBytes(file), FileExtension::getName(file));
  // The decoder stays alive while its tables are converted: their styles point into it. The
  // package is no longer needed, and its bytes go first.
  decoder->releaseArchive();
  std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheets = sheetsFromTables(decoder->takeTables());
  // Stored only once every table is converted, so a failure leaves the sheets as they were.
  for (auto& [name, sheet] : sheets) {
    _sheets.set(std::move(name), std::move(sheet));
  }
}

}  // namespace vellor
