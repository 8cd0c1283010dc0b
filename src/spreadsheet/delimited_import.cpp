// The delimited import: the parse attempts over a delimited file's text, on two cores when it is
// large, and the sheet of the attempt that is taken.
#include "spreadsheet/delimited_import.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/text/utf8.h"
#include "spreadsheet/csv/csv.h"

namespace vellor {

namespace {

// What the first part of a text tells the part after it while both are parsed.
struct PartSignals {
  // The later part's rows are not wanted: it stops at its next row end.
  std::atomic<bool> stop{false};
  // Its cells are not wanted: it keeps none, and parses on only to learn whether it fails.
  std::atomic<bool> discard{false};
};

// The rows of a delimited text as they are parsed, each field turned into its cell as it comes. The
// file's text is in the arena: a field that stands in it as the sheet shows it (almost every field)
// refers to it there; any other is rewritten (Sheet::convertCellText) or put together and copied in.
// Empty fields at the end of a row are not stored, only counted: the sheet reads cells beyond a
// row's stored cells as empty.
//
// The rows of a later part (continuing()) begin after a cut in the text: they make no decision on
// the first row, copy into an arena of their own, and go to the end of the first part's rows
// (append()) once both are parsed.
class DelimitedRows {
 public:
  DelimitedRows(std::shared_ptr<TextArena> texts, std::string_view text, std::uint64_t base)
      : _texts(std::move(texts)), _text(text), _base(base) {}

  // The rows of a later part, which listens to `signals` from the first part.
  static DelimitedRows continuing(std::string_view text, std::uint64_t base, const PartSignals& signals) {
    DelimitedRows rows(std::make_shared<TextArena>(), text, base);
    rows._signals = &signals;
    rows._rowCount = 1;  // the first row is the first part's
    return rows;
  }

  // The first row decides what happens to the rest. A usable first row (anything but exactly one
  // field) keeps the rows; an unusable one keeps them only when `keepUnusable`, and ends the parse
  // at once when `stopUnusable`. The first part tells a later part through `tell`.
  bool keepUnusable = true;
  bool stopUnusable = false;
  PartSignals* tell = nullptr;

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
      if (!_collect && tell != nullptr) tell->discard.store(true, std::memory_order_relaxed);
    }
    if (_signals != nullptr) {
      if (_signals->stop.load(std::memory_order_relaxed)) return false;
      if (_collect && _signals->discard.load(std::memory_order_relaxed)) _dropCells();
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

  // Appends the rows of the later part, which were parsed after these.
  void append(DelimitedRows&& later) {
    if (!_collect) return;
    const std::uint64_t distance = _texts->takeOver(std::move(*later._texts));
    for (const auto& [i, j] : later._copies) {
      later._cells.setCell(i, j, later._cells.cell(i, j).movedBy(distance));
    }
    _cells.appendRows(std::move(later._cells));
    _width = std::max(_width, later._width);
    _rowCount += later._rowCount - 1;
  }

  // The sheet of the rows; every cell has the shared default style.
  std::shared_ptr<const Sheet> sheet() {
    _cells.reshape(_cells.rowCount(), _width);
    return std::make_shared<const Sheet>(std::move(_texts), std::move(_cells), std::vector<const Style*>{},
                                         Sheet::TextState::converted);
  }

 private:
  // The cell of an empty field, as CellCodec::text makes it for the empty text.
  static Cell emptyText() { return CellCodec::textAt(0, 0); }

  std::shared_ptr<TextArena> _texts;
  std::string_view _text;  // the file's text, at offset `_base` in the first part's arena
  std::uint64_t _base;
  CellStore _cells;
  std::vector<Cell> _row;
  std::size_t _emptyFields = 0;  // empty fields after the last one in _row
  std::size_t _width = 0;
  std::size_t _rowCount = 0;
  std::size_t _firstRowLength = 0;
  bool _collect = true;
  bool _abandoned = false;
  const PartSignals* _signals = nullptr;  // set in a later part
  // In a later part, where its copies stand (row, column): they move with its arena.
  std::vector<std::pair<std::size_t, std::size_t>> _copies;

  Cell _cellOf(std::string_view field, bool inPlace, bool plain) {
    if (field.empty()) return emptyText();
    // A plain field is one the rewrite leaves as it is; any other is checked in full.
    if (!plain && !Sheet::isConvertedCellText(field)) return _copy(Sheet::convertCellText(field));
    if (inPlace && CellCodec::fitsInPlace(field.size())) {
      return CellCodec::textAt(_base + static_cast<std::uint64_t>(field.data() - _text.data()), field.size());
    }
    return _copy(field);
  }
  Cell _copy(std::string_view text) {
    // An empty text is no copy: its cell is the empty field's, which is not stored.
    if (_signals != nullptr && !text.empty())
      _copies.emplace_back(_cells.rowCount(), _row.size() + _emptyFields);
    return CellCodec(*_texts).text(text);
  }
  void _dropCells() {
    _collect = false;
    _cells = CellStore();
    _copies = {};
    _row.clear();
  }
};

[[noreturn]] void throwNotUtf8(const std::string& file) {
  throw TextEncodingError("Failed to decode data using encoding 'utf-8', path = '" + file + "'");
}

// The parse attempts over one delimited text, each in one part or in two.
class DelimitedParse {
 public:
  DelimitedParse(std::shared_ptr<TextArena> texts, std::string_view text, std::uint64_t base,
                 const std::string& file, std::size_t twoPartsFromBytes)
      : _texts(std::move(texts)), _text(text), _base(base), _file(file), _twoPartsFrom(twoPartsFromBytes) {}

