#include "app/pages/my_home_page_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/diagnostics.h"
#include "core/extensions/path_extension.h"
#include "support/blocking_run.h"
#include "support/held_file.h"
#include "support/package_builder.h"
#include "support/unprivileged_child.h"

namespace vellor {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// The panels shown, as the operator tells the states apart.
struct Panels {
  bool choose;
  bool chosen;
  bool finish;
  bool operator==(const Panels&) const = default;
};

Panels panelsOf(const MyHomePageState& state) {
  return {state.chooseVisible(), state.chosenVisible(), state.finishVisible()};
}

void PrintTo(const Panels& panels, std::ostream* out) {
  *out << "{choose " << panels.choose << ", chosen " << panels.chosen << ", finish " << panels.finish << "}";
}

constexpr std::string_view notUtf8Sentence =
    "het bestand is geen UTF-8-tekst; sla het in Excel op als 'CSV UTF-8 (door komma's gescheiden)' en kies "
    "het opnieuw";

std::string fourteenColumns() { return "a,b,c,d,e,f,g,h,i,j,k,l,m,n\n1,2,3,4,5,6,7,8,9,10,11,12,13,14\n"; }

TEST(MyHomePageState, startsChoosingWithNothingChosen) {
  const MyHomePageState state;
  EXPECT_EQ(panelsOf(state), (Panels{true, false, false}));
  EXPECT_THAT(state.spreadsheet(), IsEmpty());
  EXPECT_EQ(state.finishMsg(), "");
  EXPECT_THAT(state.runErrors(), IsEmpty());
}

TEST(MyHomePageState, anEmptyChoiceChangesNothing) {
  MyHomePageState state;
  const DiagnosticCapture diagnostics;
  EXPECT_FALSE(state.takeChoice({}));
  EXPECT_EQ(panelsOf(state), (Panels{true, false, false}));
  EXPECT_THAT(diagnostics.lines(), IsEmpty());
}

TEST(MyHomePageState, aChoiceIsReportedAndReplacesTheList) {
  MyHomePageState state;
  const DiagnosticCapture diagnostics;
  ASSERT_TRUE(state.takeChoice({"C:\\data\\a.xlsx", "C:\\data\\b.csv"}));
  EXPECT_EQ(panelsOf(state), (Panels{false, true, false}));
  EXPECT_EQ(state.chosenFilesText(), "File: 'C:\\data\\a.xlsx'\nFile: 'C:\\data\\b.csv'");

  ASSERT_TRUE(state.takeChoice({"C:\\data\\c.ods"}));
  EXPECT_EQ(state.spreadsheet(), std::vector<std::string>{"C:\\data\\c.ods"});
  EXPECT_EQ(state.chosenFilesText(), "File: 'C:\\data\\c.ods'");
  EXPECT_THAT(diagnostics.lines(), ElementsAre("[File: 'C:\\data\\a.xlsx', File: 'C:\\data\\b.csv']",
                                               "[File: 'C:\\data\\c.ods']"));
}

// The files the window is started with (the file manager's "Open with", "Send to").
TEST(MyHomePageState, openedFilesAreMadeAbsoluteAndKeptAsADropsAre) {
  const test::TempDir dir;
  const std::filesystem::path folder = PathExtension::fromUtf8(dir.path());
  for (const char* name : {"a.xlsx", "b.CSV", "c.txt", "d.xls", "week 12 \xC3\xA9.tsv"}) {
    test::writeFile(PathExtension::toUtf8(folder / PathExtension::fromUtf8(name)), "a,b\n");
  }
  std::filesystem::create_directory(folder / "folder.csv");
  const auto inFolder = [&](const char* name) {
    return PathExtension::toUtf8((folder / PathExtension::fromUtf8(name)).lexically_normal());
  };
  // b.CSV named from the working folder, as a shell in another folder would name it.
  const std::string relative =
      PathExtension::toUtf8((folder / "b.CSV").lexically_proximate(std::filesystem::current_path()));

  EXPECT_THAT(MyHomePageState::openedFiles({inFolder("a.xlsx"), relative, inFolder("c.txt"),
                                            inFolder("d.xls"), inFolder("folder.csv"),
                                            inFolder("missing.csv"), "", inFolder("week 12 \xC3\xA9.tsv")}),
              ElementsAre(inFolder("a.xlsx"), inFolder("b.CSV"), inFolder("week 12 \xC3\xA9.tsv")));
  EXPECT_THAT(MyHomePageState::openedFiles({}), IsEmpty());
  EXPECT_THAT(MyHomePageState::openedFiles({inFolder("c.txt")}), IsEmpty());
}

TEST(MyHomePageState, choiceTextListsEveryFile) {
  struct Case {
    const char* rule;
    std::vector<std::string> files;
    const char* text;
  };
  const Case cases[] = {
      {"no file", {}, "[]"},
      {"one file", {"/p/a.csv"}, "[File: '/p/a.csv']"},
      {"quotes and spaces stay as they are",
       {"/p/it's a.csv", "/p/b c.tsv"},
       "[File: '/p/it's a.csv', File: '/p/b c.tsv']"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(MyHomePageState::choiceText(c.files), c.text);
  }
}

TEST(MyHomePageState, aRunThatReturnsItsMessageShowsItAndTheTimerEndsIt) {
  const test::TempDir dir;
  const std::string week = dir.file("week.csv");
  test::writeFile(week, fourteenColumns());
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({week}));

  EXPECT_TRUE(state.makeBriefingFiles());
  EXPECT_EQ(panelsOf(state), (Panels{false, false, true}));
  EXPECT_EQ(state.finishMsg(), "Briefingen zijn aangemaakt");

  state.finishTimedOut();
  EXPECT_EQ(panelsOf(state), (Panels{true, false, false}));
  EXPECT_EQ(state.spreadsheet(), std::vector<std::string>{week});
  EXPECT_EQ(state.finishMsg(), "Briefingen zijn aangemaakt");
}

TEST(MyHomePageState, aFailedRunChangesOnlyItsErrorLines) {
  const test::TempDir dir;
  const std::string week = dir.file("week.csv");
  test::writeFile(week, fourteenColumns());
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({week}));
  ASSERT_TRUE(state.makeBriefingFiles());
  state.finishTimedOut();
  ASSERT_TRUE(state.takeChoice({dir.file("week.XLS")}));

