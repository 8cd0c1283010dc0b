// A file chooser that answers with preset files, for the documentation's screenshots.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/pages/file_chooser.h"

namespace vellor {

// Answers every request at once with the same files, as a dialog that returned them would. The
// windows take it for the screenshots of the documentation: VELLOR_SCREENSHOT_FILES (paths
// separated by the platform's list separator) stands in for the dialog's answer and the window
// presses "Kies" by itself; with VELLOR_SCREENSHOT_RUN=1 it then presses "maak de upload files"
// as well, and with VELLOR_SCREENSHOT_RUN=slow it does so with a run that waits ten seconds at
// every file.
class PresetFileChooser : public FileChooser {
 public:
  explicit PresetFileChooser(std::vector<std::string> files) : _files(std::move(files)) {}

  // The paths of a list such as VELLOR_SCREENSHOT_FILES, empty pieces left out.
  static std::vector<std::string> split(std::string_view list, char separator) {
    std::vector<std::string> files;
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(separator, start);
      if (end == std::string_view::npos) end = list.size();
      if (end > start) files.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
    return files;
  }

  // No files: the request goes unanswered, as a cancelled dialog's does.
  void chooseFiles(const std::vector<std::string>&, Chosen chosen) override {
    if (!_files.empty()) chosen(_files);
  }

 private:
  std::vector<std::string> _files;
};

}  // namespace vellor
