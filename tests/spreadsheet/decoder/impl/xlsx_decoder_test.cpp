/*
 * Checks the XLSX decoder by building packages in memory with the support helpers (xlsxPackage,
 * relationship, styleSheet, sharedStrings, worksheet, PackageBuilder), decoding them with decode
 * and then reading the decoder's fields and tables directly. The relationship targets,
 * number-format ids and codes, palette, pattern-fill colours and cell styles are compared one
 * field at a time, so each rule of the styles part can be pinned down alone. Shared strings are
 * checked through what cells of a one-sheet workbook show, because strings are only visible once a
 * cell refers to them by index. The last group decodes real files from VELLOR_FIXTURES_DIR and
 * compares whole value and style grids.
 */
#include "spreadsheet/decoder/impl/xlsx_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/decoder/impl/xlsx_test_support.h"

namespace vellor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The palette the decoder keeps when the package supplies none: 64 eight-digit hex colour strings,
// of which the first eight repeat as entries 8 to 15. Tests index it directly, so entry 10 is
// "FFFF0000" and entry 63 is "FF333333".
const std::vector<std::string> builtInPalette = {
    "FF000000", "FFFFFFFF", "FFFF0000", "FF00FF00", "FF0000FF", "FFFFFF00", "FFFF00FF", "FF00FFFF",
    "FF000000", "FFFFFFFF", "FFFF0000", "FF00FF00", "FF0000FF", "FFFFFF00", "FFFF00FF", "FF00FFFF",
    "FF800000", "FF008000", "FF000080", "FF808000", "FF800080", "FF008080", "FFC0C0C0", "FF808080",
    "FF9999FF", "FF993366", "FFFFFFCC", "FFCCFFFF", "FF660066", "FFFF8080", "FF0066CC", "FFCCCCFF",
    "FF000080", "FFFF00FF", "FFFFFF00", "FF00FFFF", "FF800080", "FF800000", "FF008080", "FF0000FF",
    "FF00CCFF", "FFCCFFFF", "FFCCFFCC", "FFFFFF99", "FF99CCFF", "FFFF99CC", "FFCC99FF", "FFFFCC99",
    "FF3366FF", "FF33CCCC", "FF99CC00", "FFFFCC00", "FFFF9900", "FFFF6600", "FF666699", "FF969696",
    "FF003366", "FF339966", "FF003300", "FF333300", "FF993300", "FF993366", "FF333399", "FF333333",
};

// A workbook in the main namespace with an empty sheets list, so no worksheet is decoded and only
// relationships and styles are exercised.
const std::string emptyWorkbook =
    std::string("<workbook xmlns=\"") + mainNamespace + "\"><sheets/></workbook>";

// A package of a workbook without sheets and the given relationships and styles.
std::string packageWith(const std::string& relations,
                        const std::optional<std::string>& styles = std::nullopt) {
  // Without styles no xl/styles.xml member is added, so a styles relationship can point at a
  // member that does not exist.
  if (!styles) return xlsxPackage(emptyWorkbook, relations);
  return xlsxPackage(emptyWorkbook, relations, {{"xl/styles.xml", *styles}});
}

std::string stylesPackage(const std::string& content) {
  // The relationship target "styles.xml" reaches the member added as "xl/styles.xml", so targets
  // resolve against the xl folder.
  return packageWith(relationship("rId1", "styles", "styles.xml"), styleSheet(content));
}

// ---- Relationships

TEST(XlsxDecoder, packageWithoutRelationshipsKeepsEveryFieldEmptyAndTheBuiltInPalette) {
  // No relationships part is added at all, unlike packageWith, which always writes one.
  PackageBuilder package;
  package.add("xl/workbook.xml", emptyWorkbook);
  // decode hands back the concrete decoder, so its underscore fields can be read as well as its
  // tables.
  auto decoder = decode(package.build());
  EXPECT_EQ(decoder->_stylesTarget, std::nullopt);
  EXPECT_EQ(decoder->_sharedStringsTarget, std::nullopt);
  EXPECT_THAT(decoder->_worksheetTargets, IsEmpty());
  EXPECT_THAT(decoder->_numFormats, IsEmpty());
  EXPECT_THAT(decoder->_numFormatCodes, IsEmpty());
  EXPECT_THAT(decoder->_patternBgColors, IsEmpty());
  EXPECT_THAT(decoder->_cellStyles, IsEmpty());
  EXPECT_EQ(decoder->_colors, builtInPalette);
  EXPECT_THAT(decoder->tables().entries(), IsEmpty());
}

