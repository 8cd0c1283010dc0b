/*
 * Builds a content.xml shaped like one LibreOffice writes and times three ever larger steps of
 * reading it from an ODS package: inflating content.xml, inflating and parsing it with a handler
 * that ignores every event, and the full decode into tables. The first two are floors under the
 * third, so all three report throughput against the inflated content.xml size, not the compressed
 * package. input builds each document and its package once per row count and repeat setting and
 * hands the same bytes to every later run. The generator is also shared with bench/xml_bench.cpp
 * through bench_documents.h.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_documents.h"
#include "core/xml/xml_stream.h"
#include "core/zip/zip_archive.h"
#include "spreadsheet/decoder/impl/ods_names.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"
#include "support/package_builder.h"

namespace vellor {

namespace {

// The text goes into the paragraph as it stands, so any markup in it must already be escaped, as
// the &quot; entries in words are.
std::string stringCell(std::string_view text) {
  std::string cell = R"(<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>)";
  cell.append(text).append("</text:p></table:table-cell>");
  return cell;
}

}  // namespace

std::string odsBriefingContent(std::size_t rows, bool trailingRepeats) {
  // Non-ASCII letters make the readers handle multi-byte UTF-8 in cell text.
  static constexpr std::string_view names[] = {"Piet \u00C5str\u00F6m",
                                               "J\u00FCrgen O'Neil",  // A ring, o umlaut, u umlaut
                                               "Zo\u00EB Bakker", "Marie de Vries"};  // e diaeresis
  // One word carries pre-escaped entities, so the parser's entity decoding runs, and one carries a
  // comma.
  static constexpr std::string_view words[] = {
      "levering", "ophalen", "&quot;spoed&quot;", "na 17:00",        "bel, eerst",
      "pakket",   "retour",  "caf\u00E9",         "\u20AC 5 korting"};  // e acute, euro sign
  // A fixed seed makes every call with the same arguments return the same document, so runs stay
  // comparable.
  std::mt19937 random(11);
  // Gives a uniform index in [0, count - 1]; count must be at least 1, which holds because it is
  // only given the sizes of the non-empty arrays above.
  auto pick = [&random](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  // Both bounds are inclusive.
  auto number = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // Pads to two digits for values below 10: 7 gives "07", 12 gives "12". It is only called with
  // values up to 59.
  auto two = [](int value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };

  // The single table-column entry is repeated to 16384, the full width, whether or not trailing
  // repeats are asked for.
  std::string xml =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
      R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
      R"(xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" office:version="1.3">)"
      R"(<office:automatic-styles><style:style style:name="co1" style:family="table-column">)"
      R"(<style:table-column-properties fo:break-before="auto" style:column-width="0.8299in"/></style:style>)"
      R"(<style:style style:name="ro1" style:family="table-row"><style:table-row-properties )"
      R"(style:row-height="0.2083in" fo:break-before="auto" style:use-optimal-row-height="true"/></style:style>)"
      R"(<style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default" )"
      R"(style:data-style-name="N144"><style:table-cell-properties style:rotation-align="none"/></style:style>)"
      R"(<style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default" )"
      R"(style:data-style-name="N61"><style:table-cell-properties style:rotation-align="none"/></style:style>)"
      R"(<style:style style:name="ce3" style:family="table-cell" style:parent-style-name="Default" )"
      R"(style:data-style-name="N4"><style:table-cell-properties fo:background-color="#ffff00" )"
      R"(style:rotation-align="none"/></style:style></office:automatic-styles>)"
      R"(<office:body><office:spreadsheet><table:table table:name="Briefing" table:style-name="ta1">)"
      R"(<table:table-column table:style-name="co1" table:number-columns-repeated="16384" )"
      R"(table:default-cell-style-name="Default"/>)";
  // 14 written cells plus 16370 repeated empty ones reach column 16384.
  const std::string rowEnd =
      trailingRepeats ? R"(<table:table-cell table:number-columns-repeated="16370"/>)" : "";
  // The header row holds 14 string cells, like every data row.
  xml += R"(<table:table-row table:style-name="ro1">)";
  for (const char* header : {"Naam", "Adres", "Plaats", "Datum", "Tijd", "Bedrag", "Aantal", "Code",
                             "Omschrijving", "Status", "Telefoon", "E-mail", "Opmerking", "Referentie"}) {
    xml += stringCell(header);
  }
  xml += rowEnd + "</table:table-row>";
  // Each row writes 14 cells in a fixed order: name, address, city, date, time, amount, count,
  // code, description, status, phone, e-mail, remark and reference.
  for (std::size_t i = 0; i < rows; ++i) {
    // Days stop at 28, so every day and month pair is a real date.
    const std::string day = two(number(1, 28));
    const std::string month = two(number(1, 12));
    const std::string year = std::to_string(number(2020, 2025));
    const std::string hour = two(number(0, 23));
    const std::string minute = two(number(0, 59));
    // Cents are padded: 42 and 7 give "42.07".
    const std::string amount = std::to_string(number(0, 9999)) + "." + two(number(0, 99));
    const std::string count = std::to_string(number(1, 500));
    std::string description;
    // Picks 2 to 8 words, each followed by a space, so the text always ends in a space.
    for (int w = number(2, 8); w > 0; --w) description.append(words[pick(std::size(words))]).append(" ");
    xml += R"(<table:table-row table:style-name="ro1">)";
    xml += stringCell(names[pick(std::size(names))]);
    xml += stringCell("Stationsplein " + std::to_string(number(1, 300)));
    xml += stringCell("'s-Hertogenbosch");
    // The value is in year-month-day order and the shown text in day/month/year: year 2023, month
    // 05 and day 09 give date-value 2023-05-09 and text 09/05/2023.
    xml += R"(<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value=")" + year +
           "-" + month + "-" + day + R"(" calcext:value-type="date"><text:p>)" + day + "/" + month + "/" +
           year + "</text:p></table:table-cell>";
    // The value is a duration with the seconds fixed at 11: 08 and 30 give PT08H30M11S, shown as
    // 08:30:11.
    xml += R"(<table:table-cell table:style-name="ce2" office:value-type="time" office:time-value="PT)" +
           hour + "H" + minute + R"(M11S" calcext:value-type="time"><text:p>)" + hour + ":" + minute +
           ":11</text:p></table:table-cell>";
    // ce3 is the style with the yellow background, so every amount cell refers to it.
    xml += R"(<table:table-cell table:style-name="ce3" office:value-type="float" office:value=")" + amount +
           R"(" calcext:value-type="float"><text:p>)" + amount + "</text:p></table:table-cell>";
    // Same float form as the amount, but with no style name.
    xml += R"(<table:table-cell office:value-type="float" office:value=")" + count +
           R"(" calcext:value-type="float"><text:p>)" + count + "</text:p></table:table-cell>";
    xml += stringCell("NL" + std::to_string(number(100000, 999999)));
    // Rows 0, 10, 20 and so on get a description of two paragraphs.
    if (i % 10 == 0) {
      xml += R"(<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>)" +
             description + "</text:p><text:p>retour pakket</text:p></table:table-cell>";
    } else {
      xml += stringCell(description);
    }
    xml += stringCell("geannuleerd");
    xml += stringCell("06-" + std::to_string(number(10000000, 99999999)));
    xml += stringCell("klant" + std::to_string(i) + "@example.nl");
    // Rows 0, 3, 6 and so on get a bare empty cell with no value type in the remark column.
    xml += i % 3 == 0 ? std::string("<table:table-cell/>") : stringCell("sleutel bij buren");
    // The number grows with i, so every reference is distinct.
    xml += stringCell("REF-" + std::to_string(1000000 + i));
    xml += rowEnd + "</table:table-row>";
  }
  // The header row plus rows data rows plus this repeated row come to 1048576: for 1000 rows the
  // repeat count is 1047575. The subtraction is unsigned, so rows must not exceed 1048575; the
  // benchmarks use at most 100000.
  if (trailingRepeats) {
    xml += R"(<table:table-row table:style-name="ro1" table:number-rows-repeated=")" +
           std::to_string(1048575 - rows) +
           R"("><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)";
  }
  xml += "</table:table></office:spreadsheet></office:body></office:document-content>";
  return xml;
}

namespace {

// content is the raw XML, kept for its size; package is what the archive and the decoder read.
struct Input {
  std::string content;
  std::string package;
};

// Searches the cache linearly for the pair, so the costly building happens once per pair, outside
// any timed loop; later calls with the same pair return the stored entry.
const Input& input(std::size_t rows, bool trailingRepeats) {
  static std::vector<std::pair<std::pair<std::size_t, bool>, Input>> cache;
  for (const auto& [key, value] : cache) {
    if (key == std::make_pair(rows, trailingRepeats)) return value;
  }
  std::string content = odsBriefingContent(rows, trailingRepeats);
  // The package is built from the same content, so the inflated member matches content byte for
  // byte in size.
  std::string package = test::odsPackage(content);
  cache.emplace_back(std::make_pair(rows, trailingRepeats), Input{std::move(content), std::move(package)});
  return cache.back().second;
}

// Ignores every event, so only inflating and parsing are timed.
class NoHandler : public XmlEventHandler {
 public:
  void startElement(const XmlName&, const XmlAttributes&) override {}
  void endElement(const XmlName&) override {}
};

// Inflating content.xml alone: the floor under any reader of the package.
void BM_OdsInflateContent(benchmark::State& state) {
  // Always uses the version with trailing repeats, the LibreOffice shape.
  const Input& in = input(static_cast<std::size_t>(state.range(0)), true);
  // The archive is opened once outside the loop; each iteration only streams the member.
  const ZipArchive archive(in.package);
  for (auto _ : state) {
    std::size_t bytes = 0;
    // The callback sums the inflated piece sizes; the sum kept below stops the compiler from
    // dropping the inflate work.
    archive.stream("content.xml", [&bytes](std::string_view piece) { bytes += piece.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  // The iterations times the inflated size, not the package size, so this figure lines up with the
  // other two benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.content.size()));
}

// Inflating and parsing content.xml with a handler that does nothing: the floor under the decoder.
void BM_OdsInflateAndParseContent(benchmark::State& state) {
  const Input& in = input(static_cast<std::size_t>(state.range(0)), true);
  const ZipArchive archive(in.package);
  for (auto _ : state) {
    NoHandler handler;
    // A new parser per iteration counts its setup in the time; it gets each inflated piece as it
    // arrives, so the whole member is never held at once.
    XmlStreamParser parser(handler, "content.xml", odsVocabulary);
    archive.stream("content.xml", [&parser](std::string_view piece) { parser.feed(piece); });
    // Must follow the stream so the parser sees the end of input.
    parser.finish();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.content.size()));
}

// The whole decoding of the package into its table.
void BM_OdsDecode(benchmark::State& state) {
  // The second argument chooses the document with trailing repeats (non-zero) or without.
  const Input& in = input(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    // The size of the tables is kept so the decode cannot be optimised away.
    auto decoder = SpreadsheetDecoder::decodeBytes(in.package);
    benchmark::DoNotOptimize(decoder->tables().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.content.size()));
  // A plain counter of the row count, not a rate.
  state.counters["rows"] = static_cast<double>(state.range(0));
}

// A multiplier of 10 from 1000 to 100000 runs 1000, 10000 and 100000 rows.
BENCHMARK(BM_OdsInflateContent)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdsInflateAndParseContent)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
// Second argument 1: LibreOffice's trailing repeats (to column 16384 and row 1048576), which must
// cost next to nothing.
BENCHMARK(BM_OdsDecode)
    ->ArgsProduct({{1000, 10000, 100000}, {1}})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellor
