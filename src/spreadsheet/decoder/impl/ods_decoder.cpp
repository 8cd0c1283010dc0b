// Decodes an OpenDocument spreadsheet: streams content.xml into tables and cell styles.
#include "spreadsheet/decoder/impl/ods_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/calendar.h"
#include "core/text/number_text.h"
#include "core/text/whitespace.h"
#include "core/xml/xml_stream_reader.h"
#include "spreadsheet/decoder/impl/ods_names.h"
#include "spreadsheet/decoder/impl/ods_values.h"
#include "spreadsheet/decoder/impl/workbook_namespaces.h"

namespace vellor {

using namespace ods_impl;

namespace {

constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

std::string badRepeat(std::string_view attribute, std::string_view text) {
  return "Invalid repeat count " + quoted(text) + " in '" + std::string(attribute) + "'";
}

// "text:s" stands for "text:c" spaces: one when the count is missing or no integer.
std::int64_t spaceCount(const XmlAttributes& attributes) {
  const std::optional<std::string_view> count = attributes.get(odf::spaceCount);
  if (!count) return 1;
  const std::optional<std::int64_t> value = tryParseIntegerText(*count);
  if (!value) return 1;
  return *value > 0 ? *value : 0;
}

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

// Reads "content.xml" as a stream of XML events. The document is never held whole: a LibreOffice
// sheet of 200,000 rows has a content.xml of 400 MB, and a tree of it would take gigabytes.
// - Styles are collected as they come; cells keep a slot for their style name, filled when the
//   document has ended, so a style defined after a table still counts.
// - A row's cells are held, compactly (a repeated cell once, with its count), only until the row
//   ends; then its trailing cells without value are dropped and the rest is expanded.
// - Rows without value are held back as counts until a row with a value shows they were not
//   trailing, so an empty row repeated to the sheet's last row costs nothing.
// - A row belongs to every table it stands in, at any depth, so a table inside a cell also lends
//   its rows to the outer table, in document order, as a whole-document reading would.
// The first failure inside a table is kept until the document ends: a broken document or a broken
// style, which a whole-document reading meets first, is reported before it.
class OdsDecoder::ContentReader final : public XmlEventHandler {
 public:
  explicit ContentReader(OdsDecoder& decoder) : _decoder(decoder) {}

  void startElement(const XmlName& name, const XmlAttributes& attributes) override {
    const Kind kind = classify(name);
    if (kind == Kind::styleStyle) {
      _parseStyle(attributes);
    } else if (kind == Kind::cellProperties) {
      _parseCellProperties(attributes);
    }
    if (_failure) return;
    try {
      _startElement(kind, name.qualified, attributes);
    } catch (const Error&) {
      _failure = std::current_exception();
    }
  }

  void endElement(const XmlName& name) override {
    if (classify(name) == Kind::styleStyle) _endStyle();
    if (_failure) return;
    try {
      _endElement();
    } catch (const Error&) {
      _failure = std::current_exception();
    }
  }

  // A CDATA section is character data like any other text node.
  void cdata(std::string_view text) override { this->text(text); }

  void text(std::string_view text) override {
    if (_failure || !_showsText()) return;
    try {
      _text.appendText(text);
    } catch (const Error&) {
      _failure = std::current_exception();
    }
  }

  // After the whole document: raises the kept failure, else points every cell at its style.
  void finish() {
    if (_failure) std::rethrow_exception(_failure);
    _resolveStyles();
  }

 private:
  // One cell element of the open row with its count of copies (at least one).
  struct CellRun {
    DecodedValue value;
    const CellStyle* style;
    std::int64_t count;
  };

  // What one row element adds to each table it stands in.
  struct RowContent {
    std::vector<CellRun> runs;   // up to the row's last cell with a value
    std::int64_t width = 0;      // entries the runs expand to
    std::int64_t textBytes = 0;  // bytes of text in the runs
    std::int64_t repeat = 1;
    bool hasValue = false;    // some cell reads as a value: the row is not empty
    bool filled = false;      // some value stands at least once
    std::string repeatError;  // its repeat count is no number
    std::string cellError;    // a kept cell's repeat count is no number
  };

