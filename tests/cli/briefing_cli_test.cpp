/*
 * Drives the briefing command line through runBriefingCli with in-memory output and error streams,
 * then checks exit codes, printed messages and the briefing files written beside the inputs. Each
 * test builds its inputs in a TempDir, calls the run helper, and compares the captured code and
 * text; where files are expected, it reads them back. The cases cover a normal run over one or
 * more sheets, the --sheets listing, usage errors, --help and --version, and paths that use native
 * separators and letters outside ASCII.
 */
#include "cli/briefing_cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/extensions/path_extension.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using test::filesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Everything one call produces: the exit code and the full text sent to standard output and to
// standard error.
struct CliRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the command line once with fresh string streams, so nothing carries over between calls and
// each test can compare whole outputs.
CliRun run(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = runBriefingCli(args, out, err);
  return {code, out.str(), err.str()};
}

// Fourteen single-letter headers; the help text checked below says a sheet needs exactly this
// many.
const std::string header14 = "a,b,c,d,e,f,g,h,i,j,k,l,m,n\n";

TEST(BriefingCli, exitCodesAndMessagesOfARun) {
  TempDir dir;
  // A header plus one data row, the smallest sheet that yields a briefing.
  writeFile(dir.file("good.csv"), header14 + "1,2,3,4,5,6,7,8,9,10,11,12,13,14\n");
  // Only three headers, so this sheet gets exit code 1.
  writeFile(dir.file("short.csv"), "a,b,c\n");
  writeFile(dir.file("empty.csv"), "");
  // Named .xlsx but holding plain text, so reading it as a ZIP package fails.
  writeFile(dir.file("fake.xlsx"), "no zip");
  // Excel 2007's pre-release namespace: none of its elements is a workbook's, so it has no sheet.
  const std::string preRelease = "http://schemas.openxmlformats.org/spreadsheetml/2006/5/main";
  // The sheet is listed and linked, but every part uses the namespace above, so the reader finds
  // no sheet element in it.
  writeFile(
      dir.file("beta.xlsx"),
      test::xlsxPackage("<workbook xmlns=\"" + preRelease + "\" xmlns:r=\"" + test::relationshipsNamespace +
                            "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
                        test::relationship("rId1", "worksheet", "worksheets/sheet1.xml"),
                        {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + preRelease +
                                                          "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v>"
                                                          "</c></row></sheetData></worksheet>"}}));
  // One run: its input files, the exit code, the exact standard output, and the pieces standard
  // error must contain.
  struct Case {
    const char* rule;
    std::vector<std::string> files;
    int code;
    std::string out;
    std::vector<std::string> errParts;
  };
  // In the second case good.csv comes first, yet the run prints only the column check message and
  // returns 1. x.xls is never written, so its extension alone decides the outcome.
  const std::vector<Case> cases = {
      {"all briefings written", {dir.file("good.csv")}, 0, "Briefingen zijn aangemaakt\n", {}},
      {"a sheet without 14 headers",
       {dir.file("good.csv"), dir.file("short.csv")},
       1,
       "Check of het aantal kollommen kloppen!\n",
       {}},
      {"an empty sheet ends the run with an error", {dir.file("empty.csv")}, 2, "", {"error: No element\n"}},
      {"a workbook without sheets ends the run with an error",
       {dir.file("beta.xlsx")},
       2,
       "",
       {"error: No element\n"}},
      {"an unsupported extension", {dir.file("x.xls")}, 2, "", {"error: Unhandled format '.xls'.\n"}},
      {"a failed read is reported, then the run ends",
       {dir.file("fake.xlsx")},
       2,
       "",
       {"Unhandled error: ", "error: No element\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const CliRun result = run(c.files);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    // With no expected pieces, the error stream must be wholly empty.
    if (c.errParts.empty()) {
      EXPECT_EQ(result.err, "");
    }
    for (const std::string& part : c.errParts) EXPECT_THAT(result.err, HasSubstr(part));
  }
  // good.csv was read in the first two cases; its briefing is the same tab-separated copy of the
  // header and the row each time.
  EXPECT_EQ(readFile(dir.file("briefing_good.txt")),
            "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n"
            "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\n");
}

// The open dialog gives full paths with the platform's separator: backslashes on Windows.
#ifdef _WIN32
constexpr const char* nativeSeparator = "\\";
#else
constexpr const char* nativeSeparator = "/";
#endif

TEST(BriefingCli, briefingsLandBesideTheFirstFileInAFolderWithLettersOutsideAscii) {
  TempDir dir;
  // The folder name is written as UTF-8 bytes, and PathExtension::fromUtf8 turns each name into a
  // filesystem path before the folder is created.
  const std::string folder = dir.path() + nativeSeparator + "\xC3\x96verzicht";  // O umlaut
  const std::string other = dir.path() + nativeSeparator + "andere map";
  for (const std::string& created : {folder, other}) {
    std::filesystem::create_directory(PathExtension::fromUtf8(created));
  }
  const std::string workbook = folder + nativeSeparator + "week 12.xlsx";
  writeFile(workbook,
            readFile(std::string(VELLOR_FIXTURES_DIR) + "/xlsx/xlsxwriter_briefing_14_columns.xlsx"));
  writeFile(other + nativeSeparator + "week 13.csv", header14 + "1,2,3,4,5,6,7,8,9,10,11,12,13,14\n");

  // The inputs sit in two folders; every briefing goes beside the first file, so the other folder
  // must keep only its CSV.
  const CliRun result = run({workbook, other + nativeSeparator + "week 13.csv"});

  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "Briefingen zijn aangemaakt\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(filesIn(folder),
            (std::vector<std::string>{"briefing_week 12.txt", "briefing_week 13.txt", "week 12.xlsx"}));
  EXPECT_EQ(filesIn(other), std::vector<std::string>{"week 13.csv"});
  // The expected text fixes how the fixture's dates, times and numbers come out, and that an empty
  // cell stays an empty field between tabs.
  EXPECT_EQ(
      readFile(folder + nativeSeparator + "briefing_week 12.txt"),
      "Nummer\tNaam\tAdres\tPostcode\tPlaats\tDatum\tTijd\tBedrag\tAantal\tStatus\tTelefoon\tEmail\t"
      "Opmerking\tCode\n"
      "1\tJan de Vries\tDorpsstraat 1\t1234 AB\tUtrecht\t2024-01-01T00:00:00.000\t09:00:00\t12.5\t3\topen\t"
      "030-1234567\tjan@example.nl\teerste regel[LF]tweede regel\tA1\n"
      "2\tPiet Jansen\tKerkweg 22\t5678 CD\tZwolle\t2024-01-02T12:00:00.000\t12:00:00\t1234.56\t0\tklaar\t"
      "038-7654321\tpiet@example.nl\ttab&tab;here\tB2\n"
      "3\tAnna Bakker\tLaan 3\t9012 EF\tAssen\t2024-01-03T00:00:00.000\t23:58:33\t-5\t12\topen\t"
      "0592-111222\tanna@example.nl\t\tC3\n");
  EXPECT_EQ(readFile(folder + nativeSeparator + "briefing_week 13.txt"),
            "a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\n");
}

