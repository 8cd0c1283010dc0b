// The briefing run behind the make button, within the call or on a worker thread of its own.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/handlers/spreadsheet_handler.h"

namespace vellor {

// The briefing run behind the make button: the chosen files, the report to fill and the listener
// that follows it. The page runs SpreadsheetHandler's; tests put a slow or failing one in its place.
using BriefingRun = std::function<std::string(const std::vector<std::string>& files, BriefingReport& report,
                                              BriefingRunListener& listener)>;

// What a run gave: its message, its report and the error that ended it, if any.
struct BriefingOutcome {
  std::string message;
  BriefingReport report;
  std::exception_ptr error;
};

// Where a run under way is: file `index` (from 0) of `count` is being read.
struct BriefingPosition {
  std::size_t index = 0;
  std::size_t count = 0;
  std::string file;
};

// Runs the briefing over chosen files, one run at a time: within the call, or on a worker thread
// that the window follows through a callback and may stop between two files.
class BriefingWorker {
 public:
  // A run that is over: the files it was started with and what it gave.
  struct Finished {
    std::vector<std::string> files;
    BriefingOutcome outcome;
  };

  // Without a run (an empty function) it runs SpreadsheetHandler's. `reading` is held while the
  // run reads, so that no file is read twice at once (see FileChecks).
  BriefingWorker(BriefingRun run, std::shared_ptr<std::mutex> reading);
  // A run still under way is stopped between two files and waited for.
  ~BriefingWorker();
  BriefingWorker(const BriefingWorker&) = delete;
  BriefingWorker& operator=(const BriefingWorker&) = delete;

  // Runs over the files within the call; an error that ends the run is in the outcome.
  [[nodiscard]] BriefingOutcome runNow(const std::vector<std::string>& files) const;
  // Starts a run over the files on the worker thread; false when a run is under way. `changed` is
  // called on the worker thread whenever the run moves to the next file and once when it is over.
  bool start(std::vector<std::string> files, std::function<void()> changed);
  // A run is under way, or over but not yet finished.
  [[nodiscard]] bool running() const { return _thread.joinable(); }
  // The file the run under way reads; nothing before its first file or without a run.
  [[nodiscard]] std::optional<BriefingPosition> position() const;
  // Once the run is over: waits for its thread and gives what it gave, once. Nothing while it goes
  // on or when none was started.
  [[nodiscard]] std::optional<Finished> finish();
  // The run finishes its current file, reads no further file and is waited for; its outcome is
  // dropped.
  void stop();

 private:
  class Progress;

  BriefingRun _run;
  std::shared_ptr<std::mutex> _reading;
  std::shared_ptr<Progress> _progress;  // shared with the worker while it runs
  std::thread _thread;
};

}  // namespace vellor
