// Damaged and hostile inputs through the whole command-line run: every case must end with exit
// code 2, one clear error line, no briefing written and an earlier briefing left byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/briefing_cli.h"
#include "support/package_builder.h"
#include "support/unprivileged_child.h"

namespace vellor {
namespace {

using test::filesIn;
using test::odsPackage;
using test::PackageBuilder;
using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;

// The relationships namespace, used for the r: prefix and, with a suffix, for each relationship
// type.
const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Builds cells A1 to N1, from i = 1 ('A') to i = 14 ('N'). Each cell takes shared string 0, so the
// sheet gets exactly fourteen headers.
std::string headerCells() {
  std::string cells;
  for (int i = 1; i <= 14; ++i)
    cells += "<c r=\"" + std::string(1, static_cast<char>('A' + i - 1)) + "1\" t=\"s\"><v>0</v></c>";
  return cells;
}

// A minimal workbook: one sheet of fourteen header cells, one cell format and one shared string
// "h". Each case changes a single part to break it in one way.
struct XlsxParts {
  std::string workbook =
      "<workbook xmlns:r=\"" + relNs + "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";
  std::string rels = "<Relationships><Relationship Id=\"rId1\" Type=\"" + relNs +
                     "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                     relNs + "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId3\" Type=\"" + relNs +
                     "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  std::string styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/></cellXfs><cellStyleXfs/></styleSheet>";
  std::string strings = "<sst><si><t>h</t></si></sst>";
  std::string sheet =
      "<worksheet><sheetData><row r=\"1\">" + headerCells() + "</row></sheetData></worksheet>";