  const DiagnosticCapture diagnostics;
  EXPECT_FALSE(state.makeBriefingFiles());
  EXPECT_EQ(panelsOf(state), (Panels{false, true, false}));
  EXPECT_EQ(state.finishMsg(), "Briefingen zijn aangemaakt");
  EXPECT_THAT(
      state.runErrors(),
      ElementsAre(
          "Fout: week.XLS: dit is een oud Excel-bestand (xls); sla het op als xlsx en kies het opnieuw"));
  EXPECT_THAT(diagnostics.lines(), ElementsAre("error: Unhandled format '.xls'."));
}

// A text read line by line gives its lines as they are: a path with a line feed in it stays one
// file's line. Every other control has its text as its one line.
TEST(MyHomePageState, linesGiveEachFileAndEachErrorOnItsOwn) {
  const test::TempDir dir;
  const std::string odd = dir.file("week\n12.csv");
  const std::string gone = dir.file("gone.csv");
  MyHomePageState state(nullptr, test::noVerdict);
  ASSERT_TRUE(state.takeChoice({odd, gone}));
  EXPECT_THAT(state.lines(HomePageControl::chosenFiles),
              ElementsAre("File: '" + odd + "'", "File: '" + gone + "'"));
  EXPECT_THAT(state.lines(HomePageControl::runErrors), IsEmpty());
  EXPECT_THAT(state.lines(HomePageControl::chosenLabel), ElementsAre("gekozen briefingen:"));
  EXPECT_THAT(state.lines(HomePageControl::runProgress), ElementsAre(""));

  const DiagnosticCapture diagnostics;
  EXPECT_FALSE(state.makeBriefingFiles());
  ASSERT_FALSE(state.runErrors().empty());
  EXPECT_EQ(state.lines(HomePageControl::runErrors), state.runErrors());
  std::string joined;
  for (const std::string& line : state.runErrors()) joined += (joined.empty() ? "" : "\r\n") + line;
  EXPECT_EQ(state.text(HomePageControl::runErrors, "\r\n"), joined);
}

