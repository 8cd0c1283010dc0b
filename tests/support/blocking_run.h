#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/handlers/briefing_worker.h"
#include "app/handlers/file_checks.h"
#include "app/handlers/spreadsheet_handler.h"

namespace vellor::test {

// What a stand-in that holds at every file shares with its test: how far it has come and how far
// the test lets it go. `State` holds `mutex`, `changed`, `waiting` and `released` beside its own.
template <typename State>
class FileGate {
 public:
  // Waits until the stand-in holds at file `count` (from 1).
  void waitAtFile(std::size_t count) const {
    std::unique_lock lock(_state->mutex);
    _state->changed.wait(lock, [&] { return _state->waiting >= count; });
  }
  // Lets the stand-in go on up to its file `count` (from 1).
  void release(std::size_t count) const {
    const std::lock_guard lock(_state->mutex);
    _state->released = count;
    _state->changed.notify_all();
  }
  void releaseAll() const { release(static_cast<std::size_t>(-1)); }

 protected:
  std::shared_ptr<State> _state = std::make_shared<State>();
};

struct BlockingRunState {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t waiting = 0;
  std::size_t released = 0;
  std::vector<std::string> done;
  std::string message;
};

struct BlockingCheckState {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t waiting = 0;  // over all choices
  std::size_t released = 0;
  std::map<std::string, std::optional<FileVerdict>> verdicts;
  std::vector<std::string> log;
};

// A briefing run that stands in for the real one and holds at every file until the test lets it
// go on, or until it is asked to stop: the test sees the run under way as the window does. It
// behaves as a run does towards its listener (asks whether to stop, then announces the file) and
// returns the given message.
class BlockingRun : public FileGate<BlockingRunState> {
 public:
  explicit BlockingRun(std::string message = "Briefingen zijn aangemaakt") {
    _state->message = std::move(message);
  }

  // The run to hand to the page state; it shares this object's gate.
  BriefingRun run() const {
    return [state = _state](const std::vector<std::string>& files, BriefingReport& report,
                            BriefingRunListener& listener) {
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (listener.stopRequested()) {
          report.stopped = true;
          return std::string();
        }
        listener.fileStarted(i, files.size(), files[i]);
        std::unique_lock lock(state->mutex);
        state->waiting = i + 1;
        state->changed.notify_all();
        // A request to stop lets the file under way finish, as the real run does. The request
        // comes without a signal here, so it is looked for now and then.
        while (state->released <= i && !listener.stopRequested()) {
          state->changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        state->done.push_back(files[i]);
      }
      return state->message;
    };
  }

  // The files the run has finished, in order.
  std::vector<std::string> done() const {
    const std::lock_guard lock(_state->mutex);
    return _state->done;
  }
};

// A file check that stands in for the real reader and holds at every file until the test lets it
// go on, so the test sees a check under way as the window does. Each file gets the verdict set for
// it, or 14 columns and 2 rows.
class BlockingCheck : public FileGate<BlockingCheckState> {
 public:
  // The check to hand to the page state; it shares this object's gate.
  FileCheck check() const {
    return [state = _state](const std::string& file) -> std::optional<FileVerdict> {
      std::unique_lock lock(state->mutex);
      state->log.push_back("check " + file);
      const std::size_t count = ++state->waiting;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->released >= count; });
      state->log.push_back("checked " + file);
      const auto found = state->verdicts.find(file);
      return found != state->verdicts.end() ? found->second : FileVerdict{14, 2, std::nullopt};
    };
  }
  // The briefing run to hand to the page state: it notes in the same log when it starts, then
  // runs `run`.
  BriefingRun logged(BriefingRun run) const {
    return [state = _state, run = std::move(run)](const std::vector<std::string>& files,
                                                  BriefingReport& report, BriefingRunListener& listener) {
      {
        const std::lock_guard lock(state->mutex);
        state->log.push_back("run");
      }
      return run(files, report, listener);
    };
  }

  void setVerdict(const std::string& file, std::optional<FileVerdict> verdict) {
    const std::lock_guard lock(_state->mutex);
    _state->verdicts[file] = std::move(verdict);
  }
  // "check <file>" when a check begins, "checked <file>" when it ends, "run" when a run starts.
  std::vector<std::string> log() const {
    const std::lock_guard lock(_state->mutex);
    return _state->log;
  }
};

// A check that has nothing to say: the chosen files' lines show their paths alone.
inline std::optional<FileVerdict> noVerdict(const std::string&) { return std::nullopt; }

// Counts the calls of the change callback a run makes from its thread, and lets a test wait for
// the next one.
class ChangeSignal {
 public:
  std::function<void()> callback() {
    return [this] {
      const std::lock_guard lock(_mutex);
      ++_count;
      _changed.notify_all();
    };
  }
  std::size_t count() const {
    const std::lock_guard lock(_mutex);
    return _count;
  }
  // Waits until more than `seen` calls have been made.
  void waitBeyond(std::size_t seen) const {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _count > seen; });
  }

 private:
  mutable std::mutex _mutex;
  mutable std::condition_variable _changed;
  std::size_t _count = 0;
};

// Waits for a started run to end and takes its outcome, as the window does on its own thread.
template <class PageState>
bool finishWhenOver(PageState& state, const ChangeSignal& signal) {
  for (;;) {
    const std::size_t seen = signal.count();
    if (const std::optional<bool> finished = state.finishRun()) return *finished;
    signal.waitBeyond(seen);
  }
}

}  // namespace vellor::test
