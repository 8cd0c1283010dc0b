/*
 * Tests SpreadsheetHandler, which turns each listed csv, tsv or workbook file into a tab-separated
 * briefing_<name>.txt in the first file's folder. It also tests the BriefingReport and
 * BriefingRunListener that follow a run. Every test writes its input into a fresh TempDir and
 * reads the briefings back byte for byte. fourteen and fourteenTabbed build the 14-cell rows a
 * sheet needs to pass the header check. The tests pin the message each run returns, the error it
 * ends with, what reaches the diagnostic output through DiagnosticCapture, and that briefings
 * already written survive a later failure.
 */
#include "app/handlers/spreadsheet_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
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

// One comma-separated row of 14 cells numbered from 1, with no trailing comma; "h" gives
// "h1,h2,...,h14".
std::string fourteen(const std::string& prefix) {
  std::string line;
  for (int i = 1; i <= 14; ++i) {
    if (i > 1) line += ',';
    line += prefix + std::to_string(i);
  }
  return line;
}

// The same 14 cells joined by tabs, the form each briefing line takes.
std::string fourteenTabbed(const std::string& prefix) {
  std::string line;
  for (int i = 1; i <= 14; ++i) {
    if (i > 1) line += '\t';
    line += prefix + std::to_string(i);
  }
  return line;
}

// The CRLF endings of the csv come out as plain LF, and the commas as tabs.
TEST(SpreadsheetHandler, writesTheBriefingBytesOfA14ColumnSheet) {
  TempDir dir;
  writeFile(dir.file("week.csv"), fourteen("h") + "\r\n" + fourteen("v") + "\r\n");
  const std::string message =
      SpreadsheetHandler(dir.file("week.csv")).makeBriefingFiles({dir.file("week.csv")});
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
    // substr(2) drops "v1" from the row, leaving ",v2,...,v14", so the case's cell takes the first
    // place and the row keeps 14 cells.
    writeFile(dir.file("x.csv"), fourteen("h") + "\n" + c.cell + fourteen("v").substr(2) + "\n");
    ASSERT_EQ(SpreadsheetHandler(dir.file("x.csv")).makeBriefingFiles({dir.file("x.csv")}),
              "Briefingen zijn aangemaakt");
    // The tabbed row likewise loses "v1", so only the first cell differs from the plain expected
    // line.
    EXPECT_EQ(readFile(dir.file("briefing_x.txt")),
              fourteenTabbed("h") + "\n" + c.expected + fourteenTabbed("v").substr(2) + "\n");
  }
}

// Only the last extension is dropped, so week.12.csv gives briefing_week.12.txt. Upper-case
// extensions are read. Briefings of files in "other" still land in the first file's folder.
TEST(SpreadsheetHandler, namesBriefingsAfterTheFileAndWritesThemBesideTheFirstFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("other"));
  writeFile(dir.file("week.12.csv"), fourteen("a") + "\n");
  writeFile(dir.file("other/PLAN.CSV"), fourteen("b") + "\n");
  writeFile(dir.file("other/LIST.TSV"), fourteenTabbed("c") + "\n");
  const std::vector<std::string> files = {dir.file("week.12.csv"), dir.file("other/PLAN.CSV"),
                                          dir.file("other/LIST.TSV")};
  EXPECT_EQ(SpreadsheetHandler(files[0]).makeBriefingFiles(files), "Briefingen zijn aangemaakt");
  // The folder holds exactly these entries, in this order, and nothing is written into "other".
  EXPECT_THAT(filesIn(dir.path()), ::testing::ElementsAre("briefing_LIST.txt", "briefing_PLAN.txt",
                                                          "briefing_week.12.txt", "other", "week.12.csv"));
  EXPECT_EQ(readFile(dir.file("briefing_PLAN.txt")), fourteenTabbed("b") + "\n");
}

