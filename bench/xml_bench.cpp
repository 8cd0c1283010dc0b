#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "core/xml/xml_reader.h"
#include "core/xml/xml_stream.h"

namespace vellor {
namespace {

constexpr std::size_t benchRows = 200'000;
// Inflated members reach a reader in pieces of this size.
constexpr std::size_t pieceSize = 64 * 1024;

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

std::string stringCell(std::string_view text) {
  std::string cell = R"(<table:table-cell office:value-type="string" calcext:value-type="string"><text:p>)";
  cell.append(text).append("</text:p></table:table-cell>");
  return cell;
}

// An inflated content.xml of 14 columns as LibreOffice writes it (the rows of bench/ods_bench.cpp,
// without the trailing repeats): strings, dates, times and numbers with their text, non-ASCII names.
std::string odsContent(std::size_t rows) {
  static constexpr std::string_view names[] = {"Piet \u00C5str\u00F6m",
                                               "J\u00FCrgen O'Neil",                  // A ring, o/u umlaut
                                               "Zo\u00EB Bakker", "Marie de Vries"};  // e diaeresis
  static constexpr std::string_view words[] = {
      "levering", "ophalen", "&quot;spoed&quot;", "na 17:00",        "bel, eerst",
      "pakket",   "retour",  "caf\u00E9",         "\u20AC 5 korting"};  // e acute, euro
  std::mt19937 random(11);
  auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
  };
  auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  auto two = [](int value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
  std::string xml =
      R"(<?xml version="1.0" encoding="UTF-8"?>)"
      R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
      R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
      R"(xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" office:version="1.3">)"
      R"(<office:automatic-styles><style:style style:name="ce1" style:family="table-cell" )"
      R"(style:parent-style-name="Default" style:data-style-name="N144"/></office:automatic-styles>)"
      R"(<office:body><office:spreadsheet><table:table table:name="Briefing" table:style-name="ta1">)"
      R"(<table:table-column table:style-name="co1" table:number-columns-repeated="14" )"
      R"(table:default-cell-style-name="Default"/>)";
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string day = two(number(1, 28));
    const std::string month = two(number(1, 12));
    const std::string year = std::to_string(number(2020, 2025));
    const std::string hour = two(number(0, 23));
    const std::string minute = two(number(0, 59));
    const std::string amount = std::to_string(number(0, 9999)) + "." + two(number(0, 99));
    const std::string count = std::to_string(number(1, 500));
    std::string description;
    for (int w = number(2, 8); w > 0; --w) description.append(words[pick(std::size(words))]).append(" ");
    xml += R"(<table:table-row table:style-name="ro1">)";
    xml += stringCell(names[pick(std::size(names))]);
    xml += stringCell("Stationsplein " + std::to_string(number(1, 300)));
    xml += stringCell("'s-Hertogenbosch");
    xml += R"(<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value=")" + year +
           "-" + month + "-" + day + R"(" calcext:value-type="date"><text:p>)" + day + "/" + month + "/" +
           year + "</text:p></table:table-cell>";
    xml += R"(<table:table-cell table:style-name="ce2" office:value-type="time" office:time-value="PT)" +
           hour + "H" + minute + R"(M11S" calcext:value-type="time"><text:p>)" + hour + ":" + minute +
           ":11</text:p></table:table-cell>";
    xml += R"(<table:table-cell table:style-name="ce3" office:value-type="float" office:value=")" + amount +
           R"(" calcext:value-type="float"><text:p>)" + amount + "</text:p></table:table-cell>";
    xml += R"(<table:table-cell office:value-type="float" office:value=")" + count +
           R"(" calcext:value-type="float"><text:p>)" + count + "</text:p></table:table-cell>";
    xml += stringCell("NL" + std::to_string(number(100000, 999999)));
    xml += stringCell(description);
    xml += stringCell("geannuleerd");
    xml += stringCell("06-" + std::to_string(number(10000000, 99999999)));
    xml += stringCell("klant" + std::to_string(i) + "@example.nl");
    xml += i % 3 == 0 ? std::string("<table:table-cell/>") : stringCell("sleutel bij buren");
    xml += stringCell("REF-" + std::to_string(1000000 + i));
    xml += "</table:table-row>";
  }
  xml += "</table:table></office:spreadsheet></office:body></office:document-content>";
  return xml;
}

const std::string& document(std::int64_t which) {
  static const std::string sheet = worksheet(benchRows);
  static const std::string content = odsContent(benchRows);
  return which == 0 ? sheet : content;
}

class NoHandler : public XmlEventHandler {
 public:
  void startElement(const XmlName&, const XmlAttributes&) override {}
  void endElement(const XmlName&) override {}
};

class NoTokenHandler : public XmlTokenHandler {
 public:
  void startElement(std::string_view, const char**) override {}
  void endElement(std::string_view) override {}
};

void label(benchmark::State& state) {
  const std::size_t size = document(state.range(0)).size();
  state.SetLabel(std::string(state.range(0) == 0 ? "worksheet, " : "content.xml, ") + std::to_string(size) +
                 " bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document(state.range(0)).size()));
}

template <typename Reader, typename Handler>
void readInPieces(std::string_view bytes) {
  Handler handler;
  Reader reader(handler, "bench.xml");
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) reader.feed(bytes.substr(at, pieceSize));
  reader.finish();
}

// Expat alone: no UTF-8 check before it, handlers that do nothing.
void BM_XmlExpatAlone(benchmark::State& state) {
  const std::string& bytes = document(state.range(0));
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(
        parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
      const std::size_t size = std::min(pieceSize, bytes.size() - at);
      XML_Parse(parser, bytes.data() + at, static_cast<int>(size), XML_FALSE);
    }
    benchmark::DoNotOptimize(XML_Parse(parser, nullptr, 0, XML_TRUE));
    XML_ParserFree(parser);
  }
  label(state);
}

// What the decoders read with: XmlReader behind XmlStreamParser, which resolves namespaces.
void BM_XmlStreamParser(benchmark::State& state) {
  const std::string& bytes = document(state.range(0));
  for (auto _ : state) readInPieces<XmlStreamParser, NoHandler>(bytes);
  label(state);
}

void BM_XmlReader(benchmark::State& state) {
  const std::string& bytes = document(state.range(0));
  for (auto _ : state) readInPieces<XmlReader, NoTokenHandler>(bytes);
  label(state);
}

BENCHMARK(BM_XmlExpatAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlStreamParser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellor
