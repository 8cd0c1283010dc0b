#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/handlers/spreadsheet_handler.h"
#include "app/pages/my_home_page_state.h"

namespace vellor::test {

// A briefing run that stands in for the real one and holds at every file until the test lets it
// go on, or until it is asked to stop: the test sees the run under way as the window does. It
// behaves as a run does towards its listener (asks whether to stop, then announces the file) and
// returns the given message.
class BlockingRun {
 public:
  explicit BlockingRun(std::string message = "Briefingen zijn aangemaakt")
      : _state(std::make_shared<State>()) {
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

  // Waits until the run holds at file `count` (from 1).
  void waitAtFile(std::size_t count) const {
    std::unique_lock lock(_state->mutex);
    _state->changed.wait(lock, [&] { return _state->waiting >= count; });
  }
  // Lets the run finish its files up to `count` (from 1).
  void release(std::size_t count) const {
    const std::lock_guard lock(_state->mutex);
    _state->released = count;
    _state->changed.notify_all();
  }
  void releaseAll() const { release(static_cast<std::size_t>(-1)); }
  // The files the run has finished, in order.
  std::vector<std::string> done() const {
    const std::lock_guard lock(_state->mutex);
    return _state->done;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t waiting = 0;
    std::size_t released = 0;
    std::vector<std::string> done;
    std::string message;
  };
  std::shared_ptr<State> _state;
};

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
inline bool finishWhenOver(MyHomePageState& state, const ChangeSignal& signal) {
  for (;;) {
    const std::size_t seen = signal.count();
    if (const std::optional<bool> finished = state.finishRun()) return *finished;
    signal.waitBeyond(seen);
  }
}

}  // namespace vellor::test
