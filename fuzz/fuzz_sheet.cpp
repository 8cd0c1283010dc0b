// Sheet normalisation over arbitrary tables: byte 0x01 ends a row, 0x00 ends a cell.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/utf8.h"
#include "spreadsheet/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellor;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!isValidUtf8(bytes)) return 0;
  // Starts with one empty row. Text after the last 0x00 or 0x01 is never added: "a\0b\x01c" gives
  // rows {"a","b"} and {}.
  std::vector<Row> rows(1);
  std::string cell;
  for (char c : bytes) {
    if (c == '\x01') {
      rows.back().push_back(std::move(cell));
      cell.clear();
      rows.emplace_back();
    } else if (c == '\0') {
      rows.back().push_back(std::move(cell));
      cell.clear();
    } else {
      cell.push_back(c);
    }
  }
  // Normalisation may drop rows but must never add any.
  const std::size_t rowCount = rows.size();
  const Sheet sheet(rows);
  if (sheet.data().size() > rowCount) __builtin_trap();
  const std::size_t width = sheet.data().empty() ? 0 : sheet.data().front().size();
  // Every row must be as wide as the first, and no cell may keep a newline, tab, double space or
  // invalid UTF-8.
  for (const vellor::SheetRow row : sheet.data()) {
    if (row.size() != width) __builtin_trap();
    for (const std::string_view text : row) {
      if (text.find('\n') != std::string_view::npos || text.find('\t') != std::string_view::npos)
        __builtin_trap();
      if (text.find("  ") != std::string_view::npos || !isValidUtf8(text)) __builtin_trap();
    }
  }
  (void)sheet.toString();
  return 0;
}
