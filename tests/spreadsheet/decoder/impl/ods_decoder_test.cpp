/*
 * Tests the ODS decoder by building content.xml text with small helpers, packing it with
 * odsPackage and decoding it through SpreadsheetDecoder::decodeBytes. Each table is compared with
 * expected grids. Values are shown as tagged strings: 's:' text, 'i:' integer, 'd:' double, 'b:'
 * boolean, and '-' for no value. Backgrounds are shown as colour strings or 'default'. valuesOf
 * also checks that values and styles are padded to maxRows by maxCols, and faults are compared as
 * 'Kind: message' strings from failureOf. The last tests decode files saved by two real producers
 * and pin what each writes for the same sheets.
 */
#include "spreadsheet/decoder/impl/ods_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"
#include "support/decoded_grid.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

using test::Grid;
using test::odsPackage;

// A content.xml with the given automatic styles and spreadsheet body.
std::string document(const std::string& body, const std::string& styles = "") {
  // The decoder matches these namespace URIs, not the prefixes (see
  // readsNamesByNamespaceWhateverThePrefix). The styles argument lands inside
  // office:automatic-styles, ahead of the spreadsheet body.
  return R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
         R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
         R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
         R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
         R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3">)"
         "<office:automatic-styles>" +
         styles + "</office:automatic-styles><office:body><office:spreadsheet>" + body +
         "</office:spreadsheet></office:body></office:document-content>";
}

// name is pasted in without escaping, so callers pass XML-ready text such as '&#160;'.
std::string table(const std::string& name, const std::string& rows) {
  return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

// attributes is appended right after the element name, so every caller starts it with a space.
std::string row(const std::string& cells, const std::string& attributes = "") {
  return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}

// The cell always declares the string type and wraps the text in exactly one text:p. text is not
// escaped, so it may carry markup such as text:s.
std::string textCell(const std::string& text, const std::string& attributes = "") {
  return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" + text +
         "</text:p></table:table-cell>";
}

// A self-closing cell without a value type or paragraph has no value and shows as '-'.
std::string emptyCell(const std::string& attributes = "") { return "<table:table-cell" + attributes + "/>"; }

std::unique_ptr<SpreadsheetDecoder> decode(const std::string& content) {
  return SpreadsheetDecoder::decodeBytes(odsPackage(content));
}

// Also checks the normalised shape: maxRows rows of maxCols entries, styles alike.
Grid valuesOf(const SpreadsheetTable& table) {
  const auto rows = table.valueRows();
  const auto styles = table.styleRows();
  // These EXPECTs do not stop the test. A wrong shape is reported, and the grid is still built for
  // the comparison that follows.
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(table.maxRows));
  EXPECT_EQ(styles.size(), rows.size());
  Grid grid;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), static_cast<std::size_t>(table.maxCols));
    EXPECT_EQ(styles[i].size(), rows[i].size());
    auto& shown = grid.emplace_back();
    for (const DecodedValue& value : rows[i]) shown.push_back(test::show(value));
  }
  return grid;
}

std::vector<std::pair<std::string, Grid>> tablesOf(const SpreadsheetDecoder& decoder) {
  std::vector<std::pair<std::string, Grid>> tables;
  // The tests expect tables() to give pairs in the order each name first appears in the document,
  // with nested tables listed after those around them.
  for (const auto& [name, decoded] : decoder.tables()) tables.emplace_back(name, valuesOf(decoded));
  return tables;
}

Grid onlyTable(const std::string& content) {
  const auto decoder = decode(content);
  EXPECT_EQ(decoder->tables().size(), 1u);
  // The empty check keeps begin() from being dereferenced when the size expectation above has
  // already failed.
  return decoder->tables().empty() ? Grid{} : valuesOf(decoder->tables().begin()->second);
}

// The value of one cell, read in a row that ends with a marker cell so that it is never trailing.
std::string cellValue(const std::string& cell) {
  // The '|' cell after the tested one keeps it from being a trailing empty cell, which would be
  // dropped (dropsTrailingEmptyCellsAndRowsBeforeExpandingThem). A cell without a value therefore
  // still shows as '-'.
  const Grid grid = onlyTable(document(table("S", row(cell + textCell("|")))));
  // '(no cell)' marks a decode that gave no row or no cell at all, which no expected value uses.
  return grid.empty() || grid[0].empty() ? "(no cell)" : grid[0][0];
}

// "Kind: message" of the error that decoding raises, or "no error".
std::string failureOf(const std::string& bytes) {
  try {
    (void)SpreadsheetDecoder::decodeBytes(bytes);
  } catch (const Error& error) {
    const std::string message = error.what();
    // The first matching class in this order wins. If any of these derive from one another, the
    // prefix names the more specific one as long as it is tested first.
    if (dynamic_cast<const FormatError*>(&error)) return "FormatError: " + message;
    if (dynamic_cast<const RangeError*>(&error)) return "RangeError: " + message;
    if (dynamic_cast<const MissingValueError*>(&error)) return "MissingValueError: " + message;
    if (dynamic_cast<const XmlError*>(&error)) return "XmlError: " + message;
    if (dynamic_cast<const DecodingError*>(&error)) return "DecodingError: " + message;
    return "Error: " + message;
  }
  return "no error";
}

// The tests expect such a background to be reported as 'FF' plus the colour in upper case with '#'
// removed: '#ff0000' gives 'FFFF0000', 'transparent' gives 'FFTRANSPARENT', and 'ab#cd' gives
// 'FFABCD'.
std::string styleWithBackground(const std::string& name, const std::string& colour) {
  return "<style:style style:name=\"" + name +
         "\" style:family=\"table-cell\"><style:table-cell-properties fo:background-color=\"" + colour +
         "\"/></style:style>";
}

// Repeated rows and cells are kept once: the copies of a row share its cells, and a repeated
// cell's text is stored once.
TEST(OdsDecoder, keepsRepeatedRowsAndCellsOnce) {
  // Four copies of a row whose one cell is repeated three times, then a row with one cell. The
  // table is 5 by 3, and the short last row is padded with '-'.
  const auto decoder = decode(document(table(
      "S", row(textCell("a", R"( table:number-columns-repeated="3")"), R"( table:number-rows-repeated="4")") +
               row(textCell("b")))));
  const SpreadsheetTable& sheet = decoder->tables().begin()->second;
  EXPECT_EQ(valuesOf(sheet), (Grid{{"s:a", "s:a", "s:a"},
                                   {"s:a", "s:a", "s:a"},
                                   {"s:a", "s:a", "s:a"},
                                   {"s:a", "s:a", "s:a"},
                                   {"s:b", "-", "-"}}));
  // Rows 1 to 3 must share row 0's cells. The first and third copies of the repeated cell compare
  // equal in the store.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(sheet.store.sharesCells(i, 0));
  EXPECT_EQ(sheet.store.cell(0, 0), sheet.store.cell(0, 2));
}