// The operator reads one Dutch line per failed file; the diagnostic output keeps the technical
// lines, the failed read's included, and the follow-on "No element" shows only there.
TEST(MyHomePageState, aFailedRunShowsOneDutchLinePerFileAndKeepsTheTechnicalLines) {
  struct Case {
    const char* rule;
    std::string name;
    std::optional<std::string> content;  // none: the file is not created
    std::string line;
    std::vector<std::string> diagnosticStarts;
  };
  const std::vector<Case> cases = {
      {"a file that has gone",
       "week-14.csv",
       std::nullopt,
       "Fout: week-14.csv: het bestand bestaat niet (meer)",
       {"Unhandled error: Cannot open file, path = '", "error: No element"}},
      {"bytes that are no workbook",
       "week-15.xlsx",
       "no zip at all",
       "Fout: week-15.xlsx: het bestand is beschadigd of geen spreadsheet",
       {"Unhandled error: ", "error: No element"}},
      {"an empty csv",
       "week-16.csv",
       "",
       "Fout: week-16.csv: het eerste werkblad is leeg",
       {"error: No element"}},
      {"a csv saved by Excel in Windows-1252",
       "week-18.csv",
       "naam;caf\xE9\r\n",
       "Fout: week-18.csv: " + std::string(notUtf8Sentence),
       {"Unhandled error: Failed to decode data using encoding 'utf-8'", "error: No element"}},
      {"a tsv saved as Unicode text (UTF-16 with its byte-order mark)",
       "week-19.tsv",
       "\xFF\xFEn\0a\0\t\0b\0\r\0\n\0"s,
       "Fout: week-19.tsv: " + std::string(notUtf8Sentence),
       {"Unhandled error: Failed to decode data using encoding 'utf-8'", "error: No element"}},
      {"an extension that is not read",
       "week-17.pdf",
       "%PDF",
       "Fout: week-17.pdf: dit soort bestand wordt niet ondersteund",
       {"error: Unhandled format '.pdf'."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const test::TempDir dir;
    if (c.content) test::writeFile(dir.file(c.name), *c.content);
    MyHomePageState state;
    ASSERT_TRUE(state.takeChoice({dir.file(c.name)}));
    const DiagnosticCapture diagnostics;
    EXPECT_FALSE(state.makeBriefingFiles());
    EXPECT_EQ(panelsOf(state), (Panels{false, true, false}));
    EXPECT_THAT(state.runErrors(), ElementsAre(c.line));
    ASSERT_EQ(diagnostics.lines().size(), c.diagnosticStarts.size());
    for (std::size_t i = 0; i < c.diagnosticStarts.size(); ++i) {
      EXPECT_THAT(diagnostics.lines()[i], StartsWith(c.diagnosticStarts[i]));
    }
  }
}

TEST(MyHomePageState, anUnwritableBriefingNamesTheFolder) {
  const test::TempDir dir;
  const std::string week = dir.file("week.csv");
  test::writeFile(week, fourteenColumns());
  std::filesystem::create_directory(dir.file("briefing_week.txt"));  // a folder where the file goes
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({week}));
  const DiagnosticCapture diagnostics;
  EXPECT_FALSE(state.makeBriefingFiles());
  EXPECT_THAT(state.runErrors(),
              ElementsAre("Fout: week.csv: de briefing kan niet worden geschreven in " + dir.path()));
  ASSERT_EQ(diagnostics.lines().size(), 1u);
  EXPECT_THAT(diagnostics.lines()[0], StartsWith("error: Cannot write '"));
}

#ifndef _WIN32
// Folder permissions bind every user but root, so the run goes as an unprivileged one.
TEST(MyHomePageState, aFolderWithoutWriteRightsIsNamed) {
  namespace fs = std::filesystem;
  const test::TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const std::string folder = dir.file("alleen-lezen");
  fs::create_directory(folder);
  test::writeFile(folder + "/week.csv", fourteenColumns());
  fs::permissions(folder + "/week.csv",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The state, and the threads that check its files, are made in the child.
  const int status = test::inUnprivilegedChild([&] {
    MyHomePageState state;
    const DiagnosticCapture diagnostics;
    return state.takeChoice({folder + "/week.csv"}) && !state.makeBriefingFiles() &&
           state.runErrors() == std::vector<std::string>{"Fout: week.csv: in " + folder +
                                                         " mag niet worden geschreven; kies bestanden in een "
                                                         "map waar dat wel mag"};
  });
  fs::permissions(folder, fs::perms::owner_all);
  if (status == 3 || status == -1) GTEST_SKIP() << "no unprivileged user to run the check as";
  EXPECT_EQ(status, 0);
  EXPECT_THAT(test::filesIn(folder), ElementsAre("week.csv"));
}
#endif

#ifdef _WIN32
// Excel keeps a briefing it shows open and shares it only for reading: Windows will not replace it.
TEST(MyHomePageState, aBriefingHeldOpenByAnotherProgramIsNamed) {
  const test::TempDir dir;
  const std::string week = dir.file("week.csv");
  test::writeFile(week, fourteenColumns());
  test::writeFile(dir.file("briefing_week.txt"), "earlier\n");
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({week}));
  {
    const test::HeldFile excel(dir.file("briefing_week.txt"), test::HeldFile::sharedForReading);
    ASSERT_TRUE(excel.held());
    const DiagnosticCapture diagnostics;
    EXPECT_FALSE(state.makeBriefingFiles());
    EXPECT_THAT(state.runErrors(),
                ElementsAre("Fout: week.csv: de briefing briefing_week.txt is nog open in een "
                            "ander programma; sluit hem en probeer het opnieuw"));
  }
  EXPECT_EQ(test::readFile(dir.file("briefing_week.txt")), "earlier\n");
  EXPECT_TRUE(state.makeBriefingFiles());
}
#endif

// The message stays the run's own; the line under it names the file and its number of headers.
TEST(MyHomePageState, aWrongColumnCountNamesTheFileUnderTheMessage) {
  const test::TempDir dir;
  test::writeFile(dir.file("week-11.csv"), fourteenColumns());
  test::writeFile(dir.file("week-12.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({dir.file("week-11.csv"), dir.file("week-12.csv"), dir.file("week-13.csv")}));
  EXPECT_TRUE(state.makeBriefingFiles());
  EXPECT_EQ(state.finishMsg(), "Check of het aantal kollommen kloppen!");
  EXPECT_EQ(state.finishDetail(), "week-12.csv heeft 13 kolommen; 14 verwacht");
  EXPECT_THAT(test::filesIn(dir.path()), ElementsAre("briefing_week-11.txt", "week-11.csv", "week-12.csv"));

  state.finishTimedOut();
  ASSERT_TRUE(state.takeChoice({dir.file("week-11.csv")}));
  EXPECT_TRUE(state.makeBriefingFiles());
  EXPECT_EQ(state.finishMsg(), "Briefingen zijn aangemaakt");
  EXPECT_EQ(state.finishDetail(), "");
}

// The run on its worker thread: the state shows it under way, its progress once it takes long,
// and takes its outcome as the run within the call does.
TEST(MyHomePageState, aRunOnItsThreadShowsProgressAndEndsAsTheRunInTheCall) {
  const test::BlockingRun slow;
  MyHomePageState state(slow.run());
  ASSERT_TRUE(state.takeChoice({"/p/week-11.xlsx", "/p/week-12.xlsx", "/p/week-13.xlsx"}));
  test::ChangeSignal changes;

  ASSERT_TRUE(state.startBriefingRun(changes.callback()));
  EXPECT_TRUE(state.running());
  EXPECT_FALSE(state.startBriefingRun(changes.callback()));  // one run at a time
  EXPECT_FALSE(state.makeBriefingFiles());
  slow.waitAtFile(1);
  EXPECT_FALSE(state.finishRun().has_value());
  EXPECT_EQ(panelsOf(state), (Panels{false, true, false}));
  EXPECT_FALSE(state.progressVisible());
  EXPECT_EQ(state.progressText(), "");  // the first half second shows nothing

  state.runTookLong();
  EXPECT_TRUE(state.progressVisible());
  EXPECT_EQ(state.progressText(), "Bezig: 1 van 3 \u2014 week-11.xlsx");
  slow.release(2);
  slow.waitAtFile(3);
  EXPECT_EQ(state.progressText(), "Bezig: 3 van 3 \u2014 week-13.xlsx");
  EXPECT_FALSE(state.finishRun().has_value());

  slow.releaseAll();
  EXPECT_TRUE(test::finishWhenOver(state, changes));
  EXPECT_FALSE(state.running());
  EXPECT_FALSE(state.progressVisible());
  EXPECT_EQ(state.progressText(), "");
  EXPECT_EQ(panelsOf(state), (Panels{false, false, true}));
  EXPECT_EQ(state.finishMsg(), "Briefingen zijn aangemaakt");
  EXPECT_THAT(slow.done(), ElementsAre("/p/week-11.xlsx", "/p/week-12.xlsx", "/p/week-13.xlsx"));
  EXPECT_FALSE(state.finishRun().has_value());  // taken once
}

TEST(MyHomePageState, aRunOnItsThreadThatFailsKeepsTheChosenPanel) {
  const test::TempDir dir;
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({dir.file("gone.csv")}));
  test::ChangeSignal changes;
  const DiagnosticCapture diagnostics;
  ASSERT_TRUE(state.startBriefingRun(changes.callback()));
  EXPECT_FALSE(test::finishWhenOver(state, changes));
  EXPECT_EQ(panelsOf(state), (Panels{false, true, false}));
  EXPECT_THAT(state.runErrors(), ElementsAre("Fout: gone.csv: het bestand bestaat niet (meer)"));
  ASSERT_EQ(diagnostics.lines().size(), 2u);
  EXPECT_THAT(diagnostics.lines()[0], StartsWith("Unhandled error: Cannot open file"));
  EXPECT_EQ(diagnostics.lines()[1], "error: No element");
}

// Closing the window during a run: the file under way finishes, no further file is read, and the
// outcome is dropped.
TEST(MyHomePageState, stoppingARunFinishesTheCurrentFileAndReadsNoFurther) {
  const test::BlockingRun slow;
  MyHomePageState state(slow.run());
  ASSERT_TRUE(state.takeChoice({"/p/a.csv", "/p/b.csv", "/p/c.csv"}));
  test::ChangeSignal changes;
  ASSERT_TRUE(state.startBriefingRun(changes.callback()));
  slow.release(1);
  slow.waitAtFile(2);
  state.stopRun();
  EXPECT_FALSE(state.running());
  EXPECT_THAT(slow.done(), ElementsAre("/p/a.csv", "/p/b.csv"));
  EXPECT_FALSE(state.finishRun().has_value());
  EXPECT_EQ(panelsOf(state), (Panels{false, true, false}));
}

// The page state may go while its run is under way; it waits for the file under way.
TEST(MyHomePageState, aStateThatGoesDuringARunStopsIt) {
  const test::BlockingRun slow;
  test::ChangeSignal changes;
  {
    auto state = std::make_unique<MyHomePageState>(slow.run());
    ASSERT_TRUE(state->takeChoice({"/p/a.csv", "/p/b.csv"}));
    ASSERT_TRUE(state->startBriefingRun(changes.callback()));
    slow.waitAtFile(1);
    state.reset();
  }
  EXPECT_THAT(slow.done(), ElementsAre("/p/a.csv"));
}

// A dialog opened earlier may return while the message shows: its files replace the list and
// the chosen-files panel shows beside the message until the timer brings back the choose panel.
TEST(MyHomePageState, aChoiceDuringTheMessageKeepsTheMessageUntilTheTimer) {
  const test::TempDir dir;
  const std::string week = dir.file("week.csv");
  test::writeFile(week, fourteenColumns());
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({week}));
  ASSERT_TRUE(state.makeBriefingFiles());

  ASSERT_TRUE(state.takeChoice({"/p/next.csv"}));
  EXPECT_EQ(panelsOf(state), (Panels{false, true, true}));
  state.finishTimedOut();
  EXPECT_EQ(panelsOf(state), (Panels{true, true, false}));
}

TEST(MyHomePageState, aRunWithoutAChoiceDoesNothing) {
  MyHomePageState state;
  EXPECT_FALSE(state.makeBriefingFiles());
  EXPECT_EQ(panelsOf(state), (Panels{true, false, false}));
  EXPECT_THAT(state.runErrors(), IsEmpty());
}

// What a check found, as the chosen panel shows it after the path.
TEST(MyHomePageState, verdictTextCountsInDutch) {
  struct Case {
    FileVerdict verdict;
    const char* text;
  };
  const Case cases[] = {
      {{14, 1203, std::nullopt}, "14 kolommen, 1.203 rijen"},
      {{14, 1, std::nullopt}, "14 kolommen, 1 rij"},
      {{14, 999, std::nullopt}, "14 kolommen, 999 rijen"},
      {{14, 1234567, std::nullopt}, "14 kolommen, 1.234.567 rijen"},
      {{13, 40, std::nullopt}, "13 kolommen; 14 verwacht"},
      {{1, 40, std::nullopt}, "1 kolom; 14 verwacht"},
      {{1500, 2, std::nullopt}, "1.500 kolommen; 14 verwacht"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MyHomePageState::verdictText(c.verdict), c.text);
  }
}

// The check reads a file as the run does and finds what the run would: the rows are the lines the
// briefing would hold, its header row included; a failure gets the failed run's sentence up to its
// advice, which the run's line gives.
TEST(MyHomePageState, theCheckFindsWhatTheRunWould) {
  const test::TempDir dir;
  std::string rows = "a,b,c,d,e,f,g,h,i,j,k,l,m,n\n";
  for (int i = 0; i < 1202; ++i) rows += "1,2,3,4,5,6,7,8,9,10,11,12,13,14\n";
  test::writeFile(dir.file("week-12.csv"), rows);
  test::writeFile(dir.file("week-13.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n1,2,3,4,5,6,7,8,9,10,11,12,13\n");
  test::writeFile(dir.file("week-14.csv"), "caf\xE9,b\n1,2\n");  // Windows-1252
  test::writeFile(dir.file("week-15.csv"), "");
  test::writeFile(dir.file("notes.txt"), "a,b\n");
  struct Case {
    std::string file;
    std::string verdict;
  };
  const Case cases[] = {
      {dir.file("week-12.csv"), "14 kolommen, 1.203 rijen"},
      {dir.file("week-13.csv"), "13 kolommen; 14 verwacht"},
      {dir.file("week-14.csv"), "het bestand is geen UTF-8-tekst"},
      {dir.file("week-15.csv"), "het eerste werkblad is leeg"},
      {std::string(VELLOR_FIXTURES_DIR) + "/xlsx/password_protected.xlsx",
       "het bestand is beveiligd met een wachtwoord"},
      {std::string(VELLOR_FIXTURES_DIR) + "/xlsx/xlsxwriter_briefing_14_columns.xlsx",
       "14 kolommen, 4 rijen"},
      {dir.file("gone.csv"), "het bestand bestaat niet (meer)"},
      {dir.file("notes.txt"), "dit soort bestand wordt niet ondersteund"},
  };
  const DiagnosticCapture diagnostics;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(MyHomePageState::verdictText(SpreadsheetHandler::checkFile(c.file)), c.verdict);
  }
  EXPECT_THAT(diagnostics.lines(), IsEmpty());  // a check tells only the chosen panel
  EXPECT_THAT(test::filesIn(dir.path()),
              ElementsAre("notes.txt", "week-12.csv", "week-13.csv", "week-14.csv", "week-15.csv"));

  // The rows counted are the briefing's lines.
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({dir.file("week-12.csv")}));
  ASSERT_TRUE(state.makeBriefingFiles());
  const std::string briefing = test::readFile(dir.file("briefing_week-12.txt"));
  EXPECT_EQ(std::count(briefing.begin(), briefing.end(), '\n'), 1203);
}

