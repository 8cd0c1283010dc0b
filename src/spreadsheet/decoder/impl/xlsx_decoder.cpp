// Decodes an Office Open XML workbook: relationships, styles, shared strings, then the worksheets.
#include "spreadsheet/decoder/impl/xlsx_decoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/ascii.h"
#include "core/text/number_text.h"
#include "core/text/utf8.h"
#include "core/text/whitespace.h"
#include "spreadsheet/decoder/impl/xlsx_names.h"
#include "spreadsheet/decoder/impl/xlsx_rich_text.h"
#include "spreadsheet/decoder/package/package_names.h"
#include "spreadsheet/decoder/package/part_stream.h"
#include "spreadsheet/vo/default_colors.h"

namespace vellor {

namespace {

// The default indexed colours of ECMA-376 Part 1 (indexes 0 to 63).
constexpr std::array<std::string_view, 64> builtInPalette = {
    "FF000000", "FFFFFFFF", "FFFF0000", "FF00FF00", "FF0000FF", "FFFFFF00", "FFFF00FF", "FF00FFFF",
    "FF000000", "FFFFFFFF", "FFFF0000", "FF00FF00", "FF0000FF", "FFFFFF00", "FFFF00FF", "FF00FFFF",
    "FF800000", "FF008000", "FF000080", "FF808000", "FF800080", "FF008080", "FFC0C0C0", "FF808080",
    "FF9999FF", "FF993366", "FFFFFFCC", "FFCCFFFF", "FF660066", "FFFF8080", "FF0066CC", "FFCCCCFF",
    "FF000080", "FFFF00FF", "FFFFFF00", "FF00FFFF", "FF800080", "FF800000", "FF008080", "FF0000FF",
    "FF00CCFF", "FFCCFFFF", "FFCCFFCC", "FFFFFF99", "FF99CCFF", "FFFF99CC", "FFCC99FF", "FFFFCC99",
    "FF3366FF", "FF33CCCC", "FF99CC00", "FFFFCC00", "FFFF9900", "FFFF6600", "FF666699", "FF969696",
    "FF003366", "FF339966", "FF003300", "FF333300", "FF993300", "FF993366", "FF333399", "FF333333",
};

constexpr std::string_view white = defaultBackgroundColor;

// An attribute taken as text: "null" when the element lacks it.
std::string attributeText(const XmlNode& element, XmlNameId name) {
  auto value = element.attribute(name);
  return value ? std::string(*value) : std::string("null");
}

// Where the next "_xHHHH_" escape begins, from `from` on.
std::size_t findEscape(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find("_x", from); at != std::string_view::npos; at = text.find("_x", at + 1)) {
    if (at + 7 <= text.size() && isAsciiHexDigit(text[at + 2]) && isAsciiHexDigit(text[at + 3]) &&
        isAsciiHexDigit(text[at + 4]) && isAsciiHexDigit(text[at + 5]) && text[at + 6] == '_') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Decodes the escapes of an ST_Xstring: "_xHHHH_" is the UTF-16 code unit HHHH. A surrogate pair
// written as two escapes in a row is one character; a surrogate without its partner is U+FFFD.
void appendUnescaped(std::string_view text, std::string& out) {
  constexpr char32_t replacement = 0xFFFD;
  std::size_t at = 0;
  char32_t high = 0;  // a leading surrogate waiting for its trailing one
  for (;;) {
    const std::size_t found = findEscape(text, at);
    if (high != 0 && found != at) {
      appendCodePoint(out, replacement);
      high = 0;
    }
    if (found == std::string_view::npos) {
      out.append(text.substr(at));
      return;
    }
    out.append(text.substr(at, found - at));
    at = found + 7;
    char32_t unit = 0;
    for (std::size_t i = found + 2; i < found + 6; ++i)
      unit = unit * 16 + static_cast<std::uint32_t>(asciiHexValue(text[i]));
    const bool leading = unit >= 0xD800 && unit <= 0xDBFF;
    const bool trailing = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high != 0) {
      if (trailing) {
        appendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
        continue;
      }
      appendCodePoint(out, replacement);
      high = 0;
    }
    if (leading) {
      high = unit;
    } else {
      appendCodePoint(out, trailing ? replacement : unit);
    }
  }
}

}  // namespace

XlsxDecoder::XlsxDecoder(std::unique_ptr<ZipArchive> archive, std::string workbookPart, CellForm form)
    : SpreadsheetDecoder(std::move(archive), form), _workbookPart(std::move(workbookPart)) {
  _parseRelations();
  _parseFormattingIndexes();
  _parseNumberFormatting();
  _classifyNumberFormats();
  _parseColors();
  _parsePatternFills();
  _parseCellStyleDefinitions();
  _styles.reset();
  _parseSharedStrings();
  _parseContent();
  // The cells refer to the shared strings in the arena; the list of them is no longer needed.
  _sharedStrings = SharedStrings{};
}

std::optional<XmlDocument> XlsxDecoder::_readPart(const ZipArchive& archive, std::string_view name,
                                                  const XmlVocabulary& vocabulary) {
  const std::optional<std::string> member = OpcPackage::memberName(archive, name);
  if (!member) return std::nullopt;
  auto bytes = archive.read(*member, maxWholePartSize);
  if (!bytes) return std::nullopt;
  return XmlDocument::parse(*bytes, *member, vocabulary);
}

std::string XlsxDecoder::_partPath(std::string_view target) const {
  return OpcPackage::resolveTarget(_workbookPart, target);
}

namespace {

// Counts `bytes` more text in `budget`; throws LimitError beyond it.
void holdText(DecodingBudget& budget, std::size_t bytes, std::string_view partName) {
  if (!budget.chargeText(static_cast<std::int64_t>(bytes))) {
    throw LimitError("The workbook holds more than " + std::to_string(maxDecodedTextBytes) +
                     " bytes of text (reading '" + std::string(partName) + "')");
  }
}

// Throws LimitError when `bytes` more text would not fit in `budget`, counting nothing.
void checkTextFits(DecodingBudget& budget, std::size_t bytes, std::string_view partName) {
  if (!budget.textFits(static_cast<std::int64_t>(bytes))) holdText(budget, bytes, partName);
}

}  // namespace

void XlsxDecoder::_holdText(std::size_t bytes, std::string_view partName) {
  holdText(_budget, bytes, partName);
  if (_sharedStringsTask) _textPeakWhileAhead = std::max(_textPeakWhileAhead, _budget.textBytes());
}

void XlsxDecoder::_checkTextFits(std::size_t bytes, std::string_view partName) {
  checkTextFits(_budget, bytes, partName);
  if (_sharedStringsTask) {
    _textPeakWhileAhead =
        std::max(_textPeakWhileAhead, addSaturated(_budget.textBytes(), static_cast<std::int64_t>(bytes)));
  }
}

void XlsxDecoder::_parseValue(std::string_view textNode, std::string& value) {
  if (std::memchr(textNode.data(), '\r', textNode.size()) == nullptr) {
    value.append(textNode);
  } else {
    value += _normalizeNewLine(textNode);
  }
}

void XlsxDecoder::_parseStringValue(std::string_view textNode, std::string& value) {
  if (findEscape(textNode, 0) == std::string_view::npos) {
    _parseValue(textNode, value);
    return;
  }
  // A line end written in the part is one line feed to an XML reader before the escapes are
  // decoded, so an escaped CR before a written CR LF still makes a single line break.
  std::string raw;
  if (std::memchr(textNode.data(), '\r', textNode.size()) != nullptr) {
    raw = _normalizeNewLine(textNode);
    textNode = raw;
  }
  std::string decoded;
  decoded.reserve(textNode.size());
  appendUnescaped(textNode, decoded);
  _parseValue(decoded, value);
}

void XlsxDecoder::_parseRelations() {
  const std::string relationsPart = OpcPackage::relationshipsPart(_workbookPart);
  auto document = _readPart(*_archive, relationsPart, packageVocabulary);
  if (!document) return;
  auto missing = [&](std::string_view what) {
    return MissingValueError(std::string(what) + " in '" + relationsPart + "'");
  };
  for (const XmlNode* relationship : document->document().descendants(pkg::relationship)) {
    auto type = relationship->attribute(pkg::attr::type);
    if (!type) continue;
    const std::string_view kind = OpcPackage::relationshipKind(*type);
    if (kind == "styles") {
      auto target = relationship->attribute(pkg::attr::target);
      if (!target) throw missing("styles relationship without 'Target'");
      _stylesTarget = std::string(*target);
    } else if (kind == "worksheet") {
      auto id = relationship->attribute(pkg::attr::id);
      if (!id) throw missing("worksheet relationship without 'Id'");
      auto target = relationship->attribute(pkg::attr::target);
      if (!target) throw missing("worksheet relationship without 'Target'");
      _worksheetTargets.insert_or_assign(std::string(*id), std::string(*target));
    } else if (kind == "sharedStrings") {
      auto target = relationship->attribute(pkg::attr::target);
      if (!target) throw missing("shared-strings relationship without 'Target'");
      _sharedStringsTarget = std::string(*target);
    } else if (auto id = relationship->attribute(pkg::attr::id)) {
      _otherSheetIds.insert(std::string(*id));
    }
  }
}

const XmlNode* XlsxDecoder::_stylesDocument() {
  if (!_stylesRead) {
    _stylesRead = true;
    if (_stylesTarget) _styles = _readPart(*_archive, _partPath(*_stylesTarget), xlsxVocabulary);
  }
  return _styles ? &_styles->document() : nullptr;
}

void XlsxDecoder::_parseFormattingIndexes() {
  const XmlNode* document = _stylesDocument();
  if (document == nullptr) return;
  // A styles part without cell formats leaves the list empty: every cell reads as General.
  const XmlNode* cellXfs = document->firstDescendant(sml::cellXfs);
  if (cellXfs == nullptr) return;
  for (const XmlNode* xf : cellXfs->childElements(sml::xf)) {
    auto id = xf->attribute(sml::attr::numFmtId);
    _numFormats.push_back(id ? parseIntegerText(*id) : 0);
  }
}

void XlsxDecoder::_parseNumberFormatting() {
  const XmlNode* document = _stylesDocument();
  if (document == nullptr) return;
  const XmlNode* numFmts = document->firstDescendant(sml::numFmts);
  if (numFmts == nullptr) return;
  for (const XmlNode* numFmt : numFmts->childElements(sml::numFmt)) {
    auto id = numFmt->attribute(sml::attr::numFmtId);
    if (!id) continue;
    _numFormatCodes.insert_or_assign(parseIntegerText(*id), attributeText(*numFmt, sml::attr::formatCode));
  }
}

void XlsxDecoder::_classifyNumberFormats() {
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
}

void XlsxDecoder::_parseColors() {
  if (const XmlNode* document = _stylesDocument()) {
    if (const XmlNode* indexedColors = document->firstDescendant(sml::indexedColors)) {
      for (const XmlNode* rgbColor : indexedColors->childElements(sml::rgbColor)) {
        _colors.push_back(attributeText(*rgbColor, sml::attr::rgb));
      }
    }
  }
  // A package palette of fewer than 64 colours extends the built-in one (its first colour gets
  // index 64); a full one replaces it.
  if (_colors.size() < builtInPalette.size()) {
    _colors.insert(_colors.begin(), builtInPalette.begin(), builtInPalette.end());
  }
}

void XlsxDecoder::_parsePatternFills() {
  const XmlNode* document = _stylesDocument();
  if (document == nullptr) return;
  for (const XmlNode* patternFill : document->descendants(sml::patternFill)) {
    if (patternFill->children.empty()) {
      _patternBgColors.push_back(attributeText(*patternFill, sml::attr::patternType));
      continue;
    }
    for (const XmlNode* bgColor : patternFill->childElements(sml::bgColor)) {
      std::string rgb = attributeText(*bgColor, sml::attr::rgb);
      std::string indexed = attributeText(*bgColor, sml::attr::indexed);
      if (rgb != "null" || indexed == "null") {
        _patternBgColors.push_back(std::move(rgb));
        continue;
      }
      std::int64_t index = tryParseIntegerText(indexed).value_or(-1);
      if (index >= 0 && index < static_cast<std::int64_t>(_colors.size())) {
        _patternBgColors.push_back(_colors[static_cast<std::size_t>(index)]);
      } else {
        _patternBgColors.push_back(std::move(indexed));
      }
    }
  }
}

std::int64_t XlsxDecoder::_getColorIndex(const XmlNode& xf) {
  auto fillId = xf.attribute(sml::attr::fillId);
  if (!fillId) return 0;
  std::string_view text = trimWhitespace(*fillId);
  if (auto value = tryParseIntegerText(text)) return *value;
  return StringExtension::equalsIgnoreCase(text, "true") ? 1 : 0;
}

void XlsxDecoder::_parseCellStyleDefinitions() {
  const XmlNode* document = _stylesDocument();
  if (document == nullptr || document->firstDescendant(sml::cellStyleXfs) == nullptr) return;
  const XmlNode* cellXfs = document->firstDescendant(sml::cellXfs);
  if (cellXfs == nullptr) return;
  auto pick = [](std::string_view colour) {
    return colour == "none" || colour.empty() ? std::string(white) : std::string(colour);
  };
  for (const XmlNode* xf : cellXfs->childElements(sml::xf)) {
    std::int64_t i = _getColorIndex(*xf);
    std::string background;
    if (i >= 0 && i < static_cast<std::int64_t>(_patternBgColors.size())) {
      background = pick(_patternBgColors[static_cast<std::size_t>(i)]);
    } else if (i >= 0 && i < static_cast<std::int64_t>(_colors.size())) {
      background = pick(_colors[static_cast<std::size_t>(i)]);
    } else {
      background = white;
    }
    // Digits alone name no colour here: an "indexed" number beyond the palette (64, the system
    // background) or an "rgb" of zeros (transparent black) leaves the cell white.
    if (StringExtension::isInteger(background)) background = white;
    _cellStyles.push_back(CellStyle{std::string(defaultFontColor), std::move(background)});
  }
}

// Streams the shared-strings part: one entry per "si" element anywhere, in the order of their
// start tags, each holding the rich text inside it, into `strings`, their texts into `arena`.
class XlsxDecoder::SharedStringsReader final : public XmlEventHandler {
 public:
  SharedStringsReader(SharedStrings& strings, TextArena& arena, SheetTexts* sheetTexts,
                      DecodingBudget& budget, std::string partName)
      : _strings(strings),
        _arena(arena),
        _sheetTexts(sheetTexts),
        _budget(budget),
        _partName(std::move(partName)) {}

