/*
 * Tests the step that turns decoded tables into sheets, and reading workbook files through
 * Spreadsheet. sheetsFromTables writes each value kind as cell text, gives cells with a style
 * their colours and all other cells the default style, and keeps table order. A Spreadsheet read
 * follows the workbook's own sheet order and pads gaps with empty cells. The two cell forms, texts
 * made while decoding and texts made from decoded values, must give the same sheets or the same
 * error. A failed read leaves the sheets of the last good read in place. tablesOf and
 * describeStyles shape the inputs and outputs so that each test compares whole grids at once.
 */
#include "spreadsheet/workbook_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/vo/style.h"
#include "support/package_builder.h"
#include "support/sheet_grid.h"

namespace vellor {
namespace {

using test::PackageBuilder;
using test::TempDir;
using test::worksheet;
using Grid = std::vector<Row>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using Values = std::vector<std::vector<DecodedValue>>;
using Styles = std::vector<std::vector<const CellStyle*>>;

// Inserts the tables in vector order, so the tests below can check that sheets come out in that
// same order.
OrderedMap<SpreadsheetTable> tablesOf(std::vector<std::pair<std::string, SpreadsheetTable>> tables) {
  OrderedMap<SpreadsheetTable> map;
  for (auto& [name, table] : tables) {
    map.set(name, std::move(table));
  }
  return map;
}

// Each style row as "foreground/background" texts, "default" for the default colours; align,
// bold and italic must be those of the default style.
std::vector<std::vector<std::string>> describeStyles(const Sheet& sheet) {
  std::vector<std::vector<std::string>> rows;
  for (const StyleRow& row : styleGrid(sheet)) {
    std::vector<std::string>& described = rows.emplace_back();
    for (const Style* style : row) {
      // These checks fail the calling test if any cell gets a non-default align, bold or italic,
      // since the returned text records colours only.
      EXPECT_EQ(style->align(), "left");
      EXPECT_FALSE(style->bold());
      EXPECT_FALSE(style->italic());
      // Uses Style equality, which looks at colours only, so any style with the default colour
      // pair reads "default".
      described.push_back(
          *style == Style::defaultStyle() ? "default" : style->fontColor() + "/" + style->backgroundColor());
    }
  }
  return rows;
}

TEST(WorkbookImport, turnsEveryKindOfValueIntoText) {
  const DecodedValue absent;
  // One row of thirteen values and no styles; in every table here, the two trailing numbers match
  // the row and column counts of the values.
  const auto sheets =
      sheetsFromTables(tablesOf({{"Kinds",
                                  {Values{{std::int64_t{3}, std::int64_t{-42}, 3.0, 0.1, 123456789.0, 1e21,
                                           -0.0, std::numeric_limits<double>::quiet_NaN(), true, false,
                                           absent, std::string("a\nb"), std::string("x")}},
                                   Styles{}, 1, 13}}}));
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].first, "Kinds");
  // Integers print without a decimal point, while a whole double keeps ".0" (3.0 gives "3.0").
  // 1e21 gives "1e+21", negative zero keeps its sign, NaN gives "NaN", booleans give words, and
  // the absent value gives the empty text.
  EXPECT_EQ(grid(*sheets[0].second), (Grid{{"3", "-42", "3.0", "0.1", "123456789.0", "1e+21", "-0.0", "NaN",
                                            "true", "false", "", "a&hrtb", "x"}}));
}

TEST(WorkbookImport, givesPresentStylesTheirColoursAndEveryOtherCellTheDefault) {
  const CellStyle red{"FFFF0000", "FFFFFFFF"};
  const CellStyle blue{"FF000000", "FF0000FF"};
  const CellStyle green{"FF00FF00", "FFFFFFFF"};
  const DecodedValue one = std::int64_t{1};
  // The style rows are shorter than the value rows. Row 0 has three entries, row 1 only one, and
  // row 2 none at all, which tests both nullptr and missing entries.
  const auto sheets = sheetsFromTables(tablesOf({{"Styled",
                                                  {Values{{one, one, one}, {one, one, one}, {one, one, one}},
                                                   Styles{{&red, nullptr, &blue}, {&green}}, 3, 3}}}));
  ASSERT_EQ(sheets.size(), 1u);
  using Lines = std::vector<std::vector<std::string>>;
  // Trace: row 0 gives its own colours, default for the nullptr, then its own colours. Row 1 gives
  // green's colours and then default for the two missing entries. Row 2 is default throughout.
  EXPECT_EQ(describeStyles(*sheets[0].second), (Lines{
                                                   {"FFFF0000/FFFFFFFF", "default", "FF000000/FF0000FF"},
                                                   {"FF00FF00/FFFFFFFF", "default", "default"},
                                                   {"default", "default", "default"},
                                               }));
}