  struct RowFrame {
    RowContent content;
    std::size_t tables = 0;          // tables open when the row began: the tables it stands in
    std::vector<std::size_t> slots;  // per such table, its place in the table's deferred rows
    std::size_t cells = 0;
    std::size_t lastValueCell = 0;
    std::size_t badCell = noSlot;
    std::string badCellError;
    std::size_t runsAtLastValue = 0;
    std::int64_t entries = 0;
    bool mergeable = false;  // the last run is an absent value that the next one may join
    bool overflow = false;   // wider than any table may be: further cells are only counted
  };

  struct CellFrame {
    DecodedValue value;
    bool readsText = false;
    std::optional<std::string> stringValue;
    std::string text;
    std::int64_t characters = 0;
    std::size_t paragraphs = 0;
    const CellStyle* style = nullptr;
    std::int64_t repeat = 1;
    std::string repeatError;
  };

  // Consecutive rows without value, after the table's last row with a value.
  struct HeldRows {
    std::int64_t count = 0;
    std::int64_t width = 0;
    std::vector<std::pair<const CellStyle*, std::int64_t>> styles;  // their cells' styles, with counts
  };

  struct TableState {
    std::string name;
    std::uint64_t order = 0;
    SpreadsheetTable table;
    std::vector<HeldRows> held;
    std::int64_t heldCount = 0;
    std::string heldRepeatError;  // a held empty row's repeat count is no number
    std::size_t openRows = 0;
    std::vector<RowContent> deferred;  // rows inside an open row, waiting for it
    std::int64_t cells = 0;            // rows x columns counted against the limits
  };

  struct Frame {
    Kind kind;
    bool piece;  // began inside a paragraph: its text is a piece of the buffer
  };

  // --- styles -------------------------------------------------------------------------------

  void _parseStyle(const XmlAttributes& attributes) {
    const std::optional<std::string_view> name = attributes.get(odf::styleName);
    if (!name) throw missingAttribute("style:style", "style:name");
    if (!attributes.get(odf::styleFamily)) throw missingAttribute("style:style", "style:family");
    if (_styleDepth == _openStyles.size()) _openStyles.emplace_back();
    _openStyles[_styleDepth++].assign(*name);
  }

  // The first "style:table-cell-properties" inside a style decides its colours. Styles opened
  // since the last such element are the ones still without; they are stored outer first, as a
  // reading in document order would store them.
  void _parseCellProperties(const XmlAttributes& attributes) {
    if (_firstStyleWithout >= _styleDepth) return;
    CellStyle style = CellStyle::defaultStyle();
    if (const std::optional<std::string_view> colour = attributes.get(odf::backgroundColor)) {
      std::string value(*colour);
      if (const std::size_t hash = value.find('#'); hash != std::string::npos) value.erase(hash, 1);
      style.background = "FF" + StringExtension::toUpperCase(value);
    }
    for (std::size_t i = _firstStyleWithout; i < _styleDepth; ++i) {
      _decoder._cellStylesByName[_openStyles[i]] = style;
    }
    _firstStyleWithout = _styleDepth;
  }

  void _endStyle() {
    --_styleDepth;
    _firstStyleWithout = std::min(_firstStyleWithout, _styleDepth);
  }

  const CellStyle* _styleSlot(std::string_view name) {
    if (_lastSlot != nullptr && name == _lastSlotName) return _lastSlot;
    auto found = _slots.find(name);
    if (found == _slots.end()) {
      CellStyle& slot = _decoder._cellStyles.emplace_back();
      found = _slots.emplace(std::string(name), &slot).first;
    }
    _lastSlotName.assign(name);
    _lastSlot = found->second;
    return _lastSlot;
  }