// Shows that worksheet targets are keyed by Id while styles and shared strings keep only the last
// relationship of their kind; a theme relationship leaves every field alone.
TEST(XlsxDecoder, relationshipsAreReadByTheirFullTypeAndTheLaterOfAKindWins) {
  auto decoder = decode(packageWith(
      relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
      relationship("rId2", "worksheet", "/xl/worksheets/other.xml") +
      relationship("rId3", "styles", "first.xml") + relationship("rId4", "styles", "styles.xml") +
      relationship("rId5", "sharedStrings", "sharedStrings.xml") +
      relationship("rId6", "theme", "theme/theme1.xml") +
      relationship("rId1", "worksheet", "worksheets/again.xml") +
      // The Strict conformance class names its types otherwise; a relationship without type is skipped.
      "<Relationship Id=\"rId7\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet\" "
      "Target=\"strict.xml\"/>"
      "<Relationship Id=\"rId8\" Target=\"untyped.xml\"/>"));
  // rId1 was given twice and holds the later target; rId3's "first.xml" was replaced by rId4;
  // targets are stored as written, the leading slash of rId2 included.
  EXPECT_EQ(
      decoder->_worksheetTargets,
      (std::unordered_map<std::string, std::string>{
          {"rId1", "worksheets/again.xml"}, {"rId2", "/xl/worksheets/other.xml"}, {"rId7", "strict.xml"}}));
  EXPECT_EQ(decoder->_stylesTarget, "styles.xml");
  EXPECT_EQ(decoder->_sharedStringsTarget, "sharedStrings.xml");
}

TEST(XlsxDecoder, relationshipWithoutARequiredAttributeFails) {
  // The required-attribute checks run only for these three types, built from the same namespace
  // prefix as the relationship helper uses.
  const std::string styles = std::string(relationshipsNamespace) + "/styles";
  const std::string worksheet = std::string(relationshipsNamespace) + "/worksheet";
  const std::string strings = std::string(relationshipsNamespace) + "/sharedStrings";
  struct Case {
    const char* rule;
    std::string relation;
    const char* message;
  };
  // Each message names the relationship kind, the missing attribute and the rels part; for a
  // worksheet the Id is checked before the Target, so a relationship missing both reports the Id.
  const Case cases[] = {
      {"styles without Target", "<Relationship Id=\"a\" Type=\"" + styles + "\"/>",
       "styles relationship without 'Target' in 'xl/_rels/workbook.xml.rels'"},
      {"shared strings without Target", "<Relationship Id=\"a\" Type=\"" + strings + "\"/>",
       "shared-strings relationship without 'Target' in 'xl/_rels/workbook.xml.rels'"},
      {"worksheet without Id and Target: the Id is tested first",
       "<Relationship Type=\"" + worksheet + "\"/>",
       "worksheet relationship without 'Id' in 'xl/_rels/workbook.xml.rels'"},
      {"worksheet without Target", "<Relationship Id=\"a\" Type=\"" + worksheet + "\"/>",
       "worksheet relationship without 'Target' in 'xl/_rels/workbook.xml.rels'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // The exception type and the whole message must both match, so any change of wording fails
    // here.
    EXPECT_THAT([&] { decode(packageWith(c.relation)); }, ThrowsMessage<MissingValueError>(StrEq(c.message)));
  }
}

TEST(XlsxDecoder, stylesRelationshipToAMissingMemberIsNoError) {
  // The target is recorded, but the missing member is read as no styles: empty formats and styles
  // and the built-in palette.
  auto decoder = decode(packageWith(relationship("rId1", "styles", "styles.xml")));
  EXPECT_EQ(decoder->_stylesTarget, "styles.xml");
  EXPECT_THAT(decoder->_numFormats, IsEmpty());
  EXPECT_THAT(decoder->_cellStyles, IsEmpty());
  EXPECT_EQ(decoder->_colors, builtInPalette);
}

// A workbook of one sheet whose column A shows the first `count` shared strings, one a row.
std::string sharedStringsSheet(std::size_t count) {
  // Row k+1 holds cell A(k+1) of type s with value k; with count 2 that is A1 showing string 0 and
  // A2 showing string 1.
  std::string rows;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string r = std::to_string(k + 1);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>" + std::to_string(k) + "</v></c></row>";
  }
  // Zero rows is allowed, which lets a strings part be decoded without any cell referring to it.
  return worksheet(rows);
}

