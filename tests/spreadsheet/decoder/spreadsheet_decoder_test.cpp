/*
 * Tests the decoder's public entry point, decodeBytes, and its protected helpers. Archives built
 * by PackageBuilder are fed to decodeBytes to check which concrete decoder is chosen, or which
 * error it throws for unknown, encrypted, legacy and malformed input. DecoderFrame exposes the
 * protected statics, so the tests can call them directly. Those calls cover table normalisation to
 * the counted rectangle, the cell-count limit, counting of filled rows and columns, and line-end
 * handling. formatOf tells the chosen decoder apart by dynamic type.
 */
#include "spreadsheet/decoder/spreadsheet_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/decoder/impl/ods_decoder.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
#include "support/decoded_grid.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using test::PackageBuilder;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Re-exports protected members of SpreadsheetDecoder through using-declarations, so the tests can
// call them as DecoderFrame::name. The tests only use it as a scope and never create one.
struct DecoderFrame : SpreadsheetDecoder {
  using SpreadsheetDecoder::_countFilledColumn;
  using SpreadsheetDecoder::_countFilledRow;
  using SpreadsheetDecoder::_isEmptyRow;
  using SpreadsheetDecoder::_isNotEmptyRow;
  using SpreadsheetDecoder::_normalizeNewLine;
  using SpreadsheetDecoder::_normalizeTable;
  using SpreadsheetDecoder::_spreasheetExtensionMap;
};

constexpr const char* odsType = "application/vnd.oasis.opendocument.spreadsheet";
// A content part whose spreadsheet body holds no tables, so any package recognised as ods here
// decodes to an empty table map.
constexpr const char* emptyOdsContent =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
    "<office:body><office:spreadsheet/></office:body></office:document-content>";
// A workbook with an empty sheets list, so a package recognised as xlsx decodes to no tables.
constexpr const char* emptyWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>";

// Namespace of the package relationship files, shared by the root relationships and the workbook's
// own relationships.
constexpr const char* packageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* workbookType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// A package whose officeDocument relationship names `part`, with the content types given.
PackageBuilder packageWithMainPart(const std::string& part, const std::string& contentTypes) {
  // The officeDocument relationship uses the purl.oclc.org type URI, so every case built here also
  // checks that detection accepts that form.
  PackageBuilder package;
  package.add("_rels/.rels",
              std::string("<Relationships xmlns=\"") + packageRelationships +
                  "\"><Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/"
                  "relationships/officeDocument\" Target=\"" +
                  part + "\"/></Relationships>");
  package.add("[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">" +
                  contentTypes + "</Types>");
  return package;
}

// Builds META-INF/manifest.xml with a root entry "/" carrying rootType; contentEntry is appended
// verbatim after it, which lets a test add a per-file entry such as one with encryption data.
std::string manifest(const std::string& rootType, const std::string& contentEntry = "") {
  return "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
         "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"" +
         rootType + "\"/>" + contentEntry + "</manifest:manifest>";
}

// Returns "other" for any further subclass, so an unexpected decoder shows up as a mismatch in the
// comparison and not as a crash.
std::string formatOf(const SpreadsheetDecoder& decoder) {
  if (dynamic_cast<const OdsDecoder*>(&decoder) != nullptr) {
    return "ods";
  }
  return dynamic_cast<const XlsxDecoder*>(&decoder) != nullptr ? "xlsx" : "other";
}

TEST(SpreadsheetDecoder, extensionMapNamesBothMediaTypes) {
  // ElementsAre checks the order and that there are exactly two entries, so adding a third
  // extension or reordering the map fails here.
  EXPECT_THAT(DecoderFrame::_spreasheetExtensionMap(),
              ElementsAre(Pair("ods", odsType),
                          Pair("xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")));
}

