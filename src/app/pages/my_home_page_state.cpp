// The home page's state, free of any toolkit: the chosen files, the run and its message.
#include "app/pages/my_home_page_state.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "app/pages/run_failure_text.h"
#include "core/diagnostics.h"
#include "core/extensions/file_extension.h"
#include "core/extensions/path_extension.h"
#include "core/io/file_calls.h"
#include "core/io/native_path.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

constexpr const char* errorLinePrefix = "Fout: ";
constexpr const char* verdictSeparator = " \u2014 ";
constexpr const char* checkingText = "wordt gecontroleerd\u2026";
constexpr const char* folderLinePrefix = "De briefingen staan in ";
// A file from this size on shows that it is being checked until its check is done; a smaller one
// is checked quickly enough to show only what its check found.
constexpr std::uintmax_t checkingShownFrom = 100 * 1000 * 1000;

std::string fileText(const std::string& path) { return "File: '" + path + "'"; }

std::string runHandler(const std::vector<std::string>& files, BriefingReport& report,
                       BriefingRunListener& listener) {
  return SpreadsheetHandler(files.front()).makeBriefingFiles(files, report, &listener);
}

// The number with a "." between every three digits, as Dutch writes it: 1.203.
std::string dutchNumber(std::size_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, '.');
  return digits;
}

std::string countText(std::size_t count, const char* one, const char* many) {
  return dutchNumber(count) + ' ' + (count == 1 ? one : many);
}

bool isLargeFile(const std::string& path) {
  const FileCalls::Status status = FileCalls::status(NativePath::of(path));
  return status.kind == FileCalls::Kind::file && status.size >= checkingShownFrom;
}

// A listener for a run within the call: it never stops and tells nobody.
class QuietListener : public BriefingRunListener {
 public:
  void fileStarted(std::size_t, std::size_t, const std::string&) override {}
  bool stopRequested() override { return false; }
};

}  // namespace

// What a run gave: its message, its report and the error that ended it, if any.
struct MyHomePageState::Outcome {
  std::string message;
  BriefingReport report;
  std::exception_ptr error;
};

// The run on its worker thread: where it is, whether it should stop, and, once over, its outcome.
class MyHomePageState::Progress : public BriefingRunListener {
 public:
  Progress(std::vector<std::string> runFiles, std::function<void()> changed)
      : files(std::move(runFiles)), _changed(std::move(changed)) {}

  const std::vector<std::string> files;

  void fileStarted(std::size_t index, std::size_t count, const std::string& file) override {
    {
      const std::lock_guard lock(_mutex);
      _index = index;
      _count = count;
      _file = file;
      _started = true;
    }
    _changed();
  }
  bool stopRequested() override { return _stop.load(); }
  void requestStop() { _stop.store(true); }

  void finish(Outcome outcome) noexcept {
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
  Outcome takeOutcome() {
    const std::lock_guard lock(_mutex);
    return std::move(_outcome);
  }

  std::string text() const {
    const std::lock_guard lock(_mutex);
    if (!_started) return std::string();
    return "Bezig: " + std::to_string(_index + 1) + " van " + std::to_string(_count) + " \u2014 " +
           std::string(FileExtension::getName(_file));
  }

 private:
  std::function<void()> _changed;
  mutable std::mutex _mutex;
  std::size_t _index = 0;
  std::size_t _count = 0;
  std::string _file;
  bool _started = false;
  bool _over = false;
  Outcome _outcome;
  std::atomic<bool> _stop{false};
};

// The checks of one choice: what each file's line shows after its path, and whether they have
// been cancelled. Shared by the page and the worker that checks the files.
class MyHomePageState::Checks {
 public:
  Checks(std::vector<std::string> checkedFiles, std::function<void()> changed)
      : files(std::move(checkedFiles)), _changed(std::move(changed)), _lines(files.size()) {}

  const std::vector<std::string> files;

  bool cancelled() const { return _cancelled.load(); }
  // The checks under way and to come are dropped: their lines show the path alone.
  void cancel() {
    const std::lock_guard lock(_mutex);
    _cancelled.store(true);
    for (std::size_t i = 0; i < _lines.size(); ++i) {
      if (!_settled[i]) _lines[i].clear();
    }
  }
  // Shows "wordt gecontroleerd…" on the line until its check is done.
  void showChecking(std::size_t i) {
    const std::lock_guard lock(_mutex);
    if (!_cancelled.load()) _lines[i] = std::string(verdictSeparator) + checkingText;
  }
  // The check of file `i` is done; `text` is what it found, empty when it found nothing to say.
  // Dropped when the checks have been cancelled meanwhile.
  void settle(std::size_t i, std::string text) {
    const std::lock_guard lock(_mutex);
    if (_cancelled.load()) return;
    _lines[i] = std::move(text);
    _settled[i] = true;
  }
  std::string line(std::size_t i) const {
    const std::lock_guard lock(_mutex);
    return _lines[i];
  }
  void changed() noexcept {
    try {
      _changed();
    } catch (...) {
      // The window could not be told; it shows the line at its next redraw.
    }
  }

