// Streams one xlsx worksheet into a table: rows, cells, their values and styles.
#include <algorithm>
#include <utility>

#include "core/errors.h"
#include "core/text/calendar.h"
#include "core/text/number_text.h"
#include "core/text/whitespace.h"
#include "core/xml/xml_stream.h"
#include "spreadsheet/decoder/cell_reference.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
#include "spreadsheet/decoder/impl/xlsx_names.h"
#include "spreadsheet/decoder/impl/xlsx_rich_text.h"
#include "spreadsheet/decoder/package/part_stream.h"

namespace vellor {

namespace {

// Days from 1970-01-01 to the start of the serial dates, 1899-12-30 (1904-01-01 in the 1904 date
// system), and to 0000-01-01.
constexpr std::int64_t serialDateEpochDays = -25569;
constexpr std::int64_t serialDate1904EpochDays = -24107;
constexpr std::int64_t yearZeroEpochDays = -719528;
// Instants further than this from 1970-01-01 (about 275,000 years) are no dates.
constexpr std::int64_t maxInstantMilliseconds = 8'640'000'000'000'000;

// The number of a cell text: an integer text as an integer, else a double text as a double.
std::optional<DecodedValue> readNumber(std::string_view text) {
  if (auto integer = tryParseIntegerText(text)) return DecodedValue(*integer);
  if (auto real = tryParseDecimalText(text)) return DecodedValue(*real);
  return std::nullopt;
}

// "true" for the values of an xsd:boolean attribute that mean true, and "on" as some writers use.
bool isTrueText(std::string_view text) { return text == "1" || text == "true" || text == "on"; }

// A text kept from an attribute while its element is open: a short one (a cell reference, a style
// index, a row number) copied inline, without a call; a longer one in a string of its own.
class KeptText {
 public:
  void assign(std::string_view text) {
    if (text.size() > sizeof _shortBytes) {
      _long.assign(text);
      _size = longText;
      return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) _shortBytes[i] = text[i];
    _size = text.size();
  }
  [[nodiscard]] std::string_view view() const {
    return _size == longText ? std::string_view(_long) : std::string_view(_shortBytes, _size);
  }
  [[nodiscard]] std::string text() const { return std::string(view()); }

 private:
  static constexpr std::size_t longText = ~std::size_t{0};
  char _shortBytes[24] = {};
  std::size_t _size = 0;
  std::string _long;
};

// True when a text node holds a carriage return, which the element-text rule folds; short nodes,
// the values of cells, are looked at inline.
bool holdsCarriageReturn(std::string_view text) {
  if (text.size() > 32) return text.find('\r') != std::string_view::npos;
  for (char c : text) {
    if (c == '\r') return true;
  }
  return false;
}

}  // namespace

// Streams one worksheet part into its table. Only the first "sheetData" of the root "worksheet"
// counts, its "row" children, their "c" children and the first "v" child of each cell; everything
// else is skipped without being kept.
class XlsxDecoder::WorksheetReader final : public XmlEventHandler {
 public:
  WorksheetReader(XlsxDecoder& decoder, SpreadsheetTable& table, std::string sheetName, std::string partName)
      : _decoder(decoder),
        _table(table),
        _make(*table.texts),
        _sheetTexts(decoder._sheetTexts.get()),
        _sheetName(std::move(sheetName)),
        _partName(std::move(partName)) {}

  void startElement(const XmlName& name, const XmlAttributes& attributes) override {
    const std::size_t parentDepth = _depth++;
    if (_cell.open) {
      if (parentDepth == cellDepth) {
        _cell.hasChild = true;
        if (_cell.valueState == ValueState::none && name.id == sml::v) _cell.valueState = ValueState::open;
      }
      if (_cell.inlineString) _richText.startElement(name, _depth);
      return;
    }
    switch (parentDepth) {
      case 0:
        // A root of another name holds no worksheet.
        if (name.id != sml::worksheet) throw _noElement("worksheet");
        break;
      case 1:
        if (!_sawSheetData && name.id == sml::sheetData) _sawSheetData = _inSheetData = true;
        break;
      case 2:
        if (_inSheetData && name.id == sml::row) _startRow(attributes);
        break;
      case 3:
        if (_row.open && name.id == sml::c) _startCell(attributes);
        break;
      default:
        break;
    }
  }

