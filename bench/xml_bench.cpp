/*
 * Times three XML readers on the same two inflated documents: expat with handlers that do nothing,
 * XmlStreamParser, which resolves namespaces, and the XmlReader beneath it, which hands out
 * tokens. Argument 0 picks a 200000-row worksheet in the form of bench/xlsx_bench.cpp, and 1 picks
 * the ODS content.xml without trailing repeats. document builds both once, and each reader gets
 * them in 64 KiB pieces as an inflated member would arrive. label then names the document and sets
 * the throughput.
 */
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "bench_documents.h"
#include "empty_handlers.h"

namespace vellor {
namespace {

// Shared by both documents, so they hold the same number of rows.
constexpr std::size_t benchRows = 200'000;
// Inflated members reach a reader in pieces of this size.
constexpr std::size_t pieceSize = 64 * 1024;

// Zero-based column to letters in base 26 with no zero digit: 0 gives "A", 13 gives "N", 27 gives
// "AB".
std::string columnName(int column) {
  std::string name;
  for (int n = column + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// An inflated worksheet of 14 columns as XlsxWriter writes it: texts as shared-string indexes,
// dates, times and amounts as numbers under styles (the cells of bench/xlsx_bench.cpp).
std::string worksheet(std::size_t rows) {
  std::mt19937 random(11);
  auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension "
      "ref=\"A1:N" +
      std::to_string(rows) +
      "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
  // Counts up across every text cell; no shared-string table is written, since the readers only
  // see the index numbers.
  std::int64_t strings = 0;
  for (std::size_t r = 1; r <= rows; ++r) {
    const std::string row = std::to_string(r);
    sheet += "<row r=\"" + row + "\" spans=\"1:14\">";
    for (int c = 0; c < 14; ++c) {
      const std::string ref = columnName(c) + row;
      switch (c) {
        case 3:
          sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(43831 + number(0, 2000)) + "</v></c>";
          break;
        case 4:
          sheet += "<c r=\"" + ref + "\" s=\"2\"><v>0." + std::to_string(number(100000, 999999)) + "</v></c>";
          break;
        case 5:
          sheet += "<c r=\"" + ref + "\" s=\"3\"><v>" + std::to_string(number(0, 9999)) + "." +
                   std::to_string(number(10, 99)) + "</v></c>";
          break;
        case 6:
          sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(number(1, 500)) + "</v></c>";
          break;
        default:
          sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(strings++) + "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet +=
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/></worksheet>";
  return sheet;
}

// Both statics are built on the first call, whatever which is, so the first benchmark to run pays
// for both documents before its timed loop. Any non-zero value picks content.xml.
const std::string& document(std::int64_t which) {
  static const std::string sheet = worksheet(benchRows);
  static const std::string content = odsBriefingContent(benchRows, false);
  return which == 0 ? sheet : content;
}

using bench::NoHandler;
using bench::NoTokenHandler;

// Called after the loop, since it needs the final iteration count.
void label(benchmark::State& state) {
  const std::size_t size = document(state.range(0)).size();
  state.SetLabel(std::string(state.range(0) == 0 ? "worksheet, " : "content.xml, ") + std::to_string(size) +
                 " bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document(state.range(0)).size()));
}

// Expat alone: no UTF-8 check before it, handlers that do nothing.
void BM_XmlExpatAlone(benchmark::State& state) {
  const std::string& bytes = document(state.range(0));
  for (auto _ : state) {
    // A new parser per iteration counts its creation and freeing in the time, as the other
    // readers' setup is counted.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // The lambdas capture nothing, so they convert to the plain function pointers expat takes.
    XML_SetElementHandler(
        parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
      // The last piece is shorter when the size is not a multiple of pieceSize.
      const std::size_t size = std::min(pieceSize, bytes.size() - at);
      XML_Parse(parser, bytes.data() + at, static_cast<int>(size), XML_FALSE);
    }
    // An empty final call tells expat the document has ended; its status is kept so the call is
    // not optimised away.
    benchmark::DoNotOptimize(XML_Parse(parser, nullptr, 0, XML_TRUE));
    XML_ParserFree(parser);
  }
  label(state);
}

// What the decoders read with: XmlReader behind XmlStreamParser, which resolves namespaces.
void BM_XmlStreamParser(benchmark::State& state) {
  const std::string& bytes = document(state.range(0));
  // readInPieces builds a new handler and reader each iteration and calls finish after the last
  // piece.
  for (auto _ : state) bench::readInPieces<XmlStreamParser, NoHandler>(bytes, pieceSize);
  label(state);
}

// The token reader alone, without namespace resolution, so the gap to BM_XmlStreamParser is the
// cost of that layer.
void BM_XmlReader(benchmark::State& state) {
  const std::string& bytes = document(state.range(0));
  for (auto _ : state) bench::readInPieces<XmlReader, NoTokenHandler>(bytes, pieceSize);
  label(state);
}

// Each reader runs on the worksheet (0) and on content.xml (1).
BENCHMARK(BM_XmlExpatAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlStreamParser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellor
