// The frame of the workbook decoders: the steps both decoders share (the factory that picks one
// is in decoder_factory.cpp).
#include "spreadsheet/decoder/spreadsheet_decoder.h"

#include <algorithm>

namespace vellor {

SpreadsheetDecoder::SpreadsheetDecoder(std::unique_ptr<ZipArchive> archive, CellForm form)
    : _archive(std::move(archive)) {
  if (form == CellForm::sheetText) _sheetTexts = std::make_unique<SheetTexts>(*_texts);
}

SpreadsheetDecoder::~SpreadsheetDecoder() = default;

void SpreadsheetDecoder::_normalizeTable(SpreadsheetTable& table) {
  const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(table.maxRows, 0));
  const auto columns = static_cast<std::size_t>(std::max<std::int64_t>(table.maxCols, 0));
  // Rows are only cut here (a decoder never counts more rows than it appended); shorter rows read
  // as padded with absent values and absent styles (never the default style).
  table.store.reshape(std::min(rows, table.rowCount()), columns);
}

void SpreadsheetDecoder::_normalizeTable(SpreadsheetTable& table, std::string_view sheetName) {
  checkTableSize(sheetName, table.maxRows, table.maxCols);
  _normalizeTable(table);
}

void SpreadsheetDecoder::_countFilledRow(SpreadsheetTable& table, std::span<const Cell> values) {
  const auto rowCount = static_cast<std::int64_t>(table.rowCount());
  if (table.maxRows < rowCount && _isNotEmptyRow(values)) {
    table.maxRows = rowCount;
  }
}

void SpreadsheetDecoder::_countFilledColumn(SpreadsheetTable& table, std::size_t length, Cell value) {
  if (!value.isAbsent() && table.maxCols < static_cast<std::int64_t>(length)) {
    table.maxCols = static_cast<std::int64_t>(length);
  }
}

bool SpreadsheetDecoder::_isEmptyRow(std::span<const Cell> row) {
  return std::all_of(row.begin(), row.end(), [](Cell value) { return value.isAbsent(); });
}

std::string SpreadsheetDecoder::_normalizeNewLine(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t found = text.find("\r\n", at);
    if (found == std::string_view::npos) {
      result.append(text.substr(at));
      break;
    }
    result.append(text.substr(at, found - at));
    result.push_back('\n');
    at = found + 2;
  }
  return result;
}

}  // namespace vellor
