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
    throw TextEncodingError("Failed to decode data using encoding 'utf-8', path = '" + file + "'");
  }
  return text;
}

// The rows of a delimited file as they are parsed, each field turned into its cell as it comes. The
// file's text is in the arena: a field that stands in it as the sheet shows it (almost every field)
// refers to it there; any other is rewritten (Sheet::convertCellText) or put together and copied in.
// Empty fields at the end of a row are not stored, only counted: the sheet reads cells beyond a
// row's stored cells as empty.
class DelimitedRows {
 public:
  DelimitedRows(std::shared_ptr<TextArena> texts, std::string_view text, std::uint64_t base)
      : _texts(std::move(texts)), _text(text), _base(base) {}

  // The first row decides what happens to the rest. A usable first row (anything but exactly one
  // field) keeps the rows; an unusable one keeps them only when `keepUnusable`, and ends the parse
  // at once when `stopUnusable`.
  bool keepUnusable = true;
  bool stopUnusable = false;

  void field(std::string_view field, bool inPlace, bool plain) {
    if (!_collect) return;
    const Cell cell = _cellOf(field, inPlace, plain);
    if (cell == emptyText()) {
      ++_emptyFields;
      return;
    }
    if (_emptyFields > 0) {
      _row.insert(_row.end(), _emptyFields, emptyText());
      _emptyFields = 0;
    }
    _row.push_back(cell);
  }
  bool endRow() {
    const std::size_t length = _row.size() + _emptyFields;
    if (_rowCount == 0) {
      _firstRowLength = length;
      if (length == 1 && stopUnusable) {
        _abandoned = true;
        return false;
      }
      _collect = length != 1 || keepUnusable;
    }
    ++_rowCount;
    if (_collect) {
      _cells.appendRow(_row, {});
      _width = std::max(_width, length);
    }
    _row.clear();
    _emptyFields = 0;
    return true;
  }

  // A first row was found and showed that the separator splits the text: anything but exactly
  // one field.
  [[nodiscard]] bool usable() const { return _rowCount > 0 && _firstRowLength != 1; }
  [[nodiscard]] bool abandoned() const { return _abandoned; }

  // The sheet of the rows, stored under "Sheet1"; every cell has the shared default style.
  void store(OrderedMap<std::shared_ptr<const Sheet>>& sheets) {
    _cells.reshape(_cells.rowCount(), _width);
    sheets.set("Sheet1",
               std::make_shared<const Sheet>(std::move(_texts), std::move(_cells),
                                             std::vector<const Style*>{}, Sheet::TextState::converted));
  }

 private:
  // The cell of an empty field, as CellCodec::text makes it for the empty text.
  static Cell emptyText() { return CellCodec::textAt(0, 0); }

  std::shared_ptr<TextArena> _texts;
  std::string_view _text;  // the file's text in the arena, at offset `_base`
  std::uint64_t _base;
  CellStore _cells;
  std::vector<Cell> _row;
  std::size_t _emptyFields = 0;  // empty fields after the last one in _row
  std::size_t _width = 0;
  std::size_t _rowCount = 0;
  std::size_t _firstRowLength = 0;
  bool _collect = true;
  bool _abandoned = false;

  Cell _cellOf(std::string_view field, bool inPlace, bool plain) {
    if (field.empty()) return emptyText();
    CellCodec make(*_texts);
    // A plain field is one the rewrite leaves as it is; any other is checked in full.
    if (!plain && !Sheet::isConvertedCellText(field)) return make.text(Sheet::convertCellText(field));
    if (inPlace && CellCodec::fitsInPlace(field.size())) {
      return CellCodec::textAt(_base + static_cast<std::uint64_t>(field.data() - _text.data()), field.size());
    }
    return make.text(field);
  }
};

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
    Diagnostics::write(unobservedFailureLine(std::move(message)));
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
  const std::string extension = extensionOf(file);
  if (const std::optional<Format> format = _formatOfExtension(extension)) return *format;
  throw Error(unhandledFormat(extension));
}

std::optional<Spreadsheet::Format> Spreadsheet::_formatOfExtension(std::string_view extension) {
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
  SharedFileBytes shared = readSharedFileBytes(file);
  const std::string_view bytes = shared.bytes;
  texts->adopt(std::move(shared.owner), bytes, bytesOffset);
  const std::string_view text = decodeDelimitedText(bytes, file);
  const std::uint64_t base = bytesOffset + static_cast<std::uint64_t>(text.data() - bytes.data());

  if (format == Format::tsv) {
    DelimitedRows rows(texts, text, base);
    CSV("\t", "\x1B", false).scanText(text, rows);  // escape as the quote
    rows.store(_sheets);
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
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const bool last = i + 1 == attempts.size();
    DelimitedRows rows(texts, text, base);
    // Once a failure is known and the first row is unusable, this attempt can change nothing: not
    // the failure to raise, nor the rows to take. Rows are only collected where they may be taken,
    // not for an attempt that is only run to learn whether it fails.
    rows.stopUnusable = firstFailure != nullptr;
    rows.keepUnusable = last;
    try {
      attempts[i].scanText(text, rows);
    } catch (const Error&) {
      // A failed attempt hands over to the next setting; its failure is raised only if no
      // setting gives a usable result.
      if (firstFailure == nullptr) firstFailure = std::current_exception();
      continue;
    }
    if (rows.abandoned()) continue;
    if (rows.usable() || (last && firstFailure == nullptr)) {
      rows.store(_sheets);
      return;
    }
  }
  if (firstFailure != nullptr) std::rethrow_exception(firstFailure);
  // Only an attempt abandoned for its first row gets here, and only after a failure.
}

}  // namespace vellor
