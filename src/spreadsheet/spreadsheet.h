// Spreadsheet: one file read by its extension, delimited text or workbook, into sheets.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.h"
#include "spreadsheet/sheet.h"

namespace vellor {

class Spreadsheet;

// The outcome of Spreadsheet::read: the spreadsheet or the failure. A failure that nobody observed
// is written to the diagnostic output when the result is dropped.
class ReadResult {
 public:
  ReadResult(Spreadsheet* spreadsheet, std::exception_ptr failure)
      : _spreadsheet(spreadsheet), _failure(std::move(failure)) {}
  ReadResult(ReadResult&& other) noexcept;
  ReadResult& operator=(ReadResult&&) = delete;
  ReadResult(const ReadResult&) = delete;
  ReadResult& operator=(const ReadResult&) = delete;
  ~ReadResult();

  bool failed() const { return _failure != nullptr; }
  // The spreadsheet, or the failure rethrown; either way the outcome counts as observed.
  Spreadsheet& get();
  // The failure (null when the read succeeded); counts as observed.
  std::exception_ptr failure();

  // The line with which a failure that nobody observed goes to the diagnostic output.
  static std::string unobservedFailureLine(std::string message) {
    return "Unhandled error: " + std::move(message);
  }

 private:
  Spreadsheet* _spreadsheet;
  std::exception_ptr _failure;
  bool _observed = false;
};

// Reads one file into named sheets.
class Spreadsheet {
 public:
  // Throws Error("Unhandled format '.<ext>'.") for an extension that is not supported.
  explicit Spreadsheet(std::string file);

  static std::vector<std::string> getSupportedFileExtensions();
  // The extension of the file's name as creation compares it: lower-cased, so "PLAN.CSV" gives
  // "csv"; the empty text for a name without a dot.
  static std::string extensionOf(std::string_view file);
  // Whether creation admits the file: its extension, lower-cased, is a supported one.
  static bool isSupportedFile(std::string_view file);

  // Reads the file into the sheets; failures are raised.
  Spreadsheet& readSync();
  // Reads the file within the call and never raises.
  ReadResult read();

  [[nodiscard]] std::vector<std::string> getSheets() const;
  [[nodiscard]] bool isEmpty() const { return _sheets.empty(); }
  // The sheet stored under the name, or a new empty sheet.
  [[nodiscard]] std::shared_ptr<const Sheet> getSheet(std::string_view name) const;

  const std::string& file() const { return _file; }

 private:
  // What the file's extension names, in the order of getSupportedFileExtensions().
  enum class Format { xlsx, xlsm, ods, csv, tsv };

  std::string _file;
  Format _format;  // known once, when the spreadsheet is made
  OrderedMap<std::shared_ptr<const Sheet>> _sheets;

  // The format of the file's extension, compared lower-cased; throws Error("Unhandled format
  // '.<ext>'.") for any other.
  static Format _formatOf(std::string_view file);
  // The format a lower-cased extension names; nothing for one that is not supported.
  static std::optional<Format> _formatOfExtension(std::string_view extension);
  void _parseWithTarvoIO(const std::string& file, Format format);
  void _parseWithSpreadsheetDecoder(const std::string& file);
};

}  // namespace vellor
