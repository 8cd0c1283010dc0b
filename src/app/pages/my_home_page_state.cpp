// The home page's state, free of any toolkit: the chosen files, the run and its message.
#include "app/pages/my_home_page_state.h"

#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "app/pages/home_page_texts.h"
#include "app/pages/run_failure_text.h"
#include "core/diagnostics.h"
#include "core/extensions/file_extension.h"
#include "core/extensions/path_extension.h"
#include "core/io/file_calls.h"
#include "core/io/native_path.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

using Texts = HomePageTexts;

std::string fileText(const std::string& path) { return Texts::chosenFilePrefix + path + "'"; }

// The number with a "." between every three digits, as Dutch writes it: 1.203.
std::string dutchNumber(std::size_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, '.');
  return digits;
}

std::string countText(std::size_t count, const char* one, const char* many) {
  return dutchNumber(count) + ' ' + (count == 1 ? one : many);
}

// What a file's check has found, as its line shows it after the path.
std::string checkText(const FileCheckResult& result) {
  if (result.checking) return std::string(Texts::verdictSeparator) + Texts::checking;
  if (result.verdict) return Texts::verdictSeparator + MyHomePageState::verdictText(*result.verdict);
  return std::string();
}

std::string joinedLines(const std::vector<std::string>& lines, std::string_view lineBreak) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += lineBreak;
    text += line;
  }
  return text;
}

}  // namespace

MyHomePageState::MyHomePageState() : MyHomePageState(nullptr) {}

MyHomePageState::MyHomePageState(BriefingRun run, FileCheck check)
    : MyHomePageState(std::move(run), std::move(check), std::make_shared<std::mutex>()) {}

// The run and the checks share the lock held while a file is read, so no file is read twice at once.
MyHomePageState::MyHomePageState(BriefingRun run, FileCheck check, const std::shared_ptr<std::mutex>& reading)
    : _worker(std::move(run), reading), _checks(std::move(check), reading) {}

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
  _checks.clear();
  return true;
}

void MyHomePageState::startChecks(std::function<void()> changed) {
  _checks.start(_spreadsheet, std::move(changed));
}

void MyHomePageState::stopChecks() { _checks.stop(); }

std::string MyHomePageState::verdictText(const FileVerdict& verdict) {
  if (verdict.failure) {
    // The failed run's sentence up to its advice, which the run's own line gives in full: the
    // line stays short enough to read beside a long path.
    std::string sentence = RunFailureText::sentence(RunFailureText::kindOf(*verdict.failure), {});
    const std::size_t advice = sentence.find(Texts::adviceSeparator);
    if (advice != std::string::npos) sentence.resize(advice);
    return sentence;
  }
  if (verdict.columns != expectedHeaderCount) {
    return countText(verdict.columns, Texts::column, Texts::columns) + "; " +
           dutchNumber(expectedHeaderCount) + Texts::expected;
  }
  return countText(verdict.columns, Texts::column, Texts::columns) + ", " +
         countText(verdict.rows, Texts::row, Texts::rows);
}

bool MyHomePageState::makeBriefingFiles() {
  // The chosen-files panel, and with it the make button, shows only after a choice of at least
  // one file; a call without one has nothing to run.
  if (_spreadsheet.empty() || running()) return false;
  // The check under way finishes its file before the run reads it.
  stopChecks();
  return _takeOutcome(_spreadsheet, _worker.runNow(_spreadsheet));
}

bool MyHomePageState::startBriefingRun(std::function<void()> changed) {
  if (_spreadsheet.empty() || running()) return false;
  _runErrors.clear();
  _progressVisible = false;
  // The checks still under way are dropped; the run waits for the file being checked.
  _checks.cancel();
  return _worker.start(_spreadsheet, std::move(changed));
}

void MyHomePageState::runTookLong() {
  if (running()) _progressVisible = true;
}

std::string MyHomePageState::progressText() const {
  const std::optional<BriefingPosition> position = progressVisible() ? _worker.position() : std::nullopt;
  if (!position) return std::string();
  return Texts::progressPrefix + std::to_string(position->index + 1) + Texts::progressOf +
         std::to_string(position->count) + Texts::progressSeparator +
         std::string(FileExtension::getName(position->file));
}