  void endElement(const XmlName& name) override {
    const std::size_t depth = _depth--;
    if (_cell.open) {
      if (depth == cellDepth) {
        _cell.open = false;
        _parseCell();
      } else {
        if (depth == cellDepth + 1 && _cell.valueState == ValueState::open)
          _cell.valueState = ValueState::closed;
        if (_cell.inlineString) _richText.endElement(name, depth);
      }
      return;
    }
    if (depth == rowDepth && _row.open) {
      _row.open = false;
      _parseRow();
    } else if (depth == sheetDataDepth && _inSheetData) {
      _inSheetData = false;
    } else if (depth == 1 && !_sawSheetData) {
      throw _noElement("sheetData");
    }
  }

  void text(std::string_view node) override {
    if (!_cell.open) return;
    if (_depth == cellDepth) {
      _cell.hasChild = true;
    } else if (_depth == cellDepth + 1 && _cell.valueState == ValueState::open) {
      if (_cell.type == CellType::text || _cell.type == CellType::inlineString) {
        _parseStringValue(node, _value);
      } else if (!holdsCarriageReturn(node)) {
        _value.append(node);
      } else {
        _parseValue(node, _value);
      }
      _checkTextSize(_value.size());
    }
    if (_cell.inlineString) {
      _richText.text(node, _depth, &XlsxDecoder::_parseStringValue);
      _checkTextSize(_richText.bytes());
    }
  }
  // A CDATA section is character data like any other text node.
  void cdata(std::string_view node) override { text(node); }
  void comment(std::string_view /*text*/) override { _noteNode(); }
  void processingInstruction(std::string_view /*target*/, std::string_view /*data*/) override { _noteNode(); }

 private:
  static constexpr std::size_t sheetDataDepth = 2;
  static constexpr std::size_t rowDepth = 3;
  static constexpr std::size_t cellDepth = 4;
  enum class ValueState : std::uint8_t { none, open, closed };
  // The cell's "t", compared exactly; any other type (or none) reads the cell as a number.
  enum class CellType : std::uint8_t { number, sharedString, boolean, text, inlineString, isoDate };

  XlsxDecoder& _decoder;
  SpreadsheetTable& _table;
  CellCodec _make;
  SheetTexts* _sheetTexts;  // null when the decoder makes decoded values
  TextCache _textCache;
  std::string _sheetName;
  std::string _partName;
  std::size_t _depth = 0;
  bool _sawSheetData = false;
  bool _inSheetData = false;

  // The row being read, reset as a whole when a row begins. Filler before a cell is only counted
  // until a value follows it, so a far column without a value costs nothing.
  struct RowState {
    bool open = false;
    bool hasNumber = false;  // the row has an "r"
    bool hasValue = false;
    std::int64_t pendingFiller = 0;
    // Column of the previous cell in the row: a cell written without "r" follows it.
    std::int64_t lastColumn = 0;
  };
  // The cell being read, reset as a whole when a cell begins.
  struct CellState {
    bool open = false;
    bool hasChild = false;
    bool hasReference = false;
    bool hasStyle = false;
    bool styleIndexRead = false;
    bool inlineString = false;
    CellType type = CellType::number;
    ValueState valueState = ValueState::none;
    std::int64_t styleIndex = 0;
  };

  RowState _row;
  // The row's "r", its cells' values and styles; their buffers outlive the rows.
  KeptText _rowNumber;
  std::vector<Cell> _values;
  std::vector<std::uint32_t> _styles;
  // Number of the previous row: a row written without "r" follows it.
  std::int64_t _lastRow = 0;
  // Rows without a value are only counted until a row with a value follows them: those after the
  // last such row would be cut by normalisation anyway.
  std::int64_t _pendingEmptyRows = 0;

  CellState _cell;
  // The cell's "r", "s" and value text; their buffers outlive the cells.
  KeptText _reference;
  KeptText _style;
  // The index in the table's styles of each cell format used so far, plus one; 0 for one not used.
  std::vector<std::uint32_t> _formatStyles;
  std::string _value;
  XlsxRichText _richText;

  void _noteNode() {
    if (_cell.open && _depth == cellDepth) _cell.hasChild = true;
  }

