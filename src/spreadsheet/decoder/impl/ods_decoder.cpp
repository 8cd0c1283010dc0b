// Decodes an OpenDocument spreadsheet: streams content.xml into tables and cell styles.
#include "spreadsheet/decoder/impl/ods_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/number_text.h"
#include "core/text/whitespace.h"
#include "core/xml/xml_stream.h"
#include "spreadsheet/decoder/impl/ods_names.h"
#include "spreadsheet/decoder/impl/ods_table_builder.h"
#include "spreadsheet/decoder/impl/ods_values.h"
#include "spreadsheet/decoder/package/part_stream.h"

namespace vellor {

using namespace ods_impl;

namespace {

// "text:s" stands for "text:c" spaces: one when the count is missing or no integer.
std::int64_t spaceCount(const XmlAttributes& attributes) {
  const std::optional<std::string_view> count = attributes.get(idOf(Kind::spaceCount));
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
// - Tables, rows and cells go to the table builder as their elements end.
// The first failure inside a table is kept until the document ends: a broken document or a broken
// style, which a whole-document reading meets first, is reported before it.
class OdsDecoder::ContentReader final : public XmlEventHandler {
 public:
  explicit ContentReader(OdsDecoder& decoder) : _decoder(decoder), _builder(decoder) {}

  void startElement(const XmlName& name, const XmlAttributes& attributes) override {
    const Kind kind = kindOf(name.id);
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
    if (kindOf(name.id) == Kind::styleStyle) _endStyle();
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
  struct CellFrame {
    DecodedValue value;
    bool readsText = false;
    std::optional<std::string> stringValue;
    std::string text;
    std::int64_t characters = 0;
    std::size_t paragraphs = 0;
    const CellStyle* style = nullptr;
    RepeatCount repeat;
  };

  struct Frame {
    Kind kind;
    bool piece;  // began inside a paragraph: its text is a piece of the buffer
  };

  // --- styles -------------------------------------------------------------------------------

  void _parseStyle(const XmlAttributes& attributes) {
    const std::optional<std::string_view> name = attributes.get(idOf(Kind::styleName));
    if (!name)
      throw missingAttribute(odsName(Kind::styleStyle).qualified, odsName(Kind::styleName).qualified);
    if (!attributes.get(idOf(Kind::styleFamily)))
      throw missingAttribute(odsName(Kind::styleStyle).qualified, odsName(Kind::styleFamily).qualified);
    if (_styleDepth == _openStyles.size()) _openStyles.emplace_back();
    _openStyles[_styleDepth++].assign(*name);
  }

  // The first "style:table-cell-properties" inside a style decides its colours. Styles opened
  // since the last such element are the ones still without; they are stored outer first, as a
  // reading in document order would store them.
  void _parseCellProperties(const XmlAttributes& attributes) {
    if (_firstStyleWithout >= _styleDepth) return;
    CellStyle style = CellStyle::defaultStyle();
    if (const std::optional<std::string_view> colour = attributes.get(idOf(Kind::backgroundColor))) {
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
        if (_builder.inTable()) {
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
        _builder.endRow();
        break;
      case Kind::table:
        _builder.endTable();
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

  // --- tables and rows ---------------------------------------------------------------------

  void _parseTable(const XmlAttributes& attributes) {
    const std::optional<std::string_view> name = attributes.get(idOf(Kind::tableName));
    if (!name) throw missingAttribute(odsName(Kind::table).qualified, odsName(Kind::tableName).qualified);
    _builder.startTable(trimWhitespace(*name));
  }

  void _startRow(const XmlAttributes& attributes) {
    _builder.startRow(
        readRepeatCount(attributes.get(idOf(Kind::rowsRepeated)), odsName(Kind::rowsRepeated).qualified));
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
    std::optional<std::string_view> valueType, value, formula, booleanValue, dateValue, timeValue, styleName,
        repeat, stringValue;
    for (std::size_t i = 0, size = attributes.size(); i < size; ++i) {
      const std::string_view text = attributes.value(i);
      switch (kindOf(attributes.id(i))) {
        case Kind::valueType:
          valueType = text;
          break;
        case Kind::cellStyleName:
          styleName = text;
          break;
        case Kind::value:
          value = text;
          break;
        case Kind::columnsRepeated:
          repeat = text;
          break;
        case Kind::formula:
          formula = text;
          break;
        case Kind::booleanValue:
          booleanValue = text;
          break;
        case Kind::dateValue:
          dateValue = text;
          break;
        case Kind::timeValue:
          timeValue = text;
          break;
        case Kind::stringValue:
          stringValue = text;
          break;
        default:
          break;
      }
    }
    if (styleName) cell.style = _styleSlot(*styleName);
    cell.repeat = readRepeatCount(repeat, odsName(Kind::columnsRepeated).qualified);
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
    auto missing = [&](const XmlQName& attribute) -> DecodedValue {
      if (formula) return Absent{};
      throw missingAttribute(element, attribute.qualified);
    };
    switch (source) {
      case ValueSource::number:
        if (!value) return missing(odsName(Kind::value));
        return readNumber(*value, formula.value_or("null"));
      case ValueSource::boolean:
        if (!booleanValue) return missing(odsName(Kind::booleanValue));
        return StringExtension::toLowerCase(*booleanValue) == "true";
      case ValueSource::date:
        if (!dateValue) return missing(odsName(Kind::dateValue));
        return readDate(*dateValue);
      case ValueSource::time:
        if (!timeValue) return missing(odsName(Kind::timeValue));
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
    _builder.addCell(std::move(value), cell.style, cell.repeat);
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
  TableBuilder _builder;
  std::vector<CellFrame> _cells;
  std::size_t _cellDepth = 0;

  ParagraphText _text;
  std::vector<std::size_t> _pieceStarts;
  std::size_t _rubyTextDepth = 0;  // open "text:ruby-text" elements inside the paragraph

  [[nodiscard]] bool _showsText() const { return _text.active() && _rubyTextDepth == 0; }
};

OdsDecoder::OdsDecoder(std::unique_ptr<ZipArchive> archive, CellForm form)
    : SpreadsheetDecoder(std::move(archive), form) {
  _parseContent();
}

void OdsDecoder::_parseContent() {
  if (!_archive->contains(odsContentPart)) {
    throw MissingValueError("Missing '" + std::string(odsContentPart) + "' in the ods package");
  }
  ContentReader reader(*this);
  readPart(*_archive, std::string(odsContentPart), odsVocabulary, reader);
  reader.finish();
}

}  // namespace vellor