TEST(WorkbookImport, keepsTableOrderAndEmptyTables) {
  // The middle table has no rows or columns, yet it must still become a sheet in its place.
  const auto sheets = sheetsFromTables(tablesOf({
      {"Zeta", {Values{{std::string("z")}}, Styles{{nullptr}}, 1, 1}},
      {"Empty", {Values{}, Styles{}, 0, 0}},
      {"Alpha", {Values{{std::string("a"), std::string("b")}}, Styles{}, 1, 2}},
  }));
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].first, "Zeta");
  EXPECT_EQ(sheets[1].first, "Empty");
  EXPECT_EQ(sheets[2].first, "Alpha");
  EXPECT_EQ(grid(*sheets[0].second), (Grid{{"z"}}));
  // A 0-by-0 table gives a sheet whose grid is empty.
  EXPECT_THAT(grid(*sheets[1].second), IsEmpty());
  EXPECT_EQ(grid(*sheets[2].second), (Grid{{"a", "b"}}));
}

// Relationship ids rId1 to rId3 point at sheet1.xml to sheet3.xml in the same numeric order.
constexpr const char* workbookRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\""
    " Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\""
    " Target=\"worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\""
    " Target=\"worksheets/sheet3.xml\"/>"
    "</Relationships>";

std::string threeSheetWorkbook() {
  // The sheet entries do not line up with the file numbers. Week refers to rId2 and so to
  // sheet2.xml, and Notes refers to rId1 and so to sheet1.xml. A reader that took file order or id
  // order would swap them.
  return PackageBuilder()
      .add("xl/workbook.xml",
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
           "<sheet name=\"Week\" sheetId=\"1\" r:id=\"rId2\"/>"
           "<sheet name=\"Notes\" sheetId=\"2\" r:id=\"rId1\"/>"
           "<sheet name=\"Blank\" sheetId=\"3\" r:id=\"rId3\"/>"
           "</sheets></workbook>")
      .add("xl/_rels/workbook.xml.rels", workbookRelationships)
      .add("xl/worksheets/sheet1.xml",
           worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>note</t></is></c></row>"))
      .add(
          "xl/worksheets/sheet2.xml",
          worksheet(
              "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>day</t></is></c><c r=\"C1\"><v>3</v></c></row>"
              "<row r=\"3\"><c r=\"B3\" t=\"b\"><v>1</v></c><c r=\"C3\"><v>0.5</v></c></row>"),
          true)
      .add("xl/worksheets/sheet3.xml", worksheet(""))
      .build();
}

TEST(WorkbookImport, readsAWorkbookFileIntoSheetsInWorkbookOrder) {
  const TempDir dir;
  test::writeFile(dir.file("plan.xlsx"), threeSheetWorkbook());
  Spreadsheet spreadsheet(dir.file("plan.xlsx"));
  spreadsheet.readSync();
  EXPECT_THAT(spreadsheet.getSheets(), ElementsAre("Week", "Notes", "Blank"));
  // In Week, row 2 is absent from the XML and B1 has no cell, so both come back as empty texts
  // padded to three columns. The boolean 1 in B3 reads "true".
  EXPECT_EQ(grid(*spreadsheet.getSheet("Week")), (Grid{{"day", "", "3"}, {"", "", ""}, {"", "true", "0.5"}}));
  EXPECT_EQ(grid(*spreadsheet.getSheet("Notes")), (Grid{{"note"}}));
  // The third worksheet has no rows, so its sheet is listed but its grid is empty.
  EXPECT_THAT(grid(*spreadsheet.getSheet("Blank")), IsEmpty());
}

// The sheets of a workbook, its cells decoded in the form asked for.
std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> sheetsOf(const std::string& bytes,
                                                                           CellForm form) {
  // Both cell forms pass through the same decoder and the same sheetsFromTables call, so any
  // difference between them lies in how the cell texts are made.
  const auto decoder = SpreadsheetDecoder::decodeBytes(bytes, "workbook", form);
  return sheetsFromTables(decoder->takeTables(), form);
}

// A decoder that makes the sheet texts as it reads gives the very sheets that the import makes of
// the decoded values: every fixture, and texts the rewrite changes, among shared strings used
// more than once, inline strings, numbers, booleans, dates and ods cells.
TEST(WorkbookImport, sheetTextsMadeWhileReadingGiveTheSameSheets) {
  // A preserved shared string with leading and trailing spaces and a tab. Index 0 is used by both
  // A1 and C1, so a shared text read twice is covered.
  const std::string rewritten = "<si><t xml:space=\"preserve\">  two  spaces\ttab </t></si>";
  std::vector<std::pair<std::string, std::string>> workbooks = {
      {"rewritten texts",
       test::XlsxPackage{
           {{"S", worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"s\"><v>0</v></c><c r=\"D1\" t=\"inlineStr\"><is><t> a\nb "
                            "</t></is></c><c r=\"E1\" t=\"b\"><v>1</v></c><c r=\"F1\"><v>1e21</v></c>"
                            "<c r=\"G1\"><v>-0</v></c><c r=\"H1\" t=\"str\"><v>\xC2\xAD"
                            "x</v></c></row><row r=\"3\"><c r=\"B3\" t=\"s\"><v>2</v></c></row>")}},
           std::nullopt,
           test::sharedStrings(rewritten + "<si><t>plain</t></si><si><t>   </t></si>")}
           .build()},
      {"three sheets", threeSheetWorkbook()},
      {"ods",
       test::odsPackage(
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
           "<table:table table:name=\"T\"><table:table-row><table:table-cell><text:p> a  b</text:p>"
           "<text:p>c</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
           "office:value=\"2.50\"/><table:table-cell office:value-type=\"boolean\" "
           "office:boolean-value=\"true\" table:number-columns-repeated=\"2\"/></table:table-row>"
           "</table:table></office:spreadsheet></office:body></office:document-content>")},
  };
  // Adds every .xlsx and .ods file found anywhere under the fixtures directory, subfolders
  // included.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VELLOR_FIXTURES_DIR)) {
    const std::string path = entry.path().string();
    if (path.ends_with(".xlsx") || path.ends_with(".ods")) workbooks.emplace_back(path, test::readFile(path));
  }
  for (const auto& [name, bytes] : workbooks) {
    SCOPED_TRACE(name);
    std::vector<std::pair<std::string, std::shared_ptr<const Sheet>>> decoded;
    try {
      // Decodes in the decoded-value form first. If that throws, the sheet-text form must throw an
      // Error with the same message, and the comparison below is skipped.
      decoded = sheetsOf(bytes, CellForm::decoded);
    } catch (const Error& error) {
      // A workbook that fails fails alike.
      EXPECT_THAT([&] { sheetsOf(bytes, CellForm::sheetText); }, ThrowsMessage<Error>(StrEq(error.what())));
      continue;
    }
    const auto made = sheetsOf(bytes, CellForm::sheetText);
    // Sheets are matched by position, so the names, texts and style descriptions must agree sheet
    // by sheet and in the same order.
    ASSERT_EQ(made.size(), decoded.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(made[i].first, decoded[i].first);
      EXPECT_EQ(grid(*made[i].second), grid(*decoded[i].second));
      EXPECT_EQ(describeStyles(*made[i].second), describeStyles(*decoded[i].second));
    }
  }
}

