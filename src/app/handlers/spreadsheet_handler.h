// The briefing run: each chosen file read, its header count checked, its briefing written.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {

class Sheet;

constexpr std::string_view briefingsWrittenMessage = "Briefingen zijn aangemaakt";
constexpr std::string_view wrongColumnCountMessage = "Check of het aantal kollommen kloppen!";
constexpr std::size_t expectedHeaderCount = 14;

// A file of a run that failed, with its error as raised.
struct FileFailure {
  enum class Step {
    open,     // the extension check when the spreadsheet is made
    read,     // reading the file; the run carries on with the empty sheet
    headers,  // asking the first sheet for its headers
    write,    // writing the briefing
    other,    // anything else that ended the run on this file, such as memory running out
  };
  std::string file;  // the chosen file's full path
  Step step;
  std::exception_ptr error;

  // The error's own (English) message; for memory that ran out, "not enough memory to read '<file>'".
  [[nodiscard]] std::string message() const;
  [[nodiscard]] bool outOfMemory() const;
};

// The sheet that ended a run with "Check of het aantal kollommen kloppen!".
struct WrongColumnCount {
  std::string file;  // the chosen file's full path
  std::size_t headers;
};

// What a run reports beside its message, filled as it goes: it is complete also when an error has
// ended the run. Then the last failure is that of the file the run ended on; when that file's read
// failed, the error that ended the run ("No element" from the empty sheet) is only its follow-on.
struct BriefingReport {
  std::vector<FileFailure> failures;
  std::optional<WrongColumnCount> wrongColumnCount;
  bool stopped = false;  // the run was asked to stop and ended between two files

  // The lines a failed read leaves on the diagnostic output: "Unhandled error: " + its message.
  [[nodiscard]] std::vector<std::string> diagnosticLines() const;
  // Tells a run that an error ended, in the order in which it went wrong: each failed read's line
  // through `writeLine`, then the error that ended the run through `tellEnding`. A failed read
  // always ends the run (its empty sheet has no headers), so its failure is the cause and goes
  // first; the error that ended the run is only its follow-on.
  template <typename WriteLine, typename TellEnding>
  void tellEndedRun(const WriteLine& writeLine, const TellEnding& tellEnding) const {
    for (const std::string& line : diagnosticLines()) writeLine(line);
    tellEnding();
  }
};

// What reading one chosen file finds, read as the run reads it: the number of its first sheet's
// headers and of the lines its briefing would hold, or the failure the run would meet on it.
struct FileVerdict {
  std::size_t columns = 0;
  std::size_t rows = 0;  // the header row counts: it is the briefing's first line
  std::optional<FileFailure> failure;
};

// Follows a run from the thread that runs it, and may stop it between two files.
class BriefingRunListener {
 public:
  virtual ~BriefingRunListener() = default;
  // File `index` (from 0) of `count` is about to be read.
  virtual void fileStarted(std::size_t index, std::size_t count, const std::string& file) = 0;
  // Asked before every file: true ends the run there, before that file is read.
  virtual bool stopRequested() = 0;
};

// One briefing run: reads each chosen file and writes its first sheet as a briefing next to the
// first chosen file.
class SpreadsheetHandler {
 public:
  explicit SpreadsheetHandler(std::string path) : filePath(std::move(path)) {}

  // "Briefingen zijn aangemaakt" or "Check of het aantal kollommen kloppen!"; other failures are
  // raised. A failed read is written to the diagnostic output.
  [[nodiscard]] std::string makeBriefingFiles(const std::vector<std::string>& files) const;
  // The same run, reporting into `report` and writing nothing to the diagnostic output. With a
  // listener it may stop between two files: it then returns an empty text and marks the report.
  [[nodiscard]] std::string makeBriefingFiles(const std::vector<std::string>& files, BriefingReport& report,
                                              BriefingRunListener* listener = nullptr) const;
  // Writes "briefing_<name>.txt" into the folder of filePath, replacing an earlier one in one step.
  void writeNewSheet(const std::vector<std::vector<std::string>>& rows, std::string_view name) const;
  // Reads the file as a run does, up to its headers, and writes nothing. Never raises: a failure
  // is in the verdict.
  [[nodiscard]] static FileVerdict checkFile(const std::string& file);
  // The folder the briefings go to: filePath up to its last separator (empty without one).
  [[nodiscard]] std::string briefingFolder() const;
  // "briefing_" + the name + ".txt": the briefing's file name for a file named `name` (without
  // its extension).
  [[nodiscard]] static std::string briefingFileName(std::string_view name);

  const std::string filePath;

 private:
  // Reads one file and writes its briefing; true when its first sheet has the wrong number of
  // headers, which ends the run.
  bool _makeBriefing(const std::string& file, BriefingReport& report) const;
  // Writes the rows of a sheet as the briefing "briefing_" + name + ".txt", with the line-break
  // marker turned into "[LF]".
  void _writeBriefing(const Sheet& sheet, std::string_view name) const;
  [[nodiscard]] std::string _briefingPath(std::string_view name) const;
};

}  // namespace vellor
