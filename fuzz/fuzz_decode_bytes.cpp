// Workbook decoding on arbitrary bytes (seeded with the committed xlsx and ods fixtures).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto decoder =
        vellor::SpreadsheetDecoder::decodeBytes(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, table] : decoder->tables()) {
      if (static_cast<std::int64_t>(table.rowCount()) != table.maxRows) __builtin_trap();
    }
  } catch (const vellor::Error&) {
  }
  return 0;
}
