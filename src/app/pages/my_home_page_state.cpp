// The home page's state, free of any toolkit: the chosen files, the run and its message.
#include "app/pages/my_home_page_state.h"

#include <atomic>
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
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

constexpr const char* errorLinePrefix = "Fout: ";

std::string fileText(const std::string& path) { return "File: '" + path + "'"; }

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

MyHomePageState::MyHomePageState() : MyHomePageState(runHandler) {}

MyHomePageState::MyHomePageState(BriefingRun run) : _run(run ? std::move(run) : BriefingRun(runHandler)) {}

MyHomePageState::~MyHomePageState() { stopRun(); }

bool MyHomePageState::takeChoice(std::vector<std::string> files) {
  if (files.empty()) return false;
  Diagnostics::write(choiceText(files));
  _spreadsheet = std::move(files);
  _chooseVisible = false;
  _chosenVisible = true;
  _runErrors.clear();
  return true;
}

bool MyHomePageState::makeBriefingFiles() {
  // The chosen-files panel, and with it the make button, shows only after a choice of at least
  // one file; a call without one has nothing to run.
  if (_spreadsheet.empty() || running()) return false;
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
  _worker = std::thread([progress = _progress, run = _run] {
    Outcome outcome;
    try {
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

std::string MyHomePageState::chosenFilesText() const {
  std::string text;
  for (const std::string& path : _spreadsheet) {
    if (!text.empty()) text += '\n';
    text += fileText(path);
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
    std::error_code status;
    if (Spreadsheet::isSupportedFile(path) &&
        std::filesystem::is_regular_file(PathExtension::fromUtf8(path), status)) {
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
