// The Dutch lines that name a run's failures on the page.
#pragma once

#include <string>
#include <string_view>

#include "app/handlers/spreadsheet_handler.h"

namespace vellor {

// What went wrong with a file, as far as the operator can act on it.
enum class FailureKind {
  notFound,
  noAccess,
  passwordProtected,
  legacyWorkbook,
  damaged,
  notUtf8Text,
  unsupportedExtension,
  tooLarge,
  notEnoughMemory,
  emptySheet,
  briefingNotWritable,  // for any other reason than the three below
  diskFull,
  folderNotWritable,  // no right to write there, or a read-only share or disk
  briefingInUse,      // an earlier briefing of the same name held open by another program
};

// The Dutch lines with which the page names a run's failures: "Fout: " + the file's name + ": " +
// a sentence for the kind of failure.
class RunFailureText {
 public:
  // Told by the step the file failed in and the type of its error.
  static FailureKind kindOf(const FileFailure& failure);
  // The sentence for the kind; `briefingFolder` is the folder the run writes into, `briefingName`
  // the file name of the briefing that failed to be written.
  static std::string sentence(FailureKind kind, std::string_view briefingFolder,
                              std::string_view briefingName = {});
  // The whole line for one failed file.
  static std::string line(const FileFailure& failure, std::string_view briefingFolder);
  // "week-12.xlsx heeft 13 kolommen; 14 verwacht": the file that stopped a run on its headers.
  static std::string wrongColumnCountLine(const WrongColumnCount& wrong);
};

}  // namespace vellor
