// The whole briefing run over one file; the first byte picks the extension. A run that ends with an
// error must leave the earlier briefing as it was.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "app/handlers/spreadsheet_handler.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "fuzz_support.h"

namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellor;
  if (size == 0) return 0;
  static const char* const extensions[] = {"csv", "tsv", "xlsx", "ods"};
  static bool quiet = [] {
    Diagnostics::setOutput([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  const std::string folder = fuzz::scratchFolder();
  const std::string file = folder + "/input." + extensions[data[0] % 4];
  const std::string briefing = folder + "/briefing_input.txt";
  fuzz::writeWhole(file, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  fuzz::writeWhole(briefing, "earlier\n");
  try {
    const std::string message = SpreadsheetHandler(file).makeBriefingFiles({file});
    if (message == briefingsWrittenMessage && readWhole(briefing) == "earlier\n") __builtin_trap();
  } catch (const Error&) {
    if (readWhole(briefing) != "earlier\n") __builtin_trap();
  }
  return 0;
}
