// The frame of the workbook decoders: the factory and the steps both decoders share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ordered_map.h"
#include "core/zip/zip_archive.h"
#include "spreadsheet/decoder/decoding_budget.h"
#include "spreadsheet/decoder/models/spreadsheet_table.h"
#include "spreadsheet/sheet_texts.h"

namespace vellor {

// What a decoder makes of the cells it reads: their decoded values, or the texts a sheet shows for
// them (see SheetTexts), which the workbook import asks for.
enum class CellForm { decoded, sheetText };

// Base of the workbook decoders: opens the package and holds the decoded tables by sheet name.
class SpreadsheetDecoder {
 public:
  virtual ~SpreadsheetDecoder();
  SpreadsheetDecoder(const SpreadsheetDecoder&) = delete;
  SpreadsheetDecoder& operator=(const SpreadsheetDecoder&) = delete;

  // Opens the bytes as a ZIP package and decodes every sheet. Throws FormatError for bytes that are
  // no ZIP, UnsupportedError("Spreadsheet format unsupported"), UnsupportedError naming
  // `fileName` for a password-protected workbook or a legacy binary one, and whatever the decoder
  // raises.
  [[nodiscard]] static std::unique_ptr<SpreadsheetDecoder> decodeBytes(std::string bytes,
                                                                       std::string_view fileName = "workbook",
                                                                       CellForm form = CellForm::decoded);

  [[nodiscard]] const OrderedMap<SpreadsheetTable>& tables() const { return _tables; }
  // Hands the tables over (the import frees each once its sheet is built).
  [[nodiscard]] OrderedMap<SpreadsheetTable> takeTables() { return std::move(_tables); }
  // Frees the package and the file's bytes under it: every part is read once the decoder is made.
  void releaseArchive() { _archive.reset(); }

 protected:
  SpreadsheetDecoder(std::unique_ptr<ZipArchive> archive, CellForm form);

  std::unique_ptr<ZipArchive> _archive;
  // The texts of every table of the workbook, shared strings included.
  std::shared_ptr<TextArena> _texts = std::make_shared<TextArena>();
  OrderedMap<SpreadsheetTable> _tables;
  // What the tables hold so far against the decoding limits.
  DecodingBudget _budget;
  // Makes the cells when the decoder is asked for sheet texts; null when it is asked for values.
  std::unique_ptr<SheetTexts> _sheetTexts;

  static const std::map<std::string, std::string>& _spreasheetExtensionMap();
  static std::unique_ptr<SpreadsheetDecoder> _newSpreadsheetDecoder(std::unique_ptr<ZipArchive> archive,
                                                                    std::string_view fileName = "workbook",
                                                                    CellForm form = CellForm::decoded);

  static void _normalizeTable(SpreadsheetTable& table);
  // Checks the table's size against maxTableCells (RangeError naming the sheet), then normalises.
  static void _normalizeTable(SpreadsheetTable& table, std::string_view sheetName);
  static void _countFilledRow(SpreadsheetTable& table, std::span<const Cell> values);
  // `length` is the number of values of the row so far, `value` the one just appended.
  static void _countFilledColumn(SpreadsheetTable& table, std::size_t length, Cell value);
  static bool _isEmptyRow(std::span<const Cell> row);
  static bool _isNotEmptyRow(std::span<const Cell> row) { return !_isEmptyRow(row); }
  // Every CR LF becomes LF; a lone CR stays.
  static std::string _normalizeNewLine(std::string_view text);
};

}  // namespace vellor
