// The briefing run: each chosen file read, its header count checked, its briefing written.
#include "app/handlers/spreadsheet_handler.h"

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/extensions/file_extension.h"
#include "core/io/file_io.h"
#include "spreadsheet/row_text.h"
#include "spreadsheet/sheet.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

constexpr std::string_view lineBreakMarker = Sheet::lineBreakMarker;
constexpr std::string_view lineBreakText = "[LF]";

// The sheet a briefing is made of: the first one, or the empty sheet when there is none. `kept`
// holds the sheet for as long as it is used.
const Sheet& firstSheet(const Spreadsheet& spreadsheet, std::shared_ptr<const Sheet>& kept) {
  if (spreadsheet.isEmpty()) return Sheet::zero();
  kept = spreadsheet.getSheet(spreadsheet.getSheets().front());
  return *kept;
}

// Every line-break marker in the text, left to right, turned into "[LF]" in place.
void rewriteLineBreakMarkers(std::string& text) {
  char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at + lineBreakMarker.size() <= size) {
    const void* found = std::memchr(data + at, lineBreakMarker.front(), size - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    if (std::string_view(data + at, size - at).starts_with(lineBreakMarker)) {
      lineBreakText.copy(data + at, lineBreakText.size());
      at += lineBreakText.size();
    } else {
      ++at;
    }
  }
}

}  // namespace

std::string FileFailure::message() const {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "not enough memory to read '" + file + "'";
  } catch (const std::exception& raised) {
    return raised.what();
  } catch (...) {
    return "unknown failure";
  }
}

bool FileFailure::outOfMemory() const {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<std::string> BriefingReport::diagnosticLines() const {
  std::vector<std::string> lines;
  for (const FileFailure& failure : failures) {
    if (failure.step == FileFailure::Step::read) {
      lines.push_back(ReadResult::unobservedFailureLine(failure.message()));
    }
  }
  return lines;
}

std::string SpreadsheetHandler::makeBriefingFiles(const std::vector<std::string>& files) const {
  BriefingReport report;
  try {
    return makeBriefingFiles(files, report);
  } catch (...) {
    // The error that ends the run reaches the caller, who tells it.
    report.tellEndedRun(Diagnostics::write, [] {});
    throw;
  }
}

std::string SpreadsheetHandler::makeBriefingFiles(const std::vector<std::string>& files,
                                                  BriefingReport& report,
                                                  BriefingRunListener* listener) const {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    if (listener != nullptr) {
      if (listener->stopRequested()) {
        report.stopped = true;
        return std::string();
      }
      listener->fileStarted(i, files.size(), file);
    }
    const std::size_t recorded = report.failures.size();
    try {
      if (_makeBriefing(file, report)) return std::string(wrongColumnCountMessage);
    } catch (...) {
      // An error outside the steps that record their own (memory running out, say) is recorded
      // against the file all the same.
      if (report.failures.size() == recorded) {
        report.failures.push_back(FileFailure{file, FileFailure::Step::other, std::current_exception()});
      }
      throw;
    }
  }
  return std::string(briefingsWrittenMessage);
}

FileVerdict SpreadsheetHandler::checkFile(const std::string& file) {
  FileVerdict verdict;
  FileFailure::Step step = FileFailure::Step::open;
  try {
    Spreadsheet spreadsheet(file);
    step = FileFailure::Step::read;
    ReadResult result = spreadsheet.read();
    if (result.failed()) {
      verdict.failure = FileFailure{file, step, result.failure()};
      return verdict;
    }
    step = FileFailure::Step::headers;
    std::shared_ptr<const Sheet> kept;
    const Sheet& sheet = firstSheet(spreadsheet, kept);
    verdict.columns = sheet.getHeaders().size();
    verdict.rows = sheet.rowCount();
  } catch (...) {
    verdict.failure = FileFailure{file, step, std::current_exception()};
  }
  return verdict;
}

bool SpreadsheetHandler::_makeBriefing(const std::string& file, BriefingReport& report) const {
  // The error that ends the run is recorded with the file and step it ended on, then goes on to
  // the caller unchanged.
  const auto recordFailure = [&](FileFailure::Step step) {
    report.failures.push_back(FileFailure{file, step, std::current_exception()});
  };
  std::optional<Spreadsheet> spreadsheet;
  try {
    spreadsheet.emplace(file);
  } catch (...) {
    recordFailure(FileFailure::Step::open);
    throw;
  }
  const std::string name(FileExtension::getNameWithoutExtension(file));
  // A failed read does not end the run: the spreadsheet stays empty, and the run carries on with
  // the empty sheet. Its failure is observed here, so the report carries it instead of the
  // diagnostic output.
  ReadResult result = spreadsheet->read();
  const bool readFailed = result.failed();
  if (readFailed) report.failures.push_back(FileFailure{file, FileFailure::Step::read, result.failure()});

  std::shared_ptr<const Sheet> kept;
  const Sheet& sheet = firstSheet(*spreadsheet, kept);
  std::size_t headers = 0;
  try {
    headers = sheet.getHeaders().size();
  } catch (...) {
    // After a failed read this is only its follow-on, already in the report.
    if (!readFailed) recordFailure(FileFailure::Step::headers);
    throw;
  }
  if (headers != expectedHeaderCount) {
    report.wrongColumnCount = WrongColumnCount{file, headers};
    return true;
  }
  try {
    _writeBriefing(sheet, name);
  } catch (...) {
    recordFailure(FileFailure::Step::write);
    throw;
  }
  return false;
}

void SpreadsheetHandler::writeNewSheet(const std::vector<std::vector<std::string>>& rows,
                                       std::string_view name) const {
  replaceFile(_briefingPath(name), [&](const WritePiece& write) { RowTextWriter::writeRows(rows, write); });
}

std::string SpreadsheetHandler::briefingFolder() const {
  const std::size_t cut = filePath.rfind(FileExtension::getPathSeparator(filePath));
  return cut == std::string::npos ? std::string() : filePath.substr(0, cut);
}

void SpreadsheetHandler::_writeBriefing(const Sheet& sheet, std::string_view name) const {
  // The sheet's own text (its toString) with every marker rewritten: no cell text of a sheet holds
  // a tab or a line feed, so no marker spans two cells, and marker and rewrite are of one length.
  static_assert(lineBreakMarker.size() == lineBreakText.size());
  replaceFile(_briefingPath(name), [&](const WritePiece& write) {
    std::string rewritten;
    sheet.write([&](std::string_view piece) {
      rewritten.assign(piece);
      rewriteLineBreakMarkers(rewritten);
      write(rewritten);
    });
  });
}

std::string SpreadsheetHandler::_briefingPath(std::string_view name) const {
  std::string path;
  if (filePath.find(FileExtension::getPathSeparator(filePath)) != std::string::npos) {
    path = briefingFolder();
    path += FileExtension::getPathSeparator(filePath);
  }
  path += briefingFileName(name);
  return path;
}

std::string SpreadsheetHandler::briefingFileName(std::string_view name) {
  std::string fileName = "briefing_";
  fileName += name;
  fileName += ".txt";
  return fileName;
}

}  // namespace vellor