  void startElement(const XmlName& name, const XmlAttributes& attributes) override {
    ++_depth;
    if (_depth == 1 && name.id == sml::sst) _reserve(attributes);
    if (name.id == sml::si) {
      if (_items.empty()) _text.clear();
      holdText(_budget, sizeof(Cell), _partName);
      _items.push_back(OpenItem{_depth, _strings.cells.size(), _text.slotCount()});
      _strings.cells.push_back(Cell());
      if (_sheetTexts != nullptr) _strings.resized.push_back(false);
    } else if (!_items.empty()) {
      _text.startElement(name, _depth);
    }
  }

  void endElement(const XmlName& name) override {
    if (!_items.empty()) {
      if (_items.back().depth == _depth && name.id == sml::si) {
        _parseSharedString();
      } else {
        _text.endElement(name, _depth);
      }
    }
    --_depth;
  }

  // A CDATA section is character data like any other text node.
  void cdata(std::string_view node) override { text(node); }

  void text(std::string_view node) override {
    if (_items.empty()) return;
    _text.text(node, _depth, &XlsxDecoder::_parseStringValue);
    checkTextFits(_budget, _text.bytes(), _partName);
  }

 private:
  struct OpenItem {
    std::size_t depth;
    std::size_t index;
    std::size_t firstSlot;
  };