  void _checkTextSize(std::size_t pending) { _decoder._checkTextFits(pending, _partName); }

  void _startRow(const XmlAttributes& attributes) {
    _row = {};
    _row.open = true;
    auto number = attributes.get(sml::attr::r);
    _row.hasNumber = number.has_value();
    if (_row.hasNumber) _rowNumber.assign(*number);
  }

  void _startCell(const XmlAttributes& attributes) {
    _cell = {};
    _cell.open = true;
    const std::size_t count = attributes.size();
    for (std::size_t i = 0; i < count; ++i) {
      switch (attributes.id(i)) {
        case sml::attr::r:
          _cell.hasReference = true;
          _reference.assign(attributes.value(i));
          break;
        case sml::attr::s:
          _cell.hasStyle = true;
          _style.assign(attributes.value(i));
          break;
        case sml::attr::t:
          _cell.type = _cellType(attributes.value(i));
          break;
        default:
          break;
      }
    }
    _value.clear();
    _cell.inlineString = _cell.type == CellType::inlineString;
    if (_cell.inlineString) _richText.clear();
  }

  // The type a cell's "t" names, compared exactly.
  static CellType _cellType(std::string_view type) {
    if (type.size() == 1) {
      switch (type[0]) {
        case 's':
          return CellType::sharedString;
        case 'b':
          return CellType::boolean;
        case 'e':
          return CellType::text;
        case 'd':
          return CellType::isoDate;
        default:
          return CellType::number;
      }
    }
    if (type == "str") return CellType::text;
    if (type == "inlineStr") return CellType::inlineString;
    return CellType::number;
  }

  std::string _where() const {
    return (_cell.hasReference ? "cell " + _reference.text() : std::string("a cell")) + " of sheet '" +
           _sheetName + "'";
  }

  [[nodiscard]] StateError _noElement(std::string_view element) const {
    return StateError("No element '" + std::string(element) + "' in '" + _partName + "'");
  }

  // Rows held so far, counting those not made yet.
  [[nodiscard]] std::int64_t _rowCount() const {
    return static_cast<std::int64_t>(_table.rowCount()) + _pendingEmptyRows;
  }

  void _parseRow() {
    const std::int64_t r = _getRowNumber();
    _lastRow = r;
    if (!_row.hasValue) {
      ++_pendingEmptyRows;
      return;
    }
    // A row lands at position r - 1 when the rows so far leave a gap before it; gap rows and
    // the empty rows before it are made only now, and only once the table's size is known to fit.
    const std::int64_t before = _rowCount();
    const std::int64_t position = r > before + 1 ? r - 1 : before;
    checkTableSize(_sheetName, position + 1, _table.maxCols);
    const auto rows = static_cast<std::size_t>(position);
    _table.store.appendEmptyRows(rows - _table.rowCount());
    _pendingEmptyRows = 0;
    _table.store.appendRow(_values, _styles);
    _countFilledRow(_table, _values);
    _values.clear();
    _styles.clear();
    // Shared strings read meanwhile replace the marks at once.
    if (_decoder._sharedStringsReadMeanwhile()) _decoder._replaceMarks(_table);
  }

  [[nodiscard]] std::int64_t _getRowNumber() const {
    if (!_row.hasNumber) return _lastRow + 1;
    auto number = tryParseIntegerText(_rowNumber.view());
    if (!number) {
      throw FormatError("Row number '" + _rowNumber.text() + "' of sheet '" + _sheetName + "' is no integer");
    }
    return *number;
  }

  [[nodiscard]] std::int64_t _getCellNumber() const {
    if (!_cell.hasReference) return _row.lastColumn + 1;
    return columnOfCellId(_reference.view());
  }

  // The cell's "s" as an integer, read once; an empty "s" is style 0.
  [[nodiscard]] std::int64_t _styleIndex() {
    if (!_cell.styleIndexRead) {
      const std::string_view style = _style.view();
      auto index = style.empty() ? std::optional<std::int64_t>(0) : tryParseIntegerText(style);
      if (!index) throw FormatError("Style index '" + _style.text() + "' of " + _where() + " is no integer");
      _cell.styleIndex = *index;
      _cell.styleIndexRead = true;
    }
    return _cell.styleIndex;
  }

