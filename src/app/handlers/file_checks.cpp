// The check of each chosen file on a worker thread, as the run would read it.
#include "app/handlers/file_checks.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/io/file_calls.h"
#include "core/io/native_path.h"

namespace vellor {

namespace {

// A file from this size on shows that it is being checked until its check is done; a smaller one
// is checked quickly enough to show only what its check found.
constexpr std::uintmax_t checkingShownFrom = 100 * 1000 * 1000;

bool isLargeFile(const std::string& path) {
  const FileCalls::Status status = FileCalls::status(NativePath::of(path));
  return status.kind == FileCalls::Kind::file && status.size >= checkingShownFrom;
}

std::optional<FileVerdict> checkHandler(const std::string& file) {
  return SpreadsheetHandler::checkFile(file);
}

}  // namespace

// The checks of one choice: what each file's check has come to, and whether they have been
// cancelled. Shared by the page and the worker that checks the files.
class FileChecks::Checks {
 public:
  Checks(std::vector<std::string> checkedFiles, std::function<void()> changed)
      : files(std::move(checkedFiles)), _changed(std::move(changed)), _results(files.size()) {}

  const std::vector<std::string> files;

  bool cancelled() const { return _cancelled.load(); }
  // The checks under way and to come are dropped: their files show their paths alone.
  void cancel() {
    const std::lock_guard lock(_mutex);
    _cancelled.store(true);
    for (std::size_t i = 0; i < _results.size(); ++i) {
      if (!_settled[i]) _results[i] = FileCheckResult{};
    }
  }
  // Shows that file `i` is being checked until its check is done.
  void showChecking(std::size_t i) {
    const std::lock_guard lock(_mutex);
    if (!_cancelled.load()) _results[i].checking = true;
  }
  // The check of file `i` is done and found `verdict`, or nothing to say. Dropped when the checks
  // have been cancelled meanwhile.
  void settle(std::size_t i, std::optional<FileVerdict> verdict) {
    const std::lock_guard lock(_mutex);
    if (_cancelled.load()) return;
    _results[i] = FileCheckResult{false, std::move(verdict)};
    _settled[i] = true;
  }
  FileCheckResult result(std::size_t i) const {
    const std::lock_guard lock(_mutex);
    return i < _results.size() ? _results[i] : FileCheckResult{};
  }
  void changed() noexcept {
    try {
      _changed();
    } catch (...) {
      // The window could not be told; it shows the result at its next redraw.
    }
  }

  // The worker's job: first marks the large files, then checks every file in turn, each while it
  // holds `reading`.
  void checkInTurn(const FileCheck& check, std::mutex& reading) {
    try {
      bool anyLarge = false;
      for (std::size_t i = 0; i < files.size() && !cancelled(); ++i) {
        if (isLargeFile(files[i])) {
          showChecking(i);
          anyLarge = true;
        }
      }
      if (anyLarge) changed();
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<FileVerdict> verdict;
        {
          // A run under way reads its files first.
          const std::lock_guard lock(reading);
          if (cancelled()) return;
          verdict = check(files[i]);
        }
        settle(i, std::move(verdict));
        changed();
      }
    } catch (...) {
      // Memory ran out for a verdict, or the check itself failed outside the reading: the files
      // still to come show their paths alone, as without a check.
      cancel();
      changed();
    }
  }

 private:
  std::function<void()> _changed;
  mutable std::mutex _mutex;
  std::vector<FileCheckResult> _results;
  std::vector<bool> _settled = std::vector<bool>(files.size(), false);
  std::atomic<bool> _cancelled{false};
};

FileChecks::FileChecks(FileCheck check, std::shared_ptr<std::mutex> reading)
    : _check(check ? std::move(check) : FileCheck(checkHandler)), _reading(std::move(reading)) {}

FileChecks::~FileChecks() { stop(); }

void FileChecks::start(std::vector<std::string> files, std::function<void()> changed) {
  clear();
  if (files.empty()) return;
  auto checks = std::make_shared<Checks>(std::move(files), std::move(changed));
  // The worker waits for the one of the choice before, so one file is checked at a time.
  std::thread previous = std::move(_checker);
  _checker =
      std::thread([checks, check = _check, reading = _reading, previous = std::move(previous)]() mutable {
        if (previous.joinable()) previous.join();
        checks->checkInTurn(check, *reading);
      });
  _checks = std::move(checks);
}

void FileChecks::clear() {
  if (_checks) _checks->cancel();
  _checks.reset();
}

void FileChecks::cancel() {
  if (_checks) _checks->cancel();
}

void FileChecks::stop() {
  cancel();
  if (_checker.joinable()) _checker.join();
}

FileCheckResult FileChecks::result(std::size_t index) const {
  return _checks ? _checks->result(index) : FileCheckResult{};
}

}  // namespace vellor
