// Decodes an Office Open XML workbook: relationships, styles, shared strings, then the worksheets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/xml/xml_document.h"
#include "spreadsheet/decoder/package/opc_package.h"
#include "spreadsheet/decoder/spreadsheet_decoder.h"

namespace vellor {

// Decodes an Office Open XML workbook (xlsx, xlsm) into tables.
class XlsxDecoder : public SpreadsheetDecoder {
 public:
  // `workbookPart` is the archive member of the workbook part; the other parts are found through
  // its relationships.
  explicit XlsxDecoder(std::unique_ptr<ZipArchive> archive,
                       std::string workbookPart = std::string(OpcPackage::defaultWorkbookPart),
                       CellForm form = CellForm::decoded);
  ~XlsxDecoder() override;

 protected:
  // Fields of the package, filled once by the constructor's steps; protected so that tests can
  // inspect them through a probe.
  std::vector<std::int64_t> _numFormats;
  std::unordered_map<std::int64_t, std::string> _numFormatCodes;
  std::unordered_map<std::string, std::string> _worksheetTargets;
  // Ids of the workbook's relationships to sheets that hold no cells to read (chart sheets, dialog
  // sheets, macro sheets) and to any other part that is no worksheet.
  std::unordered_set<std::string> _otherSheetIds;
  std::vector<std::string> _colors;
  std::vector<std::string> _patternBgColors;
  // Never changed after step 6: tables point at its entries.
  std::vector<CellStyle> _cellStyles;
  std::optional<std::string> _stylesTarget;
  std::optional<std::string> _sharedStringsTarget;

 private:
  class SharedStringsReader;
  class SharedStringsTask;
  class WorksheetReader;
  // Thrown while the worksheets are read ahead of the shared strings when the first error in the
  // document is not known for sure: the worksheets are read again with the shared strings in hand.
  struct ReadAgain {};

  // Shared-string item k as a text cell: every cell that uses it refers to that one copy.
  struct SharedStrings {
    std::vector<Cell> cells;
    // Items count against the text limit at every use by their size as read. When the decoder
    // makes sheet texts an item's cell holds the text the sheet shows, which the rewrite may have
    // made longer or shorter: those items are marked, with their size as read.
    std::vector<bool> resized;
    std::unordered_map<std::size_t, std::size_t> sizes;
  };

  // How a numeric cell reads its text, by the number format of its cell format.
  enum class NumberKind : std::uint8_t { number, oneDecimal, text, date, time };

  std::string _workbookPart;
  // Serial dates count from 1904-01-01 instead of 1899-12-30 ("date1904" of the workbook).
  bool _date1904 = false;
  // The styles part, parsed once for steps 2 to 6 and dropped after them.
  std::optional<XmlDocument> _styles;
  bool _stylesRead = false;
  // NumberKind of every cell format, parallel to _numFormats; made once with the styles.
  std::vector<NumberKind> _numberKinds;
  SharedStrings _sharedStrings;
  // A large shared-strings part is read on a thread of its own while the worksheets are read: a
  // cell that uses a shared string not yet in hand gets a mark (Cell::sharedStringMark) that the
  // string replaces as soon as the part is read. Null once the strings are in hand.
  std::unique_ptr<SharedStringsTask> _sharedStringsTask;
  // While marks may be made: the most text the worksheets' reading counted, or asked room for,
  // at any moment. With the shared strings' text it bounds what the budget would have held had
  // they been read first.
  std::int64_t _textPeakWhileAhead = 0;

  void _parseRelations();
  void _parseFormattingIndexes();
  void _parseNumberFormatting();
  // The NumberKind of every cell format, by its number format's code or built-in id.
  void _classifyNumberFormats();
  void _parseColors();
  void _parsePatternFills();
  void _parseCellStyleDefinitions();
  void _parseSharedStrings();
  void _parseContent();
  // Reads the workbook part and every worksheet (step 8).
  void _readSheets();
  void _parseTable(const XmlNode& sheet);
  // Takes the shared strings read on their own thread over, waiting for them; throws their error.
  void _takeSharedStrings();
  // Whether the shared strings read on their own thread are read by now.
  [[nodiscard]] bool _sharedStringsReadMeanwhile() const;
  // The shared strings taken over (waiting for them; throws their error), and the tables and the
  // budget as they were before the worksheets were read (`before`), for reading them again.
  void _startOverWithSharedStrings(const DecodingBudget& before);
  // Once the shared strings are in hand: every mark in `table` replaced, and their text counted.
  // Throws ReadAgain when a mark lies outside the strings or the text might have gone beyond the
  // budget before the marks' places.
  void _replaceMarks(SpreadsheetTable& table);

  // The part read whole and parsed with these names, or nothing when the archive lacks it.
  [[nodiscard]] static std::optional<XmlDocument> _readPart(const ZipArchive& archive, std::string_view name,
                                                            const XmlVocabulary& vocabulary);
  // Package path of a relationship target of the workbook part.
  [[nodiscard]] std::string _partPath(std::string_view target) const;
  // The document of the styles part, or null when there is no target or no such member.
  const XmlNode* _stylesDocument();
  // Counts `bytes` more text in the budget; throws LimitError beyond it.
  void _holdText(std::size_t bytes, std::string_view partName);
  // Throws LimitError when `bytes` more text would not fit, counting nothing.
  void _checkTextFits(std::size_t bytes, std::string_view partName);
  // Fill id of an "xf" element: "fillId" trimmed, an integer text as its value, "true" in any case
  // as 1, anything else as 0.
  static std::int64_t _getColorIndex(const XmlNode& xf);
  // Appends one direct text node of an element to that element's text, CR LF as LF. An element's
  // text is its direct text nodes only: character-data sections, comments, processing instructions
  // and child elements never reach this.
  static void _parseValue(std::string_view textNode, std::string& value);
  // The same for the text of strings (shared strings, inline strings, "str" and "e" values): each
  // "_xHHHH_" escape stands for the UTF-16 code unit HHHH, and CR LF is folded after decoding.
  static void _parseStringValue(std::string_view textNode, std::string& value);
};

}  // namespace vellor
