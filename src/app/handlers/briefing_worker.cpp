// The briefing run behind the make button, within the call or on a worker thread of its own.
#include "app/handlers/briefing_worker.h"

#include <atomic>
#include <utility>

namespace vellor {

namespace {

std::string runHandler(const std::vector<std::string>& files, BriefingReport& report,
                       BriefingRunListener& listener) {
  return SpreadsheetHandler(files.front()).makeBriefingFiles(files, report, &listener);
}

// A listener for a run within the call: it never stops and tells nobody.
class QuietListener : public BriefingRunListener {
 public:
  void fileStarted(std::size_t, std::size_t, const std::string&) override {}
  bool stopRequested() override { return false; }
};

}  // namespace

// The run on its worker thread: where it is, whether it should stop, and, once over, its outcome.
class BriefingWorker::Progress : public BriefingRunListener {
 public:
  Progress(std::vector<std::string> runFiles, std::function<void()> changed)
      : files(std::move(runFiles)), _changed(std::move(changed)) {}

  std::vector<std::string> files;  // read by the worker until it is over

  void fileStarted(std::size_t index, std::size_t count, const std::string& file) override {
    {
      const std::lock_guard lock(_mutex);
      _position = BriefingPosition{index, count, file};
    }
    _changed();
  }
  bool stopRequested() override { return _stop.load(); }
  void requestStop() { _stop.store(true); }

  void finish(BriefingOutcome outcome) noexcept {
    {
      const std::lock_guard lock(_mutex);
      _outcome = std::move(outcome);
      _over = true;
    }
    try {
      _changed();
    } catch (...) {
      // The window could not be told (memory ran out for its message). Nothing more can be done
      // on this thread: an exception here would end the program.
    }
  }
  bool over() const {
    const std::lock_guard lock(_mutex);
    return _over;
  }
  BriefingOutcome takeOutcome() {
    const std::lock_guard lock(_mutex);
    return std::move(_outcome);
  }
  std::optional<BriefingPosition> position() const {
    const std::lock_guard lock(_mutex);
    return _position;
  }

 private:
  std::function<void()> _changed;
  mutable std::mutex _mutex;
  std::optional<BriefingPosition> _position;
  bool _over = false;
  BriefingOutcome _outcome;
  std::atomic<bool> _stop{false};
};

BriefingWorker::BriefingWorker(BriefingRun run, std::shared_ptr<std::mutex> reading)
    : _run(run ? std::move(run) : BriefingRun(runHandler)), _reading(std::move(reading)) {}

BriefingWorker::~BriefingWorker() { stop(); }

BriefingOutcome BriefingWorker::runNow(const std::vector<std::string>& files) const {
  BriefingOutcome outcome;
  QuietListener listener;
  try {
    outcome.message = _run(files, outcome.report, listener);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

bool BriefingWorker::start(std::vector<std::string> files, std::function<void()> changed) {
  if (running()) return false;
  _progress = std::make_shared<Progress>(std::move(files), std::move(changed));
  _thread = std::thread([progress = _progress, run = _run, reading = _reading] {
    BriefingOutcome outcome;
    try {
      const std::lock_guard lock(*reading);
      outcome.message = run(progress->files, outcome.report, *progress);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    progress->finish(std::move(outcome));
  });
  return true;
}

std::optional<BriefingPosition> BriefingWorker::position() const {
  if (!running()) return std::nullopt;
  return _progress->position();
}

std::optional<BriefingWorker::Finished> BriefingWorker::finish() {
  if (!running() || !_progress->over()) return std::nullopt;
  _thread.join();
  const std::shared_ptr<Progress> progress = std::move(_progress);
  return Finished{std::move(progress->files), progress->takeOutcome()};
}

void BriefingWorker::stop() {
  if (!running()) return;
  _progress->requestStop();
  _thread.join();
  _progress.reset();
}

}  // namespace vellor