// Each chosen file is checked in turn on a worker; a large one shows that it is being checked.
TEST(MyHomePageState, eachChosenFileIsCheckedAndItsLineShowsWhatWasFound) {
  const test::TempDir dir;
  const std::string small = dir.file("week-12.xlsx");
  const std::string large = dir.file("week-13.csv");
  const std::string wrong = dir.file("week-14.csv");
  test::writeFile(small, "");
  test::writeFile(large, "");
  std::filesystem::resize_file(PathExtension::fromUtf8(large), 100'000'000);  // sparse: takes no room
  test::BlockingCheck check;
  check.setVerdict(small, FileVerdict{14, 1203, std::nullopt});
  check.setVerdict(wrong, FileVerdict{13, 5, std::nullopt});
  MyHomePageState state(nullptr, check.check());
  ASSERT_TRUE(state.takeChoice({small, large, wrong}));
  test::ChangeSignal changes;

  state.startChecks(changes.callback());
  check.waitAtFile(1);
  EXPECT_EQ(state.chosenFilesText(), "File: '" + small + "'\nFile: '" + large +
                                         "' \u2014 wordt gecontroleerd\u2026\nFile: '" + wrong + "'");
  EXPECT_EQ(panelsOf(state), (Panels{false, true, false}));  // nothing waits for the check

  check.release(1);
  check.waitAtFile(2);
  EXPECT_EQ(state.chosenFilesText(), "File: '" + small + "' \u2014 14 kolommen, 1.203 rijen\nFile: '" +
                                         large + "' \u2014 wordt gecontroleerd\u2026\nFile: '" + wrong + "'");
  check.releaseAll();
  changes.waitBeyond(3);  // the large file's mark, then one change per file
  EXPECT_EQ(state.chosenFilesText(), "File: '" + small + "' \u2014 14 kolommen, 1.203 rijen\nFile: '" +
                                         large + "' \u2014 14 kolommen, 2 rijen\nFile: '" + wrong +
                                         "' \u2014 13 kolommen; 14 verwacht");
  EXPECT_THAT(check.log(), ElementsAre("check " + small, "checked " + small, "check " + large,
                                       "checked " + large, "check " + wrong, "checked " + wrong));
}

