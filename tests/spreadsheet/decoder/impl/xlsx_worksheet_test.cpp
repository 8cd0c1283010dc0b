/*
 * Checks how the XLSX decoder turns worksheet XML into table cells. It covers values by cell type
 * and number format, where rows and columns land, style entries, how sheets are found through the
 * workbook and its relationships, and the error type and message for each kind of malformed input.
 * Most tests go through decodeSheet, which pairs the given sheetData with the fixed formatStyles
 * sheet and the two shared strings, so style and string indices in the cases refer to those
 * fixtures. Cells are compared as text from values and styles: a prefix gives the kind, and "-"
 * marks a place with no cell. The last tests build parts over 4 MiB to reach the second-thread
 * read, and check that it gives the same tables and the same first fault as a small part.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
#include "spreadsheet/decoder/impl/xlsx_test_support.h"

namespace vellor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Cell formats: 0 General (id 0), 1 custom "0.0", 2 "@", 3 "dd/mm/yy", 4 "dd/mm/yyyy", 5
// "hh:mm:ss", 6 "#,##0.00", 7 yyyy-mm-dd (id 164), 8 built-in 14, 9 built-in 20, 10 built-in
// 47, 11 id 14 redefined as "yyyy", 12 "General" (custom id 170), 13 with fill 2.
const std::string formatStyles = styleSheet(
    "<numFmts>"
    "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/><numFmt numFmtId=\"165\" formatCode=\"0.0\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"@\"/><numFmt numFmtId=\"167\" formatCode=\"dd/mm/yy\"/>"
    "<numFmt numFmtId=\"168\" formatCode=\"dd/mm/yyyy\"/><numFmt numFmtId=\"169\" formatCode=\"hh:mm:ss\"/>"
    "<numFmt numFmtId=\"171\" formatCode=\"#,##0.00\"/><numFmt numFmtId=\"14\" formatCode=\"yyyy\"/>"
    "<numFmt numFmtId=\"170\" formatCode=\"General\"/>"
    "</numFmts>"
    "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
    "patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><bgColor rgb=\"FFABCDEF\"/></patternFill></fill></fills>"
    "<cellStyleXfs><xf/></cellStyleXfs>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/>"
    "<xf numFmtId=\"168\"/><xf numFmtId=\"169\"/><xf numFmtId=\"171\"/><xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"15\"/><xf numFmtId=\"20\"/><xf numFmtId=\"47\"/><xf numFmtId=\"14\"/>"
    "<xf numFmtId=\"170\"/><xf numFmtId=\"0\" fillId=\"2\"/></cellXfs>");

// Two items, so index 0 reads "zero", index 1 reads "one", and index 2 or any negative index is
// out of range.
const std::string strings = sharedStrings("<si><t>zero</t></si><si><t>one</t></si>");

// Every case gets the same fourteen cell formats and two strings. The single sheet is always named
// Sheet1, which the error messages quote.
std::unique_ptr<XlsxProbe> decodeSheet(const std::string& sheetData) {
  return decode(XlsxPackage{{{"Sheet1", worksheet(sheetData)}}, formatStyles, strings}.build());
}

// Decodes and renders in one step, for cases that only need the value grid.
Grid sheetValues(const std::string& sheetData) { return values(table(*decodeSheet(sheetData), "Sheet1")); }

// The value of a single cell in a row of its own.
std::string cellValue(const std::string& cell) {
  Grid grid = sheetValues("<row r=\"1\">" + cell + "</row>");
  // A cell that yields nothing, or a row that grows past one column, returns a marker that matches
  // no expected value, so the case fails instead of indexing out of range.
  if (grid.size() != 1 || grid[0].size() != 1) return "not one cell";
  return grid[0][0];
}

// ---- Cell values

TEST(XlsxWorksheet, cellTypesGiveTheirValues) {
  struct Case {
    const char* rule;
    const char* cell;
    const char* value;
  };
  // The text before the colon gives the kind: s for text, b for boolean, i for integer, d for
  // double. A shared-string index is trimmed integer text, so " +0 " reads item 0, and a boolean
  // is true only for 1. Integers may be hex, and a value past 64 bits falls back to double, so
  // 99999999999999999999 gives 1e20. Only the first v counts. Comments inside it are skipped, text
  // inside child elements and rPh runs is left out, CDATA joins the text around it, and CR LF
  // becomes LF.
  const Case cases[] = {
      {"shared string", "<c r=\"A1\" t=\"s\"><v>1</v></c>", "s:one"},
      {"shared string index as integer text", "<c r=\"A1\" t=\"s\"><v> +0 </v></c>", "s:zero"},
      {"boolean 1", "<c r=\"A1\" t=\"b\"><v>1</v></c>", "b:true"},
      {"boolean true is no 1", "<c r=\"A1\" t=\"b\"><v>true</v></c>", "b:false"},
      {"error", "<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", "s:#N/A"},
      {"formula text", "<c r=\"A1\" t=\"str\"><f>A2</f><v>x y</v></c>", "s:x y"},
      {"empty formula text is a value", "<c r=\"A1\" t=\"str\"><v/></c>", "s:"},
      {"inline string", "<c r=\"A1\" t=\"inlineStr\"><is><t>inline</t></is></c>", "s:inline"},
      {"inline rich text joins every run",
       "<c r=\"A1\" t=\"inlineStr\"><is><r><t>ab</t></r><r><rPr/><t>cd</t></r></is></c>", "s:abcd"},
      {"inline phonetic run left out",
       "<c r=\"A1\" t=\"inlineStr\"><is><t>base</t><rPh><t>reading</t></rPh></is></c>", "s:base"},
      {"inline string whose only t is phonetic",
       "<c r=\"A1\" t=\"inlineStr\"><is><rPh><t>r</t></rPh></is></c>", "s:"},
      {"integer", "<c r=\"A1\"><v>42</v></c>", "i:42"},
      {"negative integer", "<c r=\"A1\" t=\"n\"><v>-7</v></c>", "i:-7"},
      {"hexadecimal integer text", "<c r=\"A1\"><v>0x1F</v></c>", "i:31"},
      {"integer beyond 64 bits is a double", "<c r=\"A1\"><v>99999999999999999999</v></c>",
       "d:100000000000000000000.0"},
      {"double", "<c r=\"A1\"><v>12.5</v></c>", "d:12.5"},
      {"exponent", "<c r=\"A1\"><v>1E3</v></c>", "d:1000.0"},
      {"white space around a number", "<c r=\"A1\"><v> 2.5\n</v></c>", "d:2.5"},
      {"huge double", "<c r=\"A1\"><v>1e400</v></c>", "d:Infinity"},
      {"tiny double", "<c r=\"A1\"><v>-1e-400</v></c>", "d:-0.0"},
      {"formula with cached value", "<c r=\"A1\"><f>1+1</f><v>2</v></c>", "i:2"},
      {"only the first v counts", "<c r=\"A1\"><v>1</v><v>2</v></c>", "i:1"},
      {"v text split by a comment", "<c r=\"A1\"><v>1<!-- -->2</v></c>", "i:12"},
      {"v text inside child elements is no text", "<c r=\"A1\" t=\"str\"><v>a<b>x</b>c</v></c>", "s:ac"},
      {"CR LF in a value becomes LF", "<c r=\"A1\" t=\"str\"><v>a&#13;&#10;b</v></c>", "s:a\nb"},
      {"character data is text", "<c r=\"A1\" t=\"str\"><v><![CDATA[x]]></v></c>", "s:x"},
      {"a number given as character data", "<c r=\"A1\"><v><![CDATA[42]]></v></c>", "i:42"},
      {"character data joins the text around it", "<c r=\"A1\"><v>4<![CDATA[2]]>.5</v></c>", "d:42.5"},
      {"a shared-string index as character data", "<c r=\"A1\" t=\"s\"><v><![CDATA[1]]></v></c>", "s:one"},
      {"inline character data", "<c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[a<b]]></t></is></c>", "s:a<b"},
      {"inline character data in runs",
       "<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r><r><t><![CDATA[&b]]></t></r></is></c>", "s:a&b"},
      {"an unknown type is numeric", "<c r=\"A1\" t=\"n\"><v>3</v></c>", "i:3"},
      {"text inside a child element of t is no text",
       "<c r=\"A1\" t=\"inlineStr\"><is><t>a<x>b</x>c</t></is></c>", "s:ac"},
  };
  for (const Case& c : cases) {
    // Labels every failure with its rule, since the loop alone would not say which entry broke.
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(cellValue(c.cell), c.value);
  }
}

// The style column indexes formatStyles' cellXfs. Style 1's "0.0" gives a whole number as its text
// and anything else as a double, so 12 gives "12", -3.0 gives "-3", and -0 keeps its sign, while
// 12.5 and 1e21 stay doubles. Style 2's "@" keeps the raw text, leading zeros included.
TEST(XlsxWorksheet, numberFormatsDecideHowANumericCellReads) {
  struct Case {
    const char* rule;
    const char* style;
    const char* text;
    const char* value;
  };
  // Date serials count days from 1899-12-30, so 44197 gives 2021-01-01 and a fraction adds time:
  // .5 is 12:00. Times are truncated to milliseconds. 0.7 of a day is 16:48 exactly, but the
  // double nearest 0.7 lies just under it, so the time truncates to 16:47:59. A time of day counts
  // back from midnight and drops whole days, so -0.25 and 3.75 both read 18:00:00. Years outside 0
  // to 9999 take a sign, and beyond four digits they take six.
  const Case cases[] = {
      {"no style: the number", nullptr, "44197", "i:44197"},
      {"General", "0", "1E3", "d:1000.0"},
      {"code General", "12", "7", "i:7"},
      {"0.0 with a whole number gives its text", "1", "12", "s:12"},
      {"0.0 with a fraction gives the double", "1", "12.5", "d:12.5"},
      {"0.0 with -0", "1", "-0", "s:-0"},
      {"0.0 with a negative whole number", "1", "-3.0", "s:-3"},
      {"0.0 with a huge number", "1", "1e21", "d:1e+21"},
      {"@ keeps the text", "2", "007", "s:007"},
      {"dd/mm/yy", "3", "44197", "s:2021-01-01T00:00:00.000"},
      {"dd/mm/yyyy with a time of day", "4", "44197.5", "s:2021-01-01T12:00:00.000"},
      {"a summer date shows no zone offset", "4", "44378", "s:2021-07-01T00:00:00.000"},
      {"hh:mm:ss", "5", "0.5", "s:12:00:00"},
      {"hh:mm:ss truncates to whole milliseconds", "5", "0.7", "s:16:47:59"},
      {"#0 in a code gives the number", "6", "1234.5", "d:1234.5"},
      {"custom date code yyyy-mm-dd gives the serial number", "7", "44197", "i:44197"},
      {"built-in 15 is a date", "8", "1", "s:1899-12-31T00:00:00.000"},
      {"built-in 20 is a time", "9", "1.25", "s:06:00:00"},
      {"built-in 47 is a time", "10", "0.25", "s:06:00:00"},
      {"an unknown code on id 14 falls back to the id", "11", "44197", "s:2021-01-01T00:00:00.000"},
      {"serial 0 is 1899-12-30", "4", "0", "s:1899-12-30T00:00:00.000"},
      {"a negative serial goes back", "4", "-0.5", "s:1899-12-29T12:00:00.000"},
      {"year 0", "4", "-693959", "s:0000-01-01T00:00:00.000"},
      {"a year before 0 gets a minus", "4", "-693960", "s:-0001-12-31T00:00:00.000"},
      {"the last four-digit year", "4", "2958465.999", "s:9999-12-31T23:58:33.599"},
      {"five-digit years take six digits and a sign", "4", "2958466", "s:+010000-01-01T00:00:00.000"},
      {"far back", "4", "-4346019", "s:-010000-12-31T00:00:00.000"},
      {"a negative time of day counts back from midnight", "5", "-0.25", "s:18:00:00"},
      {"a time beyond a day shows only the clock", "5", "3.75", "s:18:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // A null style leaves out the s attribute entirely, rather than writing s="0".
    const std::string style = c.style == nullptr ? "" : " s=\"" + std::string(c.style) + "\"";
    EXPECT_EQ(cellValue("<c r=\"A1\"" + style + "><v>" + c.text + "</v></c>"), c.value);
  }
}

// Sets TZ, or clears it for null, and has the C library read it again.
void setTimeZone(const char* zone) {
#ifdef _WIN32
  _putenv_s("TZ", zone == nullptr ? "" : zone);
  _tzset();
#else
  if (zone == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", zone, 1);
  }
  tzset();
#endif
}

// Dates are calendar arithmetic without zones, the same on every machine.
TEST(XlsxWorksheet, datesDoNotDependOnTheTimeZone) {
  // The old TZ is copied first because the pointer from getenv may not stay valid once setenv
  // changes the environment.
  const char* saved = std::getenv("TZ");
  const std::string previous = saved == nullptr ? "" : saved;
  const std::string row =
      "<row r=\"1\"><c r=\"A1\" s=\"4\"><v>44378</v></c><c r=\"B1\" s=\"4\"><v>44286.1</v></c>"
      "<c r=\"C1\" s=\"5\"><v>0.3</v></c><c r=\"D1\" s=\"4\"><v>2</v></c></row>";
  // B1's double lies just under .1 of a day, so truncation gives 02:23:59.999. D1's serial 2 is
  // two days after 1899-12-30. Any step that went through the local zone would move some of these
  // by that zone's offset.
  const Grid expected{
      {"s:2021-07-01T00:00:00.000", "s:2021-03-31T02:23:59.999", "s:07:11:59", "s:1900-01-01T00:00:00.000"}};
  for (const char* zone : {"Europe/Amsterdam", "Pacific/Chatham", "America/Sao_Paulo", "UTC"}) {
    SCOPED_TRACE(zone);
    setTimeZone(zone);
    EXPECT_EQ(sheetValues(row), expected);
  }
  // Restores the old TZ, or unsets it if there was none. EXPECT failures do not leave the test
  // early, so this line still runs after a mismatch.
  setTimeZone(saved == nullptr ? nullptr : previous.c_str());
}

TEST(XlsxWorksheet, serialNumbersBeyondTheCalendarFail) {
  struct Case {
    const char* rule;
    const char* style;
    const char* text;
    const char* message;
  };
  // The message quotes the cell's raw text, not the parsed number. The second case's integer fits
  // in 64 bits, but its count of milliseconds does not.
  const Case cases[] = {
      {"a date beyond 275,000 years", "4", "1e11",
       "'1e11' in cell A1 of sheet 'Sheet1' lies outside the dates that can be shown"},
      {"an integer whose milliseconds overflow", "4", "9223372036854775807",
       "'9223372036854775807' in cell A1 of sheet 'Sheet1' lies outside the dates that can be shown"},
      {"infinity", "5", "-1e400",
       "'-1e400' in cell A1 of sheet 'Sheet1' lies outside the dates that can be shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::string cell = "<c r=\"A1\" s=\"" + std::string(c.style) + "\"><v>" + c.text + "</v></c>";
    // ThrowsMessage needs a callable and compares the whole message exactly, so the lambda
    // discards the decoded value.
    EXPECT_THAT([&] { cellValue(cell); }, ThrowsMessage<RangeError>(StrEq(c.message)));
  }
}

// A shared string is stored once: every cell that uses it refers to that one text.
TEST(XlsxWorksheet, cellsReferToTheSharedStringTheyUse) {
  auto decoder = decodeSheet(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"str\"><v>one</v></c></row>");
  const SpreadsheetTable& sheet = table(*decoder, "Sheet1");
  EXPECT_EQ(values(sheet), (Grid{{"s:one", "s:zero"}, {"s:one", "s:one"}}));
  // A1 and A2 both use index 1, so they are expected to be the same stored entry. A1 and B1 use
  // different indices.
  EXPECT_EQ(sheet.store.cell(0, 0), sheet.store.cell(1, 0));
  EXPECT_NE(sheet.store.cell(0, 0), sheet.store.cell(0, 1));
}

// ---- Rows, gaps and styles

TEST(XlsxWorksheet, rowsLandAtTheirNumberAndTrailingEmptinessIsCut) {
  auto decoder = decodeSheet(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
      "<row r=\"5\"><c r=\"C5\" t=\"s\"><v>0</v></c><c r=\"E5\" s=\"0\"/></row>"
      "<row r=\"3\"><c r=\"B3\"><v>3</v></c></row>"
      "<row r=\"7\"><c r=\"F7\" s=\"13\"/></row>"
      "<row r=\"9\"/>");
  const SpreadsheetTable& sheet = table(*decoder, "Sheet1");
  // Row 3 comes after row 5 and is appended, not moved; rows 7 and 9 hold no value.
  EXPECT_EQ(values(sheet), (Grid{
                               {"i:1", "-", "-"},
                               {"-", "-", "-"},
                               {"-", "-", "-"},
                               {"-", "-", "-"},
                               {"-", "-", "s:zero"},
                               {"-", "i:3", "-"},
                           }));
  EXPECT_EQ(styles(sheet), (Grid{
                               {"default", "-", "-"},
                               {"-", "-", "-"},
                               {"-", "-", "-"},
                               {"-", "-", "-"},
                               {"-", "-", "default"},
                               {"-", "default", "-"},
                           }));
  // Rows 7 and 9 hold no value and are cut, leaving six rows. E5 and F7 have a style but no value,
  // so they add no column, leaving C as the widest.
  EXPECT_EQ(sheet.maxRows, 6);
  EXPECT_EQ(sheet.maxCols, 3);
}

TEST(XlsxWorksheet, rowOfCellsWithoutChildNodesIsAnEmptyRow) {
  auto decoder = decodeSheet(
      "<row r=\"1\"><c r=\"B1\" s=\"13\"/></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>");
  const SpreadsheetTable& sheet = table(*decoder, "Sheet1");
  // B1 has no child nodes, so row 1 stays but is empty, and the table is only one column wide.
  EXPECT_EQ(values(sheet), (Grid{{"-"}, {"i:2"}}));
  EXPECT_EQ(styles(sheet), (Grid{{"-"}, {"default"}}));
}

TEST(XlsxWorksheet, fillerBeforeACellStaysEvenWhenTheCellHoldsNothing) {
  // C1 holds nothing but its filler keeps A1's place; D1 then lands right after it.
  auto decoder =
      decodeSheet("<row r=\"1\"><c r=\"C1\"/><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>");
  // C1 pads columns A and B and then, holding nothing, adds no cell. A1 names a column already
  // passed, so it takes the next place, the third, and B1 takes the fourth.
  EXPECT_EQ(values(table(*decoder, "Sheet1")), (Grid{{"-", "-", "i:1", "i:2"}}));
}

TEST(XlsxWorksheet, styleIndexPicksTheCellFormatOrAddsNothingBeyondThem) {
  // Style 13 uses fill 2, whose bgColor is FFABCDEF. Styles 14 and -1 lie outside the fourteen
  // formats.
  auto decoder = decodeSheet(
      "<row r=\"1\"><c r=\"A1\" s=\"13\"><v>1</v></c><c r=\"B1\" t=\"s\" s=\"14\"><v>0</v></c>"
      "<c r=\"C1\" s=\"-1\" t=\"str\"><v>c</v></c><c r=\"D1\"><v>4</v></c></row>");
  const SpreadsheetTable& sheet = table(*decoder, "Sheet1");
  EXPECT_EQ(values(sheet), (Grid{{"i:1", "s:zero", "s:c", "i:4"}}));
  // Index 14 equals the number of cell formats: no entry, so C1 and D1 move one to the left and
  // the row's last place is padded.
  EXPECT_EQ(styles(sheet), (Grid{{"FFABCDEF", "default", "default", "-"}}));
}

TEST(XlsxWorksheet, withoutCellStylesEveryStyledCellLosesItsEntry) {
  auto decoder = decode(XlsxPackage{{{"Sheet1", worksheet("<row r=\"1\"><c r=\"A1\" s=\"0\"><v>1</v></c>"
                                                          "<c r=\"B1\"><v>2</v></c></row>")}},
                                    styleSheet("<cellXfs><xf/></cellXfs>"),
                                    std::nullopt}
                            .build());
  // A1's s="0" gives it an entry, while B1, which has no s, gets none.
  EXPECT_EQ(styles(table(*decoder, "Sheet1")), (Grid{{"default", "-"}}));
}

// ---- Sheets

TEST(XlsxWorksheet, sheetsAreReadInWorkbookOrderAndARepeatedNameKeepsItsFirstPlace) {
  auto decoder = decode(XlsxPackage{{
                                        {" Zeta ", worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")},
                                        {"Alpha", worksheet("")},
                                        {"Zeta", worksheet("<row r=\"1\"><c r=\"A1\"><v>3</v></c></row>")},
                                    },
                                    std::nullopt,
                                    std::nullopt}
                            .build());
  // " Zeta " is trimmed to Zeta, so the third sheet repeats that name. The name keeps its first
  // position, but its table is the later sheet's, holding 3 rather than 1.
  EXPECT_THAT(sheetNames(*decoder), ElementsAre("Zeta", "Alpha"));
  EXPECT_EQ(values(table(*decoder, "Zeta")), (Grid{{"i:3"}}));
  // Alpha's sheetData is empty, which gives a table with no value rows.
  EXPECT_THAT(table(*decoder, "Alpha").valueRows(), IsEmpty());
}

// A part holding 1 in A1, for tests that only need to see that a part was found.
const std::string oneRow = worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");

TEST(XlsxWorksheet, relationshipIdIsFoundByNamespaceWhateverItsPrefix) {
  // The id comes from rel:id, bound to the relationships namespace, while the plain id attribute
  // beside it is ignored. The target starts with a slash, so it is taken from the package root.
  auto decoder = decode(xlsxPackage(
      "<workbook xmlns=\"" + std::string(mainNamespace) + "\"><sheets><sheet name=\"S\" xmlns:rel=\"" +
          relationshipsNamespace + "\" rel:id=\"x\" id=\"wrong\"/></sheets></workbook>",
      relationship("x", "worksheet", "/xl/sheets/abs.xml"), {{"xl/sheets/abs.xml", oneRow}}));
  EXPECT_EQ(values(table(*decoder, "S")), (Grid{{"i:1"}}));
}

TEST(XlsxWorksheet, partsAreReadByNamespaceWhateverThePrefixAndInStrictForm) {
  const std::string strictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const std::string strictRelationships = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  const std::string prefixedSheet =
      "<x:worksheet xmlns:x=\"" + std::string(mainNamespace) +
      "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>p"
      "</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
  const std::string strictSheet =
      "<worksheet xmlns=\"" + strictMain +
      "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c></row></sheetData></worksheet>";
  // The workbook uses the prefix x and the Strict relationships namespace, and the rels root uses
  // ns0. rId1 has a Strict type and rId2 a transitional one, so the decoder must match namespace
  // URIs rather than prefixes, and must accept both families.
  PackageBuilder package;
  package.add("xl/workbook.xml", "<x:workbook xmlns:x=\"" + std::string(mainNamespace) + "\" xmlns:r=\"" +
                                     strictRelationships +
                                     "\"><x:sheets><x:sheet name=\"P\" r:id=\"rId1\"/>"
                                     "<x:sheet name=\"S\" r:id=\"rId2\"/></x:sheets></x:workbook>");
  package.add("xl/_rels/workbook.xml.rels",
              "<ns0:Relationships xmlns:ns0=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<ns0:Relationship Id=\"rId1\" Type=\"" +
                  strictRelationships +
                  "/worksheet\" Target=\"p.xml\"/>"
                  "<ns0:Relationship Id=\"rId2\" Type=\"" +
                  std::string(relationshipsNamespace) +
                  "/worksheet\" Target=\"s.xml\"/></ns0:Relationships>");
  package.add("xl/p.xml", prefixedSheet);
  package.add("xl/s.xml", strictSheet);
  auto decoder = decode(package.build());
  EXPECT_EQ(values(table(*decoder, "P")), (Grid{{"s:p"}}));
  EXPECT_EQ(values(table(*decoder, "S")), (Grid{{"i:2"}}));
}

// Excel 2007's pre-release builds wrote SpreadsheetML in a namespace of their own, with the usual
// element names. None of those elements is a workbook's, so such a part is read as holding none of
// them: a whole workbook in it has no sheets, and a part in it among transitional ones fails.
TEST(XlsxWorksheet, partsInThePreReleaseNamespaceAreReadNotAtAll) {
  const std::string preRelease = "http://schemas.openxmlformats.org/spreadsheetml/2006/5/main";
  const std::string cells =
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>2</v></c>"
      "</row></sheetData>";
  auto workbook = [&](const std::string& ns) {
    return "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + relationshipsNamespace +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  };
  auto package = [&](const std::string& workbookNs, const std::string& sheetNs,
                     const std::string& stringsNs) {
    return xlsxPackage(
        workbook(workbookNs),
        relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
            relationship("rId2", "sharedStrings", "sharedStrings.xml"),
        {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + sheetNs + "\">" + cells + "</worksheet>"},
         {"xl/sharedStrings.xml", "<sst xmlns=\"" + stringsNs + "\"><si><t>a</t></si></sst>"}});
  };
  const std::string main = mainNamespace;
  // With the transitional namespace in all three parts, the package decodes normally.
  EXPECT_EQ(values(table(*decode(package(main, main, main)), "S")), (Grid{{"s:a", "i:2"}}));
  // With every part in the pre-release namespace, no sheets element is recognised, so the result
  // has no tables and raises no error.
  EXPECT_THAT(sheetNames(*decode(package(preRelease, preRelease, preRelease))), IsEmpty());
  // Only the worksheet is in the other namespace, so its root is not found.
  EXPECT_THAT([&] { decode(package(main, preRelease, main)); },
              ThrowsMessage<StateError>(StrEq("No element 'worksheet' in 'xl/worksheets/sheet1.xml'")));
  // Only the strings are in the other namespace, so the list reads as empty and index 0 is out of
  // range.
  EXPECT_THAT([&] { decode(package(main, main, preRelease)); },
              ThrowsMessage<RangeError>(
                  StrEq("Shared-string index 0 of cell A1 of sheet 'S' is outside the 0 shared strings")));
}

TEST(XlsxWorksheet, sheetsWithoutCellsToReadAreEmptyTablesInTheirPlace) {
  const std::string r = relationshipsNamespace;
  const std::string workbook =
      "<workbook xmlns=\"" + std::string(mainNamespace) + "\" xmlns:r=\"" + r +
      "\"><sheets><sheet name=\"Chart\" r:id=\"rId2\"/><sheet name=\"S\" r:id=\"rId1\"/>"
      "<sheet name=\"Dialog\" r:id=\"rId3\"/><sheet name=\"Macro\" r:id=\"rId4\"/><sheet name=\"None\" "
      "r:id=\"\"/>"
      "</sheets></workbook>";
  const std::string relations =
      relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
      relationship("rId2", "chartsheet", "chartsheets/sheet1.xml") +
      relationship("rId3", "dialogsheet", "dialogsheets/sheet1.xml") +
      "<Relationship Id=\"rId4\" "
      "Type=\"http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet\" "
      "Target=\"macrosheets/sheet1.xml\"/>";
  // Only the worksheet has a part. The chart, dialog and macro sheets point at parts that are
  // absent, and None has an empty r:id, yet decoding succeeds.
  auto decoder = decode(xlsxPackage(workbook, relations, {{"xl/worksheets/sheet1.xml", oneRow}}));
  // Each sheet keeps its workbook position, even one with nothing read, so names come out in sheet
  // order and not in relationship order.
  EXPECT_THAT(sheetNames(*decoder), ElementsAre("Chart", "S", "Dialog", "Macro", "None"));
  EXPECT_EQ(values(table(*decoder, "S")), (Grid{{"i:1"}}));
  // A sheet with nothing read gives an empty grid, not a missing table.
  EXPECT_EQ(values(table(*decoder, "Chart")), (Grid{}));
}

TEST(XlsxWorksheet, partsAreFoundRelativeToTheirSourceAndIgnoringCase) {
  // Part names compare ignoring ASCII case; "." and ".." resolve; an exact name wins.
  const std::string workbook = "<workbook xmlns=\"" + std::string(mainNamespace) + "\" xmlns:r=\"" +
                               relationshipsNamespace +
                               "\"><sheets><sheet name=\"A\" r:id=\"rId1\"/><sheet name=\"B\" r:id=\"rId2\"/>"
                               "</sheets></workbook>";
  // rId1 resolves against xl/: "." and ".." collapse to worksheets/SHEET1.xml, which matches
  // xl/worksheets/sheet1.xml only when case is ignored.
  const std::string relations = relationship("rId1", "worksheet", "./Worksheets/../worksheets/SHEET1.xml") +
                                relationship("rId2", "worksheet", "/xl/worksheets/sheet2.xml");
  auto decoder = decode(
      xlsxPackage(workbook, relations,
                  {{"xl/worksheets/sheet1.xml", oneRow},
                   {"XL/Worksheets/Sheet2.xml", worksheet("<row r=\"1\"><c r=\"A1\"><v>9</v></c></row>")},
                   {"xl/worksheets/sheet2.xml", worksheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>")}}));
  EXPECT_EQ(values(table(*decoder, "A")), (Grid{{"i:1"}}));
  // sheet2 exists under two spellings. The exact one wins, so B reads 2 and not the 9 in
  // XL/Worksheets/Sheet2.xml.
  EXPECT_EQ(values(table(*decoder, "B")), (Grid{{"i:2"}}));
}

TEST(XlsxWorksheet, brokenSheetEntriesFail) {
  const std::string r = relationshipsNamespace;
  auto workbook = [&](const std::string& sheets) {
    return "<workbook xmlns=\"" + std::string(mainNamespace) + "\" xmlns:r=\"" + r + "\"><sheets>" + sheets +
           "</sheets></workbook>";
  };
  const std::string relations = relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                                relationship("rId2", "chartsheet", "chartsheets/sheet1.xml") +
                                relationship("rId3", "worksheet", "worksheets/missing.xml");
  struct Case {
    const char* rule;
    std::string sheets;
    const char* message;
  };
  // A plain id attribute has no namespace, so it is not a relationship id. In the third case S
  // resolves and only T fails. The missing target is resolved against xl/ before the message names
  // it.
  const Case cases[] = {
      {"no name", "<sheet r:id=\"rId1\"/>", "A sheet in 'xl/workbook.xml' has no 'name' attribute"},
      {"no relationship id", "<sheet name=\"S\" id=\"rId1\"/>", "Sheet 'S' has no relationship id"},
      {"an id the relationships lack", "<sheet name=\"S\" r:id=\"rId1\"/><sheet name=\"T\" r:id=\"rId9\"/>",
       "Sheet 'T' has no worksheet relationship 'rId9'"},
      {"a missing worksheet part", "<sheet name=\"S\" r:id=\"rId3\"/>",
       "The package has no part 'xl/worksheets/missing.xml' for sheet 'S'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::string bytes =
        xlsxPackage(workbook(c.sheets), relations, {{"xl/worksheets/sheet1.xml", oneRow}});
    EXPECT_THAT([&] { decode(bytes); }, ThrowsMessage<MissingValueError>(StrEq(c.message)));
  }
}

// ---- Failures inside a worksheet

TEST(XlsxWorksheet, malformedWorksheetsFail) {
  struct Case {
    const char* rule;
    std::string part;
  };
  struct NoElementCase {
    const char* rule;
    std::string part;
    const char* message;
  };
  const NoElementCase noElement[] = {
      {"a root in another namespace", "<x:worksheet xmlns:x=\"urn:other\"><x:sheetData/></x:worksheet>",
       "No element 'worksheet' in 'xl/worksheets/sheet1.xml'"},
      {"no sheetData", "<worksheet><sheetDataX/><other><sheetData/></other></worksheet>",
       "No element 'sheetData' in 'xl/worksheets/sheet1.xml'"},
  };
  for (const NoElementCase& c : noElement) {
    SCOPED_TRACE(c.rule);
    // The part goes in as given, not through worksheet(), so the root element and its namespace
    // are the case's own.
    const std::string bytes = XlsxPackage{{{"Sheet1", c.part}}, formatStyles, strings}.build();
    EXPECT_THAT([&] { decode(bytes); }, ThrowsMessage<StateError>(StrEq(c.message)));
  }
}

TEST(XlsxWorksheet, cellsWithoutAValueAreAbsent) {
  struct Case {
    const char* rule;
    const char* cell;
  };
  // None of these cells has usable text in a direct v child. Whitespace, comments and processing
  // instructions give no value. An empty v or an empty CDATA section gives none, even for a number
  // or a shared string, and a v nested in another child is not read.
  const Case cases[] = {
      {"white space only", "<c r=\"A1\">\n  </c>"},
      {"a comment only", "<c r=\"A1\"><!-- x --></c>"},
      {"a formula without cached value", "<c r=\"A1\"><f>1+1</f></c>"},
      {"a shared string without v", "<c r=\"A1\" t=\"s\"><is/></c>"},
      {"a shared string with an empty v", "<c r=\"A1\" t=\"s\"><v/></c>"},
      {"a number with an empty v", "<c r=\"A1\" s=\"3\"><v></v></c>"},
      {"a number whose v is an empty CDATA section", "<c r=\"A1\"><v><![CDATA[]]></v></c>"},
      {"a number whose v holds only an instruction", "<c r=\"A1\"><v><?pi 1?></v></c>"},
      {"a boolean whose v is no child", "<c r=\"A1\" t=\"b\"><x><v>1</v></x></c>"},
      {"an inline string without t or v", "<c r=\"A1\" t=\"inlineStr\"><is/></c>"},
      {"a date without v", "<c r=\"A1\" t=\"d\"><f>NOW()</f></c>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // The absent cell keeps its place and gives no style entry.
    EXPECT_EQ(sheetValues("<row r=\"1\">" + std::string(c.cell) + "<c r=\"B1\"><v>1</v></c></row>"),
              (Grid{{"-", "i:1"}}));
  }
}

TEST(XlsxWorksheet, rowsAndCellsWithoutReferenceFollowThePreviousOne) {
  // A row without r takes the number after the previous row, and a c without r takes the column
  // after the previous cell. E1 jumps to column 5 and the next bare cell lands in F. The empty c
  // in row 3 still moves the column on, so 9 lands in D3. The bare last row becomes row 4.
  EXPECT_EQ(sheetValues("<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
                        "<row r=\"3\"><c r=\"B3\"><v>7</v></c><c/><c><v>9</v></c></row>"
                        "<row><c><v>10</v></c></row>"),
            (Grid{{"i:1", "i:2", "-", "-", "i:5", "i:6"},
                  {"-", "-", "-", "-", "-", "-"},
                  {"-", "i:7", "-", "i:9", "-", "-"},
                  {"i:10", "-", "-", "-", "-", "-"}}));
}

TEST(XlsxWorksheet, cellFormsThatProducersWrite) {
  struct Case {
    const char* rule;
    const char* cell;
    const char* value;
  };
  // _xHHHH_ escapes are decoded in text, in inline strings given as v and in error texts, but a
  // number read through "@" keeps them raw. An ISO time with an offset is moved to UTC, so 01:30
  // at +02:00 becomes 23:30 of the day before. A duration counts days, so PT24H reads as the
  // integer 1, and P1DT12H, 1.5 days, reads under style 4 as 1899-12-31 12:00.
  const Case cases[] = {
      {"an empty s is style 0", "<c r=\"A1\" s=\"\"><v>3</v></c>", "i:3"},
      {"an inline string given as v", "<c r=\"A1\" t=\"inlineStr\"><v>a_x0041_</v></c>", "s:aA"},
      {"an escaped line break in a formula text", "<c r=\"A1\" t=\"str\"><v>a_x000D_\nb</v></c>", "s:a\nb"},
      {"an escape in an error text", "<c r=\"A1\" t=\"e\"><v>_x0023_N/A</v></c>", "s:#N/A"},
      {"escapes stay in numbers", "<c r=\"A1\" s=\"2\"><v>1_x0030_</v></c>", "s:1_x0030_"},
      {"an ISO date", "<c r=\"A1\" t=\"d\"><v>2021-01-01</v></c>", "s:2021-01-01T00:00:00.000"},
      {"an ISO date and time with a fraction",
       "<c r=\"A1\" t=\"d\" s=\"6\"><v>2021-03-04T10:30:15.1234</v></c>", "s:2021-03-04T10:30:15.123"},
      {"an ISO date and time with a zone", "<c r=\"A1\" t=\"d\"><v>2021-01-01T01:30:00+02:00</v></c>",
       "s:2020-12-31T23:30:00.000"},
      // A time alone reads as a time-formatted serial number of that time of day.
      {"an ISO time", "<c r=\"A1\" t=\"d\"><v>10:30:00</v></c>", "s:10:30:00"},
      {"an ISO time without seconds", "<c r=\"A1\" t=\"d\"><v>09:15</v></c>", "s:09:15:00"},
      {"an ISO time with a fraction", "<c r=\"A1\" t=\"d\"><v>09:15:00.5</v></c>", "s:09:15:00"},
      {"an ISO time after T with a zone", "<c r=\"A1\" t=\"d\"><v>T01:30:00+02:00</v></c>", "s:23:30:00"},
      // Excel's Strict form writes times as durations; the cell's number format shows them.
      {"a duration of whole days", "<c r=\"A1\" t=\"d\"><v>PT24H0M0.000S</v></c>", "i:1"},
      {"a duration as a time", "<c r=\"A1\" t=\"d\" s=\"5\"><v>PT12H30M15.500S</v></c>", "s:12:30:15"},
      {"a duration as a date", "<c r=\"A1\" t=\"d\" s=\"4\"><v>P1DT12H</v></c>", "s:1899-12-31T12:00:00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(cellValue(c.cell), c.value);
  }
}

TEST(XlsxWorksheet, the1904DateSystemMovesDatesButNotTimes) {
  // Each of these three spellings turns the flag on.
  for (const char* flag : {"1", "true", "on"}) {
    SCOPED_TRACE(flag);
    auto decoder = decode(xlsxPackage(
        "<workbook xmlns=\"" + std::string(mainNamespace) + "\" xmlns:r=\"" + relationshipsNamespace +
            "\"><workbookPr date1904=\"" + flag +
            "\"/><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>",
        relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
            relationship("rId2", "styles", "styles.xml"),
        {{"xl/styles.xml", formatStyles},
         {"xl/worksheets/sheet1.xml",
          worksheet("<row r=\"1\"><c r=\"A1\" s=\"4\"><v>42735</v></c><c r=\"B1\" s=\"5\"><v>0.5</v></c>"
                    "<c r=\"C1\" t=\"d\"><v>12:00</v></c></row>")}}));
    // In the 1904 system, serial 42735 gives the date that 42735 + 1462 = 44197 gives in the 1900
    // system: 2021-01-01. The two time-only cells have no date part to shift, so they read
    // 12:00:00 as before.
    EXPECT_EQ(values(table(*decoder, "S")),
              (Grid{{"s:2021-01-01T00:00:00.000", "s:12:00:00", "s:12:00:00"}}));
  }
}

TEST(XlsxWorksheet, malformedCellsFailWithTheirKind) {
  struct Case {
    const char* rule;
    const char* rows;
    const char* message;
  };
  // A cell reference is letters then digits, and $ is no letter. So "$B$3" reads no letters, and
  // its whole text becomes the row part quoted in the message. A t="d" cell needs ISO text, so a
  // serial number fails there, and month durations are not read. Style 1 reads only doubles, so
  // 0x10 fails there although hex reads as an integer in a cell with no style.
  const Case formatErrors[] = {
      {"a row number that is no integer", "<row r=\"x\"><c r=\"A1\"><v>1</v></c></row>",
       "Row number 'x' of sheet 'Sheet1' is no integer"},
      {"a cell reference without row", "<row r=\"1\"><c r=\"A\"><v>1</v></c></row>",
       "Invalid row number '' in cell reference 'A'"},
      {"a cell reference with dollars", "<row r=\"1\"><c r=\"$B$3\"><v>1</v></c></row>",
       "Invalid row number 'B$3' in cell reference '$B$3'"},
      {"a style index that is no integer", "<row r=\"1\"><c r=\"A1\" s=\"x\" t=\"str\"><v>1</v></c></row>",
       "Style index 'x' of cell A1 of sheet 'Sheet1' is no integer"},
      {"a numeric cell of white space", "<row r=\"1\"><c r=\"A1\"><v> </v></c></row>",
       "' ' in cell A1 of sheet 'Sheet1' is no number"},
      {"a date that is none", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>44197</v></c></row>",
       "'44197' in cell A1 of sheet 'Sheet1' is no date"},
      {"a duration in months", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>P1M</v></c></row>",
       "'P1M' in cell A1 of sheet 'Sheet1' is no date"},
      {"a date outside the calendar", "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2021-02-30</v></c></row>",
       "'2021-02-30' in cell A1 of sheet 'Sheet1' is no date"},
      {"NaN is no number here", "<row r=\"1\"><c r=\"A1\"><v>NaN</v></c></row>",
       "'NaN' in cell A1 of sheet 'Sheet1' is no number"},
      {"0.0 reads a double only", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0x10</v></c></row>",
       "'0x10' in cell A1 of sheet 'Sheet1' is no number"},
      {"a shared-string index that is no integer", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1.0</v></c></row>",
       "Shared-string index '1.0' of cell A1 of sheet 'Sheet1' is no integer"},
  };
  for (const Case& c : formatErrors) {
    SCOPED_TRACE(c.rule);
    EXPECT_THAT([&] { decodeSheet(c.rows); }, ThrowsMessage<FormatError>(StrEq(c.message)));
  }
  // The messages name the bound: two strings, fourteen cell formats. s="14" fails here because the
  // cell holds a number whose format must be looked up, whereas a string cell with s="14" only
  // loses its style entry.
  const Case rangeErrors[] = {
      {"a shared-string index beyond the list", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>",
       "Shared-string index 2 of cell A1 of sheet 'Sheet1' is outside the 2 shared strings"},
      {"a negative shared-string index", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>",
       "Shared-string index -1 of cell A1 of sheet 'Sheet1' is outside the 2 shared strings"},
      {"a numeric cell's style beyond the formats", "<row r=\"1\"><c r=\"A1\" s=\"14\"><v>1</v></c></row>",
       "Style index 14 of cell A1 of sheet 'Sheet1' is outside the 14 cell formats"},
  };
  for (const Case& c : rangeErrors) {
    SCOPED_TRACE(c.rule);
    EXPECT_THAT([&] { decodeSheet(c.rows); }, ThrowsMessage<RangeError>(StrEq(c.message)));
  }
}

TEST(XlsxWorksheet, cellWithoutChildNodesIgnoresItsStyleIndex) {
  // A cell with no child nodes is skipped before its s is parsed, so s="x" raises nothing.
  EXPECT_EQ(sheetValues("<row r=\"1\"><c r=\"A1\" s=\"x\"/><c r=\"B1\"><v>1</v></c></row>"),
            (Grid{{"-", "i:1"}}));
}

TEST(XlsxWorksheet, malformedXmlFails) {
  // The v element is never closed before </row>, so the XML does not parse.
  EXPECT_THAT([] { decodeSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>"); },
              ThrowsMessage<XmlError>(HasSubstr("XML error in 'xl/worksheets/sheet1.xml'")));
  // 0xFF cannot occur in UTF-8, so the text cannot be decoded. Only the error type is checked, not
  // the message.
  EXPECT_THAT([] { decodeSheet("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xFF</v></c></row>"); },
              ::testing::Throws<DecodingError>());
}

// ---- Size

TEST(XlsxWorksheet, tableBeyondTheCellLimitFailsBeforeItIsMade) {
  struct Case {
    const char* rule;
    const char* rows;
    const char* message;
  };
  // The size checked is the row count times the widest column. XFD is column 16384, so 1048576 x
  // 16384 exceeds 50,000,000 although only two cells hold values. In the far-row case the row
  // count comes from the row's r, not from the cell's A1.
  const Case cases[] = {
      {"a stray value at XFD1048576",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>",
       "Sheet 'Sheet1' is too large: 1048576 rows x 16384 columns exceed the limit of 50000000 cells"},
      {"a far row",
       "<row r=\"1\"><c r=\"C1\"><v>1</v></c></row><row r=\"9000000000000000000\"><c "
       "r=\"A1\"><v>1</v></c></row>",
       "Sheet 'Sheet1' is too large: 9000000000000000000 rows x 3 columns exceed the limit of 50000000 "
       "cells"},
      {"a far column", "<row r=\"5\"><c r=\"ZZZZZZZZ5\"><v>1</v></c></row>",
       "Sheet 'Sheet1' is too large: 1 rows x 217180147158 columns exceed the limit of 50000000 cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_THAT([&] { decodeSheet(c.rows); }, ThrowsMessage<RangeError>(StrEq(c.message)));
  }
}

TEST(XlsxWorksheet, farEmptyCellsAndRowsCostNothing) {
  // Cells without values do not widen or lengthen the table, so references far out cost no room
  // and do not reach the size check: only A1 remains.
  auto decoder = decodeSheet(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"ZZZZZZZZ1\" s=\"0\"/></row>"
      "<row r=\"9000000000000000000\"><c r=\"B9000000000000000000\"/></row>");
  EXPECT_EQ(values(table(*decoder, "Sheet1")), (Grid{{"i:1"}}));
}

// ---- Large parts, read on a second thread

// Rows of a shared string, a number, a date and an inline string; `broken` puts a value that is
// no number into that row.
std::string largeSheetData(std::size_t rows, std::size_t broken = 0) {
  std::string data;
  for (std::size_t i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    // i % 2 picks shared string 1 for odd rows and 0 for even ones. Rows count from 1, so broken =
    // 0 matches no row and leaves every B cell numeric.
    data += "<row r=\"" + n + "\" spans=\"1:4\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(i % 2) +
            "</v></c><c r=\"B" + n + "\"><v>" + (i == broken ? "x" : n) + "</v></c><c r=\"C" + n +
            "\" s=\"4\"><v>44197</v></c><c r=\"D" + n + "\" t=\"inlineStr\"><is><r><t>r" + n +
            "</t></r></is></c></row>";
  }
  return data;
}

TEST(XlsxWorksheet, aLargeWorksheetReadsAsASmallOneDoes) {
  constexpr std::size_t rows = 70'000;  // a part of more than 4 MiB
  Grid expected;
  for (std::size_t i = 1; i <= rows; ++i) {
    expected.push_back({i % 2 == 0 ? "s:zero" : "s:one", "i:" + std::to_string(i),
                        "s:2021-01-01T00:00:00.000", "s:r" + std::to_string(i)});
  }
  const std::string part = worksheet(largeSheetData(rows));
  // This guards the premise: below 4 MiB the second-thread path would not be reached, and the
  // comparisons that follow would show nothing about it.
  ASSERT_GT(part.size(), 4u * 1024 * 1024);
  for (bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    auto decoder = decode(XlsxPackage{{{"Sheet1", part}}, formatStyles, strings, deflate}.build());
    const Grid grid = values(table(*decoder, "Sheet1"));
    // Comparing with == and streaming only the row count keeps a failure from printing a diff of
    // 70,000 rows.
    EXPECT_TRUE(grid == expected) << grid.size() << " rows";
  }
  // The first fault in the document ends the decoding, as in a small part.
  EXPECT_THAT(
      [&] {
        // The bad value sits in row 60,000 of 70,000, so many rows decode before it, and this
        // first fault alone is reported.
        decode(XlsxPackage{{{"Sheet1", worksheet(largeSheetData(rows, 60'000))}}, formatStyles, strings, true}
                   .build());
      },
      ThrowsMessage<FormatError>(StrEq("'x' in cell B60000 of sheet 'Sheet1' is no number")));
  EXPECT_THAT(
      [&] {
        // An unclosed row after the last one breaks the XML. The line and column in the message
        // are not fixed, so only its start and end are checked.
        decode(XlsxPackage{
            {{"Sheet1", worksheet(largeSheetData(rows) + "<row r=\"1\">")}}, formatStyles, strings, true}
                   .build());
      },
      ThrowsMessage<XmlError>(
          ::testing::AllOf(StartsWith("XML error in 'xl/worksheets/sheet1.xml' at line 1, column "),
                           ::testing::EndsWith(": mismatched tag"))));
}

// Shared strings of more than 4 MiB are read beside the worksheet: the cells that use them come out
// as with the strings read first, and so does the first fault of the workbook.
TEST(XlsxWorksheet, largeSharedStringsReadBesideTheWorksheetGiveTheSameTableAndFaults) {
  constexpr std::size_t itemCount = 120'000;
  std::string si;
  for (std::size_t i = 0; i < itemCount; ++i) {
    // Every seventh item has doubled and trailing spaces, which the expected texts keep, so t text
    // is not trimmed.
    si += "<si><t>item " + std::to_string(i) +
          (i % 7 == 0 ? "  with  spaces " : " plain text of the string") + "</t></si>";
  }
  ASSERT_GT(si.size(), 4u * 1024 * 1024);
  // Rows that use strings from the first and the last items, with a number between them.
  const auto sheet = [](std::size_t rows, const std::string& extra) {
    std::string data;
    for (std::size_t i = 1; i <= rows; ++i) {
      const std::string n = std::to_string(i);
      data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(i % 3) +
              "</v></c><c r=\"B" + n + "\"><v>" + n + "</v></c><c r=\"C" + n + "\" t=\"s\"><v>" +
              std::to_string(itemCount - i) + "</v></c></row>";
    }
    return worksheet(data + extra);
  };
  const auto package = [&](const std::string& worksheetPart, const std::string& items) {
    return XlsxPackage{{{"Sheet1", worksheetPart}}, formatStyles, sharedStrings(items), true}.build();
  };
  constexpr std::size_t rows = 30'000;
  Grid expected;
  const auto text = [](std::size_t i) {
    return "s:item " + std::to_string(i) + (i % 7 == 0 ? "  with  spaces " : " plain text of the string");
  };
  // Column A uses items 0 to 2, and column C counts down from item 119999 to 90000, so both ends
  // of the list are read.
  for (std::size_t i = 1; i <= rows; ++i)
    expected.push_back({text(i % 3), "i:" + std::to_string(i), text(itemCount - i)});
  // With neither part broken, the table is the same as with the strings read first.
  EXPECT_TRUE(values(table(*decode(package(sheet(rows, ""), si)), "Sheet1")) == expected);

  struct Case {
    const char* rule;
    std::string worksheetPart;
    std::string items;
    const char* message;
  };
  // A row after the last one, whose A1 uses index 120000, one past the end of the list.
  const std::string far = "<row r=\"" + std::to_string(rows + 1) + "\"><c r=\"A1\" t=\"s\"><v>" +
                          std::to_string(itemCount) + "</v></c></row>";
  // When both parts hold a fault, the one earlier in the worksheet decides, as it would with the
  // strings read first. A broken string list wins over a broken worksheet.
  const Case cases[] = {
      {"an index beyond the strings", sheet(rows, far), si,
       "Shared-string index 120000 of cell A1 of sheet 'Sheet1' is outside the 120000 shared strings"},
      {"a negative index", sheet(10, "<row r=\"11\"><c r=\"B11\" t=\"s\"><v>-1</v></c></row>"), si,
       "Shared-string index -1 of cell B11 of sheet 'Sheet1' is outside the 120000 shared strings"},
      {"an index beyond the strings before a number that is none",
       sheet(10, far + "<row r=\"99999\"><c r=\"A99999\"><v>x</v></c></row>"), si,
       "Shared-string index 120000 of cell A1 of sheet 'Sheet1' is outside the 120000 shared strings"},
      {"a number that is none before an index beyond the strings",
       sheet(10, "<row r=\"99\"><c r=\"A99\"><v>x</v></c></row>" + far), si,
       "'x' in cell A99 of sheet 'Sheet1' is no number"},
      {"broken shared strings before a broken worksheet", sheet(rows, "<row r=\"1\">"), si + "<si>",
       "XML error in 'xl/sharedStrings.xml' at line 1, column "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const std::string bytes = package(c.worksheetPart, c.items);
    // StartsWith is used because the XML error's position and text vary. The other expected
    // messages are whole.
    EXPECT_THAT([&] { decode(bytes); }, ThrowsMessage<Error>(StartsWith(c.message)));
  }
}

}  // namespace
}  // namespace vellor::test
