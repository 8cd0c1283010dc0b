// The sheet: a normalised table of texts with styles, trailing cuts and its index.
#include "spreadsheet/sheet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/utf8.h"
#include "core/text/whitespace.h"
#include "spreadsheet/row_text.h"

namespace vellor {

namespace {

constexpr std::string_view softHyphen = "\xC2\xAD";  // U+00AD soft hyphen

// A sheet of this many cells or more is put together on two threads, in blocks of about
// `cellsPerBlock` cells, while it is written; a smaller one on one, as starting a thread would cost
// more than it gains.
#ifdef VELLOR_FAULT_INJECTION
// The fault tests' small files take the two-thread path as well, so that its failures are swept too.
constexpr std::size_t twoThreadsFromCells = 64;
constexpr std::size_t cellsPerBlock = 64;
#else
constexpr std::size_t twoThreadsFromCells = std::size_t{1} << 16;
constexpr std::size_t cellsPerBlock = std::size_t{1} << 15;
#endif

bool isAsciiWhitespace(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

constexpr std::uint64_t lowSevenBits = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t eachByte = 0x0101010101010101ULL;

// 0x80 in every byte of `word` that equals `byte`, exactly (no carries between bytes).
std::uint64_t bytesEqualTo(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (eachByte * byte);
  return ~(((x & lowSevenBits) + lowSevenBits) | x | lowSevenBits);
}

// The `count` (< 8) bytes at `bytes` as a word in memory order, zero bytes after them; zero
// matches none of the bytes looked for. Two overlapping loads instead of a byte-wise copy,
// which would stall the load that follows it.
std::uint64_t loadShort(const char* bytes, std::size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    if (count >= 4) {
      std::uint32_t low = 0;
      std::uint32_t high = 0;
      std::memcpy(&low, bytes, 4);
      std::memcpy(&high, bytes + count - 4, 4);
      return low | (std::uint64_t{high} << (8 * (count - 4)));
    }
    if (count >= 2) {
      std::uint16_t low = 0;
      std::uint16_t high = 0;
      std::memcpy(&low, bytes, 2);
      std::memcpy(&high, bytes + count - 2, 2);
      return low | (std::uint64_t{high} << (8 * (count - 2)));
    }
    return count == 1 ? static_cast<unsigned char>(bytes[0]) : 0;
  } else {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < count; ++k) {
      word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (56 - 8 * k);
    }
    return word;
  }
}

// True when the rewrite would leave the text as it is: no line feed, tab or double space,
// no whitespace at either end and no leading soft hyphen. Almost every cell is like that,
// so it is checked eight bytes at a time.
bool isAlreadyClean(std::string_view text) {
  if (text.empty()) return true;
  const auto first = static_cast<unsigned char>(text.front());
  const auto last = static_cast<unsigned char>(text.back());
  if (isAsciiWhitespace(first) || isAsciiWhitespace(last)) return false;
  std::uint64_t previousSpaces = 0;  // the flag of the previous word's last byte, moved to its first
  for (std::size_t i = 0; i < text.size(); i += 8) {
    std::uint64_t word = 0;
    if (text.size() - i >= 8) {
      std::memcpy(&word, text.data() + i, 8);
    } else {
      word = loadShort(text.data() + i, text.size() - i);
    }
    const std::uint64_t spaces = bytesEqualTo(word, ' ');
    std::uint64_t doubleSpaces = 0;
    if constexpr (std::endian::native == std::endian::little) {
      doubleSpaces = spaces & ((spaces << 8) | previousSpaces);
      previousSpaces = spaces >> 56;
    } else {
      doubleSpaces = spaces & ((spaces >> 8) | previousSpaces);
      previousSpaces = spaces << 56;
    }
    if ((bytesEqualTo(word, '\n') | bytesEqualTo(word, '\t') | doubleSpaces) != 0) return false;
  }
  if (first >= 0x80) {
    std::size_t pos = 0;
    const char32_t codePoint = nextCodePoint(text, pos);
    if (codePoint == 0xAD || isWhitespace(codePoint)) return false;
  }
  if (last >= 0x80) {
    // Only a multi-byte whitespace can end the text: its last byte is a continuation byte.
    std::size_t pos = previousCodePoint(text, text.size());
    if (isWhitespace(nextCodePoint(text, pos))) return false;
  }
  return true;
}

}  // namespace