// row.at(0) takes column A of each row of Sheet1 and throws on a row without cells rather than
// reading past it.
std::vector<std::string> columnA(const SpreadsheetDecoder& decoder) {
  std::vector<std::string> texts;
  for (const auto& row : values(table(decoder, "Sheet1"))) texts.push_back(row.at(0));
  return texts;
}

TEST(XlsxDecoder, absoluteStylesAndSharedStringsTargetsNameTheirPartsLikeWorksheetTargets) {
  // The styles and shared-strings targets start with a slash and the worksheet target does not,
  // yet all three reach members under xl.
  auto decoder = decode(xlsxPackage(
      std::string("<workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\"" + relationshipsNamespace +
          "\"><sheets><sheet name=\"Sheet1\" r:id=\"rId3\"/></sheets></workbook>",
      relationship("rId1", "styles", "/xl/styles.xml") +
          relationship("rId2", "sharedStrings", "/xl/strings.xml") +
          relationship("rId3", "worksheet", "sheet.xml"),
      {{"xl/styles.xml", styleSheet("<cellXfs><xf numFmtId=\"14\"/></cellXfs>")},
       {"xl/strings.xml", sharedStrings("<si><t>a</t></si>")},
       {"xl/sheet.xml", sharedStringsSheet(1)}}));
  // The single xf proves the absolute styles target was read; "s:a" proves the absolute
  // shared-strings target was.
  EXPECT_THAT(decoder->_numFormats, ElementsAre(14));
  EXPECT_THAT(columnA(*decoder), ElementsAre("s:a"));
}

// ---- Number formats

TEST(XlsxDecoder, numberFormatIdsFollowTheCellFormatsOfTheFirstCellXfs) {
  // Only xf children of the first cellXfs count: an xf without numFmtId gives 0, an element of
  // another name and the second cellXfs add nothing.
  auto decoder =
      decode(stylesPackage("<cellXfs><xf numFmtId=\"0\"/><xf/><xf numFmtId=\"14\"><alignment/></xf><other "
                           "numFmtId=\"3\"/></cellXfs>"
                           "<cellXfs><xf numFmtId=\"99\"/></cellXfs>"));
  EXPECT_THAT(decoder->_numFormats, ElementsAre(0, 0, 14));
}

TEST(XlsxDecoder, customNumberFormatsMapIdToCodeAndARepeatedIdTakesTheLaterCode) {
  // A numFmt without formatCode maps its id to "null", one without numFmtId is dropped, and the
  // second 164 overwrites "0.0".
  auto decoder = decode(stylesPackage(
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0\"/><numFmt numFmtId=\"165\"/>"
      "<numFmt formatCode=\"skipped\"/><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
      "<cellXfs/>"));
  EXPECT_EQ(decoder->_numFormatCodes,
            (std::unordered_map<std::int64_t, std::string>{{164, "dd/mm/yyyy"}, {165, "null"}}));
}

TEST(XlsxDecoder, stylesPartWithoutItsListsReadsAsEmpty) {
  // None of these contents has a cellXfs, and each still decodes to empty lists instead of
  // failing.
  for (const char* content : {"", "<numFmts/>", "<cellStyleXfs/>", "<fills/><colors/>"}) {
    SCOPED_TRACE(content);
    auto decoder = decode(stylesPackage(content));
    EXPECT_THAT(decoder->_numFormats, ElementsAre());
    EXPECT_THAT(decoder->_cellStyles, ElementsAre());
  }
}

TEST(XlsxDecoder, malformedStylesPartFails) {
  // numFmtId is parsed as an integer in both xf and numFmt, and text that is not one raises
  // FormatError quoting it.
  EXPECT_THAT([] { decode(stylesPackage("<cellXfs><xf numFmtId=\"x\"/></cellXfs>")); },
              ThrowsMessage<FormatError>(StrEq("Invalid integer text: 'x'")));
  EXPECT_THAT([] { decode(stylesPackage("<numFmts><numFmt numFmtId=\"1.5\"/></numFmts><cellXfs/>")); },
              ThrowsMessage<FormatError>(StrEq("Invalid integer text: '1.5'")));
}

// ---- Palette

TEST(XlsxDecoder, packagePaletteExtendsOrReplacesTheBuiltInOne) {
  // Builds count rgbColor entries with rgb "00" followed by 100000+i, then one rgbColor without
  // rgb, which reads as "null"; colours(2) therefore holds three entries.
  auto colours = [](int count) {
    std::string content = "<colors><indexedColors>";
    for (int i = 0; i < count; ++i) content += "<rgbColor rgb=\"00" + std::to_string(100000 + i) + "\"/>";
    return content + "<rgbColor/></indexedColors></colors><cellXfs/>";
  };
  // With three entries the package colours follow the 64 built-in ones, 67 entries in all.
  auto three = decode(stylesPackage(colours(2)));
  std::vector<std::string> expected = builtInPalette;
  expected.insert(expected.end(), {"00100000", "00100001", "null"});
  EXPECT_EQ(three->_colors, expected);

  // With 64 entries the package palette takes the built-in one's place: the size stays 64 and the
  // first entry is the package's.
  auto full = decode(stylesPackage(colours(63)));
  ASSERT_EQ(full->_colors.size(), 64u);
  EXPECT_EQ(full->_colors.front(), "00100000");
  EXPECT_EQ(full->_colors.back(), "null");
}

// ---- Pattern fills and cell styles

TEST(XlsxDecoder, patternFillsGiveOneEntryPerBgColorOrPerFillWithoutChildNodes) {
  // Traced case by case: a childless patternFill gives its patternType or "null"; otherwise each
  // bgColor gives an entry, rgb before indexed, theme as "null". Indexed 64 lies beyond the
  // 64-entry palette and stays "64"; 10 and the trimmed hex " 0x0A " both become palette entry 10;
  // unparsable "abc" stays as written. Whitespace text, an fgColor alone or a gradientFill give
  // nothing, and the patternFill inside dxfs is counted too.
  auto decoder = decode(stylesPackage(
      "<fills>"
      "<fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor "
      "indexed=\"64\"/></patternFill></fill>"
      "<fill><patternFill><bgColor indexed=\"10\"/></patternFill></fill>"
      "<fill><patternFill><bgColor theme=\"4\"/></patternFill></fill>"
      "<fill><patternFill><bgColor rgb=\"00000000\" indexed=\"3\"/></patternFill></fill>"
      "<fill><patternFill><bgColor indexed=\"abc\"/><bgColor indexed=\" 0x0A \"/></patternFill></fill>"
      "<fill><patternFill>\n  </patternFill></fill>"
      "<fill><patternFill><fgColor rgb=\"FF123456\"/></patternFill></fill>"
      "<fill><gradientFill><stop position=\"0\"/></gradientFill></fill>"
      "<fill><patternFill/></fill>"
      "</fills>"
      "<cellXfs/>"
      "<dxfs><dxf><fill><patternFill><bgColor rgb=\"FF00FF00\"/></patternFill></fill></dxf></dxfs>"));
  // Ten entries from twelve fills, since one fill gives two and four give none.
  EXPECT_THAT(decoder->_patternBgColors, ElementsAre("none", "gray125", "64", "FFFF0000", "null", "00000000",
                                                     "abc", "FFFF0000", "null", "FF00FF00"));
}

TEST(XlsxDecoder, cellStyleBackgroundComesFromTheFillIdThroughFillsThenPalette) {
  // Fills: 0 "none", 1 gray125, 2 "64" (indexed beyond the palette), 3 "00000000", 4 "null" (a
  // theme colour), 5 "" (an empty rgb), 6 "FF00FF00".
  const std::string fills =
      "<fills><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
      "patternType=\"gray125\"/></fill>"
      "<fill><patternFill><bgColor indexed=\"64\"/></patternFill></fill>"
      "<fill><patternFill><bgColor rgb=\"00000000\"/></patternFill></fill>"
      "<fill><patternFill><bgColor theme=\"1\"/></patternFill></fill>"
      "<fill><patternFill><bgColor rgb=\"\"/></patternFill></fill>"
      "<fill><patternFill><bgColor rgb=\"FF00FF00\"/></patternFill></fill></fills>";
  struct Case {
    const char* rule;
    const char* fillId;
    const char* background;
  };
  // The fills give seven entries, so fillId 7 is the first that falls through to the palette:
  // builtInPalette[7] is "FF00FFFF".
  const Case cases[] = {
      {"no fillId counts as 0, whose 'none' is white", nullptr, "FFFFFFFF"},
      {"a pattern name stays", "1", "gray125"},
      {"digits alone name no colour", "2", "FFFFFFFF"},
      {"an rgb of zeros is digits too", "3", "FFFFFFFF"},
      {"a theme colour gives null", "4", "null"},
      {"an empty colour is white", "5", "FFFFFFFF"},
      {"trimmed integer text", " 6 ", "FF00FF00"},
      {"beyond the fills the palette decides", "7", "FF00FFFF"},
      {"palette entry 10", "10", "FFFF0000"},
      {"palette entry 63", "0x3F", "FF333333"},
      {"beyond fills and palette", "64", "FFFFFFFF"},
      {"negative lies beyond both", "-1", "FFFFFFFF"},
      {"true in any case is 1", "TrUe", "gray125"},
      {"other text is 0", "abc", "FFFFFFFF"},
  };
  // The empty cellStyleXfs is needed for cell styles to be built at all; each case adds one xf in
  // order, so style i matches case i.
  std::string xfs = "<cellStyleXfs/><cellXfs>";
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // A null fillId writes an xf without the attribute, the "no fillId counts as 0" case.
    xfs += c.fillId == nullptr ? std::string("<xf/>") : "<xf fillId=\"" + std::string(c.fillId) + "\"/>";
    expected.emplace_back(c.background);
  }
  auto decoder = decode(stylesPackage(fills + xfs + "</cellXfs>"));
  EXPECT_EQ(decoder->backgrounds(), expected);
  // No font is declared in these styles, and every style's foreground comes out as "FF000000".
  for (const CellStyle& style : decoder->_cellStyles) EXPECT_EQ(style.foreground, "FF000000");
}