  void _resolveStyles() {
    const CellStyle& fallback = CellStyle::defaultStyle();
    bool anyDefault = false;
    for (auto& [name, slot] : _slots) {
      const auto found = _decoder._cellStylesByName.find(name);
      *slot = found == _decoder._cellStylesByName.end() ? fallback : found->second;
      anyDefault = anyDefault || *slot == fallback;
    }
    if (!anyDefault) return;
    // Cells whose style has the default colours share the one default style.
    for (auto& entry : _decoder._tables) {
      for (const CellStyle*& style : entry.second.cellStyles) {
        if (style != &fallback && style != nullptr && *style == fallback) style = &fallback;
      }
    }
  }

  // --- elements -----------------------------------------------------------------------------

  void _startElement(Kind kind, std::string_view name, const XmlAttributes& attributes) {
    Frame frame{Kind::other, false};
    if (_text.active()) {
      _pieceStarts.push_back(_text.mark());
      frame.piece = true;
    }
    const Kind parent = _frames.empty() ? Kind::other : _frames.back().kind;
    switch (kind) {
      case Kind::table:
        _parseTable(attributes);
        frame.kind = Kind::table;
        break;
      case Kind::row:
        if (!_tables.empty()) {
          _startRow(attributes);
          frame.kind = Kind::row;
        }
        break;
      case Kind::cell:
        if (parent == Kind::row) {
          _startCell(name, attributes);
          frame.kind = Kind::cell;
        }
        break;
      case Kind::paragraph:
        if (parent == Kind::cell && _cells[_cellDepth - 1].readsText) {
          _text.open();
          frame.kind = Kind::paragraph;
        }
        break;
      case Kind::space:
        if (_showsText()) _text.appendRepeated(' ', spaceCount(attributes));
        break;
      case Kind::tab:
        if (_showsText()) _text.appendRepeated('\t', 1);
        break;
      case Kind::lineBreak:
        if (_showsText()) _text.appendRepeated('\n', 1);
        break;
      case Kind::rubyText:
        // The reading printed above East Asian text is no text of the cell.
        if (_text.active()) {
          ++_rubyTextDepth;
          frame.kind = Kind::rubyText;
        }
        break;
      default:
        break;
    }
    _frames.push_back(frame);
  }

  void _endElement() {
    const Frame frame = _frames.back();
    _frames.pop_back();
    switch (frame.kind) {
      case Kind::paragraph:
        _endParagraph(frame.piece);
        break;
      case Kind::cell:
        _parseCell();
        break;
      case Kind::row:
        _parseRow();
        break;
      case Kind::table:
        _endTable();
        break;
      case Kind::rubyText:
        --_rubyTextDepth;
        break;
      default:
        break;
    }
    if (frame.piece) {
      _text.closePiece(_pieceStarts.back());
      _pieceStarts.pop_back();
    }
  }

  // --- tables -------------------------------------------------------------------------------

  void _parseTable(const XmlAttributes& attributes) {
    const std::optional<std::string_view> name = attributes.get(odf::tableName);
    if (!name) throw missingAttribute("table:table", "table:name");
    TableState& state = _tables.emplace_back();
    state.name.assign(trimWhitespace(*name));
    state.order = ++_tablesSeen;
    state.table = SpreadsheetTable(_decoder._texts);
    // A later table of the same name replaces the earlier one in its place.
    _decoder._tables.set(state.name, SpreadsheetTable(_decoder._texts));
    _latestTable[state.name] = state.order;
  }

  void _endTable() {
    TableState& state = _tables.back();
    // Rows still held are the trailing empty rows: they are dropped, repeat counts unread.
    _checkSize(state, state.table.maxRows, state.table.maxCols);
    _normalizeTable(state.table);
    if (_latestTable[state.name] == state.order) *_decoder._tables.find(state.name) = std::move(state.table);
    _tables.pop_back();
  }

