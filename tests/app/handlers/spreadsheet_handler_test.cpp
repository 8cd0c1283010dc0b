#include "app/handlers/spreadsheet_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using test::filesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::string fourteen(const std::string& prefix) {
  std::string line;
  for (int i = 1; i <= 14; ++i) {
    if (i > 1) line += ',';
    line += prefix + std::to_string(i);
  }
  return line;
}

std::string fourteenTabbed(const std::string& prefix) {
  std::string line;
  for (int i = 1; i <= 14; ++i) {
    if (i > 1) line += '\t';
    line += prefix + std::to_string(i);
  }
  return line;
}

TEST(SpreadsheetHandler, writesTheBriefingBytesOfA14ColumnSheet) {
  TempDir dir;
  writeFile(dir.file("week.csv"), fourteen("h") + "\r\n" + fourteen("v") + "\r\n");
  const std::string message = SpreadsheetHandler(dir.file("week.csv")).makeBriefingFiles({dir.file("week.csv")});
  EXPECT_EQ(message, "Briefingen zijn aangemaakt");
  EXPECT_EQ(readFile(dir.file("briefing_week.txt")), fourteenTabbed("h") + "\n" + fourteenTabbed("v") + "\n");
}

TEST(SpreadsheetHandler, rewritesCellTextsIntoBriefingLines) {
  struct Case {
    const char* rule;
    std::string cell;      // as written in the csv, quoted when needed
    std::string expected;  // as it stands in the briefing
  };
  const std::vector<Case> cases = {
      {"a line break inside a quoted field becomes [LF]", "\"one\r\ntwo\"", "one[LF]two"},
      {"a line feed alone becomes [LF]", "\"one\ntwo\"", "one[LF]two"},
      {"a literal &hrt becomes [LF] as well", "a&hrtb", "a[LF]b"},
      {"a tab inside a cell becomes &tab;", "\"a\tb\"", "a&tab;b"},
      {"a doubled quote inside quotes stands for one quote", "\"say \"\"hi\"\"\"", "say \"hi\""},
      {"non-ASCII text passes unchanged", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    TempDir dir;
    writeFile(dir.file("x.csv"), fourteen("h") + "\n" + c.cell + fourteen("v").substr(2) + "\n");
    ASSERT_EQ(SpreadsheetHandler(dir.file("x.csv")).makeBriefingFiles({dir.file("x.csv")}),
              "Briefingen zijn aangemaakt");
    EXPECT_EQ(readFile(dir.file("briefing_x.txt")),
              fourteenTabbed("h") + "\n" + c.expected + fourteenTabbed("v").substr(2) + "\n");
  }
}

TEST(SpreadsheetHandler, namesBriefingsAfterTheFileAndWritesThemBesideTheFirstFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("other"));
  writeFile(dir.file("week.12.csv"), fourteen("a") + "\n");
  writeFile(dir.file("other/PLAN.CSV"), fourteen("b") + "\n");
  writeFile(dir.file("other/LIST.TSV"), fourteenTabbed("c") + "\n");
  const std::vector<std::string> files = {dir.file("week.12.csv"), dir.file("other/PLAN.CSV"),
                                          dir.file("other/LIST.TSV")};
  EXPECT_EQ(SpreadsheetHandler(files[0]).makeBriefingFiles(files), "Briefingen zijn aangemaakt");
  EXPECT_THAT(filesIn(dir.path()), ::testing::ElementsAre("briefing_LIST.txt", "briefing_PLAN.txt",
                                                          "briefing_week.12.txt", "other", "week.12.csv"));
  EXPECT_EQ(readFile(dir.file("briefing_PLAN.txt")), fourteenTabbed("b") + "\n");
}

TEST(SpreadsheetHandler, laterFileOfTheSameNameReplacesTheEarlierBriefing) {
  TempDir dir;
  writeFile(dir.file("a.csv"), fourteen("csv") + "\n");
  writeFile(dir.file("a.tsv"), fourteenTabbed("tsv") + "\n");
  EXPECT_EQ(SpreadsheetHandler(dir.file("a.csv")).makeBriefingFiles({dir.file("a.csv"), dir.file("a.tsv")}),
            "Briefingen zijn aangemaakt");
  EXPECT_EQ(readFile(dir.file("briefing_a.txt")), fourteenTabbed("tsv") + "\n");
}