  SharedStrings& _strings;
  TextArena& _arena;
  SheetTexts* _sheetTexts;
  DecodingBudget& _budget;
  std::string _partName;
  std::size_t _depth = 0;
  std::vector<OpenItem> _items;  // more than one only when items nest
  XlsxRichText _text;
  std::string _scratch;

  // Closes the innermost open item.
  void _parseSharedString() {
    OpenItem item = _items.back();
    _items.pop_back();
    std::size_t size = _text.size(item.firstSlot);
    holdText(_budget, size, _partName);
    _scratch.clear();
    _text.appendTo(_scratch, item.firstSlot);
    if (_sheetTexts != nullptr) {
      const Cell cell = _sheetTexts->uniqueText(_scratch);
      _strings.cells[item.index] = cell;
      if (CellCodec(_arena).textOf(cell).size() != _scratch.size()) {
        _strings.resized[item.index] = true;
        _strings.sizes[item.index] = _scratch.size();
      }
    } else {
      _strings.cells[item.index] = CellCodec(_arena).text(_scratch);
    }
  }

  // Room for the items the part announces, within reason.
  void _reserve(const XmlAttributes& attributes) {
    auto count = attributes.get(sml::attr::uniqueCount);
    if (!count) return;
    auto value = tryParseIntegerText(*count);
    if (value && *value > 0) {
      const auto items = static_cast<std::size_t>(std::min<std::int64_t>(*value, 1 << 22));
      _strings.cells.reserve(items);
      if (_sheetTexts != nullptr) _strings.resized.reserve(items);
    }
  }
};

// Reads the shared-strings part on a thread of its own, into an arena, a budget and a list of its
// own; the decoder takes them over once they are read.
class XlsxDecoder::SharedStringsTask {
 public:
  SharedStringsTask(const ZipArchive& archive, std::string part, bool sheetTexts)
      : _part(std::move(part)), _sheetTexts(sheetTexts ? std::make_unique<SheetTexts>(_arena) : nullptr) {
    _thread = std::thread([this, &archive] {
      try {
        SharedStringsReader reader(_strings, _arena, _sheetTexts.get(), _budget, _part);
        readPart(archive, _part, xlsxVocabulary, reader);
      } catch (...) {
        _failure = std::current_exception();
      }
      _done.store(true, std::memory_order_release);
    });
  }
  // Waits for the reading, which ends by itself.
  ~SharedStringsTask() {
    if (_thread.joinable()) _thread.join();
  }
  SharedStringsTask(const SharedStringsTask&) = delete;
  SharedStringsTask& operator=(const SharedStringsTask&) = delete;