bool Sheet::isConvertedCellText(std::string_view text) { return isAlreadyClean(text); }

Sheet::Sheet() : Sheet(std::make_shared<TextArena>(), CellStore{}, {}) {}

Sheet::Sheet(const std::vector<Row>& rows, const std::vector<StyleRow>& styles)
    : Sheet(std::make_shared<TextArena>(), CellStore{}, {}) {
  // The constructor above shaped an empty store; this one fills a new store, then shapes it.
  _cells = CellStore{};
  CellCodec make(*_texts);
  std::unordered_map<const Style*, std::uint32_t> indexes;
  std::vector<Cell> cells;
  std::vector<std::uint32_t> styleIndexes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    cells.clear();
    for (const std::string& text : rows[i]) cells.push_back(make.text(text));
    styleIndexes.clear();
    if (i < styles.size()) {
      for (std::size_t j = 0; j < styles[i].size() && j < rows[i].size(); ++j) {
        const Style* style = styles[i][j];
        if (style == nullptr || *style == Style::defaultStyle()) {
          styleIndexes.push_back(0);
          continue;
        }
        auto [found, added] = indexes.try_emplace(style, static_cast<std::uint32_t>(_styles.size()));
        if (added) _styles.push_back(style);
        styleIndexes.push_back(found->second);
      }
    }
    _cells.appendRow(cells, styleIndexes);
  }
  _indexBuilt = false;
  _doUpdate(TextState::asRead);
}

Sheet::Sheet(std::shared_ptr<TextArena> texts, CellStore cells, std::vector<const Style*> styles,
             TextState state)
    : rowIndexer(&Sheet::_defaultRowIndexer),
      columnIndexer(&Sheet::_defaultColumnIndexer),
      _texts(std::move(texts)),
      _cells(std::move(cells)),
      _styles(std::move(styles)),
      _rowIndexerAtConstruction(rowIndexer),
      _columnIndexerAtConstruction(columnIndexer) {
  if (_styles.empty()) _styles.push_back(&Style::defaultStyle());
  _doUpdate(state);
}

std::vector<std::string> Sheet::getHeaders() const {
  if (rowCount() == 0) throw StateError("No element");
  std::vector<std::string> headers;
  headers.reserve(width());
  for (std::string_view header : data().front()) headers.emplace_back(header);
  _logRepeatedHeaders();
  return headers;
}

std::size_t Sheet::countHeaders() const {
  if (rowCount() == 0) throw StateError("No element");
  _logRepeatedHeaders();
  return width();
}

void Sheet::_logRepeatedHeaders() const {
  // A record that nobody takes is not made: a sheet may have millions of headers.
  if (!Diagnostics::hasLogSink()) return;
  std::unordered_set<std::string_view> seen;
  std::string repeats;
  bool repeated = false;
  for (std::string_view header : data().front()) {
    if (seen.insert(header).second) continue;
    repeated = true;
    if (!repeats.empty()) repeats += ", ";
    repeats += header;
  }
  if (repeated) _logger().severe("Not all headers are unique. [" + repeats + "]");
}

std::int64_t Sheet::getColumnCount() const {
  return rowCount() == 0 ? 0 : static_cast<std::int64_t>(width());
}

std::string Sheet::toString() const {
  std::string out;
  write([&out](std::string_view piece) { out.append(piece); });
  return out;
}

void Sheet::write(const RowTextWriter::Write& write) const {
  PieceBuffer buffer;
  RowTextWriter writer(write, buffer);
  _writeRows(writer, 0, rowCount());
  writer.finish();
}

