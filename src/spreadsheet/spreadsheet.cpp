// Spreadsheet: one file read by its extension, delimited text or workbook, into sheets.
#include "spreadsheet/spreadsheet.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/extensions/file_extension.h"
#include "core/extensions/string_extension.h"
#include "core/io/file_io.h"
#include "spreadsheet/delimited_import.h"

namespace vellor {

namespace {

// In the order of Spreadsheet::Format.
constexpr std::array<std::string_view, 5> supportedExtensions{"xlsx", "xlsm", "ods", "csv", "tsv"};

// For example, "xls" gives "Unhandled format '.xls'.", and a name without a dot gives "Unhandled
// format '.'.".
std::string unhandledFormat(std::string_view extension) {
  return "Unhandled format '." + std::string(extension) + "'.";
}

}  // namespace

// The source gives up its failure and counts as observed, so only the moved-to result can report
// it. The spreadsheet pointer is copied, not owned.
ReadResult::ReadResult(ReadResult&& other) noexcept
    : _spreadsheet(other._spreadsheet), _failure(std::move(other._failure)), _observed(other._observed) {
  other._failure = nullptr;
  other._observed = true;
}

ReadResult::~ReadResult() {
  // Nothing is written when the read succeeded, or when get() or failure() has already been
  // called.
  if (_failure == nullptr || _observed) return;
  // A destructor must not throw; a failure while reporting is dropped.
  try {
    std::string message = "unknown failure";
    try {
      // Rethrowing the stored exception is the only way to reach its message; any failure that is
      // not a std::exception keeps "unknown failure".
      std::rethrow_exception(_failure);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
    Diagnostics::write(unobservedFailureLine(std::move(message)));
  } catch (...) {
  }
}

Spreadsheet& ReadResult::get() {
  // Marked before the rethrow, so a caller that catches the failure does not also get the
  // diagnostic line.
  _observed = true;
  if (_failure != nullptr) std::rethrow_exception(_failure);
  return *_spreadsheet;
}

std::exception_ptr ReadResult::failure() {
  _observed = true;
  return _failure;
}

Spreadsheet::Spreadsheet(std::string file) : _file(std::move(file)), _format(_formatOf(_file)) {}

Spreadsheet::Format Spreadsheet::_formatOf(std::string_view file) {
  const std::string extension = extensionOf(file);
  // Throwing here means that every Spreadsheet that exists holds one of the five formats, which is
  // what lets readSync switch over them without a default case.
  if (const std::optional<Format> format = _formatOfExtension(extension)) return *format;
  throw Error(unhandledFormat(extension));
}

std::optional<Spreadsheet::Format> Spreadsheet::_formatOfExtension(std::string_view extension) {
  // The position in supportedExtensions becomes the Format value, so the two must keep the same
  // order; for example, "ods" sits at position 2 and gives Format::ods.
  for (std::size_t i = 0; i < supportedExtensions.size(); ++i) {
    if (extension == supportedExtensions[i]) return static_cast<Format>(i);
  }
  return std::nullopt;
}

std::vector<std::string> Spreadsheet::getSupportedFileExtensions() {
  return {supportedExtensions.begin(), supportedExtensions.end()};
}

std::string Spreadsheet::extensionOf(std::string_view file) {
  return StringExtension::toLowerCase(FileExtension::getExtension(file));
}

bool Spreadsheet::isSupportedFile(std::string_view file) {
  return _formatOfExtension(extensionOf(file)).has_value();
}

Spreadsheet& Spreadsheet::readSync() {
  switch (_format) {
    case Format::csv:
    case Format::tsv:
      _parseWithTarvoIO(_file, _format);
      break;
    case Format::xlsx:
    case Format::xlsm:
    case Format::ods:
      _parseWithSpreadsheetDecoder(_file);
      break;
  }
  return *this;
}

// The result keeps a pointer to this spreadsheet, which must outlive it.
ReadResult Spreadsheet::read() {
  // The read never raises: its failure travels in the result, which reports it if nobody looks.
  try {
    readSync();
    return ReadResult(this, nullptr);
  } catch (...) {
    return ReadResult(this, std::current_exception());
  }
}

std::vector<std::string> Spreadsheet::getSheets() const {
  std::vector<std::string> names;
  names.reserve(_sheets.size());
  // The names come out in the order the map keeps.
  for (const auto& entry : _sheets) names.push_back(entry.first);
  return names;
}

std::shared_ptr<const Sheet> Spreadsheet::getSheet(std::string_view name) const {
  if (const auto* sheet = _sheets.find(name)) return *sheet;
  // An unknown name gives a new empty sheet on each call; it is not stored.
  return std::make_shared<const Sheet>();
}

void Spreadsheet::_parseWithTarvoIO(const std::string& file, Format format) {
  // The file's bytes go into the arena of the sheet's texts: the cells refer to them.
  auto texts = std::make_shared<TextArena>();
  std::uint64_t offset = 0;
  SharedFileBytes shared = readSharedFileBytes(file);
  const std::string_view bytes = shared.bytes;
  // The owner of the bytes moves into the arena, so the cells' views of them stay valid after this
  // method returns.
  texts->adopt(std::move(shared.owner), bytes, offset);
  // A delimited file always gives one sheet, named "Sheet1".
  _sheets.set("Sheet1",
              readDelimitedText(std::move(texts), bytes, offset,
                                format == Format::tsv ? DelimitedFormat::tsv : DelimitedFormat::csv, file));
}

}  // namespace vellor