  // Whether the reading has ended (wait() then returns at once).
  [[nodiscard]] bool done() const { return _done.load(std::memory_order_acquire); }
  // Waits for the reading to end; throws its error.
  void wait() {
    if (_thread.joinable()) _thread.join();
    if (_failure) std::rethrow_exception(_failure);
  }
  [[nodiscard]] SharedStrings& strings() { return _strings; }
  [[nodiscard]] TextArena& arena() { return _arena; }
  [[nodiscard]] std::int64_t textBytes() const { return _budget.textBytes(); }
  // The decoder has taken the strings and their arena over.
  bool taken = false;

 private:
  std::string _part;
  TextArena _arena;
  std::unique_ptr<SheetTexts> _sheetTexts;
  DecodingBudget _budget;
  SharedStrings _strings;
  std::exception_ptr _failure;
  std::atomic<bool> _done{false};
  std::thread _thread;
};

void XlsxDecoder::_parseSharedStrings() {
  if (!_sharedStringsTarget) return;
  const std::optional<std::string> partName =
      OpcPackage::memberName(*_archive, _partPath(*_sharedStringsTarget));
  if (!partName) return;
  // A large part is read beside the worksheets; the cells that use its strings are marked until
  // it is read.
  if (readsOnItsOwnThread(*_archive, *partName)) {
    _sharedStringsTask = std::make_unique<SharedStringsTask>(*_archive, *partName, _sheetTexts != nullptr);
    return;
  }
  SharedStringsReader reader(_sharedStrings, *_texts, _sheetTexts.get(), _budget, *partName);
  readPart(*_archive, *partName, xlsxVocabulary, reader);
}

XlsxDecoder::~XlsxDecoder() = default;

bool XlsxDecoder::_sharedStringsReadMeanwhile() const {
  return _sharedStringsTask && _sharedStringsTask->done();
}

void XlsxDecoder::_startOverWithSharedStrings(const DecodingBudget& before) {
  const std::int64_t sharedText = _sharedStringsTask->textBytes();
  _takeSharedStrings();
  _sharedStringsTask.reset();
  _tables = OrderedMap<SpreadsheetTable>{};
  _budget = before;
  _textPeakWhileAhead = 0;
  // Within the limit: the shared strings' own reading kept to it.
  if (!_budget.chargeText(sharedText)) holdText(_budget, 0, _workbookPart);
}

void XlsxDecoder::_takeSharedStrings() {
  _sharedStringsTask->wait();
  if (_sharedStringsTask->taken) return;
  const std::uint64_t moved = _texts->takeOver(std::move(_sharedStringsTask->arena()));
  _sharedStrings = std::move(_sharedStringsTask->strings());
  for (Cell& cell : _sharedStrings.cells) cell = cell.movedBy(moved);
  _sharedStringsTask->taken = true;
}

void XlsxDecoder::_replaceMarks(SpreadsheetTable& table) {
  const std::int64_t sharedText = _sharedStringsTask->textBytes();
  _takeSharedStrings();
  const CellCodec codec(*_texts);
  const std::size_t count = _sharedStrings.cells.size();
  std::int64_t markedText = 0;
  bool outside = false;
  table.store.forEachCell([&](Cell& cell) {
    if (!cell.isSharedStringMark()) return;
    const std::uint64_t k = cell.markedIndex();
    if (k >= count) {
      outside = true;
      return;
    }
    const auto index = static_cast<std::size_t>(k);
    const Cell shared = _sharedStrings.cells[index];
    markedText = addSaturated(
        markedText, static_cast<std::int64_t>(_sharedStrings.resized.empty() || !_sharedStrings.resized[index]
                                                  ? codec.textOf(shared).size()
                                                  : _sharedStrings.sizes.at(index)));
    cell = shared;
  });
  // Had the strings been read first, the text held at any moment would have been at most theirs,
  // the marked cells' and the most the worksheets counted; within the limit, no step failed.
  if (outside ||
      addSaturated(addSaturated(sharedText, markedText), _textPeakWhileAhead) > maxDecodedTextBytes) {
    throw ReadAgain{};
  }
  if (!_budget.chargeText(sharedText + markedText)) throw ReadAgain{};
  _sharedStringsTask.reset();
}

}  // namespace vellor