  // Fails before a table grows beyond the limit of one table or of all tables together.
  void _checkSize(TableState& state, std::int64_t rows, std::int64_t columns) {
    checkTableSize(state.name, rows, columns);
    const std::int64_t cells = multiplySaturated(rows, columns);
    if (!_decoder._budget.resizeTable(state.cells, cells)) {
      throw LimitError("The tables of the workbook hold more than " + std::to_string(maxTableCells) +
                       " cells");
    }
    state.cells = cells;
  }

  void _chargeText(std::int64_t bytes) {
    if (!_decoder._budget.chargeText(bytes)) {
      throw LimitError("The cell texts of the workbook exceed " + std::to_string(maxDecodedTextBytes) +
                       " bytes");
    }
  }

  // --- rows ---------------------------------------------------------------------------------

  // Repeat counts: 1 without the attribute, nothing when its text is no integer.
  static std::optional<std::int64_t> _getRowRepeated(const XmlAttributes& attributes,
                                                     std::optional<std::string_view>& text) {
    text = attributes.get(odf::rowsRepeated);
    return text ? tryParseIntegerText(*text) : std::optional<std::int64_t>(1);
  }
  static std::optional<std::int64_t> _getCellRepeated(std::optional<std::string_view> text) {
    return text ? tryParseIntegerText(*text) : std::optional<std::int64_t>(1);
  }

  void _startRow(const XmlAttributes& attributes) {
    if (_rowDepth == _rows.size()) _rows.emplace_back();
    RowFrame& row = _rows[_rowDepth++];
    RowContent& content = row.content;
    content.runs.clear();
    content.width = content.textBytes = 0;
    content.hasValue = content.filled = false;
    content.repeatError.clear();
    content.cellError.clear();
    std::optional<std::string_view> repeat;
    const std::optional<std::int64_t> count = _getRowRepeated(attributes, repeat);
    content.repeat = count.value_or(0);
    if (!count) content.repeatError = badRepeat("table:number-rows-repeated", *repeat);
    row.cells = row.lastValueCell = row.runsAtLastValue = 0;
    row.badCell = noSlot;
    row.entries = 0;
    row.mergeable = row.overflow = false;
    row.tables = _tables.size();
    row.slots.assign(row.tables, noSlot);
    for (std::size_t i = 0; i < row.tables; ++i) {
      TableState& table = _tables[i];
      // A row inside an open row of the same table comes after it in document order.
      if (table.openRows > 0) {
        row.slots[i] = table.deferred.size();
        table.deferred.emplace_back();
      }
      ++table.openRows;
    }
  }

  void _addCell(RowFrame& row, DecodedValue value, const CellStyle* style, std::int64_t repeat,
                const std::string& repeatError) {
    RowContent& content = row.content;
    const std::size_t index = row.cells++;
    const bool absent = isAbsent(value);
    std::int64_t count = repeat > 0 ? repeat : 0;
    if (!repeatError.empty()) {
      count = 0;
      if (row.badCell == noSlot) {
        row.badCell = index;
        row.badCellError = repeatError;
      }
    }
    if (!absent) {
      content.hasValue = true;
      content.filled = content.filled || count > 0;
      row.lastValueCell = index;
    }
    if (count > 0 && !row.overflow) {
      if (absent && row.mergeable && content.runs.back().style == style) {
        content.runs.back().count = addSaturated(content.runs.back().count, count);
      } else {
        if (value.isText()) {
          const auto bytes = static_cast<std::int64_t>(value.text().size());
          _chargeText(bytes);
          content.textBytes += bytes;
        }
        content.runs.push_back({std::move(value), style, count});
        row.mergeable = absent;
      }
    }
    if (!absent) {
      row.mergeable = false;
      row.runsAtLastValue = content.runs.size();
    }
    row.entries = addSaturated(row.entries, count);
    // Cells beyond the widest table need not be kept: a row that wide fails the size check as
    // soon as any of it is expanded.
    if (row.entries > maxTableCells) row.overflow = true;
    if (!absent) content.width = row.entries;
  }