// The folder is the first file's path up to its last separator, whether that is a backslash or a
// slash. A share's root keeps both server and share, and a long-path prefix stays in front.
TEST(SpreadsheetHandler, briefingFolderIsTheFirstFilesFolderOnADriveAndOnAShare) {
  struct Case {
    const char* rule;
    const char* file;
    const char* folder;
  };
  const Case cases[] = {
      {"a folder on a drive", "C:\\data\\week.csv", "C:\\data"},
      {"a folder on a share", "\\\\server\\share\\afdeling\\week.csv", "\\\\server\\share\\afdeling"},
      {"the share's own folder", "\\\\server\\share\\week.csv", "\\\\server\\share"},
      {"a share under the long-path prefix", "\\\\?\\UNC\\server\\share\\week.csv",
       "\\\\?\\UNC\\server\\share"},
      {"a drive under the long-path prefix", "\\\\?\\C:\\data\\week.csv", "\\\\?\\C:\\data"},
      {"a Linux folder", "/data/week.csv", "/data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(SpreadsheetHandler(c.file).briefingFolder(), c.folder);
  }
}

// a.csv and a.tsv both map to briefing_a.txt, so the file later in the list decides its content.
TEST(SpreadsheetHandler, laterFileOfTheSameNameReplacesTheEarlierBriefing) {
  TempDir dir;
  writeFile(dir.file("a.csv"), fourteen("csv") + "\n");
  writeFile(dir.file("a.tsv"), fourteenTabbed("tsv") + "\n");
  EXPECT_EQ(SpreadsheetHandler(dir.file("a.csv")).makeBriefingFiles({dir.file("a.csv"), dir.file("a.tsv")}),
            "Briefingen zijn aangemaakt");
  EXPECT_EQ(readFile(dir.file("briefing_a.txt")), fourteenTabbed("tsv") + "\n");
}

// The 13-header sheet makes the run return the column-count message instead of throwing. No
// briefing is written for it, and the missing third file is never read.
TEST(SpreadsheetHandler, stopsAtTheFirstSheetWithoutFourteenHeaders) {
  TempDir dir;
  writeFile(dir.file("one.csv"), fourteen("a") + "\n");
  writeFile(dir.file("two.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  // The third file does not exist: reading it would end the run with an error.
  const std::vector<std::string> files = {dir.file("one.csv"), dir.file("two.csv"), dir.file("three.csv")};
  EXPECT_EQ(SpreadsheetHandler(files[0]).makeBriefingFiles(files), "Check of het aantal kollommen kloppen!");
  EXPECT_THAT(filesIn(dir.path()), ::testing::ElementsAre("briefing_one.txt", "one.csv", "two.csv"));
}

// An empty list still returns the success message but creates nothing.
TEST(SpreadsheetHandler, emptyListWritesNothing) {
  TempDir dir;
  EXPECT_EQ(SpreadsheetHandler(dir.file("x.csv")).makeBriefingFiles({}), "Briefingen zijn aangemaakt");
  EXPECT_THAT(filesIn(dir.path()), IsEmpty());
}

// Every kind of unreadable input ends the same way: one "Unhandled error: " diagnostic line, a
// StateError "No element", and the briefing already on disk left as it was.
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
    // The briefing name is the file name up to its first dot; "gone.csv" gives
    // "briefing_gone.txt", written beforehand with "earlier\n".
    writeFile(dir.file("briefing_" + c.name.substr(0, c.name.find('.')) + ".txt"), "earlier\n");
    DiagnosticCapture capture;
    EXPECT_THAT([&] { (void)SpreadsheetHandler(dir.file(c.name)).makeBriefingFiles({dir.file(c.name)}); },
                ThrowsMessage<StateError>(StrEq("No element")));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_THAT(capture.lines()[0], HasSubstr(c.diagnostic));
    EXPECT_EQ(readFile(dir.file("briefing_" + c.name.substr(0, c.name.find('.')) + ".txt")), "earlier\n");
  }
}

// An empty csv has no headers: it ends the run like a failed read but writes no diagnostic line.
TEST(SpreadsheetHandler, emptyCsvEndsTheRunWithNoElementWithoutDiagnostic) {
  TempDir dir;
  writeFile(dir.file("empty.csv"), "");
  DiagnosticCapture capture;
  EXPECT_THAT(
      [&] { (void)SpreadsheetHandler(dir.file("empty.csv")).makeBriefingFiles({dir.file("empty.csv")}); },
      ThrowsMessage<StateError>(StrEq("No element")));
  EXPECT_THAT(capture.lines(), IsEmpty());
}

TEST(SpreadsheetHandler, unsupportedExtensionEndsTheRunAndKeepsEarlierBriefings) {
  TempDir dir;
  writeFile(dir.file("a.csv"), fourteen("a") + "\n");
  writeFile(dir.file("report.xls"), "whatever");
  EXPECT_THAT(
      [&] {
        (void)SpreadsheetHandler(dir.file("a.csv"))
            .makeBriefingFiles({dir.file("a.csv"), dir.file("report.xls")});
      },
      ThrowsMessage<Error>(StrEq("Unhandled format '.xls'.")));
  EXPECT_EQ(readFile(dir.file("briefing_a.txt")), fourteenTabbed("a") + "\n");
}

// A folder in the briefing's place raises FileSystemError naming that path, and the listing shows
// no file besides the input and that folder.
TEST(SpreadsheetHandler, briefingPathThatIsAFolderFailsAndLeavesNoTemporaryFile) {
  TempDir dir;
  writeFile(dir.file("a.csv"), fourteen("a") + "\n");
  std::filesystem::create_directory(dir.file("briefing_a.txt"));
  EXPECT_THAT([&] { (void)SpreadsheetHandler(dir.file("a.csv")).makeBriefingFiles({dir.file("a.csv")}); },
              ThrowsMessage<FileSystemError>(HasSubstr("briefing_a.txt")));
  EXPECT_THAT(filesIn(dir.path()), ::testing::ElementsAre("a.csv", "briefing_a.txt"));
}

// The handler's folder comes from a path whose folder does not exist, so writing fails there with
// the briefing's name in the message.
TEST(SpreadsheetHandler, missingOutputFolderFails) {
  TempDir dir;
  const SpreadsheetHandler handler(dir.file("gone/a.csv"));
  EXPECT_THAT([&] { handler.writeNewSheet({{"a"}}, "a"); },
              ThrowsMessage<FileSystemError>(HasSubstr("briefing_a.txt")));
}

// writeNewSheet does no cell rewriting: cells are joined by tabs, each row ends in a newline, an
// empty row is a blank line, and &hrt stays as typed.
TEST(SpreadsheetHandler, writeNewSheetWritesTheRowsAsGiven) {
  TempDir dir;
  SpreadsheetHandler(dir.file("x.csv")).writeNewSheet({{"a", "b&hrt"}, {}, {"", "c"}}, "name");
  EXPECT_EQ(readFile(dir.file("briefing_name.txt")), "a\tb&hrt\n\n\tc\n");
}

// A bare file name resolves against the current folder. The working folder is restored right after
// the run, before anything is checked.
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

// The report carries each failed file with the step it failed in and its error as raised; the
// run's outcome, the error that ends it included, stays as it was, and nothing goes to the
// diagnostic output.
TEST(SpreadsheetHandler, reportNamesTheFailedFileItsStepAndItsTypedError) {
  struct Case {
    const char* rule;
    std::string name;
    const char* content;  // null: not created
    bool briefingIsAFolder;
    FileFailure::Step step;
    std::string ending;  // the message of the error that ends the run
  };
  // first.csv always succeeds and c.name always fails at the given step. A briefing that cannot be
  // written ends the run with a message left unchecked, shown by an empty ending.
  const std::vector<Case> cases = {
      {"a file that is gone", "gone.csv", nullptr, false, FileFailure::Step::read, "No element"},
      {"an extension that is not read", "notes.pdf", "%PDF", false, FileFailure::Step::open,
       "Unhandled format '.pdf'."},
      {"an empty csv", "empty.csv", "", false, FileFailure::Step::headers, "No element"},
      {"a briefing that cannot be written", "week.csv", "a,b,c,d,e,f,g,h,i,j,k,l,m,n\n", true,
       FileFailure::Step::write, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    TempDir dir;
    writeFile(dir.file("first.csv"), fourteen("a") + "\n");
    if (c.content != nullptr) writeFile(dir.file(c.name), c.content);
    if (c.briefingIsAFolder) std::filesystem::create_directory(dir.file("briefing_week.txt"));
    // never.csv does not exist, so a single failure in the report proves the run stopped at the
    // second file.
    const std::vector<std::string> files = {dir.file("first.csv"), dir.file(c.name), dir.file("never.csv")};
    BriefingReport report;
    DiagnosticCapture capture;
    try {
      (void)SpreadsheetHandler(files[0]).makeBriefingFiles(files, report);
      // Reaching this line means the run returned instead of throwing, which every case forbids.
      ADD_FAILURE() << "the run returned";
    } catch (const std::exception& error) {
      if (!c.ending.empty()) {
        EXPECT_STREQ(error.what(), c.ending.c_str());
      }
    }
    // With a report passed in, failures go to the report and none to the diagnostic output.
    EXPECT_THAT(capture.lines(), IsEmpty());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].file, dir.file(c.name));
    EXPECT_EQ(report.failures[0].step, c.step);
    // A failed file is not a wrong column count, and the first file's briefing stays whole.
    EXPECT_FALSE(report.wrongColumnCount.has_value());
    EXPECT_EQ(readFile(dir.file("briefing_first.txt")), fourteenTabbed("a") + "\n");
  }
}

