// The delimited reader on arbitrary bytes: each of the three parser settings on its own, where
// reading the text at once must give the rows (or the error) that reading its lines gives, the whole
// import with its attempts through a file, and the import cut in two parts against the whole text.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/errors.h"
#include "core/text/utf8.h"
#include "fuzz_support.h"
#include "spreadsheet/csv/csv.h"
#include "spreadsheet/delimited_import.h"
#include "spreadsheet/spreadsheet.h"

namespace {

// What the import of the bytes gives: the sheet's text, or the failure's kind and message.
std::string importOutcome(std::string_view bytes, vellor::DelimitedFormat format, std::size_t twoPartsFrom) {
  using namespace vellor;
  auto texts = std::make_shared<TextArena>();
  std::uint64_t offset = 0;
  const std::string_view text = texts->adopt(std::string(bytes), offset);
  try {
    return "sheet:" + readDelimitedText(texts, text, offset, format, "input.csv", twoPartsFrom)->toString();
  } catch (const Error& error) {
    return std::string("failure:") + typeid(error).name() + ":" + error.what();
  }
}

}  // namespace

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
  for (const DelimitedFormat format : {DelimitedFormat::csv, DelimitedFormat::tsv}) {
    if (importOutcome(bytes, format, 0) !=
        importOutcome(bytes, format, std::numeric_limits<std::size_t>::max())) {
      __builtin_trap();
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