TEST(BriefingCli, sheetsPrintsEverySheet) {
  TempDir dir;
  // The second header is quoted and contains a newline, so the sheet still has two columns.
  writeFile(dir.file("x.csv"), "a,\"b\nc\"\n1,2\n");
  const CliRun result = run({"--sheets", dir.file("x.csv")});
  EXPECT_EQ(result.code, 0);
  // --sheets prints each sheet under a "== name" line, a CSV gets the name Sheet1, and the newline
  // inside a cell shows as "&hrt".
  EXPECT_EQ(result.out, "== Sheet1\na\tb&hrtc\n1\t2\n");
  EXPECT_EQ(result.err, "");
}

TEST(BriefingCli, sheetsRaisesReadFailures) {
  TempDir dir;
  // The file is never created, so the read fails and the message names it.
  const CliRun result = run({"--sheets", dir.file("gone.csv")});
  EXPECT_EQ(result.code, 2);
  EXPECT_THAT(result.err, StartsWith("error: "));
  EXPECT_THAT(result.err, HasSubstr("gone.csv"));
}

TEST(BriefingCli, usageHelpAndVersion) {
  struct Case {
    const char* rule;
    std::vector<std::string> args;
    int code;
    bool usageOnOut;
    bool usageOnErr;
  };
  // Usage errors give 64 and print the usage only on standard error; --help gives 0 and prints it
  // only on standard output.
  const std::vector<Case> cases = {
      {"no file", {}, 64, false, true},
      {"unknown option", {"--frobnicate"}, 64, false, true},
      {"--sheets with two files", {"--sheets", "a.csv", "b.csv"}, 64, false, true},
      {"--help", {"--help"}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const CliRun result = run(c.args);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out.find("usage: vellor-briefing-cli") != std::string::npos, c.usageOnOut);
    EXPECT_EQ(result.err.find("usage: vellor-briefing-cli") != std::string::npos, c.usageOnErr);
  }
}

TEST(BriefingCli, versionThenTheLinkedLibrariesOneALine) {
  const CliRun version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.err, "");
  std::istringstream lines(version.out);
  std::string line;
  std::getline(lines, line);
  // The number the package and the Windows installer carry.
  EXPECT_EQ(line, "vellor-briefing-cli " VELLOR_PROJECT_VERSION);
  // Each further line is a library's name and its version, which begins with a number.
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    // Finds the first space that is followed by a digit, and the name is everything before it. For
    // example, "zlib 1.3" splits into the name "zlib".
    const auto number = std::adjacent_find(line.begin(), line.end(),
                                           [](char a, char b) { return a == ' ' && b >= '0' && b <= '9'; });
    // A line without such a number stops the test here, instead of taking the whole line as a
    // name.
    ASSERT_NE(number, line.end());
    names.emplace_back(line.begin(), number);
  }
  // A superset, so further libraries may be listed as well.
  EXPECT_THAT(names, ::testing::IsSupersetOf({"libzip", "zlib", "ISA-L", "utf8proc"}));
  // The output ends in a newline, so the last library line is complete.
  EXPECT_EQ(version.out.back(), '\n');
}

TEST(BriefingCli, helpNamesEveryExitCode) {
  const CliRun help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_THAT(help.out, HasSubstr("--sheets FILE"));
  EXPECT_THAT(help.out,
              HasSubstr("Exit codes: 0 briefings written, 1 a sheet without exactly 14 headers, 2 error, "
                        "64 usage."));
  // -h is the short form and prints the same text.
  EXPECT_EQ(run({"-h"}).out, help.out);
}

}  // namespace
}  // namespace vellor