  // Packs the five parts into a ZIP. deflate chooses compressed over stored members, and the
  // checksum case needs stored ones to find its text verbatim.
  std::string build(bool deflate = false) const {
    return PackageBuilder()
        .add("xl/workbook.xml", workbook, deflate)
        .add("xl/_rels/workbook.xml.rels", rels, deflate)
        .add("xl/styles.xml", styles, deflate)
        .add("xl/sharedStrings.xml", strings, deflate)
        .add("xl/worksheets/sheet1.xml", sheet, deflate)
        .build();
  }
};

// Wraps table rows in an ODS content document holding a single table named T.
std::string odsContent(const std::string& tableBody) {
  return "<office:document-content><office:body><office:spreadsheet><table:table table:name=\"T\">" +
         tableBody + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// One row of fourteen cells, each holding the text h, which matches the header count a sheet
// needs.
std::string odsHeaderRow() {
  std::string row = "<table:table-row>";
  for (int i = 0; i < 14; ++i) row += "<table:table-cell><text:p>h</text:p></table:table-cell>";
  return row + "</table:table-row>";
}

// A member whose content inflates far beyond its stored size.
std::string deflatedFiller(const std::string& start, std::size_t fillerBytes, const std::string& end) {
  z_stream stream{};
  // Negative window bits give raw deflate, with no zlib header or trailer, which is how a ZIP
  // member stores its data.
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  // One MiB of spaces, fed in again and again as filler.
  std::string chunk(1 << 20, ' ');
  auto put = [&](const std::string& piece, int flush) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream.avail_in = static_cast<uInt>(piece.size());
    // Keeps draining while deflate fills the whole buffer. A buffer left partly empty means the
    // input so far is consumed, and after Z_FINISH it means the stream is complete.
    do {
      char buffer[65536];
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  };
  put(start, Z_NO_FLUSH);
  // Counts whole chunks, so the filler is fillerBytes rounded up to a multiple of one MiB; for 80
  // MiB that is exactly 80 chunks.
  for (std::size_t done = 0; done < fillerBytes; done += chunk.size()) put(chunk, Z_NO_FLUSH);
  put(end, Z_FINISH);
  deflateEnd(&stream);
  return out;
}

// A ZIP whose one member is stored already deflated, with the sizes and checksum it declares.
std::string packageWithRawDeflatedMember(const std::string& name, const std::string& deflated,
                                         std::uint32_t inflatedSize, std::uint32_t crc) {
  std::string out;
  // ZIP fields are little-endian, lowest byte first; put32 writes two 16-bit halves, low half
  // first.
  auto put16 = [](std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
  };
  std::string directory;
  // The same run of fields is written twice: as the local header followed by the data, and as the
  // central directory entry. The central entry adds a leading version field and trailing fields of
  // its own.
  for (std::string* target : {&out, &directory}) {
    const bool central = target == &directory;
    // The local header and central directory signatures of the ZIP format.
    put32(*target, central ? 0x02014b50 : 0x04034b50);
    if (central) put16(*target, 20);
    put16(*target, 20);
    put16(*target, 0);
    // Compression method 8 is deflate, so the reader inflates the bytes exactly as given.
    put16(*target, 8);
    put16(*target, 0);
    put16(*target, 0x21);
    // The checksum and both sizes are written as passed in, never computed, so the member can
    // declare any inflated size.
    put32(*target, crc);
    put32(*target, static_cast<std::uint32_t>(deflated.size()));
    put32(*target, inflatedSize);
    put16(*target, static_cast<std::uint32_t>(name.size()));
    put16(*target, 0);
    if (central) {
      // Central-only fields: no comment, disk 0, no attributes, and local header offset 0, since
      // the one member begins the file.
      put16(*target, 0);
      put16(*target, 0);
      put16(*target, 0);
      put32(*target, 0);
      put32(*target, 0);
    }
    *target += name;
    if (!central) *target += deflated;
  }
  // The central directory starts right after the member data.
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  // The end-of-central-directory record: disk numbers 0, one entry on this disk and one in all,
  // the directory size and offset, and no comment.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

// One damaged input: its file name (the extension picks the reader), a maker of its bytes, and
// text the reported failure must contain.
struct Case {
  const char* rule;
  std::string fileName;
  // An empty function means the file is never written.
  std::function<std::string()> bytes;
  std::string reason;  // part of the reported failure
};

std::vector<Case> cases() {
  // A well-formed deflated package, cut short later for the truncated-ZIP cases.
  const std::string good = XlsxParts().build(true);
  std::vector<Case> all = {
      {"bytes that are no ZIP", "a.xlsx", [] { return std::string("just some text, no archive"); }, "zip"},
      {"an OLE compound file renamed .xlsx", "a.xlsx",
       [] { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4088, '\0'); },
       "'a.xlsx' is a legacy binary workbook (xls); save it as xlsx and choose it again"},
      {"an empty file named .xlsx", "a.xlsx", [] { return std::string(); }, "zip"},
      {"a ZIP without workbook parts", "a.xlsx", [] { return PackageBuilder().add("x.txt", "x").build(); },
       "Spreadsheet format unsupported"},
      {"a member whose checksum does not match", "a.xlsx",
       [] {
         // Built with stored members so the shared string appears as plain text. find locates
         // "<t>h</t>", and +3 lands on h, which becomes X while the declared checksum is still the
         // one for h.
         std::string bytes = XlsxParts().build(false);
         bytes[bytes.find("<t>h</t>") + 3] = 'X';
         return bytes;
       },
       "checksum"},
      {"invalid UTF-8 in the workbook part", "a.xlsx",
       [] {
         XlsxParts p;
         // Offset 10 falls right after "<workbook ", at the start of the first attribute name.
         p.workbook.insert(10, "\xC3\x28");
         return p.build();
       },
       "UTF-8"},
      {"invalid UTF-8 in the relationships part", "a.xlsx",
       [] {
         XlsxParts p;
         // Offset 5 falls inside the root element's name; the styles case below does the same.
         p.rels.insert(5, "\xFF");
         return p.build();
       },
       "UTF-8"},
      {"invalid UTF-8 in the styles part", "a.xlsx",
       [] {
         XlsxParts p;
         p.styles.insert(5, "\xED\xA0\x80");
         return p.build();
       },
       "UTF-8"},
      {"invalid UTF-8 in the shared strings", "a.xlsx",
       [] {
         XlsxParts p;
         // The bytes go just before the text h.
         p.strings.insert(p.strings.find("h<"), "\xE2\x82");
         return p.build();
       },
       "UTF-8"},
      {"invalid UTF-8 in a worksheet", "a.xlsx",
       [] {
         XlsxParts p;
         // +3 lands just before the value 0 of the first cell.
         p.sheet.insert(p.sheet.find("<v>0") + 3, "\xF8\x88\x80\x80\x80");
         return p.build();
       },
       "UTF-8"},
      {"malformed XML in the workbook part", "a.xlsx",
       [] {
         XlsxParts p;
         // A lone < after the root element leaves the document ill-formed.
         p.workbook += "<";
         return p.build();
       },
       "xl/workbook.xml"},
      {"malformed XML in the relationships part", "a.xlsx",
       [] {
         XlsxParts p;
         // The first 14 characters are "<Relationships". The new tag repeats attribute a, which
         // XML forbids.
         p.rels.replace(0, 14, "<Relationships a='1' a='2'>");
         return p.build();
       },
       "xl/_rels/workbook.xml.rels"},
      {"malformed XML in the styles part", "a.xlsx",
       [] {
         XlsxParts p;
         // cellXfs is never closed.
         p.styles = "<styleSheet><cellXfs></styleSheet>";
         return p.build();
       },
       "xl/styles.xml"},
      {"malformed XML in the shared strings", "a.xlsx",
       [] {
         XlsxParts p;
         // A bare & begins no entity reference.
         p.strings = "<sst><si><t>a & b</t></si></sst>";
         return p.build();
       },
       "xl/sharedStrings.xml"},
      {"malformed XML in a worksheet", "a.xlsx",
       [] {
         XlsxParts p;
         // Dropping the last five characters cuts the closing worksheet tag short.
         p.sheet.resize(p.sheet.size() - 5);
         return p.build();
       },
       "xl/worksheets/sheet1.xml"},
      {"a worksheet nested 1,000,000 elements deep", "a.xlsx",
       [] {
         // A million <x> tags and their closings, deflated so the package stays small. The
         // reported failure must name element x in cell A1.
         XlsxParts p;
         std::string deep;
         for (int i = 0; i < 1000000; ++i) deep += "<x>";
         for (int i = 0; i < 1000000; ++i) deep += "</x>";
         p.sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\">" + deep +
                   "<v>x</v></c></row></sheetData></worksheet>";
         return p.build(true);
       },
       "'x' in cell A1 of sheet"},
      {"a styles part nested 1,000,000 elements deep", "a.xlsx",
       [] {
         XlsxParts p;
         std::string deep;
         for (int i = 0; i < 1000000; ++i) deep += "<x>";
         for (int i = 0; i < 1000000; ++i) deep += "</x>";
         // The final <x> is never closed, so besides its depth the styles part is ill-formed.
         p.styles = "<styleSheet>" + deep + "<x></styleSheet>";
         return p.build(true);
       },
       "xl/styles.xml"},
      {"an entity expansion attack", "a.xlsx",
       [] {
         XlsxParts p;
         // Each entity repeats the one before ten times: a is 10 characters, b 100, c 1,000 and d
         // 10,000, so ten d's in the text would make 100,000. The reported failure must be the
         // refusal of the declaration.
         p.strings =
             "<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
             "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
             "<sst><si><t>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</t></si></sst>";
         return p.build();
       },
       "document type declarations are not allowed in 'xl/sharedStrings.xml'"},
      {"a stray cell at XFD1048576", "a.xlsx",
       [] {
         XlsxParts p;
         // XFD1048576 is the last cell a sheet can address, and the reported failure must contain
         // the figure 50000000.
         p.sheet = "<worksheet><sheetData><row r=\"1\">" + headerCells() +
                   "</row><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row></sheetData></worksheet>";
         return p.build(true);
       },
       "50000000"},
      {"a workbook part that inflates beyond the whole-part limit", "a.xlsx",
       [] {
         // 80 MiB of spaces. The declared size adds 21 for "<workbook>" (10) and "</workbook>"
         // (11). The declared checksum is 0, and the expected failure names the limit.
         const std::size_t filler = std::size_t{80} << 20;
         const std::string deflated = deflatedFiller("<workbook>", filler, "</workbook>");
         return packageWithRawDeflatedMember("xl/workbook.xml", deflated,
                                             static_cast<std::uint32_t>(filler + 21), 0);
       },
       "limit"},
      {"an ods whose content is no XML", "a.ods", [] { return odsPackage("plain text"); }, "content.xml"},
      {"an ods without content", "a.ods",
       [] {
         // Only the mimetype member, with no content.xml.
         return PackageBuilder().add("mimetype", "application/vnd.oasis.opendocument.spreadsheet").build();
       },
       "content.xml"},
      {"a billion laughs in an ods content part", "a.ods",
       [] {
         // Ten a's of ten characters each, so b stands for 100 characters.
         return odsPackage(
             "<!DOCTYPE office:document-content [<!ENTITY a \"aaaaaaaaaa\">"
             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
             odsContent(odsHeaderRow() + "<table:table-row><table:table-cell><text:p>&b;</text:p>"
                                         "</table:table-cell></table:table-row>"));
       },
       "document type declarations are not allowed in 'content.xml'"},
      {"invalid UTF-8 in an ods content part", "a.ods",
       [] { return odsPackage(odsContent(odsHeaderRow() + "\xC0\x80")); }, "UTF-8"},
      {"a text:c of 2,000,000,000", "a.ods",
       [] {
         // A space count of two billion. The empty reason accepts any message, but the run must
         // still end with code 2 and the usual two lines.
         return odsPackage(odsContent(
             "<table:table-row><table:table-cell><text:p>a<text:s text:c=\"2000000000\"/>b</text:p>"
             "</table:table-cell></table:table-row>"));
       },
       ""},
      {"a non-empty row repeated beyond the size guard", "a.ods",
       [] {
         // A million rows of 16,384 cells each would make 16,384,000,000 non-empty cells.
         return odsPackage(
             odsContent("<table:table-row table:number-rows-repeated=\"1000000\">"
                        "<table:table-cell table:number-columns-repeated=\"16384\">"
                        "<text:p>x</text:p></table:table-cell></table:table-row>"));
       },
       "50000000"},
      {"a repeat count that is no number", "a.ods",
       [] {
         return odsPackage(
             odsContent("<table:table-row table:number-rows-repeated=\"many\">" + odsHeaderRow().substr(17)));
       },
       "many"},
      {"a CSV quote that never closes", "a.csv",
       [] { return "\"" + std::string(1 << 20, 'x') + "\nh,h,h,h,h,h,h,h,h,h,h,h,h,h\n"; },
       "incomplete or invalid last row"},
      {"a file that is gone", "a.csv", nullptr, "a.csv"},
  };
  // Cuts after 10 bytes, at half the package, and 10 bytes short of its end; any message is
  // accepted.
  for (std::size_t cut : {std::size_t{10}, good.size() / 2, good.size() - 10}) {
    all.push_back({"a ZIP truncated", "a.xlsx", [good, cut] { return good.substr(0, cut); }, ""});
  }
  return all;
}

TEST(MalformedInput, everyDamagedFileEndsTheRunCleanly) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.rule);
    // Each case gets a fresh folder holding an earlier briefing_a.txt, the name a run writes for
    // any input named a.
    TempDir dir;
    const std::string file = dir.file(c.fileName);
    if (c.bytes) writeFile(file, c.bytes());
    const std::string briefing = dir.file("briefing_a.txt");
    writeFile(briefing, "earlier briefing\n");