TEST(SpreadsheetDecoder, recognisesTheFormatFromTheMembers) {
  struct Case {
    const char* rule;
    PackageBuilder package;
    const char* format;
  };
  // Across these cases, the mimetype member wins over any workbook part, but a leading UTF-8
  // byte-order mark is dropped and a deflated member counts. Through the relationships, an
  // Override PartName matches case-insensitively ("/BOOK/main.xml" against "/book/main.xml"). A
  // relationship target also finds a member stored in other case ("xl/workbook.xml" finds
  // "XL/Workbook.xml").
  const Case cases[] = {
      {"the spreadsheet media type gives ods",
       PackageBuilder().add("mimetype", odsType).add("content.xml", emptyOdsContent), "ods"},
      {"the media type wins over a workbook part",
       PackageBuilder()
           .add("mimetype", odsType)
           .add("content.xml", emptyOdsContent)
           .add("xl/workbook.xml", emptyWorkbook),
       "ods"},
      {"a byte-order mark before the media type is dropped",
       PackageBuilder()
           .add("mimetype", std::string("\xEF\xBB\xBF") + odsType)
           .add("content.xml", emptyOdsContent),
       "ods"},
      {"a deflated mimetype counts alike",
       PackageBuilder().add("mimetype", odsType, true).add("content.xml", emptyOdsContent), "ods"},
      {"a workbook part without mimetype gives xlsx", PackageBuilder().add("xl/workbook.xml", emptyWorkbook),
       "xlsx"},
      {"a workbook part stored with a backslash", PackageBuilder().add("xl\\workbook.xml", emptyWorkbook),
       "xlsx"},
      {"the package relationships name the workbook part",
       packageWithMainPart(
           "/book/main.xml",
           std::string("<Override PartName=\"/BOOK/main.xml\" ContentType=\"") + workbookType + "\"/>")
           .add("book/main.xml", emptyWorkbook),
       "xlsx"},
      {"a workbook part in other case found through the relationships",
       packageWithMainPart("xl/workbook.xml",
                           "<Default Extension=\"XML\" "
                           "ContentType=\"application/vnd.ms-excel.sheet.macroEnabled.main+xml\"/>")
           .add("XL/Workbook.xml", emptyWorkbook),
       "xlsx"},
      {"a manifest names the spreadsheet media type",
       PackageBuilder().add("META-INF/manifest.xml", manifest(odsType)).add("content.xml", emptyOdsContent),
       "ods"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::unique_ptr<SpreadsheetDecoder> decoder;
    // ASSERT leaves the whole test on a throw, so decoder is never dereferenced while still null.
    ASSERT_NO_THROW(decoder = SpreadsheetDecoder::decodeBytes(c.package.build()));
    EXPECT_EQ(formatOf(*decoder), c.format);
    // Every package here carries an empty spreadsheet or workbook, so a recognised format must
    // still decode without any tables.
    EXPECT_TRUE(decoder->tables().empty());
  }
}

TEST(SpreadsheetDecoder, refusesPackagesOfNoKnownFormat) {
  struct Case {
    const char* rule;
    PackageBuilder package;
  };
  // Detection is strict: the media type must match byte for byte (no trailing line feed, no
  // leading space, same case). Member names are case-sensitive unless a relationship leads to
  // them. A main part needs a spreadsheet content type, and a manifest alone, without content.xml,
  // is not enough.
  const Case cases[] = {
      {"another media type, even with a workbook part",
       PackageBuilder()
           .add("mimetype", "application/vnd.oasis.opendocument.text")
           .add("xl/workbook.xml", emptyWorkbook)},
      {"the media type followed by a line feed",
       PackageBuilder().add("mimetype", std::string(odsType) + "\n").add("content.xml", emptyOdsContent)},
      {"the media type after a space", PackageBuilder().add("mimetype", std::string(" ") + odsType)},
      {"the media type in other case",
       PackageBuilder().add("mimetype", "application/vnd.oasis.opendocument.SPREADSHEET")},
      {"an empty mimetype", PackageBuilder().add("mimetype", "").add("xl/workbook.xml", emptyWorkbook)},
      {"an empty archive", PackageBuilder()},
      {"content without mimetype", PackageBuilder().add("content.xml", emptyOdsContent)},
      {"a workbook part in other case", PackageBuilder().add("XL/workbook.xml", emptyWorkbook)},
      {"a mimetype in other case",
       PackageBuilder().add("MIMETYPE", odsType).add("content.xml", emptyOdsContent)},
      {"the main part of a text document",
       packageWithMainPart("word/document.xml",
                           "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>")
           .add("word/document.xml", emptyWorkbook)},
      {"a main part without content type",
       packageWithMainPart("book.xml", "").add("book.xml", emptyWorkbook)},
      {"a manifest of a text document",
       PackageBuilder()
           .add("META-INF/manifest.xml", manifest("application/vnd.oasis.opendocument.text"))
           .add("content.xml", emptyOdsContent)},
      {"a manifest without content", PackageBuilder().add("META-INF/manifest.xml", manifest(odsType))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Every refusal must be an UnsupportedError with exactly this message; the (void) discards the
    // decoder that a wrong acceptance would return.
    EXPECT_THAT([&] { (void)SpreadsheetDecoder::decodeBytes(c.package.build()); },
                ThrowsMessage<UnsupportedError>(StrEq("Spreadsheet format unsupported")));
  }
}

// The worksheet target "sheets/one.xml", listed in book/_rels/main.xml.rels, must resolve against
// the workbook's folder to book/sheets/one.xml, not against the package root.
TEST(SpreadsheetDecoder, aWorkbookPartElsewhereFindsItsPartsRelativeToItself) {
  const std::string relationships =
      std::string("<Relationships xmlns=\"") + packageRelationships +
      "\"><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
      "2006/relationships/worksheet\" Target=\"sheets/one.xml\"/></Relationships>";
  const auto decoder = SpreadsheetDecoder::decodeBytes(
      packageWithMainPart(
          "book/main.xml",
          std::string("<Override PartName=\"/book/main.xml\" ContentType=\"") + workbookType + "\"/>")
          .add("book/main.xml",
               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
               "<sheet name=\"One\" r:id=\"r1\"/></sheets></workbook>")
          .add("book/_rels/main.xml.rels", relationships)
          .add("book/sheets/one.xml",
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
               "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>")
          .build());
  ASSERT_EQ(decoder->tables().size(), 1u);
  // The sheet is looked up by its name "One", and the cell text 7 must come back as an integer,
  // not as text or a real.
  EXPECT_EQ(decoder->tables().find("One")->valueRows(),
            (std::vector<std::vector<DecodedValue>>{{DecodedValue(std::int64_t{7})}}));
}

TEST(SpreadsheetDecoder, saysWhatAWorkbookItCannotReadIs) {
  // A compound file whose directory holds an "EncryptionInfo" stream: the encrypted package.
  std::string encrypted = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1024 - 8, '\0');
  const std::u16string name = u"EncryptionInfo";
  // Writes the stream name as UTF-16LE into the directory entry at 512 + 128. Each character's low
  // byte goes at an even offset, and its high byte stays zero because every character is ASCII.
  for (std::size_t i = 0; i < name.size(); ++i) encrypted[512 + 128 + 2 * i] = static_cast<char>(name[i]);
  // The name's length in bytes, terminator included: (14 + 1) * 2 = 30.
  encrypted[512 + 128 + 64] = static_cast<char>((name.size() + 1) * 2);
  // Sets the entry's type byte, so the entry reads as the stream that the comment above names.
  encrypted[512 + 128 + 66] = 2;
  // The same header with no named directory entry, which the decoder must report as a legacy
  // binary workbook and not as an encrypted one.
  const std::string legacy = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(1024 - 8, '\0');
  // An ods package whose manifest gives content.xml encryption data must get the password message
  // too, and that message names the file name passed in, not the detected format.
  const std::string encryptedOds =
      PackageBuilder()
          .add("mimetype", odsType)
          .add("content.xml", "\x93\x01binary")
          .add("META-INF/manifest.xml",
               manifest(
                   odsType,
                   "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
                   "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\"/></manifest:file-entry>"))
          .build();
  // One message serves both the encrypted compound file and the encrypted ods.
  const std::string password =
      "'week.xlsx' is protected with a password; save it without one and choose it again";
  EXPECT_THAT([&] { (void)SpreadsheetDecoder::decodeBytes(encrypted, "week.xlsx"); },
              ThrowsMessage<UnsupportedError>(StrEq(password)));
  EXPECT_THAT([&] { (void)SpreadsheetDecoder::decodeBytes(encryptedOds, "week.xlsx"); },
              ThrowsMessage<UnsupportedError>(StrEq(password)));
  EXPECT_THAT([&] { (void)SpreadsheetDecoder::decodeBytes(legacy, "week.xlsx"); },
              ThrowsMessage<UnsupportedError>(StrEq(
                  "'week.xlsx' is a legacy binary workbook (xls); save it as xlsx and choose it again")));
}

TEST(SpreadsheetDecoder, errorsOfArchiveAndMediaTypePassUnchanged) {
  // Starting with "PK" is not enough: the archive reader's FormatError must reach the caller
  // unchanged, not turned into UnsupportedError.
  EXPECT_THAT([] { (void)SpreadsheetDecoder::decodeBytes("PK this is no archive"); },
              ThrowsMessage<FormatError>(StrEq("Not a zip archive")));
  const std::string latin1 =
      PackageBuilder().add("mimetype", "application/vnd.oasis.opendocument.spr\xE9").build();
  EXPECT_THAT([&] { (void)SpreadsheetDecoder::decodeBytes(latin1); },
              ThrowsMessage<DecodingError>(StartsWith("Invalid UTF-8 in 'mimetype'")));
}

// A table as text, one line per row: values as test::show writes them, then styles by their
// foreground ("-" for none) between bars.
std::vector<std::string> describe(const SpreadsheetTable& table) {
  std::vector<std::string> lines;
  for (const auto& row : table.valueRows()) {
    std::string line;
    for (const DecodedValue& value : row) line += (line.empty() ? "" : " ") + test::show(value);
    lines.push_back("[" + line + "]");
  }
  for (const auto& row : table.styleRows()) {
    std::string line;
    for (const CellStyle* style : row) {
      line += line.empty() ? "" : " ";
      // Padding puts nullptr in style rows, shown as "-", while the default style stays a real
      // pointer and shows its own foreground.
      line += style == nullptr ? "-" : style->foreground;
    }
    lines.push_back("|" + line + "|");
  }
  return lines;
}

TEST(SpreadsheetDecoder, normalisesTablesToTheCountedRectangle) {
  const CellStyle red{"R", "FFFFFFFF"};
  const CellStyle& plain = CellStyle::defaultStyle();
  const DecodedValue absent;
  using Values = std::vector<std::vector<DecodedValue>>;
  using Styles = std::vector<std::vector<const CellStyle*>>;
  struct Case {
    const char* rule;
    SpreadsheetTable table;
    std::vector<std::string> expected;
  };
  // The aggregate order is values, styles, maxRows, maxCols. Rows and columns beyond the counts
  // are cut, short rows are padded with absent values and null styles, and value rows and style
  // rows are cut or padded separately. With zero rows nothing is left, whatever the column count.
  const Case cases[] = {
      {"rows and columns past the counts are cut",
       {Values{{std::int64_t{1}, absent}, {absent}}, Styles{{&red, &red}, {&red}}, 1, 1},
       {"[i:1]", "|R|"}},
      {"a table that never got a value loses every row",
       {Values{{absent, absent}, {}}, Styles{{&red}, {}}, 0, 0},
       {}},
      {"short rows are padded with absent values and absent styles",
       {Values{{std::int64_t{1}}, {}, {absent, absent, std::int64_t{3}}},
        Styles{{&red}, {}, {&plain, &plain, &red}}, 3, 3},
       {"[i:1 - -]", "[- - -]", "[- - i:3]", "|R - -|", "|- - -|", "|FF000000 FF000000 R|"}},
      {"style rows keep their own length until cut or padded",
       {Values{{std::string("a"), std::string("")}}, Styles{{&red, &red, &red, &red}}, 1, 2},
       {"[s:a s:]", "|R R|"}},
      {"columns without rows stay no rows", {Values{}, Styles{}, 0, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // A copy, because the cases are const and _normalizeTable changes the table in place.
    SpreadsheetTable table = c.table;
    DecoderFrame::_normalizeTable(table);
    EXPECT_THAT(describe(table), ::testing::ElementsAreArray(c.expected));
    // Normalisation only reshapes the rows and leaves both counts as they were.
    EXPECT_EQ(table.maxRows, c.table.maxRows);
    EXPECT_EQ(table.maxCols, c.table.maxCols);
  }
}

TEST(SpreadsheetDecoder, refusesTablesBeyondTheSizeLimit) {
  struct Case {
    const char* rule;
    std::int64_t rows;
    std::int64_t columns;
    const char* message;  // nullptr: accepted
  };
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // The limit is 50,000,000 cells: 200,000 x 14 = 2,800,000 passes, and 0 rows pass even with the
  // largest column count. The worksheet grid 1,048,576 x 16,384 = 17,179,869,184 is refused. So is
  // largest x largest, whose product does not fit in 64 bits, so the check must not let it wrap
  // into a small number.
  const Case cases[] = {
      {"exactly the limit", 50'000'000, 1, nullptr},
      {"a common big sheet", 200'000, 14, nullptr},
      {"no rows", 0, largest, nullptr},
      {"one cell beyond", 50'000'001, 1,
       "Sheet 'S' is too large: 50000001 rows x 1 columns exceed the limit of 50000000 cells"},
      {"the whole grid of a worksheet", 1'048'576, 16'384,
       "Sheet 'S' is too large: 1048576 rows x 16384 columns exceed the limit of 50000000 cells"},
      {"a product beyond 64 bits", largest, largest,
       "Sheet 'S' is too large: 9223372036854775807 rows x 9223372036854775807 columns exceed the limit of "
       "50000000 cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(checkTableSize("S", c.rows, c.columns));
    } else {
      EXPECT_THAT([&] { checkTableSize("S", c.rows, c.columns); },
                  ThrowsMessage<RangeError>(StrEq(c.message)));
    }
  }
  // The check comes before any padding.
  SpreadsheetTable wide{{{std::int64_t{1}}}, {{nullptr}}, 1'000'000, 1'000};
  EXPECT_THAT(
      [&] { DecoderFrame::_normalizeTable(wide, "Wide"); },
      ThrowsMessage<RangeError>(StrEq(
          "Sheet 'Wide' is too large: 1000000 rows x 1000 columns exceed the limit of 50000000 cells")));
  // The single row still holds one cell, which shows the throw came before any padding.
  EXPECT_EQ(wide.valueRows().front().size(), 1u);
}

TEST(SpreadsheetDecoder, countsTheFilledRectangle) {
  SpreadsheetTable table;
  // Rows of cells as the decoders make them.
  CellCodec make = table.cellCodec();
  const auto cells = [&make](const std::vector<DecodedValue>& values) {
    std::vector<Cell> row;
    for (const DecodedValue& value : values) row.push_back(cellOf(make, value));
    return row;
  };
  const DecodedValue absent;
  const std::vector<Cell> empty;
  const std::vector<Cell> onlyAbsent = cells({absent, absent});
  const std::vector<Cell> emptyText = cells({std::string()});
  const std::vector<Cell> zero = cells({absent, std::int64_t{0}});
  const std::vector<Cell> falseValue = cells({false});
  // Only a row with no cells, or with absent cells only, is empty; an empty string, zero and false
  // all count as filled.
  EXPECT_TRUE(DecoderFrame::_isEmptyRow(empty));
  EXPECT_TRUE(DecoderFrame::_isEmptyRow(onlyAbsent));
  EXPECT_FALSE(DecoderFrame::_isEmptyRow(emptyText));
  EXPECT_FALSE(DecoderFrame::_isEmptyRow(zero));
  EXPECT_FALSE(DecoderFrame::_isEmptyRow(falseValue));
  EXPECT_TRUE(DecoderFrame::_isNotEmptyRow(zero));

  // The store now holds three rows, the count a filled row is measured against.
  table.store.appendEmptyRows(3);
  DecoderFrame::_countFilledRow(table, onlyAbsent);
  EXPECT_EQ(table.maxRows, 0);
  // A filled row raises maxRows to the store's row count, 3; the absent row before it left the
  // count at 0.
  DecoderFrame::_countFilledRow(table, zero);
  EXPECT_EQ(table.maxRows, 3);
  table.maxRows = 5;
  // The count never goes down: with 5 already set, a filled row at row 3 leaves it at 5.
  DecoderFrame::_countFilledRow(table, zero);
  EXPECT_EQ(table.maxRows, 5);

  // The first argument is the column count of the row and the second its last cell; an absent last
  // cell leaves maxCols at 0.
  DecoderFrame::_countFilledColumn(table, onlyAbsent.size(), onlyAbsent.back());
  EXPECT_EQ(table.maxCols, 0);
  DecoderFrame::_countFilledColumn(table, zero.size(), zero.back());
  EXPECT_EQ(table.maxCols, 2);
  // A filled last cell in a row of one column keeps maxCols at 2, since the count only grows.
  DecoderFrame::_countFilledColumn(table, emptyText.size(), emptyText.back());
  EXPECT_EQ(table.maxCols, 2);
}

TEST(SpreadsheetDecoder, normalisesLineEnds) {
  struct Case {
    const char* rule;
    const char* text;
    const char* expected;
  };
  // Only a CR directly followed by LF collapses. A lone CR and an LF CR pair stay. In "\r\r\n" the
  // first CR is lone and is kept, and the pair becomes LF, giving "\r\n".
  const Case cases[] = {
      {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
      {"a lone CR stays", "a\rb\r", "a\rb\r"},
      {"CR before CR LF", "\r\r\n", "\r\n"},
      {"LF CR stays", "\n\r", "\n\r"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(DecoderFrame::_normalizeNewLine(c.text), c.expected);
  }
}

}  // namespace
}  // namespace vellor