void Sheet::write(const RowTextWriter::Write& write, PieceBuffers& buffers, RowTextWriter::Edit edit) const {
  const std::size_t columns = std::max<std::size_t>(width(), 1);
  if (rowCount() * columns >= twoThreadsFromCells && std::thread::hardware_concurrency() >= 2) {
    // Blocks of rows, each about as long as a piece when its cells are as short as most are.
    const std::size_t rowsPerBlock = std::max<std::size_t>(1, cellsPerBlock / columns);
    const std::size_t blocks = (rowCount() + rowsPerBlock - 1) / rowsPerBlock;
    BlockWriter writer(buffers, blocks, [&](std::size_t k, PieceBuffer& buffer) {
      RowTextWriter rows(buffer);
      _writeRows(rows, k * rowsPerBlock, std::min(rowCount(), (k + 1) * rowsPerBlock));
      const std::span<char> text = rows.text();
      if (edit) edit(text);
      return text.size();
    });
    if (writer.run(write)) return;
  }
  RowTextWriter writer(write, buffers.front(), std::move(edit));
  _writeRows(writer, 0, rowCount());
  writer.finish();
}

void Sheet::_writeRows(RowTextWriter& writer, std::size_t first, std::size_t end) const {
  const CellCodec texts(*_texts);
  for (std::size_t i = first; i < end; ++i) {
    const std::span<const Cell> cells = _cells.storedCells(i);
    // Cells beyond the row's own length are empty.
    writer.row(
        cells.size(), [&](std::size_t j) { return texts.textOf(cells[j]); },
        width() > cells.size() ? width() - cells.size() : 0);
  }
}

const Sheet& Sheet::zero() {
  static const Sheet sheet;
  return sheet;
}

void Sheet::_doUpdate(TextState state) {
  _doAdjustRowsToLength(_getMaximumRowLength());
  if (state == TextState::asRead) _doConvertSpecialCharacters();
  if (const std::size_t columns = _getEmptyLastColumns(); columns > 0) {
    _doRemoveLastColumns(columns);
  }
  if (const std::size_t rows = _getEmptyLastRows(); rows > 0) _doRemoveLastRows(rows);
  // The index is made when it is first read (index()): a sheet is not changed after this, so it
  // holds what it would hold if it were made now.
}

const Index& Sheet::index() const {
  if (!_indexBuilt) {
    _doUpdateIndex();
    _indexBuilt = true;
  }
  return _index;
}

std::size_t Sheet::_getMaximumRowLength() const {
  // A store that was shaped before (a decoded table, a delimited file) reads every row as its
  // width; one that was not gives its longest row.
  return _cells.rowCount() == 0 ? 0 : _cells.width();
}

void Sheet::_doAdjustRowsToLength(std::size_t length) {
  // Cells beyond a row's own length read as empty texts with the default style: nothing is stored.
  _cells.reshape(_cells.rowCount(), length);
}

void Sheet::_doConvertSpecialCharacters() {
  // Each stored text is rewritten once, however many cells refer to it (shared strings, repeated
  // cells and rows); texts that need no rewrite, almost all, are only checked.
  CellCodec texts(*_texts);
  std::unordered_map<std::uint64_t, Cell> rewritten;
  Cell lastIn;
  Cell lastOut;
  constexpr std::size_t checkedEachTime = 64;  // shorter clean texts are checked at every reference
  _cells.forEachCell([&](Cell& cell) {
    if (cell.isEmptyText()) return;
    if (cell == lastIn) {
      cell = lastOut;
      return;
    }
    const std::string_view text = texts.textOf(cell);
    Cell result = cell;
    if (text.size() < checkedEachTime && isAlreadyClean(text)) {
      // As it is.
    } else if (auto found = rewritten.find(cell.bits()); found != rewritten.end()) {
      result = found->second;
    } else {
      if (!isAlreadyClean(text)) result = texts.text(_doConvertSpecialCharactersOnCell(text));
      rewritten.emplace(cell.bits(), result);
    }
    lastIn = cell;
    lastOut = result;
    cell = result;
  });
}