std::optional<bool> MyHomePageState::finishRun() {
  std::optional<BriefingWorker::Finished> finished = _worker.finish();
  if (!finished) return std::nullopt;
  _progressVisible = false;
  return _takeOutcome(finished->files, std::move(finished->outcome));
}

void MyHomePageState::stopRun() {
  if (!running()) return;
  _worker.stop();
  _progressVisible = false;
}

bool MyHomePageState::_takeOutcome(const std::vector<std::string>& files, BriefingOutcome outcome) {
  try {
    return _showOutcome(files, std::move(outcome));
  } catch (...) {
    // Memory ran out while the outcome was being put into words: the chosen files stay, with one
    // line if there is memory left for it.
    _finishVisible = false;
    _chosenVisible = true;
    _runErrors.clear();
    try {
      _runErrors.push_back(Texts::errorLinePrefix +
                           RunFailureText::sentence(FailureKind::notEnoughMemory, {}));
    } catch (...) {
    }
    return false;
  }
}

bool MyHomePageState::_showOutcome(const std::vector<std::string>& files, BriefingOutcome outcome) {
  if (outcome.error == nullptr) {
    _finishMsg = std::move(outcome.message);
    _finishDetail = outcome.report.wrongColumnCount
                        ? RunFailureText::wrongColumnCountLine(*outcome.report.wrongColumnCount)
                        : std::string();
    _briefingFolder = outcome.report.wrongColumnCount || _finishMsg != Texts::briefingsWritten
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
        Texts::errorLinePrefix +
        (outOfMemory ? RunFailureText::sentence(FailureKind::notEnoughMemory, folder) : ending));
  }
  return false;
}

void MyHomePageState::finishTimedOut() {
  _finishVisible = false;
  _chooseVisible = true;
}

bool MyHomePageState::shows(HomePagePanel panel) const {
  switch (panel) {
    case HomePagePanel::choose:
      return _chooseVisible;
    case HomePagePanel::chosen:
      return _chosenVisible;
    case HomePagePanel::finish:
      return _finishVisible;
  }
  return false;
}

bool MyHomePageState::shows(HomePageControl control) const {
  switch (control) {
    case HomePageControl::folderLink:
      return folderLinkVisible();
    case HomePageControl::runErrors:
      return !_runErrors.empty();
    case HomePageControl::runProgress:
      return !progressText().empty();
    case HomePageControl::finishDetail:
      return !_finishDetail.empty();
    case HomePageControl::finishFolder:
      return !finishFolderText().empty();
    case HomePageControl::chooseLabel:
    case HomePageControl::chooseButton:
    case HomePageControl::chosenLabel:
    case HomePageControl::chosenFiles:
    case HomePageControl::makeButton:
    case HomePageControl::finishMessage:
      break;
  }
  return true;
}

std::string MyHomePageState::text(HomePageControl control, std::string_view lineBreak) const {
  return joinedLines(lines(control), lineBreak);
}

std::vector<std::string> MyHomePageState::lines(HomePageControl control) const {
  switch (control) {
    case HomePageControl::chosenFiles:
      return chosenFileLines();
    case HomePageControl::runErrors:
      return _runErrors;
    case HomePageControl::runProgress:
      return {progressText()};
    case HomePageControl::finishMessage:
      return {_finishMsg};
    case HomePageControl::finishDetail:
      return {_finishDetail};
    case HomePageControl::finishFolder:
      return {finishFolderText()};
    case HomePageControl::chooseLabel:
    case HomePageControl::chooseButton:
    case HomePageControl::folderLink:
    case HomePageControl::chosenLabel:
    case HomePageControl::makeButton:
      break;
  }
  return {HomePageDescription::control(control).text};
}

std::string MyHomePageState::finishFolderText() const {
  return _finishVisible && !_briefingFolder.empty() ? Texts::folderLinePrefix + _briefingFolder
                                                    : std::string();
}

std::string MyHomePageState::chosenFilesText() const { return joinedLines(chosenFileLines(), "\n"); }

std::vector<std::string> MyHomePageState::chosenFileLines() const {
  std::vector<std::string> lines;
  lines.reserve(_spreadsheet.size());
  for (std::size_t i = 0; i < _spreadsheet.size(); ++i) {
    lines.push_back(fileText(_spreadsheet[i]) + checkText(_checks.result(i)));
  }
  return lines;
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