TEST(XlsxDecoder, cellStylesNeedCellStyleXfs) {
  // The number format is still read from cellXfs, but without a cellStyleXfs element no cell style
  // is made.
  auto decoder = decode(stylesPackage("<cellXfs><xf numFmtId=\"14\" fillId=\"1\"/></cellXfs>"));
  EXPECT_THAT(decoder->_numFormats, ElementsAre(14));
  EXPECT_THAT(decoder->_cellStyles, IsEmpty());
}

// ---- Shared strings

// The first `count` shared strings of a part holding the given items, as the cells show them.
std::vector<std::string> decodeSharedStrings(const std::string& items, std::size_t count) {
  // One sheet named Sheet1 whose first count rows show shared strings 0 to count-1 from a part
  // holding the given items.
  return columnA(*decode(
      XlsxPackage{{{"Sheet1", sharedStringsSheet(count)}}, std::nullopt, sharedStrings(items)}.build()));
}

TEST(XlsxDecoder, sharedStringItemsJoinTheirRunsAndLeavePhoneticRunsOut) {
  struct Case {
    const char* rule;
    const char* item;
    const char* text;
  };
  const Case cases[] = {
      {"plain", "<si><t>plain</t></si>", "plain"},
      {"white space is kept", "<si><t xml:space=\"preserve\">  two  words </t></si>", "  two  words "},
      {"rich-text runs",
       "<si><r><rPr><b/></rPr><t>Hello</t></r><r><t xml:space=\"preserve\"> world</t></r></si>",
       "Hello world"},
      {"a phonetic run is a reading aid, not text",
       "<si><t>\xE6\x9D\xB1\xE4\xBA\xAC</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x81\xA8\xE3\x81\x86</t></rPh>"
       "<phoneticPr fontId=\"1\"/></si>",
       "\xE6\x9D\xB1\xE4\xBA\xAC"},  // Tokyo in kanji, its kana reading left out
      {"no t", "<si><r><rPr/></r></si>", ""},
      {"CR LF becomes LF, a lone CR stays", "<si><t>a&#13;&#10;b&#13;c</t></si>", "a\nb\rc"},
      {"a literal CR LF too", "<si><t>a\r\nb</t></si>", "a\nb"},
      {"each text node by itself", "<si><t>a&#13;<!-- -->&#10;b</t></si>", "a\r\nb"},
      {"comments and instructions add nothing", "<si><t>a<!--x--><?pi y?>b</t></si>", "ab"},
      {"character data is text", "<si><t><![CDATA[Naam & adres]]></t></si>", "Naam & adres"},
      {"character data joins the text around it", "<si><t>a<![CDATA[<b>]]>c</t></si>", "a<b>c"},
      {"character data in a rich-text run, not in a phonetic run",
       "<si><r><t><![CDATA[x]]></t></r><rPh><t><![CDATA[y]]></t></rPh></si>", "x"},
      {"character data folds CR LF and decodes escapes", "<si><t><![CDATA[a\r\nb_x0041_]]></t></si>",
       "a\nbA"},
      {"an escaped character", "<si><t>a_x000D_b_x005f_x0041_</t></si>", "a\rb_x0041_"},
      {"an escaped CR before a line feed folds into it", "<si><t>a_x000D_\nb</t></si>", "a\nb"},
      {"and before a written CR LF", "<si><t>a_x000D_\r\nb_x000D__x000A_c</t></si>", "a\nb\nc"},
      {"a surrogate pair, a lone surrogate", "<si><t>_xD83D__xDE00_ _xD83D_x</t></si>",
       "\xF0\x9F\x98\x80 \xEF\xBF\xBDx"},
      {"not quite an escape stays", "<si><t>_x00D_ _x000G_ x000D_ _x000D</t></si>",
       "_x00D_ _x000G_ x000D_ _x000D"},
      {"a t inside a t follows it in document order", "<si><t>a<t>b</t>c</t></si>", "acb"},
      {"entities", "<si><t>&lt;&amp;&gt;&#x41;</t></si>", "<&>A"},
  };
  // All items go into one part, so case k's item has index k and appears in row k+1; the "s:"
  // prefix is how a string cell shows in the grid.
  std::string items;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    items += c.item;
    expected.push_back("s:" + std::string(c.text));
  }
  EXPECT_EQ(decodeSharedStrings(items, std::size(cases)), expected);
}

