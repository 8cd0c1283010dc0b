#pragma once

#include <memory>

#include "spreadsheet/decoder/spreadsheet_decoder.h"

namespace vellor {

// Decodes an OpenDocument spreadsheet (ods) into tables.
class OdsDecoder : public SpreadsheetDecoder {
 public:
  explicit OdsDecoder(std::unique_ptr<ZipArchive> archive);
};

}  // namespace vellor
