#include "app/pages/my_home_page_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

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
  EXPECT_THAT(state.runErrors(), ElementsAre("Fout: Unhandled format '.xls'."));
  EXPECT_THAT(diagnostics.lines(), ElementsAre("error: Unhandled format '.xls'."));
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

}  // namespace
}  // namespace vellor