// The report keeps the raised FileSystemError with its ENOENT, its message names the file, and
// diagnosticLines gives it the "Unhandled error: " prefix.
TEST(SpreadsheetHandler, reportKeepsTheSystemErrorOfAFailedReadAndItsDiagnosticLine) {
  TempDir dir;
  BriefingReport report;
  EXPECT_THROW(
      (void)SpreadsheetHandler(dir.file("gone.csv")).makeBriefingFiles({dir.file("gone.csv")}, report),
      StateError);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(report.failures[0].error), FileSystemError);
  try {
    std::rethrow_exception(report.failures[0].error);
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.osError(), ENOENT);
  }
  EXPECT_THAT(report.failures[0].message(), HasSubstr("gone.csv"));
  EXPECT_THAT(report.diagnosticLines(),
              ::testing::ElementsAre("Unhandled error: " + report.failures[0].message()));
}

TEST(SpreadsheetHandler, anEndedRunIsToldFailedReadsFirstThenItsEnding) {
  BriefingReport report;
  const auto failure = [](const char* message) { return std::make_exception_ptr(StateError(message)); };
  report.failures = {
      FileFailure{"a.csv", FileFailure::Step::read, failure("first")},
      FileFailure{"b.csv", FileFailure::Step::open, failure("not a read")},
      FileFailure{"c.csv", FileFailure::Step::read, failure("second")},
  };
  std::vector<std::string> told;
  // tellEndedRun tells only read-step failures, in report order, skipping b.csv's open step, then
  // calls the ending callback once after them.
  report.tellEndedRun([&told](std::string_view line) { told.emplace_back(line); },
                      [&told] { told.emplace_back("the ending"); });
  EXPECT_THAT(told,
              ::testing::ElementsAre("Unhandled error: first", "Unhandled error: second", "the ending"));

  told.clear();
  // A do-nothing ending still lets every failed read be told.
  report.tellEndedRun([&told](std::string_view line) { told.emplace_back(line); }, [] {});
  EXPECT_THAT(told, ::testing::ElementsAre("Unhandled error: first", "Unhandled error: second"));
}