    std::ostringstream out;
    std::ostringstream err;
    const int code = runBriefingCli({file}, out, err);

    EXPECT_EQ(code, 2);
    EXPECT_EQ(out.str(), "");
    const std::string errors = err.str();
    // Exactly two lines are expected: the unhandled error with its reason, then the closing
    // "error: No element". The newline count rules out anything more.
    EXPECT_THAT(errors, HasSubstr("Unhandled error: "));
    EXPECT_THAT(errors, HasSubstr(c.reason));
    EXPECT_THAT(errors, ::testing::EndsWith("error: No element\n"));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
    // The earlier briefing keeps its bytes, and no other file appears.
    EXPECT_EQ(readFile(briefing), "earlier briefing\n");
    const std::vector<std::string> names = filesIn(dir.path());
    std::vector<std::string> expected = {"briefing_a.txt"};
    // The input is listed only when its bytes were written.
    if (c.bytes) expected.insert(expected.begin(), c.fileName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

TEST(MalformedInput, unwritableOutputFolderEndsTheRunAndKeepsTheEarlierBriefing) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder is made unwritable through POSIX permissions and an unprivileged child process; "
                  "Windows has neither, and under Wine every folder of the prefix stays writable";
#else
  TempDir dir;
  namespace fs = std::filesystem;
  // Opens the temporary folder to all users so the unprivileged child can reach the locked folder
  // inside it.
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir.file("locked"));
  writeFile(dir.file("locked/a.csv"), "h,h,h,h,h,h,h,h,h,h,h,h,h,h\n");
  writeFile(dir.file("locked/briefing_a.txt"), "earlier briefing\n");
  // The input is readable by everyone; the folder is readable and searchable but writable by no
  // one.
  fs::permissions(dir.file("locked/a.csv"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
  const std::string folder = dir.file("locked");
  const int status = test::inUnprivilegedChild([&] {
    // The child returns false when it can still write to the folder, so the check only passes
    // where the folder truly is unwritable for it.
    if (access(folder.c_str(), W_OK) == 0) return false;
    std::ostringstream out;
    std::ostringstream err;
    const int code = runBriefingCli({folder + "/a.csv"}, out, err);
    // rfind with position 0 tests that the error starts with the message, which must also name the
    // briefing file.
    return code == 2 && err.str().rfind("error: Cannot write '", 0) == 0 &&
           err.str().find("briefing_a.txt") != std::string::npos && out.str().empty();
  });
  // Write permission is restored before any check or skip, so the folder can be changed again
  // afterwards.
  fs::permissions(dir.file("locked"), fs::perms::owner_all);
  // Statuses 3 and -1 mean no unprivileged user could run the child, as the skip message says.
  if (status == 3 || status == -1) GTEST_SKIP() << "no unprivileged user to run the check as";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(dir.file("locked/briefing_a.txt")), "earlier briefing\n");
  // Only the input and the untouched earlier briefing remain, with no partial file beside them.
  EXPECT_THAT(filesIn(dir.file("locked")), ::testing::ElementsAre("a.csv", "briefing_a.txt"));
#endif
}

TEST(MalformedInput, briefingPathThatIsAFolderEndsTheRun) {
  TempDir dir;
  writeFile(dir.file("a.csv"), "h,h,h,h,h,h,h,h,h,h,h,h,h,h\n");
  // A folder takes the briefing's name, so writing the briefing must fail.
  std::filesystem::create_directory(dir.file("briefing_a.txt"));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(runBriefingCli({dir.file("a.csv")}, out, err), 2);
  EXPECT_THAT(err.str(), ::testing::StartsWith("error: Cannot write '"));
  // The folder survives: the run neither removes nor replaces what stands at the briefing path.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("briefing_a.txt")));
}

}  // namespace
}  // namespace vellor