  // The rows of the text under `csv`, flagged as the caller decides; throws what the parse throws,
  // and TextEncodingError on the first attempt when the text is not UTF-8.
  void attempt(const CSV& csv, DelimitedRows& rows) {
    const bool check = !_checked;
    _checked = true;
    const std::size_t cut = _cutFor(csv);
    if (cut < _text.size() && _attemptInTwoParts(csv, cut, check, rows)) return;
    if (check && !isValidUtf8(_text)) throwNotUtf8(_file);
    csv.scanText(_text, rows);
  }

  [[nodiscard]] DelimitedRows rows() const { return DelimitedRows(_texts, _text, _base); }

 private:
  // The outcome of the later part, parsed on the other thread.
  struct LaterPart {
    DelimitedRows rows;
    bool notUtf8 = false;
    std::exception_ptr failure;
  };

  std::shared_ptr<TextArena> _texts;
  std::string_view _text;
  std::uint64_t _base;
  const std::string& _file;
  std::size_t _twoPartsFrom;
  bool _checked = false;  // whether the text was checked for UTF-8, which the first attempt does
  // The cut for each quote character met so far.
  std::array<std::optional<std::pair<char, std::size_t>>, 2> _cuts;

  // Where the text is cut in two for `csv`; the text's size when it is parsed whole.
  std::size_t _cutFor(const CSV& csv) {
    // Each part holds a line at least.
    if (_text.size() < _twoPartsFrom || _text.size() < 2) return _text.size();
    const char quote = csv.quote()[0];
    for (auto& cut : _cuts) {
      if (cut && cut->first == quote) return cut->second;
      if (!cut) {
        cut.emplace(quote, csv.cutNear(_text, _text.size() / 2));
        return cut->second;
      }
    }
    return csv.cutNear(_text, _text.size() / 2);
  }

