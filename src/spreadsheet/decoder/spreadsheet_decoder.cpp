// The frame of the workbook decoders: the factory and the steps both decoders share.
#include "spreadsheet/decoder/spreadsheet_decoder.h"

#include <algorithm>

#include "spreadsheet/decoder/impl/ods_decoder.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
#include "spreadsheet/decoder/package_format.h"

namespace vellor {

SpreadsheetDecoder::SpreadsheetDecoder(std::unique_ptr<ZipArchive> archive) : _archive(std::move(archive)) {}

SpreadsheetDecoder::~SpreadsheetDecoder() = default;

std::unique_ptr<SpreadsheetDecoder> SpreadsheetDecoder::decodeBytes(std::string bytes,
                                                                    std::string_view fileName) {
  refuseCompoundFile(bytes, fileName);
  return _newSpreadsheetDecoder(std::make_unique<ZipArchive>(std::move(bytes)), fileName);
}

const std::map<std::string, std::string>& SpreadsheetDecoder::_spreasheetExtensionMap() {
  static const std::map<std::string, std::string> map{
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  return map;
}

std::unique_ptr<SpreadsheetDecoder> SpreadsheetDecoder::_newSpreadsheetDecoder(
    std::unique_ptr<ZipArchive> archive, std::string_view fileName) {
  PackageFormat format = sniffPackage(*archive, fileName, _spreasheetExtensionMap().at("ods"));
  if (format.kind == PackageKind::xlsx) {
    return std::make_unique<XlsxDecoder>(std::move(archive), std::move(format.workbookPart));
  }
  return std::make_unique<OdsDecoder>(std::move(archive));
}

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
