// Every allocation and every file call of a briefing run made to fail in turn: each run must end in
// its briefing or in a clear error, with no briefing half-written, no temporary file left and an
// earlier briefing intact.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "app/pages/my_home_page_state.h"
#include "cli/briefing_cli.h"
#include "core/diagnostics.h"
#include "core/memory/fault_injection.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using faults::Kind;
using test::filesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;

const std::string earlierBriefing = "an earlier briefing\n";

// An output that never allocates: the text goes into a fixed buffer, so that what the run prints
// is not lost to the allocation that is made to fail.
class FixedOutput : public std::streambuf {
 public:
  FixedOutput() { setp(_bytes.data(), _bytes.data() + _bytes.size()); }
  [[nodiscard]] std::string text() const { return std::string(pbase(), pptr()); }

 private:
  std::array<char, 1 << 16> _bytes{};
};

std::string fixture(const std::string& relative) { return std::string(VELLOR_FIXTURES_DIR) + "/" + relative; }

// The files a run may leave in its folder: the chosen files and their briefings.
void expectNoOtherFiles(const TempDir& dir, const std::vector<std::string>& allowed, std::uint64_t point) {
  for (const std::string& name : filesIn(dir.path())) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end())
        << "left behind at point " << point << ": " << name;
  }
}

// A briefing after a failed run: the earlier one untouched, or the new one whole.
void expectIntact(const std::string& path, const std::string& expected, std::uint64_t point) {
  const std::string text = readFile(path);
  EXPECT_TRUE(text == earlierBriefing || text == expected)
      << "damaged briefing at point " << point << ": " << path;
}

struct Source {
  const char* name;
  std::string path;
};

const std::vector<Source>& sources() {
  static const std::vector<Source> all = {
      {"week.xlsx", fixture("xlsx/xlsxwriter_briefing_14_columns.xlsx")},
      {"week.ods", fixture("ods/libreoffice_briefing_14_columns.ods")},
      {"week.csv", ""},
  };
  return all;
}

void placeSource(const TempDir& dir, const Source& source) {
  if (source.path.empty()) {
    std::string csv = "a,b,c,d,e,f,g,h,i,j,k,l,m,n\n";
    for (int row = 0; row < 20; ++row) csv += "1,\"two\nlines\",3,4,5,6,7,8,9,10,11,12,13,14\n";
    writeFile(dir.file(source.name), csv);
  } else {
    std::filesystem::copy_file(source.path, dir.file(source.name));
  }
}

// Runs the command line over one file with the n-th event of `kind` failing, for n = 1, 2, ...
// until a run ends before its n-th event; gives the number of points swept.
std::uint64_t sweepCommandLine(Kind kind, const Source& source) {
  TempDir dir;
  placeSource(dir, source);
  const std::string file = dir.file(source.name);
  const std::string briefing = dir.file("briefing_week.txt");
  FixedOutput quiet;
  std::ostream quietOut(&quiet);
  EXPECT_EQ(runBriefingCli({file}, quietOut, quietOut), 0);
  const std::string expected = readFile(briefing);

  for (std::uint64_t point = 1;; ++point) {
    writeFile(briefing, earlierBriefing);
    FixedOutput out;
    FixedOutput err;
    std::ostream outStream(&out);
    std::ostream errStream(&err);
    const std::vector<std::string> args = {file};
    faults::failAt(kind, point);
    const int code = runBriefingCli(args, outStream, errStream);
    const bool reached = faults::counted(kind) >= point;
    faults::failAt(kind, 0);

    if (code == 0) {
      EXPECT_EQ(out.text(), "Briefingen zijn aangemaakt\n") << "point " << point;
      EXPECT_EQ(readFile(briefing), expected) << "point " << point;
    } else {
      EXPECT_EQ(code, 2) << "point " << point << ": " << err.text();
      EXPECT_NE(err.text().find("error: "), std::string::npos) << "point " << point;
      EXPECT_EQ(err.text().find("std::bad_alloc"), std::string::npos)
          << "point " << point << ": " << err.text();
      if (kind == Kind::allocation) {
        EXPECT_NE(err.text().find("error: not enough memory"), std::string::npos)
            << "point " << point << ": " << err.text();
      }
      expectIntact(briefing, expected, point);
    }
    expectNoOtherFiles(dir, {source.name, "briefing_week.txt"}, point);
    if (!reached || ::testing::Test::HasFailure()) return point - 1;
  }
}