// Pressing make drops the checks still to come; the run waits for the file under way, so no file
// is read twice at once. The run itself is the same as without checks.
TEST(MyHomePageState, aRunCancelsTheChecksAndWaitsForTheFileUnderWay) {
  test::BlockingCheck check;
  const test::BlockingRun slow;
  MyHomePageState state(check.logged(slow.run()), check.check());
  ASSERT_TRUE(state.takeChoice({"/p/a.csv", "/p/b.csv", "/p/c.csv"}));
  test::ChangeSignal checked;
  state.startChecks(checked.callback());
  check.waitAtFile(1);

  test::ChangeSignal changes;
  ASSERT_TRUE(state.startBriefingRun(changes.callback()));
  EXPECT_EQ(state.chosenFilesText(), "File: '/p/a.csv'\nFile: '/p/b.csv'\nFile: '/p/c.csv'");
  check.release(1);
  slow.releaseAll();
  EXPECT_TRUE(test::finishWhenOver(state, changes));
  EXPECT_EQ(state.finishMsg(), "Briefingen zijn aangemaakt");
  EXPECT_THAT(slow.done(), ElementsAre("/p/a.csv", "/p/b.csv", "/p/c.csv"));
  EXPECT_THAT(check.log(), ElementsAre("check /p/a.csv", "checked /p/a.csv", "run"));

  // A run within the call waits for the check under way in the same way.
  ASSERT_TRUE(state.takeChoice({"/p/d.csv"}));
  state.startChecks(checked.callback());
  check.waitAtFile(2);
  std::thread releaser([&] { check.releaseAll(); });
  EXPECT_TRUE(state.makeBriefingFiles());
  releaser.join();
  EXPECT_THAT(check.log(), ElementsAre("check /p/a.csv", "checked /p/a.csv", "run", "check /p/d.csv",
                                       "checked /p/d.csv", "run"));
}