TEST(OdsDecoder, readsEachValueTypeFromItsAttributes) {
  struct Case {
    const char* rule;
    const char* cell;
    const char* expected;
  };
  // Integer texts give 'i:', including hexadecimal, while a fraction, an exponent or a value
  // beyond int64 gives 'd:'. Over a TRUE() formula only a value equal to 1 becomes true, so 2
  // gives false, while FALSE() over 0 stays a number and formulas are compared case by case. Only
  // 'true' in any case is a true boolean. The time results fit dropping the first and last
  // characters and turning H and M into colons: 'PT10H20M30S' gives 'T10:20:30'.
  const Case cases[] = {
      {"whole float", R"(<table:table-cell office:value-type="float" office:value="3"/>)", "i:3"},
      {"float with fraction", R"(<table:table-cell office:value-type="float" office:value="3.5"/>)", "d:3.5"},
      {"float trimmed with the whitespace set",
       R"(<table:table-cell office:value-type="float" office:value="&#160;42&#9;"/>)", "i:42"},
      {"hexadecimal integer", R"(<table:table-cell office:value-type="float" office:value="0x1F"/>)", "i:31"},
      {"negative integer", R"(<table:table-cell office:value-type="float" office:value="-7"/>)", "i:-7"},
      {"exponent", R"(<table:table-cell office:value-type="float" office:value="1e3"/>)", "d:1000.0"},
      {"integer beyond 64 bits",
       R"(<table:table-cell office:value-type="float" office:value="99999999999999999999"/>)",
       "d:100000000000000000000.0"},
      {"not a number", R"(<table:table-cell office:value-type="float" office:value="NaN"/>)", "d:NaN"},
      {"negative infinity", R"(<table:table-cell office:value-type="float" office:value="-Infinity"/>)",
       "d:-Infinity"},
      {"percentage", R"(<table:table-cell office:value-type="percentage" office:value="0.25"/>)", "d:0.25"},
      {"currency",
       R"(<table:table-cell office:value-type="currency" office:currency="EUR" office:value="12"/>)", "i:12"},
      {"paragraph of a number ignored",
       R"(<table:table-cell office:value-type="float" office:value="3"><text:p>three</text:p></table:table-cell>)",
       "i:3"},
      {"TRUE() over 1",
       R"x(<table:table-cell table:formula="of:=TRUE()" office:value-type="float" office:value="1"/>)x",
       "b:true"},
      {"TRUE() over 1.0",
       R"x(<table:table-cell table:formula="of:=TRUE()" office:value-type="float" office:value="1.0"/>)x",
       "b:true"},
      {"TRUE() over 2",
       R"x(<table:table-cell table:formula="of:=TRUE()" office:value-type="float" office:value="2"/>)x",
       "b:false"},
      {"FALSE() over 0 stays a number",
       R"x(<table:table-cell table:formula="of:=FALSE()" office:value-type="float" office:value="0"/>)x",
       "i:0"},
      {"formula compared exactly",
       R"x(<table:table-cell table:formula="of:=true()" office:value-type="float" office:value="1"/>)x",
       "i:1"},
      {"boolean upper case", R"(<table:table-cell office:value-type="boolean" office:boolean-value="TRUE"/>)",
       "b:true"},
      {"boolean false", R"(<table:table-cell office:value-type="boolean" office:boolean-value="false"/>)",
       "b:false"},
      {"boolean other text", R"(<table:table-cell office:value-type="boolean" office:boolean-value="1"/>)",
       "b:false"},
      {"date", R"(<table:table-cell office:value-type="date" office:date-value="2024-03-01"/>)",
       "s:2024-03-01T00:00:00.000"},
      {"time", R"(<table:table-cell office:value-type="time" office:time-value="PT10H20M30S"/>)",
       "s:T10:20:30"},
      {"time with fraction and bar",
       R"(<table:table-cell office:value-type="time" office:time-value="PT01H02M03.5S|"/>)",
       "s:T01:02:03.5S"},
      {"time of two characters", R"(<table:table-cell office:value-type="time" office:time-value="PT"/>)",
       "s:"},
      {"string", R"(<table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell>)",
       "s:a"},
      {"no value type", R"(<table:table-cell><text:p>a</text:p></table:table-cell>)", "s:a"},
      {"other value type",
       R"(<table:table-cell office:value-type="void"><text:p>a</text:p></table:table-cell>)", "s:a"},
      {"value type compared exactly",
       R"(<table:table-cell office:value-type="Float" office:value="3"><text:p>x</text:p></table:table-cell>)",
       "s:x"},
      {"covered cell", R"(<table:covered-table-cell office:value-type="float" office:value="5"/>)", "i:5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(cellValue(c.cell), c.expected);
  }
}

TEST(OdsDecoder, readsNamesByNamespaceWhateverThePrefix) {
  // Unusual prefixes, and the default namespace for the table vocabulary.
  const std::string content =
      R"(<o:document-content xmlns:o="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:s="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:t="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
      R"(xmlns:f="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:x="urn:other">)"
      R"(<o:automatic-styles><s:style s:name="ce1" s:family="table-cell"><s:table-cell-properties f:background-color="#ff0000"/></s:style></o:automatic-styles>)"
      R"(<o:body><o:spreadsheet><table xmlns="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
      R"(xmlns:tb="urn:oasis:names:tc:opendocument:xmlns:table:1.0" tb:name="T">)"
      R"(<table-row><table-cell o:value-type="float" o:value="2" tb:style-name="ce1" tb:number-columns-repeated="2"/>)"
      R"(<table-cell o:value-type="string" x:value-type="float"><t:p>a<t:s t:c="2"/>b</t:p></table-cell>)"
      R"(<x:table-cell o:value-type="float" o:value="9"/></table-row></table></o:spreadsheet></o:body></o:document-content>)";
  // The x:value-type attribute, from another namespace, does not override o:value-type. The
  // x:table-cell element is no cell, so the row holds three cells, the first repeated twice. t:s
  // with t:c="2" gives two spaces.
  const auto decoder = decode(content);
  ASSERT_EQ(decoder->tables().size(), 1u);
  EXPECT_EQ(valuesOf(*decoder->tables().find("T")), (Grid{{"i:2", "i:2", "s:a  b"}}));
  // The style is found through the s: and f: prefixes, and both copies of the repeated cell carry
  // it.
  EXPECT_EQ(test::styles(*decoder->tables().find("T")), (Grid{{"FFFF0000", "FFFF0000", "default"}}));
}

// Producers that do not calculate save formulas without their results; such a cell holds no value
// yet. Without a formula the missing value stays a fault (failsWithAClearErrorOnEachFault).
TEST(OdsDecoder, readsAFormulaSavedWithoutItsResultAsAbsent) {
  // Each of these types would otherwise need its value attribute. With a table:formula present the
  // cell gives '-', and the paragraph '12' is not read in its place.
  for (const char* type : {"float", "percentage", "currency", "date", "time", "boolean"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(cellValue(std::string(R"(<table:table-cell table:formula="of:=[.A1]*2" office:value-type=")") +
                        type + "\"><text:p>12</text:p></table:table-cell>"),
              "-");
  }
}

// A cell that reads its paragraphs (a string, an unknown type or no type at all) falls back on
// "office:string-value" when it has none; some producers write only that for a formula's text.
TEST(OdsDecoder, readsACellWithoutParagraphsFromItsStringValue) {
  struct Case {
    const char* cell;
    const char* expected;
  };
  // office:string-value is read only when the cell has no paragraph; with one, the paragraph wins.
  // An empty string-value still gives empty text, not an absent value.
  const Case cases[] = {
      {R"(<table:table-cell office:value-type="string" office:string-value="kept"/>)", "s:kept"},
      {R"(<table:table-cell office:value-type="string" office:string-value="no"><text:p>p</text:p></table:table-cell>)",
       "s:p"},
      {R"(<table:table-cell office:string-value="untyped"/>)", "s:untyped"},
      {R"c(<table:table-cell office:string-value="OK" table:formula="of:=IF([.A1]&gt;0;&quot;OK&quot;;&quot;NO&quot;)"/>)c",
       "s:OK"},
      {R"(<table:table-cell office:string-value=""/>)", "s:"},
      {R"(<table:table-cell office:string-value="no"><text:p>p</text:p></table:table-cell>)", "s:p"},
      {R"(<table:table-cell office:value-type="other" office:string-value="typed"/>)", "s:typed"},
      // A type that names its own attribute never reads "office:string-value".
      {R"(<table:table-cell office:value-type="float" office:value="2" office:string-value="x"/>)", "i:2"},
      {R"(<table:table-cell office:value-type="float" table:formula="of:=1" office:string-value="x"/>)", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(cellValue(c.cell), c.expected);
  }
}

TEST(OdsDecoder, readsParagraphsWithTheirSpacesTabsAndLineBreaks) {
  struct Case {
    const char* rule;
    const char* content;  // inside <table:table-cell office:value-type="string">
    const char* expected;
  };
  // Paragraphs are joined with LF. text:s adds c spaces when c reads as an integer (spaces and
  // hexadecimal allowed), none when c is zero or negative, and one when c does not read. Only
  // direct text:p children count, and annotations and ruby text are left out. The CR cases fit one
  // rule: each element folds CR LF to LF once in every piece it takes from a direct child, text or
  // a child element's result, before joining the pieces. A CR and LF split across two pieces are
  // therefore folded only by an element above both.
  const Case cases[] = {
      {"two paragraphs joined by a line feed", "<text:p>a</text:p><text:p>b</text:p>", "s:a\nb"},
      {"span", "<text:p>a<text:span>b</text:span></text:p>", "s:ab"},
      {"link inside a span", "<text:p><text:span>a<text:a>b</text:a></text:span>c</text:p>", "s:abc"},
      {"one space element", "<text:p>a<text:s/>b</text:p>", "s:a b"},
      {"three spaces", R"(<text:p>a<text:s text:c="3"/>b</text:p>)", "s:a   b"},
      {"space count zero", R"(<text:p>a<text:s text:c="0"/>b</text:p>)", "s:ab"},
      {"negative space count", R"(<text:p>a<text:s text:c="-2"/>b</text:p>)", "s:ab"},
      {"space count no integer", R"(<text:p>a<text:s text:c="x"/>b</text:p>)", "s:a b"},
      {"space count as integer text", R"(<text:p>a<text:s text:c=" 0x2 "/>b</text:p>)", "s:a  b"},
      {"space inside a span", R"(<text:p>a<text:span><text:s text:c="2"/>b</text:span></text:p>)", "s:a  b"},
      {"tab", "<text:p>a<text:tab/>b</text:p>", "s:a\tb"},
      {"line break", "<text:p>a<text:line-break/>b</text:p>", "s:a\nb"},
      {"empty paragraph", "<text:p/>", "s:"},
      {"two empty paragraphs", "<text:p/><text:p></text:p>", "s:\n"},
      {"no paragraph", "", "-"},
      {"paragraph not a direct child",
       "<text:list><text:list-item><text:p>a</text:p></text:list-item></text:list>", "-"},
      {"annotation left out",
       "<office:annotation><text:p>note</text:p></office:annotation><text:p>v</text:p>", "s:v"},
      {"comments and instructions add nothing", "<text:p>a<!--c--><?pi d?>b</text:p>", "s:ab"},
      {"character data is text", "<text:p>a<![CDATA[<x>]]><text:span><![CDATA[&]]></text:span>b</text:p>",
       "s:a<x>&b"},
      {"character data folds CR LF", "<text:p><![CDATA[a\r\nb]]></text:p>", "s:a\nb"},
      // Tokyo in kanji with its reading above it: the reading is no text of the cell.
      {"ruby text left out",
       "<text:p><text:ruby><text:ruby-base>\xE6\x9D\xB1\xE4\xBA\xAC</text:ruby-base>"
       "<text:ruby-text>to<text:s/>kio<![CDATA[!]]></text:ruby-text></text:ruby>!</text:p>",
       "s:\xE6\x9D\xB1\xE4\xBA\xAC!"},
      {"CR LF becomes LF", "<text:p>a&#13;&#10;b</text:p>", "s:a\nb"},
      {"lone CR stays", "<text:p>a&#13;b</text:p>", "s:a\rb"},
      {"one level shortens CR CR LF once", "<text:p>a&#13;&#13;&#10;b</text:p>", "s:a\r\nb"},
      {"each level shortens once more", "<text:p><text:span>a&#13;&#13;&#10;b</text:span></text:p>",
       "s:a\nb"},
      {"halves in two pieces stay apart in the paragraph",
       "<text:p>a&#13;<text:span>&#10;b</text:span></text:p>", "s:a\r\nb"},
      {"halves in two pieces join one level up",
       "<text:p><text:span>a&#13;<text:span>&#10;b</text:span></text:span></text:p>", "s:a\nb"},
      {"CR before a line-break element", "<text:p><text:span>a&#13;<text:line-break/>b</text:span></text:p>",
       "s:a\nb"},
      {"CR LF of two paragraphs not joined", "<text:p>a&#13;</text:p><text:p>&#10;b</text:p>", "s:a\r\n\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Every case sits inside one string-typed cell without office:string-value, so an empty or
    // misplaced paragraph gives '-' rather than a fallback text.
    EXPECT_EQ(cellValue(std::string("<table:table-cell office:value-type=\"string\">") + c.content +
                        "</table:table-cell>"),
              c.expected);
  }
}

TEST(OdsDecoder, writesDatesAsTextMovingZonedOnesToUtc) {
  struct Case {
    const char* rule;
    const char* value;
    const char* expected;
  };
  // A date without a zone keeps its local time, written with at least three and at most six
  // fraction digits. A Z or an offset moves it to UTC and appends 'Z'. For example, 01:00+02:00 on
  // 1 March 2024 crosses midnight back into 29 February of that leap year. Years from -9999 to
  // 9999 are written with four digits; wider years get a sign and six digits.
  const Case cases[] = {
      {"date", "2024-03-01", "2024-03-01T00:00:00.000"},
      {"date and time", "2024-03-01T08:30:00", "2024-03-01T08:30:00.000"},
      {"basic form", "20240301T083015", "2024-03-01T08:30:15.000"},
      {"space before the time", "2024-03-01 08:30", "2024-03-01T08:30:00.000"},
      {"hour only", "2024-03-01T08", "2024-03-01T08:00:00.000"},
      {"milliseconds", "2024-03-01T08:30:15.5", "2024-03-01T08:30:15.500"},
      {"microseconds after a comma", "2024-03-01T08:30:15,123456", "2024-03-01T08:30:15.123456"},
      {"seventh fraction digit ignored", "2024-03-01T08:30:15.1234567", "2024-03-01T08:30:15.123456"},
      {"one microsecond", "2024-03-01T08:30:15.000001", "2024-03-01T08:30:15.000001"},
      {"UTC", "2024-03-01T08:30:00Z", "2024-03-01T08:30:00.000Z"},
      {"UTC lower case after a space", "2024-03-01T08:30:00 z", "2024-03-01T08:30:00.000Z"},
      {"offset back over a leap day", "2024-03-01T01:00:00+02:00", "2024-02-29T23:00:00.000Z"},
      {"offset without colon after a space", "2024-03-01T08:30:00 +0530", "2024-03-01T03:00:00.000Z"},
      {"offset hours only", "2024-03-01T08:30:00-05", "2024-03-01T13:30:00.000Z"},
      {"offset into the next year", "2023-12-31T23:30:00-01:00", "2024-01-01T00:30:00.000Z"},
      {"offset before year one", "0000-01-01T00:00:00+01:00", "-0001-12-31T23:00:00.000Z"},
      {"negative year", "-0044-03-15", "-0044-03-15T00:00:00.000"},
      {"signed six-digit year", "+002024-03-01", "2024-03-01T00:00:00.000"},
      {"five-digit year", "12345-01-01", "+012345-01-01T00:00:00.000"},
      {"negative five-digit year", "-12345-01-01", "-012345-01-01T00:00:00.000"},
      {"leap day", "2000-02-29", "2000-02-29T00:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(cellValue(std::string(R"(<table:table-cell office:value-type="date" office:date-value=")") +
                        c.value + "\"/>"),
              "s:" + std::string(c.expected));
  }
}

// Fields outside their ranges roll over as calendar arithmetic does.
TEST(OdsDecoder, rollsDateFieldsOutsideTheCalendarOver) {
  struct Case {
    const char* rule;
    const char* value;
    const char* expected;
  };
  // Out-of-range fields are added as offsets. Day 99 of January 2024 is 98 days after 1 January:
  // 31 + 29 + 31 = 91 days reach 1 April, and 7 more give 8 April. In the offset case, 30 February
  // becomes 1 March, 24:30 moves to 00:30 on 2 March, and the +01:00 offset takes it back to 23:30
  // on 1 March.
  const Case cases[] = {
      {"Excel's 1900-02-29", "1900-02-29", "1900-03-01T00:00:00.000"},
      {"29 February of a common year", "2023-02-29", "2023-03-01T00:00:00.000"},
      {"31 April", "2021-04-31T10:00:00", "2021-05-01T10:00:00.000"},
      {"month 13", "2024-13-01", "2025-01-01T00:00:00.000"},
      {"month 00", "2024-00-10", "2023-12-10T00:00:00.000"},
      {"day 00", "2024-03-00", "2024-02-29T00:00:00.000"},
      {"day 99", "2024-01-99", "2024-04-08T00:00:00.000"},
      {"hour 24", "2024-12-31T24:00:00", "2025-01-01T00:00:00.000"},
      {"minute 60", "2024-03-01T08:60", "2024-03-01T09:00:00.000"},
      {"second 60 keeps the fraction", "2024-03-01T23:59:60.25", "2024-03-02T00:00:00.250"},
      {"rolled over, then moved to UTC", "2024-02-30T24:30+01:00", "2024-03-01T23:30:00.000Z"},
      {"before year one", "0000-00-01", "-0001-12-01T00:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(cellValue(std::string(R"(<table:table-cell office:value-type="date" office:date-value=")") +
                        c.value + "\"/>"),
              "s:" + std::string(c.expected));
  }
}

TEST(OdsDecoder, refusesDatesOutsideTheAcceptedForm) {
  // Local fields roll over, but an offset hour of 24 or offset minute of 60 is refused. Also
  // refused are two-digit years, unpadded fields, a bare 'T', a zone without a time, surrounding
  // spaces, a dot without digits, a one-digit offset and a seven-digit year. The empty text fails
  // the same way.
  const char* const values[] = {
      "2024-03-01T08:30+24:00",
      "2024-03-01T08:30+01:60",
      "24-03-01",
      "2024-3-1",
      "2024-03-01T",
      "2024-03-01T8:30",
      "2024-03-01Z",
      " 2024-03-01",
      "2024-03-01x",
      "",
      "2024-03-01T08:30:00.",
      "2024-03-01T08:30:00+1",
      "1234567-01-01",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    EXPECT_EQ(failureOf(odsPackage(document(table(
                  "S", row(std::string(R"(<table:table-cell office:value-type="date" office:date-value=")") +
                           value + "\"/>"))))),
              "FormatError: Invalid date format");
  }
}

TEST(OdsDecoder, expandsRepeatedCellsAndRowsWithTheirStyles) {
  const auto decoder = decode(
      document(table("S", row(R"(<table:table-cell table:style-name="red" table:number-columns-repeated="3" )"
                              R"(office:value-type="float" office:value="1"/>)" +
                              textCell("b")) +
                              row(textCell("c"), R"( table:number-rows-repeated="2")")),
               styleWithBackground("red", "#ff0000")));
  const SpreadsheetTable& sheet = decoder->tables().begin()->second;
  EXPECT_EQ(valuesOf(sheet),
            (Grid{{"i:1", "i:1", "i:1", "s:b"}, {"s:c", "-", "-", "-"}, {"s:c", "-", "-", "-"}}));
  // Cells beyond a row's own cells show '-' in the style grid as well, while a cell present
  // without a style name shows 'default'.
  EXPECT_EQ(test::styles(sheet), (Grid{{"FFFF0000", "FFFF0000", "FFFF0000", "default"},
                                       {"default", "-", "-", "-"},
                                       {"default", "-", "-", "-"}}));
}

TEST(OdsDecoder, dropsTrailingEmptyCellsAndRowsBeforeExpandingThem) {
  // The trailing runs are 1000 empty cells, 16382 styled empty cells, 1048000 rows of 16384 empty
  // cells, and a last row whose string cell has no paragraph. All are dropped without expansion,
  // leaving 3 rows by 1 column. The all-empty second row stays because 'b' follows it.
  const auto decoder = decode(document(table(
      "S",
      row(textCell("a") + emptyCell(R"( table:number-columns-repeated="1000")")) +
          row(emptyCell(R"( table:number-columns-repeated="3")")) +
          row(textCell("b") + emptyCell(R"( table:style-name="x" table:number-columns-repeated="16382")")) +
          row(emptyCell(R"( table:number-columns-repeated="16384")"),
              R"( table:number-rows-repeated="1048000")") +
          row(R"(<table:table-cell office:value-type="string"/>)"))));
  const SpreadsheetTable& sheet = decoder->tables().begin()->second;
  EXPECT_EQ(sheet.maxRows, 3);
  EXPECT_EQ(sheet.maxCols, 1);
  EXPECT_EQ(valuesOf(sheet), (Grid{{"s:a"}, {"-"}, {"s:b"}}));
  EXPECT_EQ(test::styles(sheet), (Grid{{"default"}, {"-"}, {"default"}}));
}

TEST(OdsDecoder, readsRepeatCountsAsIntegerTexts) {
  struct Case {
    const char* rule;
    const char* rows;
    Grid expected;
  };
  // Repeat counts read like other integer texts: spaces, '+' and hexadecimal are accepted, and
  // zero or negative adds nothing. The expected grids show that a row repeated zero times still
  // keeps the empty row before it. A cell repeated zero times adds no row of its own, so in the
  // fifth case only the first row remains. Empty cells before such a cell still widen the table to
  // 3 columns.
  const Case cases[] = {
      {"surrounding spaces",
       R"(<table:table-row><table:table-cell office:value-type="float" office:value="1" )"
       R"(table:number-columns-repeated=" 2 "/></table:table-row>)",
       {{"i:1", "i:1"}}},
      {"plus sign and hexadecimal rows",
       R"(<table:table-row table:number-rows-repeated="0x2"><table:table-cell office:value-type="float" )"
       R"(office:value="1" table:number-columns-repeated="+2"/></table:table-row>)",
       {{"i:1", "i:1"}, {"i:1", "i:1"}}},
      {"cell repeated zero times adds nothing",
       R"(<table:table-row><table:table-cell office:value-type="float" office:value="1" )"
       R"(table:number-columns-repeated="0"/><table:table-cell office:value-type="float" office:value="2"/>)"
       R"(</table:table-row>)",
       {{"i:2"}}},
      {"row repeated a negative number of times adds nothing",
       R"(<table:table-row table:number-rows-repeated="-1"><table:table-cell office:value-type="float" )"
       R"(office:value="1"/></table:table-row><table:table-row><table:table-cell office:value-type="float" )"
       R"(office:value="2"/></table:table-row>)",
       {{"i:2"}}},
      {"a value that stands no time keeps earlier empty rows but counts no row",
       R"(<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>)"
       R"(<table:table-row><table:table-cell/></table:table-row>)"
       R"(<table:table-row><table:table-cell office:value-type="float" office:value="2" )"
       R"(table:number-columns-repeated="0"/></table:table-row>)",
       {{"i:1"}}},
      {"a row of values that stands no time still counts its rows",
       R"(<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>)"
       R"(<table:table-row><table:table-cell/></table:table-row>)"
       R"(<table:table-row table:number-rows-repeated="0"><table:table-cell office:value-type="float" )"
       R"(office:value="2"/></table:table-row>)",
       {{"i:1"}, {"-"}}},
      {"empty cells before a value that stands no time widen the table",
       R"(<table:table-row><table:table-cell table:number-columns-repeated="3"/><table:table-cell )"
       R"(office:value-type="float" office:value="2" table:number-columns-repeated="0"/></table:table-row>)"
       R"(<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row>)",
       {{"-", "-", "-"}, {"i:1", "-", "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(onlyTable(document(table("S", c.rows))), c.expected);
  }
}

TEST(OdsDecoder, readsRowsAtAnyDepthAndOnlyCellsThatAreDirectChildren) {
  // Rows count in document order inside header-rows, row-group and rows wrappers, and
  // table:table-column adds no column. A covered cell counts like a table cell. A table cell
  // nested in a text:p is no cell of the row, so the third row has only 'e'.
  const std::string rows =
      "<table:table-column table:number-columns-repeated=\"3\"/>"
      "<table:table-header-rows>" +
      row(textCell("h1") + textCell("h2")) +
      "</table:table-header-rows>"
      "<table:table-row-group><table:table-rows>" +
      row(R"(<table:covered-table-cell office:value-type="string"><text:p>c</text:p></table:covered-table-cell>)" +
          textCell("d")) +
      "</table:table-rows></table:table-row-group>" +
      row(textCell("e") + "<text:p>" + textCell("not a cell") + "</text:p>");
  EXPECT_EQ(onlyTable(document(table("S", rows))), (Grid{{"s:h1", "s:h2"}, {"s:c", "s:d"}, {"s:e", "-"}}));
}

TEST(OdsDecoder, resolvesCellStylesByNameWhenTheDocumentHasEnded) {
  // Styles are resolved by name once the document is read, and 'late' is defined in the body after
  // the table. A style without fo:background-color gives 'default'. In 'deep' and 'outer' the
  // first colour in document order is reported, even when it is nested. A later style of the same
  // name replaces an earlier colour ('swap') but, without a colour of its own, leaves it ('kept').
  const std::string styles =
      styleWithBackground("red", "#ff0000") + styleWithBackground("clear", "transparent") +
      styleWithBackground("mid", "ab#cd") +
      R"(<style:style style:name="plain" style:family="table-cell"><style:table-cell-properties/></style:style>)"
      R"(<style:style style:name="text" style:family="table-cell"><style:text-properties/></style:style>)"
      R"(<style:style style:name="deep" style:family="table-cell"><style:paragraph-properties>)"
      R"(<style:table-cell-properties fo:background-color="#00ff00"/></style:paragraph-properties>)"
      R"(<style:table-cell-properties fo:background-color="#0000ff"/></style:style>)" +
      styleWithBackground("swap", "#111111") + styleWithBackground("swap", "#222222") +
      styleWithBackground("kept", "#333333") +
      R"(<style:style style:name="kept" style:family="table-cell"><style:text-properties/></style:style>)"
      R"(<style:style style:name="outer" style:family="table-cell"><style:style style:name="inner" )"
      R"(style:family="table-cell"><style:table-cell-properties fo:background-color="#123456"/></style:style>)"
      R"(<style:table-cell-properties fo:background-color="#654321"/></style:style>)";
  std::string cells;
  for (const char* name :
       {"red", "clear", "mid", "plain", "text", "deep", "swap", "kept", "outer", "inner", "late", "nope"}) {
    cells += textCell(name, std::string(" table:style-name=\"") + name + "\"");
  }
  cells += emptyCell(R"( table:style-name="red")") + textCell("none");
  const auto decoder =
      decode(document(table("S", row(cells)) + styleWithBackground("late", "#abcdef"), styles));
  const SpreadsheetTable& sheet = decoder->tables().begin()->second;
  // The styled empty cell before 'none' keeps red because it is not trailing. Unknown names such
  // as 'nope' give 'default'.
  EXPECT_EQ(test::styles(sheet),
            (Grid{{"FFFF0000", "FFTRANSPARENT", "FFABCD", "default", "default", "FF00FF00", "FF222222",
                   "FF333333", "FF123456", "FF123456", "FFABCDEF", "default", "FFFF0000", "default"}}));
}

TEST(OdsDecoder, namesTablesByTrimmedNameAndLetALaterTableReplaceAnEarlierOne) {
  // Names are trimmed, including the non-breaking space '&#160;', so ' Second ' and 'Second&#160;'
  // are one name. The later table replaces the earlier one's rows but keeps its place before
  // 'Empty', and a table without rows gives an empty grid.
  const auto decoder =
      decode(document(table("First", row(textCell("a"))) + table(" Second ", row(textCell("b"))) +
                      table("Empty", "") + table("Second&#160;", row(textCell("d")))));
  EXPECT_THAT(tablesOf(*decoder), ElementsAre(Pair("First", Grid{{"s:a"}}), Pair("Second", Grid{{"s:d"}}),
                                              Pair("Empty", Grid{})));
}

// A table inside a cell is a table of its own, and its rows are also rows of every table around
// it, in document order.
TEST(OdsDecoder, letsANestedTableLendItsRowsToTheTablesAroundIt) {
  const std::string inner = table("Inner", row(textCell("q")));
  const std::string middle =
      table("Middle",
            row(textCell("m1") + "<table:table-cell>" + inner + "</table:table-cell>") + row(textCell("m2")));
  const std::string outer =
      table("Outer",
            row(textCell("a") + "<table:table-cell>" + middle + "</table:table-cell>") + row(textCell("b")));
  // The cell that holds a table has no value of its own and ends its row, so as a trailing cell it
  // leaves Outer and Middle one column wide. Every row also belongs to each table around it.
  EXPECT_THAT(tablesOf(*decode(document(outer))),
              ElementsAre(Pair("Outer", Grid{{"s:a"}, {"s:m1"}, {"s:q"}, {"s:m2"}, {"s:b"}}),
                          Pair("Middle", Grid{{"s:m1"}, {"s:q"}, {"s:m2"}}), Pair("Inner", Grid{{"s:q"}})));
}

TEST(OdsDecoder, readsTheTextOfATableInsideAParagraphIntoTheParagraph) {
  const std::string cell = "<table:table-cell office:value-type=\"string\"><text:p>a&#13;" +
                           table("In", row(textCell("&#10;b"))) + "c</text:p></table:table-cell>";
  // The inner table's cell text '\nb' becomes part of the paragraph after 'a\r'. Both pieces sit
  // in one text:p, so the CR LF stays unfolded, and the inner row is also a row of Out.
  EXPECT_THAT(tablesOf(*decode(document(table("Out", row(cell))))),
              ElementsAre(Pair("Out", Grid{{"s:a\r\nbc"}, {"s:\nb"}}), Pair("In", Grid{{"s:\nb"}})));
}

TEST(OdsDecoder, failsWithAClearErrorOnEachFault) {
  struct Case {
    const char* rule;
    std::string content;
    const char* expected;
  };
  const std::string a = textCell("a");
  // Each message names the attribute and element with the prefixes document() uses. Value
  // attributes are required on covered cells too. A comma decimal or empty text is no number, and
  // a time value needs two characters. Text of a single cell over 1,000,000 characters fails. Two
  // paragraphs of 600,000 spaces plus the joining LF make 1,200,001. The last case expects the
  // style error although the style comes after the faulty table, so style faults are reported
  // first.
  const Case cases[] = {
      {"style without name", document("", R"(<style:style style:family="table-cell"/>)"),
       "MissingValueError: Missing attribute 'style:name' on 'style:style' in content.xml"},
      {"style without family", document("", R"(<style:style style:name="x"/>)"),
       "MissingValueError: Missing attribute 'style:family' on 'style:style' in content.xml"},
      {"table without name", document("<table:table/>"),
       "MissingValueError: Missing attribute 'table:name' on 'table:table' in content.xml"},
      {"number without value", document(table("S", row(R"(<table:table-cell office:value-type="float"/>)"))),
       "MissingValueError: Missing attribute 'office:value' on 'table:table-cell' in content.xml"},
      {"covered currency without value",
       document(table("S", row(R"(<table:covered-table-cell office:value-type="currency"/>)"))),
       "MissingValueError: Missing attribute 'office:value' on 'table:covered-table-cell' in content.xml"},
      {"number that is no number",
       document(table("S", row(R"(<table:table-cell office:value-type="percentage" office:value="1,5"/>)"))),
       "FormatError: Invalid number '1,5' in 'office:value'"},
      {"empty number",
       document(table("S", row(R"(<table:table-cell office:value-type="float" office:value=""/>)"))),
       "FormatError: Invalid number '' in 'office:value'"},
      {"boolean without value",
       document(table("S", row(R"(<table:table-cell office:value-type="boolean"/>)"))),
       "MissingValueError: Missing attribute 'office:boolean-value' on 'table:table-cell' in content.xml"},
      {"date without value", document(table("S", row(R"(<table:table-cell office:value-type="date"/>)"))),
       "MissingValueError: Missing attribute 'office:date-value' on 'table:table-cell' in content.xml"},
      {"time without value", document(table("S", row(R"(<table:table-cell office:value-type="time"/>)"))),
       "MissingValueError: Missing attribute 'office:time-value' on 'table:table-cell' in content.xml"},
      {"time of one character",
       document(table("S", row(R"(<table:table-cell office:value-type="time" office:time-value="P"/>)"))),
       "RangeError: Time value 'P' in 'office:time-value' is shorter than two characters"},
      {"empty time",
       document(table("S", row(R"(<table:table-cell office:value-type="time" office:time-value=""/>)"))),
       "RangeError: Time value '' in 'office:time-value' is shorter than two characters"},
      {"row repeat that is no number", document(table("S", row(a, R"( table:number-rows-repeated="many")"))),
       "FormatError: Invalid repeat count 'many' in 'table:number-rows-repeated'"},
      {"cell repeat that is no whole number",
       document(table("S", row(textCell("a", R"( table:number-columns-repeated="1.5")")))),
       "FormatError: Invalid repeat count '1.5' in 'table:number-columns-repeated'"},
      {"empty cell repeat before a value",
       document(table("S", row(emptyCell(R"( table:number-columns-repeated="")") + a))),
       "FormatError: Invalid repeat count '' in 'table:number-columns-repeated'"},
      {"empty row repeat before a row with a value",
       document(table("S", row(emptyCell(), R"( table:number-rows-repeated="x")") + row(a))),
       "FormatError: Invalid repeat count 'x' in 'table:number-rows-repeated'"},
      {"broken cell in a trailing row",
       document(table("S", row(a) + row(R"(<table:table-cell office:value-type="float"/>)"))),
       "MissingValueError: Missing attribute 'office:value' on 'table:table-cell' in content.xml"},
      {"broken cell among trailing cells",
       document(table("S", row(a + emptyCell() +
                               R"(<table:table-cell office:value-type="date" )"
                               R"(office:date-value="2024-02-3x"/>)" +
                               emptyCell()))),
       "FormatError: Invalid date format"},
      {"absurd run of spaces", document(table("S", row(textCell(R"(<text:s text:c="2000000000"/>)")))),
       "RangeError: Cell text longer than 1000000 characters in content.xml"},
      {"paragraphs together too long",
       document(table("S", row("<table:table-cell><text:p><text:s text:c=\"600000\"/></text:p><text:p>"
                               "<text:s text:c=\"600000\"/></text:p></table:table-cell>"))),
       "RangeError: Cell text longer than 1000000 characters in content.xml"},
      {"a style fault is reported before an earlier table fault",
       document(table("S", row(R"(<table:table-cell office:value-type="float"/>)")) + "<style:style/>"),
       "MissingValueError: Missing attribute 'style:name' on 'style:style' in content.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // odsPackage wraps the content in a package, and failureOf returns the kind and message of the
    // first error decoding raises.
    EXPECT_EQ(failureOf(odsPackage(c.content)), c.expected);
  }
}

TEST(OdsDecoder, failsOnAPackageWithoutContentOrWithABrokenDocument) {
  // The first package has only a mimetype entry. Cutting the document at 600 characters leaves it
  // unclosed, and the bytes inside the cell text are not valid UTF-8.
  EXPECT_EQ(failureOf(test::PackageBuilder().add("mimetype", test::odsMediaType).build()),
            "MissingValueError: Missing 'content.xml' in the ods package");
  EXPECT_THAT(failureOf(odsPackage(document(table("S", row(textCell("a")))).substr(0, 600))),
              StartsWith("XmlError: XML error in 'content.xml'"));
  EXPECT_THAT(failureOf(odsPackage(document(table("S", row(textCell("a\xC3(")))))),
              StartsWith("DecodingError: "));
  // A whole-document reading meets a broken document before any table.
  EXPECT_THAT(
      failureOf(odsPackage(document(table("S", row(R"(<table:table-cell office:value-type="float"/>)"))) +
                           "<trailing>")),
      StartsWith("XmlError: "));
}

TEST(OdsDecoder, leavesRepeatCountsOfTrailingRowsAndCellsUnread) {
  // Both repeat counts, 'x' and 'y', are unreadable, yet the table decodes: trailing empty cells
  // and rows are dropped before their counts are read.
  EXPECT_EQ(
      onlyTable(document(table("S", row(textCell("a") + emptyCell(R"( table:number-columns-repeated="x")")) +
                                        row(emptyCell(), R"( table:number-rows-repeated="y")")))),
      (Grid{{"s:a"}}));
}

TEST(OdsDecoder, failsBeforeAllocatingAnOversizedTable) {
  struct Case {
    const char* rule;
    std::string content;
    const char* expected;
  };
  // The limit applies to the padded grid. For example, 1,048,575 empty rows before a row whose
  // value sits in column 100 make 1,048,576 × 100 cells. Across tables the counts add up: 1 + 1000
  // × 50000 is one cell over 50,000,000. A 1,000,000-character cell repeated in 1100 rows makes
  // 1.1e9 bytes, counted per row although repeated rows share their cells.
  const Case cases[] = {
      {"row of 16,384 values repeated a million times",
       document(table("S", row(textCell("v", R"( table:number-columns-repeated="16384")"),
                               R"( table:number-rows-repeated="1000000")"))),
       "RangeError: Sheet 'S' is too large: 1000000 rows x 16384 columns exceed the limit of 50000000 cells"},
      {"cell repeated two thousand million times",
       document(table("S", row(textCell("v", R"( table:number-columns-repeated="2000000000")")))),
       "RangeError: Sheet 'S' is too large: 1 rows x 2000000000 columns exceed the limit of 50000000 cells"},
      {"empty rows before a value far to the right",
       document(table("S", row(emptyCell(), R"( table:number-rows-repeated="1048575")") +
                               row(emptyCell(R"( table:number-columns-repeated="99")") + textCell("v")))),
       "RangeError: Sheet 'S' is too large: 1048576 rows x 100 columns exceed the limit of 50000000 cells"},
      {"tables together beyond the limit",
       document(table("A", row(textCell("a"))) +
                table("B", row(textCell("b", R"( table:number-columns-repeated="1000")"),
                               R"( table:number-rows-repeated="50000")"))),
       "RangeError: The tables of the workbook hold more than 50000000 cells"},
      {"a long text repeated beyond the text limit",
       document(table(
           "S", row(textCell(R"(<text:s text:c="999999"/>a)"), R"( table:number-rows-repeated="1100")"))),
       "RangeError: The cell texts of the workbook exceed 1073741824 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(failureOf(odsPackage(c.content)), c.expected);
  }
}

TEST(OdsDecoder, acceptsACellTextOfExactlyTheLimit) {
  // 999,999 spaces and 'a' make exactly 1,000,000 characters, which is accepted; the shown text
  // adds the two-character 's:' prefix.
  const Grid grid = onlyTable(document(table("S", row(textCell(R"(<text:s text:c="999999"/>a)")))));
  ASSERT_EQ(grid.size(), 1u);
  EXPECT_EQ(grid[0][0].substr(0, 2), "s:");
  EXPECT_EQ(grid[0][0].size(), 2 + 1'000'000u);
}

// --- files written by real producers (tests/fixtures/README.md) -------------------------------

std::unique_ptr<SpreadsheetDecoder> decodeFixture(const std::string& name) {
  // Reads a saved package from the ods folder under VELLOR_FIXTURES_DIR and decodes it like the
  // built ones.
  return SpreadsheetDecoder::decodeBytes(test::readFile(std::string(VELLOR_FIXTURES_DIR) + "/ods/" + name));
}

// Builds an expected style grid of rows by columns with every entry 'default'.
Grid defaultBackgrounds(std::size_t rows, std::size_t columns) {
  return Grid(rows, std::vector<std::string>(columns, "default"));
}

TEST(OdsDecoderFixtures, readsEveryValueKindAsOdfpyAndLibreOfficeWriteIt) {
  struct Case {
    const char* file;
    Grid expected;
  };
  // Both files hold a 10 by 3 sheet without backgrounds. The time row shows five seconds as
  // 'T00:00:05'. The empty row tells a cell without value ('-') from empty text ('s:'). In the
  // first file FALSE() over 0 stays 'i:0', as in readsEachValueTypeFromItsAttributes.
  const Case cases[] = {
      {"odfpy_value_kinds.ods",
       {{"s:Kind", "s:Value", "s:Note"},
        {"s:float", "i:42", "d:3.25"},
        {"s:percentage", "d:0.25", "d:12.5"},
        {"s:boolean", "b:true", "b:false"},
        {"s:formula", "b:true", "i:0"},
        {"s:date", "s:2024-03-01T00:00:00.000", "s:2024-03-01T08:30:00.000"},
        {"s:time", "s:T10:20:30", "s:T00:00:05"},
        {"s:spaces", "s:a   b\tc", "s:line\nbreak"},
        {"s:paragraphs", "s:first\nsecond", "s:a span z"},
        {"s:empty", "-", "s:"}}},
      // LibreOffice stores the currency as a float, TRUE() and FALSE() as booleans, and drops the
      // tab and line-break elements it reads inside a cell.
      {"libreoffice_value_kinds.ods",
       {{"s:Kind", "s:Value", "s:Note"},
        {"s:float", "i:42", "d:3.25"},
        {"s:percentage", "d:0.25", "d:12.5"},
        {"s:boolean", "b:true", "b:false"},
        {"s:formula", "b:true", "b:false"},
        {"s:date", "s:2024-03-01T00:00:00.000", "s:2024-03-01T08:30:00.000"},
        {"s:time", "s:T10:20:30", "s:T00:00:05"},
        {"s:spaces", "s:a   bc", "s:linebreak"},
        {"s:paragraphs", "s:first\nsecond", "s:a span z"},
        {"s:empty", "-", "s:"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto decoder = decodeFixture(c.file);
    ASSERT_EQ(decoder->tables().size(), 1u);
    const auto& [name, sheet] = *decoder->tables().begin();
    EXPECT_EQ(name, "Values");
    EXPECT_EQ(valuesOf(sheet), c.expected);
    EXPECT_EQ(test::styles(sheet), defaultBackgrounds(10, 3));
  }
}

// Header-row group, row group, merged cells with covered cells, repeats, background colours, and
// formatted empty cells repeated to the sheet's last column (1024) and row (1048576).
TEST(OdsDecoderFixtures, readsRepeatsStylesAndGroupsAsOdfpyAndLibreOfficeWriteThem) {
  // Row 5 is an empty row kept because rows with values follow it. The fourth column holds only
  // 'x', so other rows show '-' there. The formatted empties repeated to the sheet's edge are
  // dropped as trailing, leaving 7 rows by 4 columns.
  const Grid values{{"s:Head", "-", "s:C", "-"},  {"i:1", "i:1", "i:1", "s:x"},
                    {"s:twice", "-", "s:y", "-"}, {"s:twice", "-", "s:y", "-"},
                    {"-", "-", "-", "-"},         {"s:merged", "-", "s:right", "-"},
                    {"-", "-", "i:7", "-"}};
  struct Case {
    const char* file;
    std::string headBackground;
  };
  // LibreOffice moves the header's yellow into the default style of its columns, which only
  // styles.xml and the column elements name.
  const Case cases[] = {{"odfpy_repeats_styles_and_groups.ods", "FFFFFF00"},
                        {"libreoffice_repeats_styles_and_groups.ods", "default"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto decoder = decodeFixture(c.file);
    ASSERT_EQ(decoder->tables().size(), 1u);
    const auto& [name, sheet] = *decoder->tables().begin();
    EXPECT_EQ(name, "Layout");
    EXPECT_EQ(valuesOf(sheet), values);
    // A cell present but empty keeps its background (the transparent cells in rows 3 and 4), while
    // positions with no cell show '-' in both grids.
    EXPECT_EQ(test::styles(sheet), (Grid{{c.headBackground, "default", "default", "-"},
                                         {"FFFF0000", "FFFF0000", "FFFF0000", "default"},
                                         {"default", "FFTRANSPARENT", "default", "-"},
                                         {"default", "FFTRANSPARENT", "default", "-"},
                                         {"-", "-", "-", "-"},
                                         {"default", "default", "default", "-"},
                                         {"default", "default", "default", "-"}}));
  }
}

// Three tables in document order; the middle one has no rows and gives an empty grid.
TEST(OdsDecoderFixtures, readsSeveralTablesInOrder) {
  EXPECT_THAT(tablesOf(*decodeFixture("odfpy_several_tables.ods")),
              ElementsAre(Pair("First", Grid{{"s:a", "s:b"}}), Pair("Empty", Grid{}),
                          Pair("Third", Grid{{"s:c", "-"}, {"s:d", "s:e"}})));
}

TEST(OdsDecoderFixtures, readsA14ColumnBriefingSheet) {
  // Each data row spans 14 columns with a date, a time, text, an integer, doubles, a boolean and a
  // note of two lines. The second note holds two spaces from a space element.
  const std::vector<std::string> headers{"s:Datum",  "s:Tijd",     "s:Klant",     "s:Adres",    "s:Postcode",
                                         "s:Plaats", "s:Telefoon", "s:Product",   "s:Aantal",   "s:Prijs",
                                         "s:Totaal", "s:Betaald",  "s:Opmerking", "s:Chauffeur"};
  const std::vector<std::string> first{"s:2024-03-01T00:00:00.000",
                                       "s:T08:30:00",
                                       "s:Bakkerij de Vries",
                                       "s:Dorpsstraat 1",
                                       "s:1234 AB",
                                       "s:Utrecht",
                                       "s:030-1234567",
                                       "s:Brood",
                                       "i:12",
                                       "d:2.5",
                                       "d:30.0",
                                       "b:true",
                                       "s:achterom\nbellen",
                                       "s:Jan"};
  const std::vector<std::string> second{"s:2024-03-02T00:00:00.000",
                                        "s:T14:00:00",
                                        "s:Slagerij Smit",
                                        "s:Kerkweg 22",
                                        "s:5678 CD",
                                        "s:Arnhem",
                                        "s:026-7654321",
                                        "s:Worst",
                                        "i:3",
                                        "d:7.25",
                                        "d:21.75",
                                        "b:false",
                                        "s:let  op\ngoed",
                                        "s:Piet"};
  // LibreOffice writes the product 30 as a whole number and drops the line-break element.
  std::vector<std::string> firstByLibreOffice = first;
  // Index 10 is the 'Totaal' column and 12 the 'Opmerking' column.
  firstByLibreOffice[10] = "i:30";
  std::vector<std::string> secondByLibreOffice = second;
  secondByLibreOffice[12] = "s:let  opgoed";
  struct Case {
    const char* file;
    Grid expected;
  };
  const Case cases[] = {
      {"odfpy_briefing_14_columns.ods", {headers, first, second}},
      {"libreoffice_briefing_14_columns.ods", {headers, firstByLibreOffice, secondByLibreOffice}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto decoder = decodeFixture(c.file);
    ASSERT_EQ(decoder->tables().size(), 1u);
    const auto& [name, sheet] = *decoder->tables().begin();
    EXPECT_EQ(name, "Briefing");
    EXPECT_EQ(valuesOf(sheet), c.expected);
    Grid backgrounds = defaultBackgrounds(3, 14);
    // Only the header row has a grey background; both data rows show 'default' in all 14 columns.
    backgrounds[0].assign(14, "FFCCCCCC");
    EXPECT_EQ(test::styles(sheet), backgrounds);
  }
}

}  // namespace
}  // namespace vellor
