// The check of each chosen file on a worker thread, as the run would read it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/handlers/spreadsheet_handler.h"

namespace vellor {

// Reads one chosen file as the run would and says what it found; nothing when it has nothing to
// say. The page uses SpreadsheetHandler::checkFile; tests put a slow or silent one in its place.
using FileCheck = std::function<std::optional<FileVerdict>(const std::string& file)>;

// How far the check of one chosen file has come.
struct FileCheckResult {
  // A large file whose check is not done yet: the page says that it is being checked.
  bool checking = false;
  // What the check found once it is done; nothing while it goes on, or when it had nothing to say.
  std::optional<FileVerdict> verdict;
};

// Checks the chosen files one after the other on a worker thread, as the run would read them,
// and keeps what each check found. A new choice's checks cancel those of the one before.
class FileChecks {
 public:
  // Without a check (an empty function) the files are checked with SpreadsheetHandler::checkFile.
  // `reading` is held while a file is checked, and by a run while it reads (see BriefingWorker),
  // so that no file is read twice at once.
  FileChecks(FileCheck check, std::shared_ptr<std::mutex> reading);
  // The check of the file under way is waited for.
  ~FileChecks();
  FileChecks(const FileChecks&) = delete;
  FileChecks& operator=(const FileChecks&) = delete;

  // Checks the files in turn on a worker thread. `changed` is called on that thread whenever a
  // result changes. The checks of an earlier choice are cancelled and forgotten; the one of a file
  // under way ends with that file, before the first of these files is read.
  void start(std::vector<std::string> files, std::function<void()> changed);
  // Cancels the checks and forgets their results, as for a new choice that is not checked (yet).
  void clear();
  // Cancels the checks: the one under way ends with its file, the others never happen, and the
  // files still waiting lose their "being checked". Results already found stay.
  void cancel();
  // Cancels the checks as `cancel` does and waits for the file under way.
  void stop();
  // How far the check of file `index` of the last start has come; nothing found after `clear`.
  [[nodiscard]] FileCheckResult result(std::size_t index) const;

 private:
  class Checks;

  FileCheck _check;
  std::shared_ptr<std::mutex> _reading;
  std::shared_ptr<Checks> _checks;  // those of the current choice, shared with their worker
  std::thread _checker;             // it waits for the workers of earlier choices first
};

}  // namespace vellor