TEST(WorkbookImport, aFailedReadLeavesTheSheetsAsTheyWere) {
  const TempDir dir;
  const std::string file = dir.file("plan.xlsx");
  test::writeFile(file, threeSheetWorkbook());
  Spreadsheet spreadsheet(file);
  // The first read succeeds and sets up the three sheets that every later failed read must leave
  // untouched.
  spreadsheet.readSync();

  struct Case {
    const char* rule;
    std::string bytes;
    const char* kind;
    const char* message;
  };
  // A ZIP without a known spreadsheet package raises UnsupportedError, while bytes that are not a
  // ZIP raise FormatError. The kind field selects which exception type to expect.
  const Case cases[] = {
      {"no package format", PackageBuilder().add("content.xml", "<a/>").build(), "unsupported",
       "Spreadsheet format unsupported"},
      {"no ZIP archive", "plain text", "format", "Not a zip archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Overwrites the same path, so each readSync reads the new bytes from disk.
    test::writeFile(file, c.bytes);
    if (std::string(c.kind) == "unsupported") {
      EXPECT_THAT([&] { spreadsheet.readSync(); }, ThrowsMessage<UnsupportedError>(StrEq(c.message)));
    } else {
      EXPECT_THAT([&] { spreadsheet.readSync(); }, ThrowsMessage<FormatError>(StrEq(c.message)));
    }
    EXPECT_THAT(spreadsheet.getSheets(), ElementsAre("Week", "Notes", "Blank"));
  }
  // With the file gone, the read fails with FileSystemError, and the earlier sheets must still be
  // listed.
  std::filesystem::remove(file);
  EXPECT_THROW(spreadsheet.readSync(), FileSystemError);
  EXPECT_THAT(spreadsheet.getSheets(), ElementsAre("Week", "Notes", "Blank"));
}

}  // namespace
}  // namespace vellor