  [[nodiscard]] Cell _text(std::string_view text) {
    _decoder._holdText(text.size(), _partName);
    if (_sheetTexts != nullptr) return _sheetTexts->text(text);
    return _textCache.text(_make, text);
  }
  [[nodiscard]] Cell _numberCell(const DecodedValue& number) {
    return _sheetTexts != nullptr ? _sheetTexts->of(number) : cellOf(_make, number);
  }

  void _parseCell() {
    const std::int64_t column = _getCellNumber();
    _row.lastColumn = column;
    const std::int64_t length = static_cast<std::int64_t>(_values.size()) + _row.pendingFiller;
    if (column - 1 > length) _row.pendingFiller += column - 1 - length;
    // A cell without any child node (only attributes) holds nothing; its filler stays. So does a
    // cell without a value (a formula without its cached result, white space only), and a
    // shared-string or numeric cell whose value is empty.
    if (!_cell.hasChild || !_holdsValue()) return;

    const Cell value = _cellValue();

    if (_row.pendingFiller > 0) {
      const std::int64_t width = static_cast<std::int64_t>(_values.size()) + _row.pendingFiller + 1;
      checkTableSize(_sheetName, _rowCount() + 1, width);
      _values.resize(_values.size() + static_cast<std::size_t>(_row.pendingFiller));
      _styles.resize(_styles.size() + static_cast<std::size_t>(_row.pendingFiller), 0);
      _row.pendingFiller = 0;
    }
    _values.push_back(value);

    // A style index beyond the cell formats adds no entry: later styles of the row shift left.
    const std::int64_t k = _cell.hasStyle ? _styleIndex() : -1;
    if (k < 0) {
      _styles.push_back(_table.styleIndex(&CellStyle::defaultStyle()));
    } else if (k < static_cast<std::int64_t>(_decoder._cellStyles.size())) {
      _styles.push_back(_formatStyle(static_cast<std::size_t>(k)));
    }
    _countFilledColumn(_table, _values.size(), value);
    _row.hasValue = true;
  }

  // The index in the table's styles of cell format k.
  [[nodiscard]] std::uint32_t _formatStyle(std::size_t k) {
    if (_formatStyles.size() <= k) _formatStyles.resize(_decoder._cellStyles.size(), 0);
    std::uint32_t& known = _formatStyles[k];
    if (known == 0) known = _table.styleIndex(&_decoder._cellStyles[k]) + 1;
    return known - 1;
  }

  [[nodiscard]] bool _holdsValue() const {
    switch (_cell.type) {
      case CellType::inlineString:
        return _richText.sawRun() || _cell.valueState != ValueState::none;
      case CellType::sharedString:
      case CellType::number:
        return _cell.valueState != ValueState::none && !_value.empty();
      default:
        return _cell.valueState != ValueState::none;
    }
  }

  [[nodiscard]] Cell _cellValue() {
    switch (_cell.type) {
      case CellType::sharedString: {
        auto index = tryParseIntegerText(_value);
        if (!index)
          throw FormatError("Shared-string index '" + _value + "' of " + _where() + " is no integer");
        // While the shared strings are still being read, the cell is marked with the index.
        if (_decoder._sharedStringsTask) return Cell::sharedStringMark(static_cast<std::uint64_t>(*index));
        const XlsxDecoder::SharedStrings& strings = _decoder._sharedStrings;
        if (*index < 0 || *index >= static_cast<std::int64_t>(strings.cells.size())) {
          throw RangeError("Shared-string index " + std::to_string(*index) + " of " + _where() +
                           " is outside the " + std::to_string(strings.cells.size()) + " shared strings");
        }
        // The cell refers to the shared string; its bytes as read still count against the text limit.
        const auto k = static_cast<std::size_t>(*index);
        const Cell shared = strings.cells[k];
        const bool resized = !strings.resized.empty() && strings.resized[k];
        _decoder._holdText(resized ? strings.sizes.at(k) : _make.textOf(shared).size(), _partName);
        return shared;
      }
      case CellType::boolean:
        return _sheetTexts != nullptr ? _sheetTexts->boolean(_value == "1") : Cell::boolean(_value == "1");
      case CellType::text:
        return _text(_value);
      case CellType::isoDate: {
        // Excel's Strict form writes times as durations: the serial number of a time of day,
        // read as that number in a numeric cell would be.
        std::int64_t elapsed = 0;
        if (parseIsoDuration(trimWhitespace(_value), elapsed)) {
          _value = elapsed % millisecondsPerDay == 0
                       ? integerToText(elapsed / millisecondsPerDay)
                       : doubleToText(static_cast<double>(elapsed) / static_cast<double>(millisecondsPerDay));
          return _numericValue();
        }
        return _text(_isoDateText());
      }
      case CellType::inlineString: {
        // An inline string written as a plain value, without "is", reads as that value.
        if (!_richText.sawRun()) return _text(_value);
        std::string text;
        text.reserve(_richText.size(0));
        _richText.appendTo(text, 0);
        return _text(std::move(text));
      }
      case CellType::number:
        break;
    }
    return _numericValue();
  }