// wrongColumnCount names the file with 13 headers, and a wrong count is not counted among the
// failures.
TEST(SpreadsheetHandler, reportNamesTheSheetWithTheWrongNumberOfHeaders) {
  TempDir dir;
  writeFile(dir.file("one.csv"), fourteen("a") + "\n");
  writeFile(dir.file("two.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  const std::vector<std::string> files = {dir.file("one.csv"), dir.file("two.csv"), dir.file("three.csv")};
  BriefingReport report;
  EXPECT_EQ(SpreadsheetHandler(files[0]).makeBriefingFiles(files, report),
            "Check of het aantal kollommen kloppen!");
  ASSERT_TRUE(report.wrongColumnCount.has_value());
  EXPECT_EQ(report.wrongColumnCount->file, dir.file("two.csv"));
  EXPECT_EQ(report.wrongColumnCount->headers, 13u);
  EXPECT_THAT(report.failures, IsEmpty());
}

// Records what the run tells its listener; asks it to stop before file `stopBefore` (from 0).
class RecordingListener : public BriefingRunListener {
 public:
  // _stopBefore is compared with the count of files already started; 99 never stops a two-file
  // run.
  explicit RecordingListener(std::size_t stopBefore) : _stopBefore(stopBefore) {}
  void fileStarted(std::size_t index, std::size_t count, const std::string& file) override {
    started.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + file);
  }
  // With _stopBefore at 1, the first answer is false; asked again after the first file has
  // started, it returns true, so the second file is never begun.
  bool stopRequested() override { return started.size() >= _stopBefore; }
  std::vector<std::string> started;

 private:
  std::size_t _stopBefore;
};

// The listener hears each file's index from 0 with the total count. A stop between files makes the
// run return "" and set stopped, keeping the briefing of the file already done.
TEST(SpreadsheetHandler, listenerFollowsEveryFileAndMayStopTheRunBetweenFiles) {
  TempDir dir;
  writeFile(dir.file("a.csv"), fourteen("a") + "\n");
  writeFile(dir.file("b.csv"), fourteen("b") + "\n");
  const std::vector<std::string> files = {dir.file("a.csv"), dir.file("b.csv")};

  RecordingListener all(99);
  BriefingReport report;
  EXPECT_EQ(SpreadsheetHandler(files[0]).makeBriefingFiles(files, report, &all),
            "Briefingen zijn aangemaakt");
  EXPECT_THAT(all.started, ::testing::ElementsAre("0/2 " + files[0], "1/2 " + files[1]));
  EXPECT_FALSE(report.stopped);

  // The first run's briefings are removed so the listing below shows only what the stopped run
  // wrote.
  std::filesystem::remove(dir.file("briefing_a.txt"));
  std::filesystem::remove(dir.file("briefing_b.txt"));
  RecordingListener first(1);
  BriefingReport stopped;
  EXPECT_EQ(SpreadsheetHandler(files[0]).makeBriefingFiles(files, stopped, &first), "");
  EXPECT_TRUE(stopped.stopped);
  EXPECT_THAT(first.started, ::testing::ElementsAre("0/2 " + files[0]));
  EXPECT_THAT(filesIn(dir.path()), ::testing::ElementsAre("a.csv", "b.csv", "briefing_a.txt"));
}

}  // namespace
}  // namespace vellor