  // The row element ends: trailing cells without value go, and the row is handed to its tables.
  void _parseRow() {
    RowFrame& row = _rows[--_rowDepth];
    RowContent& content = row.content;
    content.runs.resize(row.runsAtLastValue);
    if (content.hasValue && row.badCell != noSlot && row.badCell <= row.lastValueCell) {
      content.cellError = row.badCellError;
    }
    for (std::size_t i = 0; i < row.tables; ++i) {
      TableState& table = _tables[i];
      --table.openRows;
      if (row.slots[i] != noSlot) {
        _chargeText(content.textBytes);
        table.deferred[row.slots[i]] = content;
        continue;
      }
      _appendRow(table, content);
      if (table.openRows == 0 && !table.deferred.empty()) {
        for (RowContent& deferred : table.deferred) {
          _appendRow(table, deferred);
          _decoder._budget.refundText(deferred.textBytes);
        }
        table.deferred.clear();
      }
    }
    _decoder._budget.refundText(content.textBytes);
    content.textBytes = 0;
  }

  // Adds one row element to a table: held back while it has no value, expanded otherwise.
  void _appendRow(TableState& state, RowContent& content) {
    if (!content.hasValue) {
      // Maybe a trailing row: its repeat count is read only once a row with a value follows.
      if (!content.repeatError.empty()) {
        if (state.heldRepeatError.empty()) state.heldRepeatError = content.repeatError;
      } else {
        _holdRows(state, content.repeat, 0, nullptr);
      }
      return;
    }
    if (!state.heldRepeatError.empty()) throw FormatError(state.heldRepeatError);
    if (!content.cellError.empty()) throw FormatError(content.cellError);
    if (!content.repeatError.empty()) throw FormatError(content.repeatError);
    SpreadsheetTable& table = state.table;
    const std::int64_t copies = std::max<std::int64_t>(content.repeat, 0);
    table.maxCols = std::max(table.maxCols, content.width);
    if (!content.filled) {
      // Cells with a value but no copies: absent entries that count only if a later row fills.
      _holdRows(state, copies, content.width, &content.runs);
      return;
    }
    const std::int64_t rows =
        addSaturated(addSaturated(static_cast<std::int64_t>(table.rowCount()), state.heldCount), copies);
    _checkSize(state, rows, table.maxCols);
    _releaseHeldRows(state);
    if (copies > 0) {
      std::int64_t rowText = 0;
      for (const CellRun& run : content.runs) {
        if (run.value.isText()) {
          rowText = addSaturated(
              rowText, multiplySaturated(static_cast<std::int64_t>(run.value.text().size()), run.count));
        }
      }
      _chargeText(multiplySaturated(rowText, copies));
      // One text per run, one handle per cell; the copies of the row share its cells.
      CellCodec make(*table.texts);
      _rowCells.clear();
      _rowStyles.clear();
      for (const CellRun& run : content.runs) {
        const auto count = static_cast<std::size_t>(run.count);
        _rowCells.insert(_rowCells.end(), count, cellOf(_textCache, make, run.value));
        _rowStyles.insert(_rowStyles.end(), count, table.styleIndex(run.style));
      }
      table.store.appendRow(_rowCells, _rowStyles);
      table.store.repeatLastRow(static_cast<std::size_t>(copies - 1));
    }
    table.maxRows = static_cast<std::int64_t>(table.rowCount());
  }

  void _holdRows(TableState& state, std::int64_t count, std::int64_t width,
                 const std::vector<CellRun>* runs) {
    if (count <= 0) return;
    state.heldCount = addSaturated(state.heldCount, count);
    if (width == 0 && !state.held.empty() && state.held.back().width == 0) {
      state.held.back().count = addSaturated(state.held.back().count, count);
      return;
    }
    HeldRows& held = state.held.emplace_back();
    held.count = count;
    held.width = width;
    // Rows wider than any table can hold are never expanded (the size check fails first).
    if (runs != nullptr && width <= maxTableCells) {
      for (const CellRun& run : *runs) held.styles.emplace_back(run.style, run.count);
    }
  }