TEST(FaultSweep, everyAllocationOfTheCommandLineRunFailsInTurn) {
  for (const Source& source : sources()) {
    SCOPED_TRACE(source.name);
    const std::uint64_t points = sweepCommandLine(Kind::allocation, source);
    RecordProperty(std::string("allocation_points_") + source.name, std::to_string(points));
    std::printf("%s: %llu allocations swept\n", source.name, static_cast<unsigned long long>(points));
    EXPECT_GT(points, 10u);
  }
}

TEST(FaultSweep, everyFileCallOfTheCommandLineRunFailsInTurn) {
  for (const Source& source : sources()) {
    SCOPED_TRACE(source.name);
    const std::uint64_t points = sweepCommandLine(Kind::fileCall, source);
    std::printf("%s: %llu file calls swept\n", source.name, static_cast<unsigned long long>(points));
    // Open and read the file; make, write, flush, sync and close the briefing, open its folder,
    // rename the briefing and sync the folder.
    EXPECT_GE(points, 10u);
  }
}

// The window's run over two files on its worker thread, with the n-th event failing: the page ends
// with its message or with "Fout: " lines, and the next run, without failures, works.
std::uint64_t sweepPage(Kind kind) {
  TempDir dir;
  const Source first = {"a.xlsx", sources()[0].path};
  const Source second = {"b.csv", sources()[2].path};
  placeSource(dir, first);
  placeSource(dir, second);
  const std::vector<std::string> files = {dir.file(first.name), dir.file(second.name)};
  const std::vector<std::string> briefings = {dir.file("briefing_a.txt"), dir.file("briefing_b.txt")};
  // The lines for the diagnostic output go nowhere, and take no memory on their way.
  const Diagnostics::OutputSink previous = Diagnostics::setOutput([](std::string_view) {});
  MyHomePageState reference;
  reference.takeChoice(files);
  EXPECT_TRUE(reference.makeBriefingFiles());
  const std::vector<std::string> expected = {readFile(briefings[0]), readFile(briefings[1])};

  std::uint64_t point = 1;
  for (;; ++point) {
    for (const std::string& briefing : briefings) writeFile(briefing, earlierBriefing);
    MyHomePageState state;
    state.takeChoice(files);
    std::atomic<bool> changed{false};
    std::optional<bool> finished;
    bool startFailed = false;
    faults::failAt(kind, point);
    try {
      if (state.startBriefingRun([&changed] { changed = true; })) {
        while (!(finished = state.finishRun())) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    } catch (...) {
      // Starting the run failed: the window tells the diagnostic output, as for any failed button.
      startFailed = true;
    }
    const bool reached = faults::counted(kind) >= point;
    faults::failAt(kind, 0);

    EXPECT_FALSE(state.running()) << "point " << point;
    if (finished && *finished) {
      EXPECT_EQ(state.finishMsg(), "Briefingen zijn aangemaakt") << "point " << point;
      for (std::size_t i = 0; i < briefings.size(); ++i) {
        EXPECT_EQ(readFile(briefings[i]), expected[i]) << "point " << point;
      }
    } else {
      EXPECT_TRUE(state.chosenVisible()) << "point " << point;
      if (!startFailed) {
        EXPECT_FALSE(state.runErrors().empty()) << "point " << point;
      }
      for (const std::string& line : state.runErrors()) EXPECT_EQ(line.rfind("Fout: ", 0), 0u) << line;
      for (std::size_t i = 0; i < briefings.size(); ++i) expectIntact(briefings[i], expected[i], point);
      // The page stays usable: the same choice runs again.
      EXPECT_TRUE(state.makeBriefingFiles()) << "point " << point;
      for (std::size_t i = 0; i < briefings.size(); ++i) {
        EXPECT_EQ(readFile(briefings[i]), expected[i]) << "point " << point;
      }
    }
    expectNoOtherFiles(dir, {first.name, second.name, "briefing_a.txt", "briefing_b.txt"}, point);
    if (!reached || ::testing::Test::HasFailure()) break;
  }
  Diagnostics::setOutput(previous);
  return point - 1;
}

TEST(FaultSweep, everyAllocationOfTheWindowsRunFailsInTurn) {
  const std::uint64_t points = sweepPage(Kind::allocation);
  std::printf("page over two files: %llu allocations swept\n", static_cast<unsigned long long>(points));
  EXPECT_GT(points, 10u);
}

TEST(FaultSweep, everyFileCallOfTheWindowsRunFailsInTurn) {
  const std::uint64_t points = sweepPage(Kind::fileCall);
  std::printf("page over two files: %llu file calls swept\n", static_cast<unsigned long long>(points));
  EXPECT_GE(points, 20u);
}

}  // namespace
}  // namespace vellor
