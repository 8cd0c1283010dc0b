#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/csv/csv.h"
#include "spreadsheet/delimited_import.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {
namespace {

// A comma-separated briefing list of about `size` bytes: 14 columns, CR LF line ends, plain and
// quoted fields, doubled quotes, quoted fields over two lines and non-ASCII text.
std::string generateCsv(std::size_t size) {
  static constexpr std::string_view words[] = {
      "Amsterdam",     "levering", "09:30",   "Rotterdam",  "caf\u00E9",  // e acute
      "\u20AC 125,00",                                                    // euro sign
      "M\u00FCller",                                                      // u umlaut
      "route 12",      "",         "ophalen", "2024-06-11", "ja",        "nee", "Stra\u00DFe 4"};  // sharp s
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pickWord(0, std::size(words) - 1);
  std::uniform_int_distribution<int> pickKind(0, 99);
  std::string text;
  text.reserve(size + 512);
  while (text.size() < size) {
    for (int column = 0; column < 14; ++column) {
      if (column > 0) text.push_back(',');
      const int kind = pickKind(random);
      const std::string_view word = words[pickWord(random)];
      if (kind < 60) {
        if (word.find(',') == std::string_view::npos) {
          text.append(word);
        } else {
          text.append("\"").append(word).append("\"");
        }
      } else if (kind < 90) {
        text.append("\"").append(word).append(", ").append(words[pickWord(random)]).append("\"");
      } else if (kind < 97) {
        text.append("\"zegt \"\"").append(word).append("\"\" niet\"");
      } else {
        text.append("\"").append(word).append("\r\ntweede regel\"");
      }
    }
    text.append("\r\n");
  }
  return text;
}

// The same list behind a quote on the first line that never closes: every later quote is
// doubled, so the open field runs to the end of the text.
std::string generateUnclosedCsv(std::size_t size) {
  std::string text = "\"open,";
  for (char c : generateCsv(size)) {
    text.push_back(c);
    if (c == '"') text.push_back(c);
  }
  return text;
}

class TempFile {
 public:
  TempFile(const std::string& name, const std::string& content)
      : _path((std::filesystem::temp_directory_path() /
               ("vellor-bench-" + std::to_string(std::random_device()()) + "-" + name))
                  .string()) {
    std::FILE* file = std::fopen(_path.c_str(), "wb");
    if (file == nullptr) throw Error("cannot write '" + _path + "'");
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(_path, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return _path; }

 private:
  std::string _path;
};

// The row scanner alone, rows collected as the import collects them.
void BM_CsvParseText(benchmark::State& state) {
  const std::string text = generateCsv(static_cast<std::size_t>(state.range(0)));
  const CSV comma(",", "\"", true);
  for (auto _ : state) {
    std::vector<CSV::Fields> rows;
    comma.parseText(text, [&](CSV::Fields&& row) {
      rows.push_back(std::move(row));
      return true;
    });
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CsvParseText)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond);

// The whole delimited import: reading the file, the UTF-8 check, parsing and the sheet.
void BM_DelimitedImport(benchmark::State& state) {
  const std::string text = generateCsv(static_cast<std::size_t>(state.range(0)));
  const TempFile file("import.csv", text);
  for (auto _ : state) {
    Spreadsheet spreadsheet(file.path());
    spreadsheet.readSync();
    benchmark::DoNotOptimize(&spreadsheet);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DelimitedImport)->RangeMultiplier(4)->Range(1 << 20, 16 << 20)->Unit(benchmark::kMillisecond);

// The import of a text in memory, in one part (range 1: 0) or cut in two, each on a core of its
// own (1): what the second core gains, without reading the file. Timed by the clock on the wall.
void BM_DelimitedTextInParts(benchmark::State& state) {
  const std::string text = generateCsv(static_cast<std::size_t>(state.range(0)));
  const std::size_t twoPartsFrom = state.range(1) == 0 ? std::numeric_limits<std::size_t>::max() : 0;
  for (auto _ : state) {
    auto texts = std::make_shared<TextArena>();
    std::uint64_t offset = 0;
    texts->adopt(std::make_shared<std::string>(text), text, offset);
    auto sheet =
        readDelimitedText(std::move(texts), text, offset, DelimitedFormat::csv, "import.csv", twoPartsFrom);
    benchmark::DoNotOptimize(sheet.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DelimitedTextInParts)
    ->ArgsProduct({{4 << 20, 16 << 20}, {0, 1}})
    ->ArgNames({"bytes", "twoParts"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A quote that never closes keeps the first row open to the end of the text under the comma
// setting; the parse must still take time in proportion to the text.
void BM_CsvUnclosedQuote(benchmark::State& state) {
  const std::string text = generateUnclosedCsv(static_cast<std::size_t>(state.range(0)));
  const CSV comma(",", "\"", true);
  for (auto _ : state) {
    try {
      comma.parseText(text, [](CSV::Fields&&) { return true; });
    } catch (const Error& error) {
      benchmark::DoNotOptimize(error.what());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CsvUnclosedQuote)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

// The same file through the import: all three settings are tried before the failure is raised.
void BM_DelimitedImportUnclosedQuote(benchmark::State& state) {
  const std::string text = generateUnclosedCsv(static_cast<std::size_t>(state.range(0)));
  const TempFile file("unclosed.csv", text);
  for (auto _ : state) {
    Spreadsheet spreadsheet(file.path());
    try {
      spreadsheet.readSync();
    } catch (const Error& error) {
      benchmark::DoNotOptimize(error.what());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DelimitedImportUnclosedQuote)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellor
