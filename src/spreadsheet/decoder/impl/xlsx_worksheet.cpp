// Streams one xlsx worksheet into a table: rows, cells, their values and styles.
#include <algorithm>
#include <utility>

#include "core/errors.h"
#include "core/text/calendar.h"
#include "core/text/number_text.h"
#include "core/text/whitespace.h"
#include "core/xml/xml_stream_reader.h"
#include "spreadsheet/decoder/cell_reference.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
#include "spreadsheet/decoder/impl/xlsx_names.h"
#include "spreadsheet/decoder/impl/xlsx_rich_text.h"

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
        _sheetName(std::move(sheetName)),
        _partName(std::move(partName)) {}

  void startElement(const XmlName& name, const XmlAttributes& attributes) override {
    const std::size_t parentDepth = _depth++;
    if (_inCell) {
      if (parentDepth == cellDepth) {
        _cellHasChild = true;
        if (_valueState == ValueState::none && name.is(sml::v)) _valueState = ValueState::open;
      }
      if (_inlineString) _richText.startElement(name, _depth);
      return;
    }
    switch (parentDepth) {
      case 0:
        // A root of another name holds no worksheet.
        if (!name.is(sml::worksheet)) throw _noElement("worksheet");
        break;
      case 1:
        if (!_sawSheetData && name.is(sml::sheetData)) _sawSheetData = _inSheetData = true;
        break;
      case 2:
        if (_inSheetData && name.is(sml::row)) _startRow(attributes);
        break;
      case 3:
        if (_inRow && name.is(sml::c)) _startCell(attributes);
        break;
      default:
        break;
    }
  }

  void endElement(const XmlName& name) override {
    const std::size_t depth = _depth--;
    if (_inCell) {
      if (depth == cellDepth) {
        _inCell = false;
        _parseCell();
      } else {
        if (depth == cellDepth + 1 && _valueState == ValueState::open) _valueState = ValueState::closed;
        if (_inlineString) _richText.endElement(name, depth);
      }
      return;
    }
    if (depth == rowDepth && _inRow) {
      _inRow = false;
      _parseRow();
    } else if (depth == sheetDataDepth && _inSheetData) {
      _inSheetData = false;
    } else if (depth == 1 && !_sawSheetData) {
      throw _noElement("sheetData");
    }
  }

  void text(std::string_view node) override {
    if (!_inCell) return;
    if (_depth == cellDepth) {
      _cellHasChild = true;
    } else if (_depth == cellDepth + 1 && _valueState == ValueState::open) {
      if (_type == CellType::text || _type == CellType::inlineString) {
        _parseStringValue(node, _value);
      } else {
        _parseValue(node, _value);
      }
      _checkTextSize(_value.size());
    }
    if (_inlineString) {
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
  TextCache _textCache;
  std::string _sheetName;
  std::string _partName;
  std::size_t _depth = 0;
  bool _sawSheetData = false;
  bool _inSheetData = false;

  // The row being read. Filler before a cell is only counted until a value follows it, so a far
  // column without a value costs nothing. Rows without a value are only counted until a row with a
  // value follows them: those after the last such row would be cut by normalisation anyway.
  bool _inRow = false;
  bool _rowHasNumber = false;
  std::string _rowNumber;
  // Number of the previous row and column of the previous cell in its row: a row or cell written
  // without "r" follows them.
  std::int64_t _lastRow = 0;
  std::int64_t _lastColumn = 0;
  bool _rowHasValue = false;
  std::vector<Cell> _values;
  std::vector<std::uint32_t> _styles;
  std::int64_t _pendingFiller = 0;
  std::int64_t _pendingEmptyRows = 0;

  // The cell being read.
  bool _inCell = false;
  bool _cellHasChild = false;
  bool _hasReference = false;
  bool _hasStyle = false;
  CellType _type = CellType::number;
  std::string _reference;
  std::string _style;
  bool _styleIndexRead = false;
  std::int64_t _styleIndexValue = 0;
  ValueState _valueState = ValueState::none;
  std::string _value;
  bool _inlineString = false;
  XlsxRichText _richText;

  void _noteNode() {
    if (_inCell && _depth == cellDepth) _cellHasChild = true;
  }

  void _checkTextSize(std::size_t pending) { _decoder._checkTextFits(pending, _partName); }

  void _startRow(const XmlAttributes& attributes) {
    _inRow = true;
    auto number = attributes.get("r");
    _rowHasNumber = number.has_value();
    if (_rowHasNumber) _rowNumber.assign(*number);
    _rowHasValue = false;
    _pendingFiller = 0;
    _lastColumn = 0;
  }

  void _startCell(const XmlAttributes& attributes) {
    _inCell = true;
    _cellHasChild = false;
    _hasReference = _hasStyle = false;
    _type = CellType::number;
    _styleIndexRead = false;
    const std::size_t count = attributes.size();
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view name = attributes.name(i);
      if (name.size() != 1) continue;
      if (name[0] == 'r') {
        _hasReference = true;
        _reference.assign(attributes.value(i));
      } else if (name[0] == 's') {
        _hasStyle = true;
        _style.assign(attributes.value(i));
      } else if (name[0] == 't') {
        const std::string_view type = attributes.value(i);
        if (type == "s") {
          _type = CellType::sharedString;
        } else if (type == "b") {
          _type = CellType::boolean;
        } else if (type == "e" || type == "str") {
          _type = CellType::text;
        } else if (type == "inlineStr") {
          _type = CellType::inlineString;
        } else if (type == "d") {
          _type = CellType::isoDate;
        }
      }
    }
    _valueState = ValueState::none;
    _value.clear();
    _inlineString = _type == CellType::inlineString;
    if (_inlineString) _richText.clear();
  }

  std::string _where() const {
    return (_hasReference ? "cell " + _reference : std::string("a cell")) + " of sheet '" + _sheetName + "'";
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
    if (!_rowHasValue) {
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
  }

  [[nodiscard]] std::int64_t _getRowNumber() const {
    if (!_rowHasNumber) return _lastRow + 1;
    auto number = tryParseIntegerText(_rowNumber);
    if (!number) {
      throw FormatError("Row number '" + _rowNumber + "' of sheet '" + _sheetName + "' is no integer");
    }
    return *number;
  }

  [[nodiscard]] std::int64_t _getCellNumber() const {
    if (!_hasReference) return _lastColumn + 1;
    return columnOfCellId(_reference);
  }

  // The cell's "s" as an integer, read once; an empty "s" is style 0.
  [[nodiscard]] std::int64_t _styleIndex() {
    if (!_styleIndexRead) {
      auto index = _style.empty() ? std::optional<std::int64_t>(0) : tryParseIntegerText(_style);
      if (!index) throw FormatError("Style index '" + _style + "' of " + _where() + " is no integer");
      _styleIndexValue = *index;
      _styleIndexRead = true;
    }
    return _styleIndexValue;
  }

  [[nodiscard]] Cell _text(std::string_view text) {
    _decoder._holdText(text.size(), _partName);
    return _textCache.text(_make, text);
  }

  void _parseCell() {
    const std::int64_t column = _getCellNumber();
    _lastColumn = column;
    const std::int64_t length = static_cast<std::int64_t>(_values.size()) + _pendingFiller;
    if (column - 1 > length) _pendingFiller += column - 1 - length;
    // A cell without any child node (only attributes) holds nothing; its filler stays. So does a
    // cell without a value (a formula without its cached result, white space only), and a
    // shared-string or numeric cell whose value is empty.
    if (!_cellHasChild || !_holdsValue()) return;

    const Cell value = _cellValue();

    if (_pendingFiller > 0) {
      const std::int64_t width = static_cast<std::int64_t>(_values.size()) + _pendingFiller + 1;
      checkTableSize(_sheetName, _rowCount() + 1, width);
      _values.resize(_values.size() + static_cast<std::size_t>(_pendingFiller));
      _styles.resize(_styles.size() + static_cast<std::size_t>(_pendingFiller), 0);
      _pendingFiller = 0;
    }
    _values.push_back(value);

    // A style index beyond the cell formats adds no entry: later styles of the row shift left.
    const std::int64_t k = _hasStyle ? _styleIndex() : -1;
    if (k < 0) {
      _styles.push_back(_table.styleIndex(&CellStyle::defaultStyle()));
    } else if (k < static_cast<std::int64_t>(_decoder._cellStyles.size())) {
      _styles.push_back(_table.styleIndex(&_decoder._cellStyles[static_cast<std::size_t>(k)]));
    }
    _countFilledColumn(_table, _values.size(), value);
    _rowHasValue = true;
  }

  [[nodiscard]] bool _holdsValue() const {
    switch (_type) {
      case CellType::inlineString:
        return _richText.sawRun() || _valueState != ValueState::none;
      case CellType::sharedString:
      case CellType::number:
        return _valueState != ValueState::none && !_value.empty();
      default:
        return _valueState != ValueState::none;
    }
  }

  [[nodiscard]] Cell _cellValue() {
    switch (_type) {
      case CellType::sharedString: {
        auto index = tryParseIntegerText(_value);
        if (!index)
          throw FormatError("Shared-string index '" + _value + "' of " + _where() + " is no integer");
        if (*index < 0 || *index >= static_cast<std::int64_t>(_decoder._sharedStrings.size())) {
          throw RangeError("Shared-string index " + std::to_string(*index) + " of " + _where() +
                           " is outside the " + std::to_string(_decoder._sharedStrings.size()) +
                           " shared strings");
        }
        // The cell refers to the shared string; its bytes still count against the text limit.
        const Cell shared = _decoder._sharedStrings[static_cast<std::size_t>(*index)];
        _decoder._holdText(_make.textOf(shared).size(), _partName);
        return shared;
      }
      case CellType::boolean:
        return Cell::boolean(_value == "1");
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
    if (!_hasStyle) return cellOf(_make, _number());
    const std::int64_t k = _styleIndex();
    // A workbook without cell formats shows every number as General.
    if (_decoder._numFormats.empty()) return cellOf(_make, _number());
    if (k < 0 || k >= static_cast<std::int64_t>(_decoder._numFormats.size())) {
      throw RangeError("Style index " + std::to_string(k) + " of " + _where() + " is outside the " +
                       std::to_string(_decoder._numFormats.size()) + " cell formats");
    }
    switch (_decoder._numberKinds[static_cast<std::size_t>(k)]) {
      case NumberKind::number:
        return cellOf(_make, _number());
      case NumberKind::oneDecimal: {
        auto real = tryParseDecimalText(_value);
        if (!real) throw FormatError("'" + _value + "' in " + _where() + " is no number");
        // A whole number shows without its ".0" and becomes text; any other stays a double.
        std::string text = doubleToText(*real);
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) {
          text.erase(text.rfind('.'));
          return _text(std::move(text));
        }
        return _make.real(*real);
      }
      case NumberKind::text:
        return _text(_value);
      case NumberKind::date:
        return _text(_dateText(
            _serialMilliseconds(_decoder._date1904 ? serialDate1904EpochDays : serialDateEpochDays), true));
      case NumberKind::time:
        return _text(_dateText(_serialMilliseconds(yearZeroEpochDays), false));
    }
    return cellOf(_make, _number());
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
  auto workbook = _readPart(*_archive, _workbookPart);
  if (!workbook) throw MissingValueError("The package has no part '" + _workbookPart + "'");
  if (const XmlNode* properties = workbook->document().firstDescendant(sml::workbookPr)) {
    const auto date1904 = properties->attribute("date1904");
    _date1904 = date1904 && isTrueText(trimWhitespace(*date1904));
  }

  _numberKinds.reserve(_numFormats.size());
  for (std::int64_t id : _numFormats) {
    NumberKind kind = NumberKind::number;
    bool decided = false;
    if (auto code = _numFormatCodes.find(id); code != _numFormatCodes.end()) {
      const std::string& text = code->second;
      decided = true;
      if (text == "General") {
        kind = NumberKind::number;
      } else if (text == "0.0") {
        kind = NumberKind::oneDecimal;
      } else if (text == "@") {
        kind = NumberKind::text;
      } else if (text == "dd/mm/yy" || text == "dd/mm/yyyy") {
        kind = NumberKind::date;
      } else if (text == "hh:mm:ss") {
        kind = NumberKind::time;
      } else if (text.find("#0") != std::string::npos) {
        kind = NumberKind::number;
      } else {
        decided = false;
      }
    }
    // Built-in formats of ECMA-376: 14 to 17 and 22 show dates, 18 to 21 and 45 to 47 times.
    if (!decided) {
      if ((id >= 14 && id <= 17) || id == 22) {
        kind = NumberKind::date;
      } else if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) {
        kind = NumberKind::time;
      }
    }
    _numberKinds.push_back(kind);
  }

  for (const XmlNode* sheet : workbook->document().descendants(sml::sheet)) _parseTable(*sheet);
}

void XlsxDecoder::_parseTable(const XmlNode& sheet) {
  auto nameAttribute = sheet.attribute("name");
  if (!nameAttribute) {
    throw MissingValueError("A sheet in '" + _workbookPart + "' has no 'name' attribute");
  }
  std::string name(trimWhitespace(*nameAttribute));
  auto id = sheet.attribute(sml::relationshipId);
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
  XmlStreamReader<WorksheetReader> parser(reader, *partName, workbookNamespaces);
  _archive->stream(*partName, [&](std::string_view piece) { parser.feed(piece); });
  parser.finish();
  _normalizeTable(table, name);
}

}  // namespace vellor
