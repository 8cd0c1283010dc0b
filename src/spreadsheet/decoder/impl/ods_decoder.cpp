#include "spreadsheet/decoder/impl/ods_decoder.h"

#include "core/errors.h"

namespace vellor {

OdsDecoder::OdsDecoder(std::unique_ptr<ZipArchive> archive) : SpreadsheetDecoder(std::move(archive)) {
  throw UnsupportedError("Spreadsheet format unsupported");
}

}  // namespace vellor
