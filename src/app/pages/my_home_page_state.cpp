#include "app/pages/my_home_page_state.h"

#include <exception>
#include <utility>

#include "app/handlers/spreadsheet_handler.h"
#include "core/diagnostics.h"

namespace vellor {

namespace {

constexpr const char* errorLinePrefix = "Fout: ";

std::string fileText(const std::string& path) { return "File: '" + path + "'"; }

}  // namespace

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
  if (_spreadsheet.empty()) return false;

  std::vector<std::string> reported;
  std::string ending;
  {
    // The run reports a failed read only on the diagnostic output; the operator of a windowed
    // program never sees that output, so the lines are kept for the screen as well.
    const DiagnosticCapture capture;
    try {
      const SpreadsheetHandler handler(_spreadsheet.front());
      _finishMsg = handler.makeBriefingFiles(_spreadsheet);
      _chosenVisible = false;
      _finishVisible = true;
      _runErrors.clear();
      return true;
    } catch (const std::exception& error) {
      ending = error.what();
    } catch (...) {
      ending = "unknown error";
    }
    reported = capture.lines();
  }
  Diagnostics::write("error: " + ending);

  _runErrors.clear();
  for (const std::string& line : reported) _runErrors.push_back(errorLinePrefix + line);
  _runErrors.push_back(errorLinePrefix + ending);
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

}  // namespace vellor
