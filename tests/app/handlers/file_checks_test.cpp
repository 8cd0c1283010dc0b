#include "app/handlers/file_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/extensions/path_extension.h"
#include "support/blocking_run.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using testing::ElementsAre;

// A result as the chosen panel tells it: "checking", the columns and rows found, or nothing.
std::string told(const FileCheckResult& result) {
  if (result.checking) return "checking";
  if (!result.verdict) return "";
  return std::to_string(result.verdict->columns) + " columns, " + std::to_string(result.verdict->rows) +
         " rows";
}

std::vector<std::string> toldAll(const FileChecks& checks, std::size_t count) {
  std::vector<std::string> results;
  for (std::size_t i = 0; i < count; ++i) results.push_back(told(checks.result(i)));
  return results;
}

// A large file is marked while it waits; cancelling keeps what was found, drops the marks and the
// checks to come, and the check under way ends with its file, its verdict dropped.
TEST(FileChecks, cancellingKeepsWhatWasFoundAndDropsTheRest) {
  const test::TempDir dir;
  const std::string small = dir.file("week-12.csv");
  const std::string large = dir.file("week-13.csv");
  const std::string last = dir.file("week-14.csv");
  for (const std::string& file : {small, large, last}) test::writeFile(file, "");
  std::filesystem::resize_file(PathExtension::fromUtf8(large), 100'000'000);  // sparse: takes no room
  test::BlockingCheck check;
  check.setVerdict(small, FileVerdict{14, 1203, std::nullopt});
  FileChecks checks(check.check(), std::make_shared<std::mutex>());
  test::ChangeSignal changes;

  checks.start({small, large, last}, changes.callback());
  check.release(1);
  check.waitAtFile(2);
  changes.waitBeyond(1);  // the large file's mark, then the first file's verdict
  EXPECT_THAT(toldAll(checks, 3), ElementsAre("14 columns, 1203 rows", "checking", ""));

  std::thread releaser([&] { check.releaseAll(); });
  checks.stop();
  releaser.join();
  EXPECT_THAT(toldAll(checks, 3), ElementsAre("14 columns, 1203 rows", "", ""));
  EXPECT_THAT(check.log(),
              ElementsAre("check " + small, "checked " + small, "check " + large, "checked " + large));

  checks.clear();
  EXPECT_THAT(toldAll(checks, 3), ElementsAre("", "", ""));
}

}  // namespace
}  // namespace vellor
