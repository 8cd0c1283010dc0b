#include "spreadsheet/decoder/impl/xlsx_decoder.h"

#include "core/errors.h"

namespace vellor {

XlsxDecoder::XlsxDecoder(std::unique_ptr<ZipArchive> archive) : SpreadsheetDecoder(std::move(archive)) {
  throw UnsupportedError("Spreadsheet format unsupported");
}

}  // namespace vellor
