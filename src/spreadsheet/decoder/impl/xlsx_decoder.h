#pragma once

#include <memory>

#include "spreadsheet/decoder/spreadsheet_decoder.h"

namespace vellor {

// Decodes an Office Open XML workbook (xlsx, xlsm) into tables.
class XlsxDecoder : public SpreadsheetDecoder {
 public:
  explicit XlsxDecoder(std::unique_ptr<ZipArchive> archive);
};

}  // namespace vellor