TEST(MyHomePageState, aNewChoiceCancelsTheChecksOfTheOldOne) {
  test::BlockingCheck check;
  MyHomePageState state(nullptr, check.check());
  ASSERT_TRUE(state.takeChoice({"/p/a.csv", "/p/b.csv"}));
  test::ChangeSignal first;
  state.startChecks(first.callback());
  check.waitAtFile(1);

  ASSERT_TRUE(state.takeChoice({"/p/c.csv"}));
  EXPECT_EQ(state.chosenFilesText(), "File: '/p/c.csv'");
  test::ChangeSignal second;
  state.startChecks(second.callback());
  check.releaseAll();
  second.waitBeyond(0);
  EXPECT_EQ(state.chosenFilesText(), "File: '/p/c.csv' \u2014 14 kolommen, 2 rijen");
  EXPECT_THAT(check.log(),
              ElementsAre("check /p/a.csv", "checked /p/a.csv", "check /p/c.csv", "checked /p/c.csv"));
}

// Under the message of a run that wrote its briefings, their folder; the choose panel that follows
// offers to open it until the next choice.
TEST(MyHomePageState, aRunThatWritesItsBriefingsNamesTheirFolderUntilTheNextChoice) {
  const test::TempDir dir;
  test::writeFile(dir.file("week-11.csv"), fourteenColumns());
  test::writeFile(dir.file("week-12.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  MyHomePageState state;
  ASSERT_TRUE(state.takeChoice({dir.file("week-11.csv")}));
  EXPECT_FALSE(state.folderLinkVisible());
  ASSERT_TRUE(state.makeBriefingFiles());
  EXPECT_EQ(state.finishFolderText(), "De briefingen staan in " + dir.path());
  EXPECT_FALSE(state.folderLinkVisible());  // the choose panel is not shown yet

  state.finishTimedOut();
  EXPECT_EQ(state.finishFolderText(), "");
  EXPECT_TRUE(state.folderLinkVisible());
  EXPECT_EQ(state.briefingFolder(), dir.path());

  // A run that stops at a wrong column count names no folder.
  ASSERT_TRUE(state.takeChoice({dir.file("week-12.csv")}));
  EXPECT_EQ(state.briefingFolder(), "");
  ASSERT_TRUE(state.makeBriefingFiles());
  EXPECT_EQ(state.finishFolderText(), "");
  state.finishTimedOut();
  EXPECT_FALSE(state.folderLinkVisible());
}

}  // namespace
}  // namespace vellor
