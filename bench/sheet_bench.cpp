#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/sheet.h"

namespace vellor {
namespace {

constexpr std::size_t columnCount = 14;

// Appended piece by piece: GCC 12 reports a false -Wrestrict for "literal" + std::string.
std::string text(const char* prefix, std::size_t number, const char* suffix = "") {
  std::string out(prefix);
  out += std::to_string(number);
  out += suffix;
  return out;
}

// A table shaped like a weekly briefing: short codes, names, dates and longer remarks. Every
// `specialEvery`-th cell needs the full rewrite (line feed, tab, double space, edge
// whitespace or a leading soft hyphen); 0 means none does.
std::vector<Row> makeRows(std::size_t rowCount, std::size_t specialEvery) {
  static const char* const specials[] = {
      "first line\nsecond line",
      "a\tb",
      "two  spaces",
      " padded ",
      "\xC2\xAD"
      "hyphen",     // leading soft hyphen
      "x\xC2\xA0",  // trailing no-break space
  };
  std::vector<Row> rows;
  rows.reserve(rowCount + 1);
  Row header;
  for (std::size_t j = 0; j < columnCount; ++j) header.push_back(text("Column ", j));
  rows.push_back(std::move(header));
  std::size_t cell = 0;
  for (std::size_t i = 0; i < rowCount; ++i) {
    Row row;
    row.reserve(columnCount);
    for (std::size_t j = 0; j < columnCount; ++j, ++cell) {
      if (specialEvery != 0 && cell % specialEvery == 0) {
        row.emplace_back(specials[(cell / specialEvery) % std::size(specials)]);
        continue;
      }
      switch (j % 4) {
        case 0:
          row.push_back(text("R", i));
          break;
        case 1:
          row.push_back(text("Customer ", i % 997, " B.V."));
          break;
        case 2:
          row.push_back(text("2024-05-", 10 + j));
          break;
        default:
          row.push_back(text("Deliver to dock ", j, ", caf\xC3\xA9 entrance, ask for Ann"));
          break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::size_t byteCount(const std::vector<Row>& rows) {
  std::size_t bytes = 0;
  for (const Row& row : rows) {
    for (const std::string& text : row) bytes += text.size();
  }
  return bytes;
}

// Construction of a Sheet: filling, the cell rewrite, the cuts and the index.
void normalise(benchmark::State& state, std::size_t specialEvery) {
  const auto rowCount = static_cast<std::size_t>(state.range(0));
  const std::vector<Row> source = makeRows(rowCount, specialEvery);
  for (auto _ : state) {
    Sheet sheet(source);
    benchmark::DoNotOptimize(sheet.rowCount());
    state.PauseTiming();
    { const Sheet dropped = std::move(sheet); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>((rowCount + 1) * columnCount));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(byteCount(source)));
}

void BM_SheetNormalisePlainCells(benchmark::State& state) { normalise(state, 0); }
void BM_SheetNormaliseOneCellInTwentyNeedsRewrite(benchmark::State& state) { normalise(state, 20); }

BENCHMARK(BM_SheetNormalisePlainCells)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetNormaliseOneCellInTwentyNeedsRewrite)
    ->Arg(10'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

// A sheet's text put together and handed to a writer that only counts it, as the briefing is
// written, with a search for the line-break markers in every piece: on the writing thread alone
// (range 1: 0), or on a second thread while the first takes the pieces (1). Timed by the clock on
// the wall.
void BM_SheetWrite(benchmark::State& state) {
  const Sheet sheet(makeRows(static_cast<std::size_t>(state.range(0)), 20));
  std::size_t bytes = 0;
  PieceBuffers buffers;
  for (auto _ : state) {
    bytes = 0;
    if (state.range(1) == 0) {
      sheet.write([&bytes](std::string_view piece) {
        benchmark::DoNotOptimize(std::memchr(piece.data(), '&', piece.size()));
        bytes += piece.size();
      });
    } else {
      sheet.write([&bytes](std::string_view piece) { bytes += piece.size(); }, buffers,
                  [](std::span<char> piece) {
                    benchmark::DoNotOptimize(std::memchr(piece.data(), '&', piece.size()));
                  });
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SheetWrite)
    ->ArgsProduct({{200'000}, {0, 1}})
    ->ArgNames({"rows", "twoThreads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellor
