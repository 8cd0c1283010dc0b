#include "app/handlers/briefing_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/blocking_run.h"

namespace vellor {
namespace {

using testing::ElementsAre;

std::string positionText(const std::optional<BriefingPosition>& position) {
  if (!position) return "none";
  return std::to_string(position->index) + " of " + std::to_string(position->count) + ": " + position->file;
}

// Waits for a started run to end and takes what it gave, as the window does on its own thread.
std::optional<BriefingWorker::Finished> finishWhenOver(BriefingWorker& worker,
                                                       const test::ChangeSignal& changes) {
  for (;;) {
    const std::size_t seen = changes.count();
    if (std::optional<BriefingWorker::Finished> finished = worker.finish()) return finished;
    changes.waitBeyond(seen);
  }
}

std::string errorText(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& raised) {
    return raised.what();
  }
}

// The run on its thread tells where it is and, once over, gives its files and outcome once.
TEST(BriefingWorker, aRunOnItsThreadTellsWhereItIsAndGivesItsOutcomeOnce) {
  const test::BlockingRun slow("Check of het aantal kollommen kloppen!");
  BriefingWorker worker(slow.run(), std::make_shared<std::mutex>());
  test::ChangeSignal changes;
  EXPECT_EQ(positionText(worker.position()), "none");

  ASSERT_TRUE(worker.start({"/p/a.csv", "/p/b.csv"}, changes.callback()));
  EXPECT_FALSE(worker.start({"/p/c.csv"}, changes.callback()));  // one run at a time
  slow.release(1);
  slow.waitAtFile(2);
  EXPECT_EQ(positionText(worker.position()), "1 of 2: /p/b.csv");
  EXPECT_EQ(worker.finish(), std::nullopt);

  slow.releaseAll();
  const std::optional<BriefingWorker::Finished> finished = finishWhenOver(worker, changes);
  ASSERT_TRUE(finished);
  EXPECT_THAT(finished->files, ElementsAre("/p/a.csv", "/p/b.csv"));
  EXPECT_EQ(finished->outcome.message, "Check of het aantal kollommen kloppen!");
  EXPECT_EQ(finished->outcome.error, nullptr);
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(worker.finish(), std::nullopt);
}

// An error that ends the run is part of its outcome, within the call as on the thread.
TEST(BriefingWorker, anErrorThatEndsTheRunIsInItsOutcome) {
  BriefingWorker worker(
      [](const std::vector<std::string>& files, BriefingReport&, BriefingRunListener&) -> std::string {
        throw StateError("No element in " + files.front());
      },
      std::make_shared<std::mutex>());

  const BriefingOutcome now = worker.runNow({"/p/a.csv"});
  EXPECT_EQ(errorText(now.error), "No element in /p/a.csv");
  EXPECT_EQ(now.message, "");

  test::ChangeSignal changes;
  ASSERT_TRUE(worker.start({"/p/b.csv"}, changes.callback()));
  const std::optional<BriefingWorker::Finished> finished = finishWhenOver(worker, changes);
  ASSERT_TRUE(finished);
  EXPECT_EQ(errorText(finished->outcome.error), "No element in /p/b.csv");
}

// Stopping lets the file under way finish, reads no further file and drops the outcome.
TEST(BriefingWorker, stoppingFinishesTheFileUnderWayAndDropsTheOutcome) {
  const test::BlockingRun slow;
  BriefingWorker worker(slow.run(), std::make_shared<std::mutex>());
  test::ChangeSignal changes;
  ASSERT_TRUE(worker.start({"/p/a.csv", "/p/b.csv", "/p/c.csv"}, changes.callback()));
  slow.waitAtFile(1);

  worker.stop();
  EXPECT_FALSE(worker.running());
  EXPECT_THAT(slow.done(), ElementsAre("/p/a.csv"));
  EXPECT_EQ(worker.finish(), std::nullopt);
}

}  // namespace
}  // namespace vellor