TEST(XlsxDecoder, sharedStringItemsAreFoundAnywhereInTheOrderTheyStart) {
  // The outer si starts first and takes index 0 with the text of every t inside it, "abc"; the
  // nested si is index 1 and the one inside group is index 2.
  EXPECT_THAT(
      decodeSharedStrings("<si><t>a</t><si><t>b</t></si><t>c</t></si><group><si><t>d</t></si></group>", 3),
      ElementsAre("s:abc", "s:b", "s:d"));
}

TEST(XlsxDecoder, withoutSharedStringsEveryIndexLiesOutside) {
  // The relationship names strings.xml but no such member is added, so the decoder holds zero
  // shared strings.
  const std::string bytes = xlsxPackage(
      std::string("<workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\"" + relationshipsNamespace +
          "\"><sheets><sheet name=\"Sheet1\" r:id=\"rId2\"/></sheets></workbook>",
      relationship("rId1", "sharedStrings", "strings.xml") + relationship("rId2", "worksheet", "sheet.xml"),
      {{"xl/sheet.xml", sharedStringsSheet(1)}});
  EXPECT_THAT(
      [&] { decode(bytes); },
      ThrowsMessage<RangeError>(StrEq("Shared-string index 0 of cell A1 of sheet 'Sheet1' is outside the 0 "
                                      "shared strings")));
}

TEST(XlsxDecoder, malformedSharedStringsPartFails) {
  // An unclosed t is an XML error whose message names the strings part; count 0 means no cell is
  // needed to reach it.
  EXPECT_THAT([] { decodeSharedStrings("<si><t>a</si>", 0); },
              ThrowsMessage<XmlError>(::testing::HasSubstr("XML error in 'xl/sharedStrings.xml'")));
  // These item bytes are rejected with DecodingError rather than XmlError.
  EXPECT_THAT([] { decodeSharedStrings("<si><t>\xC3\x28</t></si>", 0); }, ::testing::Throws<DecodingError>());
}

// ---- Real files: whole tables as their producers wrote them

std::unique_ptr<SpreadsheetDecoder> decodeFixture(const std::string& name) {
  // Goes through SpreadsheetDecoder::decodeBytes, the public entry point, rather than decode, so
  // only tables and sheet names are checked.
  return SpreadsheetDecoder::decodeBytes(readFile(std::string(VELLOR_FIXTURES_DIR) + "/xlsx/" + name));
}

// Both producers were given the same cells; their value grids must agree.
Grid valueKindsGrid() {
  // Cells show as kind and text, "-" marks a grid position without a cell; the two blank rows show
  // that gaps in the sheet are kept as empty rows.
  return Grid{
      {"s:Text", "s:Number", "s:Other"},
      {"s:plain", "i:42", "b:true"},
      {"s:two\nlines", "d:3.25", "s:#DIV/0!"},
      {"s:bold and plain", "i:-7", "i:5"},
      {"s:ab", "d:1e+21", "b:false"},
      {"-", "-", "-"},
      {"-", "-", "-"},
      {"-", "-", "s:after the gap"},
  };
}

TEST(XlsxFixtures, xlsxwriterValueKinds) {
  auto decoder = decodeFixture("xlsxwriter_value_kinds.xlsx");
  EXPECT_THAT(sheetNames(*decoder), ElementsAre("Values"));
  const SpreadsheetTable& values = table(*decoder, "Values");
  // Qualified because the local table named values hides the grid helper of the same name.
  EXPECT_EQ(vellor::test::values(values), valueKindsGrid());
  // No cell names a style, so every cell has the default one; the styled E10 has no value.
  EXPECT_EQ(styles(values), (Grid{
                                {"default", "default", "default"},
                                {"default", "default", "default"},
                                {"default", "default", "default"},
                                {"default", "default", "default"},
                                {"default", "default", "default"},
                                {"-", "-", "-"},
                                {"-", "-", "-"},
                                {"-", "-", "default"},
                            }));
}

TEST(XlsxFixtures, libreofficeValueKinds) {
  auto decoder = decodeFixture("libreoffice_value_kinds.xlsx");
  EXPECT_THAT(sheetNames(*decoder), ElementsAre("Values"));
  const SpreadsheetTable& values = table(*decoder, "Values");
  // The same grid as from the other producer, so value decoding does not depend on how the cells
  // were written.
  EXPECT_EQ(vellor::test::values(values), valueKindsGrid());
  // LibreOffice names a cell format on every cell; its fills are "none" and gray125.
  EXPECT_EQ(styles(values), (Grid{
                                {"FFFFFFFF", "FFFFFFFF", "FFFFFFFF"},
                                {"FFFFFFFF", "FFFFFFFF", "FFFFFFFF"},
                                {"FFFFFFFF", "FFFFFFFF", "FFFFFFFF"},
                                {"FFFFFFFF", "FFFFFFFF", "FFFFFFFF"},
                                {"FFFFFFFF", "FFFFFFFF", "FFFFFFFF"},
                                {"-", "-", "-"},
                                {"-", "-", "-"},
                                {"-", "-", "FFFFFFFF"},
                            }));
}

TEST(XlsxFixtures, xlsxwriterNumberFormats) {
  auto decoder = decodeFixture("xlsxwriter_number_formats.xlsx");
  // Built-in ids 14, 20, 22 and 47 turn serial numbers into date or time text, and so do several
  // custom codes; with "yyyy-mm-dd" or no format the serial 44197 stays an integer.
  EXPECT_EQ(values(table(*decoder, "Formats")), (Grid{
                                                    {"s:format", "s:value"},
                                                    {"s:dd/mm/yyyy", "s:2021-01-01T00:00:00.000"},
                                                    {"s:dd/mm/yy", "s:2021-07-01T12:00:00.000"},
                                                    {"s:hh:mm:ss", "s:16:47:59"},
                                                    {"s:0.0", "s:12"},
                                                    {"s:0.0", "d:12.5"},
                                                    {"s:@", "s:12"},
                                                    {"s:#,##0.00", "d:1234.5"},
                                                    {"s:yyyy-mm-dd", "i:44197"},
                                                    {"s:14", "s:2021-01-01T00:00:00.000"},
                                                    {"s:20", "s:12:00:00"},
                                                    {"s:22", "s:2021-01-01T18:00:00.000"},
                                                    {"s:47", "s:06:00:00"},
                                                    {"s:none", "i:44197"},
                                                }));
}

TEST(XlsxFixtures, libreofficeRewritesBuiltInDateFormatsAsCustomCodes) {
  auto decoder = decodeFixture("libreoffice_number_formats.xlsx");
  // LibreOffice writes ids 14, 20, 22 and 47 as custom codes (m/d/yyyy, h:mm, ...), which the
  // decoder does not know, so those serial numbers stay numbers.
  EXPECT_EQ(values(table(*decoder, "Formats")), (Grid{
                                                    {"s:format", "s:value"},
                                                    {"s:dd/mm/yyyy", "s:2021-01-01T00:00:00.000"},
                                                    {"s:dd/mm/yy", "s:2021-07-01T12:00:00.000"},
                                                    {"s:hh:mm:ss", "s:16:47:59"},
                                                    {"s:0.0", "s:12"},
                                                    {"s:0.0", "d:12.5"},
                                                    {"s:@", "s:12"},
                                                    {"s:#,##0.00", "d:1234.5"},
                                                    {"s:yyyy-mm-dd", "i:44197"},
                                                    {"s:14", "i:44197"},
                                                    {"s:20", "d:0.5"},
                                                    {"s:22", "d:44197.75"},
                                                    {"s:47", "d:1.25"},
                                                    {"s:none", "i:44197"},
                                                }));
}

TEST(XlsxFixtures, xlsxwriterFillsAndSheetsInWorkbookOrder) {
  auto decoder = decodeFixture("xlsxwriter_fills_and_sheets.xlsx");
  // Sheets are listed in the order the workbook names them.
  EXPECT_THAT(sheetNames(*decoder), ElementsAre("First", "Second", "Third"));
  const SpreadsheetTable& first = table(*decoder, "First");
  EXPECT_EQ(values(first), (Grid{{"s:solid", "s:pattern", "s:none"}}));
  // A solid fill keeps its colour in fgColor and leaves bgColor at indexed 64: white here.
  EXPECT_EQ(styles(first), (Grid{{"FFFFFFFF", "FF00FF00", "default"}}));
  // Only one cell of Second has a value, and the grid is padded with "-" up to its row and column.
  EXPECT_EQ(values(table(*decoder, "Second")), (Grid{{"-", "-"}, {"-", "-"}, {"-", "i:2"}}));
  EXPECT_EQ(values(table(*decoder, "Third")), (Grid{{"s:third"}}));
}

TEST(XlsxFixtures, openpyxlInlineStrings) {
  auto decoder = decodeFixture("openpyxl_inline_strings.xlsx");
  // The two sheet names come back in workbook order.
  EXPECT_THAT(sheetNames(*decoder), ElementsAre("Inline", "Other"));
  const SpreadsheetTable& inlineSheet = table(*decoder, "Inline");
  // openpyxl's date-time format is a custom code, so the serial number stays a number.
  EXPECT_EQ(values(inlineSheet), (Grid{
                                     {"s:text", "i:7", "d:2.5"},
                                     {"b:true", "d:44197.5", "s:line\nbreak"},
                                     {"s:filled", "-", "-"},
                                 }));
  // Its first fill is a patternFill without patternType ("null"); the solid fill's bgColor holds
  // an rgb.
  EXPECT_EQ(styles(inlineSheet), (Grid{
                                     {"default", "default", "default"},
                                     {"default", "null", "default"},
                                     {"FF00FFFF", "-", "-"},
                                 }));
  // As with Second above, the single cell sets the grid's size and every other position is "-".
  EXPECT_EQ(values(table(*decoder, "Other")), (Grid{{"-", "-"}, {"-", "-"}, {"-", "s:only cell"}}));
}

TEST(XlsxFixtures, xlsxwriterBriefingWithFourteenColumns) {
  auto decoder = decodeFixture("xlsxwriter_briefing_14_columns.xlsx");
  // All fourteen columns decode in one grid; a line feed and a tab inside text are kept, and the
  // one absent comment cell shows as "-".
  EXPECT_EQ(values(table(*decoder, "Briefing")),
            (Grid{
                {"s:Nummer", "s:Naam", "s:Adres", "s:Postcode", "s:Plaats", "s:Datum", "s:Tijd", "s:Bedrag",
                 "s:Aantal", "s:Status", "s:Telefoon", "s:Email", "s:Opmerking", "s:Code"},
                {"i:1", "s:Jan de Vries", "s:Dorpsstraat 1", "s:1234 AB", "s:Utrecht",
                 "s:2024-01-01T00:00:00.000", "s:09:00:00", "d:12.5", "i:3", "s:open", "s:030-1234567",
                 "s:jan@example.nl", "s:eerste regel\ntweede regel", "s:A1"},
                {"i:2", "s:Piet Jansen", "s:Kerkweg 22", "s:5678 CD", "s:Zwolle", "s:2024-01-02T12:00:00.000",
                 "s:12:00:00", "d:1234.56", "i:0", "s:klaar", "s:038-7654321", "s:piet@example.nl",
                 "s:tab\there", "s:B2"},
                {"i:3", "s:Anna Bakker", "s:Laan 3", "s:9012 EF", "s:Assen", "s:2024-01-03T00:00:00.000",
                 "s:23:58:33", "i:-5", "i:12", "s:open", "s:0592-111222", "s:anna@example.nl", "-", "s:C3"},
            }));
}

}  // namespace
}  // namespace vellor::test