  // Rows held back turn out not to be trailing: they become rows of absent values.
  void _releaseHeldRows(TableState& state) {
    SpreadsheetTable& table = state.table;
    for (const HeldRows& held : state.held) {
      if (held.count <= 0) continue;
      if (held.width == 0) {
        table.store.appendEmptyRows(static_cast<std::size_t>(held.count));
        continue;
      }
      _rowCells.assign(static_cast<std::size_t>(held.width), Cell());
      _rowStyles.clear();
      for (const auto& [style, count] : held.styles)
        _rowStyles.insert(_rowStyles.end(), static_cast<std::size_t>(count), table.styleIndex(style));
      table.store.appendRow(_rowCells, _rowStyles);
      table.store.repeatLastRow(static_cast<std::size_t>(held.count - 1));
    }
    state.held.clear();
    state.heldCount = 0;
  }

  // --- cells --------------------------------------------------------------------------------

  void _startCell(std::string_view element, const XmlAttributes& attributes) {
    if (_cellDepth == _cells.size()) _cells.emplace_back();
    CellFrame& cell = _cells[_cellDepth++];
    cell.text.clear();
    cell.characters = 0;
    cell.paragraphs = 0;
    cell.readsText = false;
    cell.style = &CellStyle::defaultStyle();
    cell.repeatError.clear();
    std::optional<std::string_view> valueType, value, formula, booleanValue, dateValue, timeValue, styleName,
        repeat, stringValue;
    // One pass over the attributes; only a name whose local part is one we read is resolved.
    for (std::size_t i = 0, size = attributes.size(); i < size; ++i) {
      const std::string_view local = xmlLocalName(attributes.name(i));
      const XmlQName* wanted = nullptr;
      std::optional<std::string_view>* target = nullptr;
      if (local == "value-type") {
        wanted = &odf::valueType, target = &valueType;
      } else if (local == "style-name") {
        wanted = &odf::cellStyleName, target = &styleName;
      } else if (local == "value") {
        wanted = &odf::value, target = &value;
      } else if (local == "number-columns-repeated") {
        wanted = &odf::columnsRepeated, target = &repeat;
      } else if (local == "formula") {
        wanted = &odf::formula, target = &formula;
      } else if (local == "boolean-value") {
        wanted = &odf::booleanValue, target = &booleanValue;
      } else if (local == "date-value") {
        wanted = &odf::dateValue, target = &dateValue;
      } else if (local == "time-value") {
        wanted = &odf::timeValue, target = &timeValue;
      } else if (local == "string-value") {
        wanted = &odf::stringValue, target = &stringValue;
      }
      if (target != nullptr && attributes.resolvedName(i).is(*wanted)) *target = attributes.value(i);
    }
    if (styleName) cell.style = _styleSlot(*styleName);
    const std::optional<std::int64_t> count = _getCellRepeated(repeat);
    cell.repeat = count.value_or(0);
    if (!count) cell.repeatError = badRepeat("table:number-columns-repeated", *repeat);
    const ValueSource source = valueSourceOf(valueType);
    cell.value = _readCell(element, source, value, formula, booleanValue, dateValue, timeValue);
    cell.readsText = source == ValueSource::paragraphs;
    // A cell that reads its paragraphs may give its text in "office:string-value" instead.
    cell.stringValue.reset();
    if (cell.readsText && stringValue) cell.stringValue.emplace(*stringValue);
  }

