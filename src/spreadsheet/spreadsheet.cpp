// Spreadsheet: one file read by its extension, delimited text or workbook, into sheets.
#include "spreadsheet/spreadsheet.h"

#include <array>
#include <utility>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/extensions/file_extension.h"
#include "core/extensions/string_extension.h"
#include "core/io/file_io.h"
#include "core/text/utf8.h"
#include "spreadsheet/csv/csv.h"
#include "spreadsheet/vo/style.h"

namespace vellor {

namespace {

// In the order of Spreadsheet::Format.
constexpr std::array<std::string_view, 5> supportedExtensions{"xlsx", "xlsm", "ods", "csv", "tsv"};

std::string unhandledFormat(std::string_view extension) {
  return "Unhandled format '." + std::string(extension) + "'.";
}

// The text of a delimited file: strict UTF-8 without a leading byte-order mark.
std::string_view decodeDelimitedText(std::string_view bytes, const std::string& file) {
  const std::string_view text = dropByteOrderMark(bytes);
  if (!isValidUtf8(text)) {
    throw FileSystemError("Failed to decode data using encoding 'utf-8', path = '" + file + "'");
  }
  return text;
}

// The rows of a delimited file as they are parsed. The file's text is in the arena: a field that
// stands in it as it is (almost every field) refers to it there, any other is copied in.
struct DelimitedRows {
  std::shared_ptr<TextArena> texts;
  std::string_view text;  // the file's text in the arena, at offset `base`
  std::uint64_t base = 0;
  CellStore cells;
  std::vector<Cell> row;
  std::size_t cursor = 0;  // where the next field is looked for

  void add(const Row& fields) {
    CellTexts make(*texts);
    row.clear();
    for (const std::string& field : fields) row.push_back(_cellOf(field, make));
    cells.appendRow(row, {});
  }
  [[nodiscard]] bool empty() const { return cells.rows.empty(); }

 private:
  // Fields follow one another in the text, a few bytes apart (separators, quotes, line ends).
  static constexpr std::size_t lookAhead = 64;

  Cell _cellOf(const std::string& field, CellTexts& make) {
    if (field.empty()) return make.text(field);
    // Most often the field starts right at the cursor or one separator after it.
    std::size_t at = npos;
    if (cursor < text.size()) {
      const std::string_view ahead = text.substr(cursor, field.size() + lookAhead);
      if (ahead.starts_with(field)) {
        at = 0;
      } else if (ahead.size() > 1 && ahead.substr(1).starts_with(field)) {
        at = 1;
      } else {
        at = ahead.find(field);
      }
    }
    if (at == npos) {
      // Quoted with doubled quotes or over several lines: at least as long in the text.
      cursor += field.size();
      return make.text(field);
    }
    cursor += at;
    const Cell cell = CellTexts::textAt(base + cursor, field.size());
    cursor += field.size();
    return cell;
  }
  static constexpr std::size_t npos = std::string_view::npos;
};

// A whole delimited table: every cell has the shared default style.
void storeDelimitedSheet(OrderedMap<std::shared_ptr<const Sheet>>& sheets, DelimitedRows&& rows) {
  sheets.set("Sheet1", std::make_shared<const Sheet>(std::move(rows.texts), std::move(rows.cells),
                                                     std::vector<const Style*>{}));
}

// A first row is usable when it shows that the separator splits the text: anything but exactly
// one field.
bool isUsable(const DelimitedRows& rows) { return !rows.empty() && rows.cells.rows.front().length != 1; }

}  // namespace

ReadResult::ReadResult(ReadResult&& other) noexcept
    : _spreadsheet(other._spreadsheet), _failure(std::move(other._failure)), _observed(other._observed) {
  other._failure = nullptr;
  other._observed = true;
}

ReadResult::~ReadResult() {
  if (_failure == nullptr || _observed) return;
  // A destructor must not throw; a failure while reporting is dropped.
  try {
    std::string message = "unknown failure";
    try {
      std::rethrow_exception(_failure);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
    }
    Diagnostics::write("Unhandled error: " + message);
  } catch (...) {
  }
}

Spreadsheet& ReadResult::get() {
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
  const std::string extension = StringExtension::toLowerCase(FileExtension::getExtension(file));
  for (std::size_t i = 0; i < supportedExtensions.size(); ++i) {
    if (extension == supportedExtensions[i]) return static_cast<Format>(i);
  }
  throw Error(unhandledFormat(extension));
}

std::vector<std::string> Spreadsheet::getSupportedFileExtensions() {
  return {supportedExtensions.begin(), supportedExtensions.end()};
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
  for (const auto& entry : _sheets) names.push_back(entry.first);
  return names;
}

std::shared_ptr<const Sheet> Spreadsheet::getSheet(std::string_view name) const {
  if (const auto* sheet = _sheets.find(name)) return *sheet;
  return std::make_shared<const Sheet>();
}

void Spreadsheet::_parseWithTarvoIO(const std::string& file, Format format) {
  // The file's bytes go into the arena of the sheet's texts: the cells refer to them.
  auto texts = std::make_shared<TextArena>();
  std::uint64_t bytesOffset = 0;
  const std::string_view bytes = texts->adopt(readFileBytes(file), bytesOffset);
  const std::string_view text = decodeDelimitedText(bytes, file);
  const auto rowsOfText = [&] {
    DelimitedRows rows;
    rows.texts = texts;
    rows.text = text;
    rows.base = bytesOffset + static_cast<std::uint64_t>(text.data() - bytes.data());
    return rows;
  };
  const auto store = [&](DelimitedRows&& rows) { storeDelimitedSheet(_sheets, std::move(rows)); };

  if (format == Format::tsv) {
    DelimitedRows rows = rowsOfText();
    CSV("\t", "\x1B", false).parseText(text, [&](Row&& row) {  // escape as the quote
      rows.add(row);
      return true;
    });
    store(std::move(rows));
    return;
  }

  // The separator is not known, so the settings are tried in turn. The first attempt that
  // succeeds with a usable first row is taken. When none does, the first failure is raised, or,
  // without failures, the last attempt's rows are taken.
  const std::array<CSV, 3> attempts{
      CSV(",", "\"", true), CSV(";", "\"", true),
      CSV("\t", "\x1B", false),  // escape as the quote: double quotes are plain text here
  };
  std::exception_ptr firstFailure;
  DelimitedRows lastRows = rowsOfText();
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const bool last = i + 1 == attempts.size();
    DelimitedRows rows = rowsOfText();
    bool sawFirstRow = false;
    bool keep = false;
    bool abandoned = false;
    try {
      attempts[i].parseText(text, [&](Row&& row) {
        if (!sawFirstRow) {
          sawFirstRow = true;
          const bool usable = row.size() != 1;
          // Once a failure is known and the first row is unusable, this attempt can change
          // nothing: not the failure to raise, nor the rows to take.
          if (!usable && firstFailure != nullptr) {
            abandoned = true;
            return false;
          }
          // Rows are only collected where they may be taken, not for an attempt that is only
          // run to learn whether it fails.
          keep = usable || last;
        }
        if (keep) rows.add(row);
        return true;
      });
    } catch (const Error&) {
      // A failed attempt hands over to the next setting; its failure is raised only if no
      // setting gives a usable result.
      if (firstFailure == nullptr) firstFailure = std::current_exception();
      continue;
    }
    if (abandoned) continue;
    if (isUsable(rows)) {
      store(std::move(rows));
      return;
    }
    if (last) lastRows = std::move(rows);
  }
  if (firstFailure != nullptr) std::rethrow_exception(firstFailure);
  store(std::move(lastRows));
}

}  // namespace vellor
