// The command-line companion: arguments, the run or the sheet listing, and the exit code.
#include "cli/briefing_cli.h"

#include <exception>
#include <new>
#include <string_view>

#include "app/handlers/spreadsheet_handler.h"
#include "core/linked_libraries.h"
#include "spreadsheet/spreadsheet.h"

#ifndef VELLOR_VERSION
#define VELLOR_VERSION "0.0.0"
#endif

namespace vellor {

namespace {

constexpr int exitWritten = 0;
constexpr int exitWrongColumnCount = 1;
constexpr int exitError = 2;
constexpr int exitUsage = 64;

constexpr std::string_view usage =
    "usage: vellor-briefing-cli FILE...\n"
    "       vellor-briefing-cli --sheets FILE\n"
    "\n"
    "Writes briefing_<name>.txt for every FILE (xlsx, xlsm, ods, csv, tsv) into the folder of the\n"
    "first FILE and prints the run's message.\n"
    "  --sheets FILE  print every sheet of FILE, tab-separated\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "Exit codes: 0 briefings written, 1 a sheet without exactly 14 headers, 2 error, 64 usage.\n";

int printSheets(const std::string& file, std::ostream& out) {
  Spreadsheet spreadsheet(file);
  spreadsheet.readSync();
  for (const std::string& name : spreadsheet.getSheets()) {
    out << "== " << name << '\n';
    spreadsheet.getSheet(name)->write([&out](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
  }
  return exitWritten;
}

// Memory that ran out ends the run with a line naming the file; it is written in pieces, so that
// writing it takes no memory of its own.
int reportOutOfMemory(const std::string& file, std::ostream& err) {
  err << "error: not enough memory to read '" << file << "'\n";
  return exitError;
}

// The one place where the command line meets failures: the error being handled becomes one line
// and exit code 2. Memory that ran out names `file`.
int tellError(const std::string& file, std::ostream& err) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return reportOutOfMemory(file, err);
  } catch (const std::exception& error) {
    std::string message = error.what();
    for (char& c : message) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    err << "error: " << message << '\n';
    return exitError;
  }
}

int makeBriefings(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
  BriefingReport report;
  std::string message;
  try {
    message = SpreadsheetHandler(files.front()).makeBriefingFiles(files, report);
  } catch (...) {
    int code = exitError;
    report.tellEndedRun([&err](std::string_view line) { err << line << '\n'; },
                        [&] {
                          // Memory that ran out on a file names that file; any other error goes on
                          // to the one place that tells errors.
                          if (report.failures.empty() || !report.failures.back().outOfMemory()) throw;
                          code = reportOutOfMemory(report.failures.back().file, err);
                        });
    return code;
  }
  out << message << '\n';
  return message == briefingsWrittenMessage ? exitWritten : exitWrongColumnCount;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  bool sheets = false;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      out << usage;
      return exitWritten;
    } else if (arg == "--version") {
      out << "vellor-briefing-cli " << VELLOR_VERSION << '\n';
      for (const LinkedLibrary& library : linkedLibraries())
        out << library.name << ' ' << library.version << '\n';
      return exitWritten;
    } else if (arg == "--sheets") {
      sheets = true;
    } else {
      err << "error: unknown option '" << arg << "'\n" << usage;
      return exitUsage;
    }
  }
  if (files.empty() || (sheets && files.size() != 1)) {
    err << usage;
    return exitUsage;
  }

  try {
    return sheets ? printSheets(files.front(), out) : makeBriefings(files, out, err);
  } catch (...) {
    return tellError(files.front(), err);
  }
}

}  // namespace

int runBriefingCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return run(args, out, err);
  } catch (const std::bad_alloc&) {
    // Memory ran out before a file was under way, or while an error was being told.
    err << "error: not enough memory\n";
    return exitError;
  }
}

}  // namespace vellor