  [[nodiscard]] Cell _numericValue() {
    if (!_cell.hasStyle) return _numberCell(_number());
    const std::int64_t k = _styleIndex();
    // A workbook without cell formats shows every number as General.
    if (_decoder._numFormats.empty()) return _numberCell(_number());
    if (k < 0 || k >= static_cast<std::int64_t>(_decoder._numFormats.size())) {
      throw RangeError("Style index " + std::to_string(k) + " of " + _where() + " is outside the " +
                       std::to_string(_decoder._numFormats.size()) + " cell formats");
    }
    switch (_decoder._numberKinds[static_cast<std::size_t>(k)]) {
      case NumberKind::number:
        return _numberCell(_number());
      case NumberKind::oneDecimal: {
        auto real = tryParseDecimalText(_value);
        if (!real) throw FormatError("'" + _value + "' in " + _where() + " is no number");
        // A whole number shows without its ".0" and becomes text; any other stays a double.
        std::string text = doubleToText(*real);
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
          text.erase(text.rfind('.'));
          return _text(std::move(text));
        }
        return _sheetTexts != nullptr ? _sheetTexts->real(*real) : _make.real(*real);
      }
      case NumberKind::text:
        return _text(_value);
      case NumberKind::date:
        return _text(_dateText(
            _serialMilliseconds(_decoder._date1904 ? serialDate1904EpochDays : serialDateEpochDays), true));
      case NumberKind::time:
        return _text(_dateText(_serialMilliseconds(yearZeroEpochDays), false));
    }
    return _numberCell(_number());
  }

  [[nodiscard]] DecodedValue _number() const {
    auto number = readNumber(_value);
    if (!number) throw FormatError("'" + _value + "' in " + _where() + " is no number");
    return std::move(*number);
  }

  // The instant of the cell's serial number as milliseconds from 1970-01-01, counting the
  // number's days from the day `startDays`: days times 24 times 3600 times 1000, truncated to
  // whole milliseconds. Calendar arithmetic without time zones: a serial number names a wall-clock
  // date and time, the same on every machine.
  [[nodiscard]] std::int64_t _serialMilliseconds(std::int64_t startDays) const {
    const DecodedValue number = _number();
    std::int64_t elapsed = 0;
    bool fits = true;
    if (number.isInteger()) {
      fits = !__builtin_mul_overflow(number.integer(), millisecondsPerDay, &elapsed);
    } else {
      const double product = number.real() * 24 * 3600 * 1000;
      fits = product > -9.0e18 && product < 9.0e18;
      if (fits) elapsed = static_cast<std::int64_t>(product);
    }
    fits = fits && elapsed <= 2 * maxInstantMilliseconds && elapsed >= -2 * maxInstantMilliseconds;
    const std::int64_t instant = startDays * millisecondsPerDay + (fits ? elapsed : 0);
    if (!fits || instant > maxInstantMilliseconds || instant < -maxInstantMilliseconds) {
      throw RangeError("'" + _value + "' in " + _where() + " lies outside the dates that can be shown");
    }
    return instant;
  }

