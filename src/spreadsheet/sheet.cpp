#include "spreadsheet/sheet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/utf8.h"
#include "core/text/whitespace.h"

namespace vellor {

namespace {

constexpr std::string_view softHyphen = "\xC2\xAD";  // U+00AD soft hyphen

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
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t pos = start;
    if (isWhitespace(nextCodePoint(text, pos))) return false;
  }
  return true;
}

}  // namespace

Sheet::Sheet() : Sheet(std::vector<Row>{}) {}

Sheet::Sheet(std::vector<Row> rows, std::vector<StyleRow> styles)
    : data(std::move(rows)),
      style(std::move(styles)),
      rowIndexer(&Sheet::_defaultRowIndexer),
      columnIndexer(&Sheet::_defaultColumnIndexer) {
  _doUpdate();
}

std::vector<std::string> Sheet::getHeaders() const {
  if (data.empty()) throw StateError("No element");
  std::vector<std::string> headers = data.front();
  std::unordered_set<std::string_view> distinct(headers.begin(), headers.end());
  if (distinct.size() < headers.size()) {
    std::unordered_set<std::string_view> seen;
    std::string repeats;
    for (const std::string& header : headers) {
      if (seen.insert(header).second) continue;
      if (!repeats.empty()) repeats += ", ";
      repeats += header;
    }
    _logger().severe("Not all headers are unique. [" + repeats + "]");
  }
  return headers;
}

std::int64_t Sheet::getColumnCount() const {
  return data.empty() ? 0 : static_cast<std::int64_t>(data.front().size());
}

std::string Sheet::toString() const {
  std::size_t size = 0;
  for (const Row& row : data) {
    for (const std::string& cell : row) size += cell.size() + 1;
    if (row.empty()) ++size;
  }
  std::string out;
  out.reserve(size);
  for (const Row& row : data) {
    for (std::size_t j = 0; j < row.size(); ++j) {
      if (j > 0) out.push_back('\t');
      out += row[j];
    }
    out.push_back('\n');
  }
  return out;
}

const Sheet& Sheet::zero() {
  static const Sheet sheet;
  return sheet;
}

void Sheet::_doUpdate() {
  _doAdjustRowsToLength(_getMaximumRowLength());
  _doConvertSpecialCharacters();
  if (const std::size_t columns = _getEmptyLastColumns(); columns > 0) {
    _doRemoveLastColumns(columns);
  }
  if (const std::size_t rows = _getEmptyLastRows(); rows > 0) _doRemoveLastRows(rows);
  _doUpdateIndex();
}

std::size_t Sheet::_getMaximumRowLength() const {
  std::size_t length = 0;
  for (const Row& row : data) length = std::max(length, row.size());
  return length;
}

void Sheet::_doAdjustRowsToLength(std::size_t length) {
  if (style.size() < data.size()) style.resize(data.size());
  const Style* fill = &Style::defaultStyle();
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i].size() < length) data[i].resize(length);
    if (style[i].size() < length) style[i].resize(length, fill);
  }
}

void Sheet::_doConvertSpecialCharacters() {
  for (Row& row : data) {
    for (std::string& cell : row) _doConvertSpecialCharactersOnCell(cell);
  }
}

void Sheet::_doConvertSpecialCharactersOnCell(std::string& text) {
  if (isAlreadyClean(text)) return;
  // Line feeds and tabs become markers before the trim, so one at either end survives.
  std::string marked;
  marked.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') {
      marked += "&hrt";
    } else if (c == '\t') {
      marked += "&tab;";
    } else {
      marked.push_back(c);
    }
  }
  const std::string_view trimmed = trimWhitespace(marked);
  // Halving pairs of spaces until none is left leaves every run of spaces as one space.
  std::string collapsed;
  collapsed.reserve(trimmed.size());
  for (char c : trimmed) {
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed.push_back(c);
  }
  // A leading soft hyphen goes together with the user-perceived character it belongs to.
  if (collapsed.starts_with(softHyphen)) collapsed = StringExtension::getRange(collapsed, 1);
  text = std::move(collapsed);
}

std::size_t Sheet::_getEmptyLastColumns() const {
  if (data.empty()) return 0;
  const std::size_t width = data.front().size();
  std::size_t filledWidth = 0;  // one past the last column with a non-empty cell
  for (const Row& row : data) {
    for (std::size_t j = std::min(row.size(), width); j > filledWidth; --j) {
      if (!row[j - 1].empty()) {
        filledWidth = j;
        break;
      }
    }
  }
  return filledWidth == 0 ? 0 : width - filledWidth;
}

void Sheet::_doRemoveLastColumns(std::size_t count) {
  const std::size_t width = data.front().size();
  const std::size_t from = width - count;
  for (std::size_t i = 0; i < data.size(); ++i) {
    Row& row = data[i];
    row.erase(row.begin() + static_cast<std::ptrdiff_t>(std::min(from, row.size())),
              row.begin() + static_cast<std::ptrdiff_t>(std::min(width, row.size())));
    if (i < style.size()) {
      StyleRow& styles = style[i];
      styles.erase(styles.begin() + static_cast<std::ptrdiff_t>(std::min(from, styles.size())),
                   styles.begin() + static_cast<std::ptrdiff_t>(std::min(width, styles.size())));
    }
  }
}

std::size_t Sheet::_getEmptyLastRows() const {
  std::size_t filledRows = 0;  // one past the last row with a non-empty cell
  for (std::size_t i = data.size(); i > 0; --i) {
    const Row& row = data[i - 1];
    if (std::any_of(row.begin(), row.end(), [](const std::string& cell) { return !cell.empty(); })) {
      filledRows = i;
      break;
    }
  }
  return filledRows == 0 ? 0 : data.size() - filledRows;
}

void Sheet::_doRemoveLastRows(std::size_t count) {
  const std::size_t rowCount = data.size();
  const std::size_t from = rowCount - count;
  data.resize(from);
  if (style.size() > from) {
    style.erase(style.begin() + static_cast<std::ptrdiff_t>(from),
                style.begin() + static_cast<std::ptrdiff_t>(std::min(rowCount, style.size())));
  }
}

void Sheet::_doUpdateIndex() {
  _index.clear();
  // Adding the entries of a map, in its order, to an emptied map gives that same map.
  _index.rows = rowIndexer(*this);
  _index.columns = columnIndexer(*this);
}

OrderedMap<std::int64_t> Sheet::_defaultRowIndexer(const Sheet& sheet) {
  OrderedMap<std::int64_t> rows;
  if (sheet.data.empty() || sheet.data.front().empty()) return rows;
  rows.reserve(sheet.data.size());
  for (std::size_t i = 0; i < sheet.data.size(); ++i) {
    const Row& row = sheet.data[i];
    // Rows share one length after normalisation; an indexer set by hand may see others.
    rows.set(row.empty() ? std::string() : row.front(), static_cast<std::int64_t>(i));
  }
  return rows;
}

OrderedMap<std::int64_t> Sheet::_defaultColumnIndexer(const Sheet& sheet) {
  OrderedMap<std::int64_t> columns;
  if (sheet.data.empty() || sheet.data.front().empty()) return columns;
  const Row& headers = sheet.data.front();
  columns.reserve(headers.size());
  for (std::size_t j = 0; j < headers.size(); ++j) {
    columns.set(headers[j], static_cast<std::int64_t>(j));
  }
  return columns;
}

const Logger& Sheet::_logger() {
  static const Logger logger("Sheet");
  return logger;
}

}  // namespace vellor