  // The text up to `cut` parsed here and the rest on another thread at the same time, then joined:
  // what parsing it whole gives, whatever the cut. The rest is parsed as if no row were open at the
  // cut, which holds when the quotes before it add up to an even number and the first part parses
  // (cutNear); should the first part leave a row open there all the same, the rest is parsed again
  // here. False when no thread can be started: the text is then to be parsed whole.
  bool _attemptInTwoParts(const CSV& csv, std::size_t cut, bool check, DelimitedRows& rows) {
    PartSignals signals;
    LaterPart later{DelimitedRows::continuing(_text, _base, signals), false, nullptr};
    std::optional<std::thread> worker;
    try {
      worker.emplace([&] { _parseLaterPart(csv, cut, check, later, signals); });
    } catch (const std::system_error&) {
      return false;
    }
    std::exception_ptr failure;
    bool notUtf8 = false;
    bool whole = false;
    CSV::Position position;
    {
      // The other thread is joined before this attempt ends; it stops early when its part is not
      // wanted. Nothing here throws: a failure of the parse is kept until then.
      struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
      } join{*worker};
      rows.tell = &signals;
      notUtf8 = check && !isValidUtf8(_text.substr(0, cut));
      if (!notUtf8) {
        try {
          whole = csv.scanPart(_text, cut, position, rows);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      rows.tell = nullptr;
      // The later part's rows count only after a first part that ends with no row open.
      if (notUtf8 || failure != nullptr || !whole || position.rowOpen()) {
        signals.stop.store(true, std::memory_order_relaxed);
      }
    }
    // The whole text is checked before it is parsed: bytes that are not UTF-8 anywhere come first.
    if (notUtf8 || later.notUtf8) throwNotUtf8(_file);
    if (failure != nullptr) std::rethrow_exception(failure);
    if (!whole) return true;
    if (position.rowOpen()) {
      if (csv.scanPart(_text, _text.size(), position, rows)) csv.finish(position);
      return true;
    }
    if (later.failure != nullptr) std::rethrow_exception(later.failure);
    rows.append(std::move(later.rows));
    return true;
  }

  // Runs on the other thread; every failure is kept for the first thread.
  void _parseLaterPart(const CSV& csv, std::size_t cut, bool check, LaterPart& later,
                       const PartSignals& signals) noexcept {
    try {
      // The whole text is checked, even when the first part fails: an encoding failure comes first.
      if (check && !isValidUtf8(_text.substr(cut))) {
        later.notUtf8 = true;
        return;
      }
      if (signals.stop.load(std::memory_order_relaxed)) return;
      CSV::Position position(cut);
      if (csv.scanPart(_text, _text.size(), position, later.rows)) csv.finish(position);
    } catch (...) {
      later.failure = std::current_exception();
    }
  }
};

}  // namespace

std::size_t delimitedTwoPartsFrom() {
  static const std::size_t from = std::thread::hardware_concurrency() < 2
                                      ? std::numeric_limits<std::size_t>::max()
                                      : delimitedTwoPartsFromBytes;
  return from;
}

std::shared_ptr<const Sheet> readDelimitedText(std::shared_ptr<TextArena> texts, std::string_view bytes,
                                               std::uint64_t offset, DelimitedFormat format,
                                               const std::string& file, std::size_t twoPartsFromBytes) {
  const std::string_view text = dropByteOrderMark(bytes);
  const std::uint64_t base = offset + static_cast<std::uint64_t>(text.data() - bytes.data());
  DelimitedParse parse(std::move(texts), text, base, file, twoPartsFromBytes);

  if (format == DelimitedFormat::tsv) {
    DelimitedRows rows = parse.rows();
    parse.attempt(CSV("\t", "\x1B", false), rows);  // escape as the quote
    return rows.sheet();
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
    DelimitedRows rows = parse.rows();
    // Once a failure is known and the first row is unusable, this attempt can change nothing: not
    // the failure to raise, nor the rows to take. Rows are only collected where they may be taken,
    // not for an attempt that is only run to learn whether it fails.
    rows.stopUnusable = firstFailure != nullptr;
    rows.keepUnusable = last;
    try {
      parse.attempt(attempts[i], rows);
    } catch (const TextEncodingError&) {
      throw;
    } catch (const Error&) {
      // A failed attempt hands over to the next setting; its failure is raised only if no
      // setting gives a usable result.
      if (firstFailure == nullptr) firstFailure = std::current_exception();
      continue;
    }
    if (rows.abandoned()) continue;
    if (rows.usable() || (last && firstFailure == nullptr)) return rows.sheet();
  }
  // Every attempt failed, or was abandoned for its first row after one that failed.
  std::rethrow_exception(firstFailure);
}

}  // namespace vellor