  // yyyy-MM-ddTHH:mm:ss.mmm of an instant, or only HH:mm:ss.
  [[nodiscard]] static std::string _dateText(std::int64_t instant, bool withDate) {
    const std::int64_t days = floorDivide(instant, millisecondsPerDay);
    const std::int64_t msOfDay = instant - days * millisecondsPerDay;
    std::string text;
    text.reserve(24);
    if (!withDate) {
      appendClock(text, msOfDay, false);
      return text;
    }
    const CivilDate date = civilFromDays(days);
    appendIsoDate(text, date.year, date.month, date.day);
    text.push_back('T');
    appendClock(text, msOfDay, true);
    return text;
  }

  // The text of an ISO 8601 date cell ("t" "d"): the moment as a date-formatted serial number
  // shows it, moved to UTC when it has a zone. A time alone reads as a time-formatted serial
  // number of that time of day shows it: HH:mm:ss, the fraction of a second cut off.
  [[nodiscard]] std::string _isoDateText() const {
    const std::string_view text = trimWhitespace(_value);
    IsoMoment moment;
    std::string out;
    out.reserve(24);
    if (parseIsoDateTime(text, moment)) {
      shiftToUtc(moment);
      appendIsoDateTime(out, moment);
    } else if (parseIsoTime(text, moment)) {
      shiftToUtc(moment);
      appendClock(out, (moment.hour * 3600 + moment.minute * 60 + moment.second) * 1000, false);
    } else {
      throw FormatError("'" + _value + "' in " + _where() + " is no date");
    }
    return out;
  }
};

void XlsxDecoder::_parseContent() {
  if (!_sharedStringsTask) {
    _readSheets();
    return;
  }
  const DecodingBudget before = _budget;
  try {
    _readSheets();
    // No worksheet used a string before the part was read.
    if (_sharedStringsTask) {
      SpreadsheetTable none;
      _replaceMarks(none);
    }
    return;
  } catch (...) {
    // Once the shared strings were in hand the error stands; before that, an error of theirs comes
    // first, as they come first in the workbook.
    if (!_sharedStringsTask) throw;
  }
  // The worksheets were read ahead of the shared strings when the error came: read again with the
  // strings in hand, they give the error that comes first.
  _startOverWithSharedStrings(before);
  _readSheets();
}

void XlsxDecoder::_readSheets() {
  auto workbook = _readPart(*_archive, _workbookPart, xlsxVocabulary);
  if (!workbook) throw MissingValueError("The package has no part '" + _workbookPart + "'");
  _date1904 = false;
  if (const XmlNode* properties = workbook->document().firstDescendant(sml::workbookPr)) {
    const auto date1904 = properties->attribute(sml::attr::date1904);
    _date1904 = date1904 && isTrueText(trimWhitespace(*date1904));
  }

  for (const XmlNode* sheet : workbook->document().descendants(sml::sheet)) _parseTable(*sheet);
}

void XlsxDecoder::_parseTable(const XmlNode& sheet) {
  auto nameAttribute = sheet.attribute(sml::attr::name);
  if (!nameAttribute) {
    throw MissingValueError("A sheet in '" + _workbookPart + "' has no 'name' attribute");
  }
  std::string name(trimWhitespace(*nameAttribute));
  auto id = sheet.attribute(sml::attr::relationshipId);
  if (!id) throw MissingValueError("Sheet '" + name + "' has no relationship id");
  auto target = _worksheetTargets.find(std::string(*id));
  // A chart sheet, dialog sheet or macro sheet, or an entry that names no part, holds no cells to
  // read: an empty table keeps its name and place.
  const bool cellsToRead = target != _worksheetTargets.end();
  if (!cellsToRead && !id->empty() && !_otherSheetIds.contains(std::string(*id))) {
    throw MissingValueError("Sheet '" + name + "' has no worksheet relationship '" + std::string(*id) + "'");
  }

  _tables.set(name, SpreadsheetTable(_texts));
  SpreadsheetTable& table = *_tables.find(name);
  if (!cellsToRead) return;
  const std::string path = _partPath(target->second);
  const std::optional<std::string> partName = OpcPackage::memberName(*_archive, path);
  if (!partName) throw MissingValueError("The package has no part '" + path + "' for sheet '" + name + "'");
  WorksheetReader reader(*this, table, name, *partName);
  readPart(*_archive, *partName, xlsxVocabulary, reader);
  if (_sharedStringsTask) _replaceMarks(table);
  _normalizeTable(table, name);
}

}  // namespace vellor
