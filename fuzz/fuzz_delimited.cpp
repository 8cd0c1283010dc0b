// The delimited reader on arbitrary bytes: each of the three parser settings on its own, where
// reading the text at once must give the rows (or the error) that reading its lines gives, then the
// whole import with its attempts through a file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/text/utf8.h"
#include "fuzz_support.h"
#include "spreadsheet/csv/csv.h"
#include "spreadsheet/spreadsheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellor;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (isValidUtf8(bytes)) {
    const std::string_view text = dropByteOrderMark(bytes);
    const auto lines = splitLines(text);
    const CSV settings[] = {CSV(",", "\"", true), CSV(";", "\"", true), CSV("\t", "\x1b", false)};
    for (const CSV& csv : settings) {
      std::vector<CSV::Fields> byLines;
      std::string linesError;
      try {
        byLines = csv.parseLines(lines);
      } catch (const Error& error) {
        linesError = error.what();
      }
      std::vector<CSV::Fields> byText;
      std::string textError;
      try {
        csv.parseText(text, [&byText](CSV::Fields&& row) {
          byText.push_back(std::move(row));
          return true;
        });
      } catch (const Error& error) {
        textError = error.what();
      }
      if (textError != linesError || (linesError.empty() && byText != byLines)) __builtin_trap();
      if (!lines.empty()) {
        try {
          (void)csv.parseIncompleteRow(lines.front());
        } catch (const Error&) {
        }
      }
    }
  }
  static const std::string file = fuzz::scratchFolder() + "/input.csv";
  fuzz::writeWhole(file, bytes);
  try {
    Spreadsheet spreadsheet(file);
    spreadsheet.readSync();
    if (spreadsheet.getSheets().size() != 1) __builtin_trap();
  } catch (const Error&) {
  }
  return 0;
}