  // The value a cell's attributes give; absent for a cell whose value is its paragraphs.
  static DecodedValue _readCell(std::string_view element, ValueSource source,
                                std::optional<std::string_view> value,
                                std::optional<std::string_view> formula,
                                std::optional<std::string_view> booleanValue,
                                std::optional<std::string_view> dateValue,
                                std::optional<std::string_view> timeValue) {
    // A formula saved without its result (by a producer that does not calculate) holds no value
    // yet, as an xlsx formula without a cached value; a plain cell without its value is broken.
    auto missing = [&](std::string_view attribute) -> DecodedValue {
      if (formula) return Absent{};
      throw missingAttribute(element, attribute);
    };
    switch (source) {
      case ValueSource::number:
        if (!value) return missing("office:value");
        return readNumber(*value, formula.value_or("null"));
      case ValueSource::boolean:
        if (!booleanValue) return missing("office:boolean-value");
        return StringExtension::toLowerCase(*booleanValue) == "true";
      case ValueSource::date:
        if (!dateValue) return missing("office:date-value");
        return readDate(*dateValue);
      case ValueSource::time:
        if (!timeValue) return missing("office:time-value");
        return readTime(*timeValue);
      case ValueSource::paragraphs:
        break;
    }
    return Absent{};
  }

  void _endParagraph(bool piece) {
    CellFrame& cell = _cells[_cellDepth - 1];
    if (cell.paragraphs++ > 0) {
      cell.text.push_back('\n');
      ++cell.characters;
    }
    if (piece) {
      cell.characters += _text.copy(_pieceStarts.back(), cell.text);
    } else {
      cell.characters += _text.copy(0, cell.text);
      _text.close();
    }
    if (cell.characters > maxCellTextLength) throw cellTextTooLong();
  }

  // The cell element ends: its value joins the open row.
  void _parseCell() {
    CellFrame& cell = _cells[--_cellDepth];
    DecodedValue value;
    if (!cell.readsText) {
      value = std::move(cell.value);
    } else if (cell.paragraphs > 0) {
      value = DecodedValue(cell.text);
    } else if (cell.stringValue) {
      value = DecodedValue(*cell.stringValue);
    }
    _addCell(_rows[_rowDepth - 1], std::move(value), cell.style, cell.repeat, cell.repeatError);
  }

  OdsDecoder& _decoder;
  std::exception_ptr _failure;

  std::vector<std::string> _openStyles;
  std::size_t _styleDepth = 0;
  std::size_t _firstStyleWithout = 0;
  std::unordered_map<std::string, CellStyle*, StringHash, std::equal_to<>> _slots;
  std::string _lastSlotName;
  const CellStyle* _lastSlot = nullptr;

  std::vector<Frame> _frames;
  std::vector<TableState> _tables;
  std::unordered_map<std::string, std::uint64_t> _latestTable;
  std::uint64_t _tablesSeen = 0;

  std::vector<RowFrame> _rows;
  std::size_t _rowDepth = 0;
  std::vector<Cell> _rowCells;  // the row being added to a table
  TextCache _textCache;
  std::vector<std::uint32_t> _rowStyles;
  std::vector<CellFrame> _cells;
  std::size_t _cellDepth = 0;

  ParagraphText _text;
  std::vector<std::size_t> _pieceStarts;
  std::size_t _rubyTextDepth = 0;  // open "text:ruby-text" elements inside the paragraph

  [[nodiscard]] bool _showsText() const { return _text.active() && _rubyTextDepth == 0; }
};

OdsDecoder::OdsDecoder(std::unique_ptr<ZipArchive> archive) : SpreadsheetDecoder(std::move(archive)) {
  _parseContent();
}

void OdsDecoder::_parseContent() {
  if (!_archive->contains(odsContentPart)) {
    throw MissingValueError("Missing '" + std::string(odsContentPart) + "' in the ods package");
  }
  ContentReader reader(*this);
  XmlStreamReader<ContentReader> parser(reader, std::string(odsContentPart), workbookNamespaces);
  _archive->stream(odsContentPart, [&parser](std::string_view piece) { parser.feed(piece); });
  parser.finish();
  reader.finish();
}

}  // namespace vellor