TEST(SpreadsheetHandler, stopsAtTheFirstSheetWithoutFourteenHeaders) {
  TempDir dir;
  writeFile(dir.file("one.csv"), fourteen("a") + "\n");
  writeFile(dir.file("two.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  // The third file does not exist: reading it would end the run with an error.
  const std::vector<std::string> files = {dir.file("one.csv"), dir.file("two.csv"), dir.file("three.csv")};
  EXPECT_EQ(SpreadsheetHandler(files[0]).makeBriefingFiles(files), "Check of het aantal kollommen kloppen!");
  EXPECT_THAT(filesIn(dir.path()), ::testing::ElementsAre("briefing_one.txt", "one.csv", "two.csv"));
}

TEST(SpreadsheetHandler, emptyListWritesNothing) {
  TempDir dir;
  EXPECT_EQ(SpreadsheetHandler(dir.file("x.csv")).makeBriefingFiles({}), "Briefingen zijn aangemaakt");
  EXPECT_THAT(filesIn(dir.path()), IsEmpty());
}

TEST(SpreadsheetHandler, failedReadIsReportedAndEndsTheRunWithNoElement) {
  struct Case {
    const char* rule;
    std::string name;
    std::string content;  // empty: the file is not created
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {"missing file", "gone.csv", "", "Unhandled error: "},
      {"invalid UTF-8", "bad.csv", "a,b\n\xFF\xFE\n", "Unhandled error: "},
      {"quote that never closes", "open.csv", "\"a,b\nc,d\n", "Unhandled error: "},
      {"bytes that are no workbook", "fake.xlsx", "not a zip at all", "Unhandled error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    TempDir dir;
    if (!c.content.empty()) writeFile(dir.file(c.name), c.content);
    writeFile(dir.file("briefing_" + c.name.substr(0, c.name.find('.')) + ".txt"), "earlier\n");
    DiagnosticCapture capture;
    EXPECT_THAT([&] { (void)SpreadsheetHandler(dir.file(c.name)).makeBriefingFiles({dir.file(c.name)}); },
                ThrowsMessage<StateError>(StrEq("No element")));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_THAT(capture.lines()[0], HasSubstr(c.diagnostic));
    EXPECT_EQ(readFile(dir.file("briefing_" + c.name.substr(0, c.name.find('.')) + ".txt")), "earlier\n");
  }
}

TEST(SpreadsheetHandler, emptyCsvEndsTheRunWithNoElementWithoutDiagnostic) {
  TempDir dir;
  writeFile(dir.file("empty.csv"), "");
  DiagnosticCapture capture;
  EXPECT_THAT([&] { (void)SpreadsheetHandler(dir.file("empty.csv")).makeBriefingFiles({dir.file("empty.csv")}); },
              ThrowsMessage<StateError>(StrEq("No element")));
  EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST(SpreadsheetHandler, unsupportedExtensionEndsTheRunAndKeepsEarlierBriefings) {
  TempDir dir;
  writeFile(dir.file("a.csv"), fourteen("a") + "\n");
  writeFile(dir.file("report.xls"), "whatever");
  EXPECT_THAT([&] {
    (void)SpreadsheetHandler(dir.file("a.csv")).makeBriefingFiles({dir.file("a.csv"), dir.file("report.xls")});
  }, ThrowsMessage<Error>(StrEq("Unhandled format '.xls'.")));
  EXPECT_EQ(readFile(dir.file("briefing_a.txt")), fourteenTabbed("a") + "\n");
}

TEST(SpreadsheetHandler, briefingPathThatIsAFolderFailsAndLeavesNoTemporaryFile) {
  TempDir dir;
  writeFile(dir.file("a.csv"), fourteen("a") + "\n");
  std::filesystem::create_directory(dir.file("briefing_a.txt"));
  EXPECT_THAT([&] { (void)SpreadsheetHandler(dir.file("a.csv")).makeBriefingFiles({dir.file("a.csv")}); },
              ThrowsMessage<FileSystemError>(HasSubstr("briefing_a.txt")));
  EXPECT_THAT(filesIn(dir.path()), ::testing::ElementsAre("a.csv", "briefing_a.txt"));
}

TEST(SpreadsheetHandler, missingOutputFolderFails) {
  TempDir dir;
  const SpreadsheetHandler handler(dir.file("gone/a.csv"));
  EXPECT_THAT([&] { handler.writeNewSheet({{"a"}}, "a"); },
              ThrowsMessage<FileSystemError>(HasSubstr("briefing_a.txt")));
}

TEST(SpreadsheetHandler, writeNewSheetWritesTheRowsAsGiven) {
  TempDir dir;
  SpreadsheetHandler(dir.file("x.csv")).writeNewSheet({{"a", "b&hrt"}, {}, {"", "c"}}, "name");
  EXPECT_EQ(readFile(dir.file("briefing_name.txt")), "a\tb&hrt\n\n\tc\n");
}

TEST(SpreadsheetHandler, pathWithoutSeparatorWritesIntoTheCurrentFolder) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  writeFile("local.csv", fourteen("a") + "\n");
  const std::string message = SpreadsheetHandler("local.csv").makeBriefingFiles({"local.csv"});
  std::filesystem::current_path(previous);
  EXPECT_EQ(message, "Briefingen zijn aangemaakt");
  EXPECT_EQ(readFile(dir.file("briefing_local.txt")), fourteenTabbed("a") + "\n");
}

}  // namespace
}  // namespace vellor