 private:
  std::function<void()> _changed;
  mutable std::mutex _mutex;
  std::vector<std::string> _lines;
  std::vector<bool> _settled = std::vector<bool>(files.size(), false);
  std::atomic<bool> _cancelled{false};
};

namespace {

std::optional<FileVerdict> checkHandler(const std::string& file) {
  return SpreadsheetHandler::checkFile(file);
}

}  // namespace

MyHomePageState::MyHomePageState() : MyHomePageState(runHandler) {}

MyHomePageState::MyHomePageState(BriefingRun run, FileCheck check)
    : _run(run ? std::move(run) : BriefingRun(runHandler)),
      _check(check ? std::move(check) : FileCheck(checkHandler)) {}

MyHomePageState::~MyHomePageState() {
  stopRun();
  stopChecks();
}

bool MyHomePageState::takeChoice(std::vector<std::string> files) {
  if (files.empty()) return false;
  Diagnostics::write(choiceText(files));
  _spreadsheet = std::move(files);
  _chooseVisible = false;
  _chosenVisible = true;
  _runErrors.clear();
  _briefingFolder.clear();
  // The old choice's checks are of no use any more; their worker ends with its file under way.
  if (_checks) _checks->cancel();
  _checks.reset();
  return true;
}

void MyHomePageState::startChecks(std::function<void()> changed) {
  if (_checks) _checks->cancel();
  _checks.reset();
  if (_spreadsheet.empty()) return;
  auto checks = std::make_shared<Checks>(_spreadsheet, std::move(changed));
  // The worker waits for the one of the choice before, so one file is checked at a time.
  std::thread previous = std::move(_checker);
  _checker =
      std::thread([checks, check = _check, reading = _reading, previous = std::move(previous)]() mutable {
        if (previous.joinable()) previous.join();
        try {
          bool anyLarge = false;
          for (std::size_t i = 0; i < checks->files.size() && !checks->cancelled(); ++i) {
            if (isLargeFile(checks->files[i])) {
              checks->showChecking(i);
              anyLarge = true;
            }
          }
          if (anyLarge) checks->changed();
          for (std::size_t i = 0; i < checks->files.size(); ++i) {
            std::optional<FileVerdict> verdict;
            {
              // A run under way reads its files first.
              const std::lock_guard lock(*reading);
              if (checks->cancelled()) return;
              verdict = check(checks->files[i]);
            }
            checks->settle(i, verdict ? verdictSeparator + verdictText(*verdict) : std::string());
            checks->changed();
          }
        } catch (...) {
          // Memory ran out for a verdict's text, or the check itself failed outside the reading: the
          // lines still to come show their paths alone, as without a check.
          checks->cancel();
          checks->changed();
        }
      });
  _checks = std::move(checks);
}

void MyHomePageState::stopChecks() {
  if (_checks) _checks->cancel();
  if (_checker.joinable()) _checker.join();
}

std::string MyHomePageState::verdictText(const FileVerdict& verdict) {
  if (verdict.failure) {
    // The failed run's sentence up to its advice, which the run's own line gives in full: the
    // line stays short enough to read beside a long path.
    std::string sentence = RunFailureText::sentence(RunFailureText::kindOf(*verdict.failure), {});
    const std::size_t advice = sentence.find("; ");
    if (advice != std::string::npos) sentence.resize(advice);
    return sentence;
  }
  if (verdict.columns != expectedHeaderCount) {
    return countText(verdict.columns, "kolom", "kolommen") + "; " + dutchNumber(expectedHeaderCount) +
           " verwacht";
  }
  return countText(verdict.columns, "kolom", "kolommen") + ", " + countText(verdict.rows, "rij", "rijen");
}

bool MyHomePageState::makeBriefingFiles() {
  // The chosen-files panel, and with it the make button, shows only after a choice of at least
  // one file; a call without one has nothing to run.
  if (_spreadsheet.empty() || running()) return false;
  // The check under way finishes its file before the run reads it.
  stopChecks();
  Outcome outcome;
  QuietListener listener;
  try {
    outcome.message = _run(_spreadsheet, outcome.report, listener);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  return _takeOutcome(_spreadsheet, std::move(outcome));
}

bool MyHomePageState::startBriefingRun(std::function<void()> changed) {
  if (_spreadsheet.empty() || running()) return false;
  _runErrors.clear();
  _progressVisible = false;
  _progress = std::make_shared<Progress>(_spreadsheet, std::move(changed));
  // The checks still under way are dropped; the run waits for the file being checked.
  if (_checks) _checks->cancel();
  _worker = std::thread([progress = _progress, run = _run, reading = _reading] {
    Outcome outcome;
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

void MyHomePageState::runTookLong() {
  if (running()) _progressVisible = true;
}

std::string MyHomePageState::progressText() const {
  return progressVisible() ? _progress->text() : std::string();
}

std::optional<bool> MyHomePageState::finishRun() {
  if (!running() || !_progress->over()) return std::nullopt;
  _worker.join();
  const std::shared_ptr<Progress> progress = std::move(_progress);
  _progressVisible = false;
  return _takeOutcome(progress->files, progress->takeOutcome());
}

void MyHomePageState::stopRun() {
  if (!running()) return;
  _progress->requestStop();
  _worker.join();
  _progress.reset();
  _progressVisible = false;
}

bool MyHomePageState::_takeOutcome(const std::vector<std::string>& files, Outcome outcome) {
  try {
    return _showOutcome(files, std::move(outcome));
  } catch (...) {
    // Memory ran out while the outcome was being put into words: the chosen files stay, with one
    // line if there is memory left for it.
    _finishVisible = false;
    _chosenVisible = true;
    _runErrors.clear();
    try {
      _runErrors.push_back(std::string(errorLinePrefix) +
                           RunFailureText::sentence(FailureKind::notEnoughMemory, {}));
    } catch (...) {
    }
    return false;
  }
}

bool MyHomePageState::_showOutcome(const std::vector<std::string>& files, Outcome outcome) {
  if (outcome.error == nullptr) {
    _finishMsg = std::move(outcome.message);
    _finishDetail = outcome.report.wrongColumnCount
                        ? RunFailureText::wrongColumnCountLine(*outcome.report.wrongColumnCount)
                        : std::string();
    _briefingFolder = outcome.report.wrongColumnCount || _finishMsg != briefingsWrittenMessage
                          ? std::string()
                          : SpreadsheetHandler(files.front()).briefingFolder();
    _chosenVisible = false;
    _finishVisible = true;
    _runErrors.clear();
    return true;
  }

  // The diagnostic output gets the run's technical lines; the screen the operator's ones.
  std::string ending = "unknown error";
  bool outOfMemory = false;
  try {
    std::rethrow_exception(outcome.error);
  } catch (const std::bad_alloc& error) {
    ending = error.what();
    outOfMemory = true;
  } catch (const std::exception& error) {
    ending = error.what();
  } catch (...) {
  }
  outcome.report.tellEndedRun(Diagnostics::write, [&ending] { Diagnostics::write("error: " + ending); });

  _runErrors.clear();
  const std::string folder = SpreadsheetHandler(files.front()).briefingFolder();
  for (const FileFailure& failure : outcome.report.failures) {
    _runErrors.push_back(RunFailureText::line(failure, folder));
  }
  // An error the run could not tie to a file is shown as it is.
  if (_runErrors.empty()) {
    _runErrors.push_back(
        errorLinePrefix +
        (outOfMemory ? RunFailureText::sentence(FailureKind::notEnoughMemory, folder) : ending));
  }
  return false;
}

void MyHomePageState::finishTimedOut() {
  _finishVisible = false;
  _chooseVisible = true;
}

std::string MyHomePageState::finishFolderText() const {
  return _finishVisible && !_briefingFolder.empty() ? folderLinePrefix + _briefingFolder : std::string();
}

std::string MyHomePageState::chosenFilesText() const {
  std::string text;
  for (std::size_t i = 0; i < _spreadsheet.size(); ++i) {
    if (i > 0) text += '\n';
    text += fileText(_spreadsheet[i]);
    if (_checks) text += _checks->line(i);
  }
  return text;
}

std::string MyHomePageState::choiceText(const std::vector<std::string>& files) {
  std::string text = "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) text += ", ";
    text += fileText(files[i]);
  }
  text += "]";
  return text;
}

std::vector<std::string> MyHomePageState::supportedFiles(std::vector<std::string> paths) {
  std::vector<std::string> files;
  for (std::string& path : paths) {
    if (Spreadsheet::isSupportedFile(path) &&
        FileCalls::status(NativePath::of(path)).kind == FileCalls::Kind::file) {
      files.push_back(std::move(path));
    }
  }
  return files;
}

std::vector<std::string> MyHomePageState::openedFiles(const std::vector<std::string>& arguments) {
  std::vector<std::string> paths;
  paths.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    std::error_code status;
    const std::filesystem::path path = std::filesystem::absolute(PathExtension::fromUtf8(argument), status);
    if (!status) paths.push_back(PathExtension::toUtf8(path.lexically_normal()));
  }
  return supportedFiles(std::move(paths));
}

}  // namespace vellor
