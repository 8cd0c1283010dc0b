// The factory of the workbook decoders: the package's kind picks the decoder that reads it.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "spreadsheet/decoder/impl/ods_decoder.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
#include "spreadsheet/decoder/package_format.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"

namespace vellor {

// The raw bytes go to refuseCompoundFile first because the next line moves them into the
// ZipArchive, and the decoder then owns that archive.
std::unique_ptr<SpreadsheetDecoder> SpreadsheetDecoder::decodeBytes(std::string bytes,
                                                                    std::string_view fileName,
                                                                    CellForm form) {
  refuseCompoundFile(bytes, fileName);
  return _newSpreadsheetDecoder(std::make_unique<ZipArchive>(std::move(bytes)), fileName, form);
}

// A function-local static, so the map is built once, on the first call; the code here reads only
// its "ods" entry.
const std::map<std::string, std::string>& SpreadsheetDecoder::_spreasheetExtensionMap() {
  static const std::map<std::string, std::string> map{
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  return map;
}

std::unique_ptr<SpreadsheetDecoder> SpreadsheetDecoder::_newSpreadsheetDecoder(
    std::unique_ptr<ZipArchive> archive, std::string_view fileName, CellForm form) {
  // The ods media type goes to sniffPackage as an argument, and at() cannot throw because the key
  // is present; any kind other than xlsx falls through to the OdsDecoder.
  PackageFormat format = sniffPackage(*archive, fileName, _spreasheetExtensionMap().at("ods"));
  if (format.kind == PackageKind::xlsx) {
    return std::make_unique<XlsxDecoder>(std::move(archive), std::move(format.workbookPart), form);
  }
  return std::make_unique<OdsDecoder>(std::move(archive), form);
}

}  // namespace vellor