std::string Sheet::_doConvertSpecialCharactersOnCell(std::string_view text) {
  // Line feeds and tabs become markers before the trim, so one at either end survives: the trim
  // takes the whitespace at either end up to the first line feed or tab, and the rest of the
  // rewrite goes in one pass over what is left.
  const auto trimmed = [](char32_t c) { return c != '\n' && c != '\t' && isWhitespace(c); };
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!trimmed(nextCodePoint(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previousCodePoint(text, end, begin);
    std::size_t next = start;
    const char32_t codePoint = nextCodePoint(text, next);
    if (next != end || !trimmed(codePoint)) break;
    end = start;
  }
  std::string converted;
  converted.reserve(end - begin + 16);
  for (std::size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c == '\n') {
      converted += lineBreakMarker;
    } else if (c == '\t') {
      converted += "&tab;";
    } else if (c != ' ' || converted.empty() || converted.back() != ' ') {
      // Halving pairs of spaces until none is left leaves every run of spaces as one space; no
      // marker holds a space.
      converted.push_back(c);
    }
  }
  // A leading soft hyphen goes together with the user-perceived character it belongs to.
  if (converted.starts_with(softHyphen)) converted = StringExtension::getRange(converted, 1);
  return converted;
}

std::size_t Sheet::_getEmptyLastColumns() const {
  if (_cells.rowCount() == 0) return 0;
  const std::size_t width = _cells.width();
  std::size_t filledWidth = 0;  // one past the last column with a non-empty cell
  for (std::size_t i = 0; i < _cells.rowCount(); ++i) {
    // Rows that repeat the previous one share its cells: nothing new to find there.
    if (i > 0 && _cells.sharesCells(i, i - 1)) continue;
    const std::span<const Cell> cells = _cells.storedCells(i);
    for (std::size_t j = cells.size(); j > filledWidth; --j) {
      if (!cells[j - 1].isEmptyText()) {
        filledWidth = j;
        break;
      }
    }
  }
  return filledWidth == 0 ? 0 : width - filledWidth;
}

void Sheet::_doRemoveLastColumns(std::size_t count) {
  _cells.reshape(_cells.rowCount(), _cells.width() - count);
}

std::size_t Sheet::_getEmptyLastRows() const {
  const std::size_t rows = _cells.rowCount();
  std::size_t filledRows = 0;  // one past the last row with a non-empty cell
  for (std::size_t i = rows; i > 0; --i) {
    // A row that shares the cells of the empty row after it is empty too.
    if (i < rows && _cells.sharesCells(i - 1, i)) continue;
    const std::span<const Cell> cells = _cells.storedCells(i - 1);
    if (std::any_of(cells.begin(), cells.end(), [](Cell cell) { return !cell.isEmptyText(); })) {
      filledRows = i;
      break;
    }
  }
  return filledRows == 0 ? 0 : rows - filledRows;
}

void Sheet::_doRemoveLastRows(std::size_t count) {
  _cells.reshape(_cells.rowCount() - count, _cells.width());
}

void Sheet::_doUpdateIndex() const {
  _index.clear();
  // Adding the entries of a map, in its order, to an emptied map gives that same map.
  _index.rows = _rowIndexerAtConstruction(*this);
  _index.columns = _columnIndexerAtConstruction(*this);
}

IndexMap Sheet::_defaultRowIndexer(const Sheet& sheet) {
  IndexMap rows;
  if (sheet.rowCount() == 0 || sheet.width() == 0) return rows;
  rows.reserve(sheet.rowCount());
  for (std::size_t i = 0; i < sheet.rowCount(); ++i) {
    rows.set(sheet.text(i, 0), static_cast<std::int64_t>(i));
  }
  return rows;
}

IndexMap Sheet::_defaultColumnIndexer(const Sheet& sheet) {
  IndexMap columns;
  if (sheet.rowCount() == 0 || sheet.width() == 0) return columns;
  columns.reserve(sheet.width());
  for (std::size_t j = 0; j < sheet.width(); ++j) {
    columns.set(sheet.text(0, j), static_cast<std::int64_t>(j));
  }
  return columns;
}

const Logger& Sheet::_logger() {
  static const Logger logger("Sheet");
  return logger;
}

}  // namespace vellor
