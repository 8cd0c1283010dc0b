/*
 * Builds in memory an xlsx package with one 14-column sheet and times the full decode of it by
 * SpreadsheetDecoder at 1000, 10000 and 100000 rows. generateXlsx writes the worksheet and the
 * shared-string table side by side: each text cell appends a new entry and takes its index. A
 * style sheet gives cell formats 1 to 3, the date, time and money formats the cells point at.
 * Throughput is taken against the inflated XML size, and a counter reports rows decoded per
 * second.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/decoder/spreadsheet_decoder.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

// Turns a zero-based column into letters in base 26 with no zero digit: 0 gives "A", 25 gives "Z",
// and 27 gives n = 28, so 'B' first, then n = 1 and 'A' in front, "AB". Column 13 gives "N", the
// last column in the dimension.
std::string columnName(int column) {
  std::string name;
  for (int n = column + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

struct Workbook {
  std::string bytes;
  // Used for the bytes processed, so the throughput is in XML bytes, not package bytes.
  std::size_t xmlBytes = 0;  // inflated size of the worksheet and shared strings
};

// A 14-column briefing list of `rows` rows as XlsxWriter writes it by default: texts in the
// shared strings (names, addresses, free text with line breaks), dates, times and amounts as
// numbers under date, time and money formats.
Workbook generateXlsx(std::int64_t rows) {
  static constexpr std::string_view first[] = {"Jan",   "Piet", "Ans",
                                               "Marie", "Bram", "Zo\u00EB"};  // e diaeresis
  static constexpr std::string_view last[] = {"de Vries", "Jansen", "van den Berg", "Bakker",
                                              "M\u00FCller"};  // u umlaut
  static constexpr std::string_view words[] = {"levering",  "ophalen", "na 17:00",
                                               "bel eerst", "pakket",  "retour"};
  // The fixed seed makes each row count give the same workbook on every run.
  std::mt19937 random(11);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };

  // Each text gets its own entry with no deduplication, so the entry count and the unique count
  // are equal. Texts go in unescaped; none of them holds markup characters.
  std::string strings;
  std::int64_t stringCount = 0;
  // Returns the index of the entry just appended, counting from 0.
  auto shared = [&](const std::string& text) {
    strings += "<si><t>" + text + "</t></si>";
    return std::to_string(stringCount++);
  };

  // Rows are numbered from 1 and the last column is N, so 1000 rows give A1:N1000.
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension "
      "ref=\"A1:N" +
      std::to_string(rows) + "\"/><sheetData>";
  for (std::int64_t r = 1; r <= rows; ++r) {
    const std::string row = std::to_string(r);
    sheet += "<row r=\"" + row + "\" spans=\"1:14\">";
    for (int c = 0; c < 14; ++c) {
      const std::string ref = columnName(c) + row;
      std::string cell;
      switch (c) {
        case 3:
          // s="1" selects the cell format with built-in number format 14; the value is a whole
          // serial from 43831 to 45831.
          cell = "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(43831 + number(0, 2000)) + "</v></c>";
          break;
        case 4:
          // Six digits after "0." give a fraction below 1 under cell format 2, the hh:mm:ss
          // format.
          cell = "<c r=\"" + ref + "\" s=\"2\"><v>0." + std::to_string(number(100000, 999999)) + "</v></c>";
          break;
        case 5:
          // The fraction is always two digits, 10 to 99, matching the #,##0.00 format of cell
          // format 3.
          cell = "<c r=\"" + ref + "\" s=\"3\"><v>" + std::to_string(number(0, 9999)) + "." +
                 std::to_string(number(10, 99)) + "</v></c>";
          break;
        case 6:
          // With no s attribute the count uses the default cell format 0.
          cell = "<c r=\"" + ref + "\"><v>" + std::to_string(number(1, 500)) + "</v></c>";
          break;
        default: {
          std::string text;
          if (c == 0) {
            text =
                std::string(first[pick(std::size(first))]) + " " + std::string(last[pick(std::size(last))]);
          } else if (c == 8) {
            for (int w = number(2, 8); w > 0; --w) text += std::string(words[pick(std::size(words))]) + " ";
            if (r % 10 == 0) text += "\ntweede regel";
          } else {
            // The remaining columns get text unique to their row and column, so no two shared
            // strings repeat.
            text = "veld " + std::to_string(c) + " rij " + row;
          }
          cell = "<c r=\"" + ref + "\" t=\"s\"><v>" + shared(text) + "</v></c>";
        }
      }
      sheet += cell;
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  // count and uniqueCount are equal, since shared never reuses an entry.
  const std::string sst =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
      std::to_string(stringCount) + "\" uniqueCount=\"" + std::to_string(stringCount) + "\">" + strings +
      "</sst>";
  Workbook workbook;
  workbook.xmlBytes = sheet.size() + sst.size();
  // The cell formats here are listed in the order that the s values 0 to 3 index: general, date,
  // time, money.
  workbook.bytes =
      test::XlsxPackage{
          {{"Sheet1", sheet}},
          test::styleSheet(
              "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"hh:mm:ss\"/>"
              "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00\"/></numFmts>"
              "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
              "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fillId=\"0\"/></cellStyleXfs>"
              "<cellXfs count=\"4\"><xf numFmtId=\"0\" fillId=\"0\"/><xf numFmtId=\"14\" fillId=\"0\"/>"
              "<xf numFmtId=\"164\" fillId=\"0\"/><xf numFmtId=\"165\" fillId=\"0\"/></cellXfs>"),
          sst,
          true}
          .build();
  return workbook;
}

// Decodes a whole workbook held in memory: inflate, XML, cells and normalisation.
void BM_XlsxDecode(benchmark::State& state) {
  // The workbook is generated once per range, outside the timed loop.
  const Workbook workbook = generateXlsx(state.range(0));
  for (auto _ : state) {
    auto decoder = SpreadsheetDecoder::decodeBytes(workbook.bytes);
    benchmark::DoNotOptimize(decoder->tables().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(workbook.xmlBytes));
  // kIsRate divides iterations times rows by the elapsed time, giving rows decoded per second.
  state.counters["rows"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XlsxDecode)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellor
