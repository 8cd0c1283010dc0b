// Decodes an OpenDocument spreadsheet: streams content.xml into tables and cell styles.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "spreadsheet/decoder/spreadsheet_decoder.h"

namespace vellor {

// Decodes an OpenDocument spreadsheet (ods) into tables, streaming its "content.xml".
class OdsDecoder : public SpreadsheetDecoder {
 public:
  explicit OdsDecoder(std::unique_ptr<ZipArchive> archive, CellForm form = CellForm::decoded);

 private:
  class ContentReader;
  class TableBuilder;

  void _parseContent();

  // The cell styles that "content.xml" defines, by style name.
  std::unordered_map<std::string, CellStyle> _cellStylesByName;
  // One style per style name that cells use; the tables point into it (a deque never moves them).
  std::deque<CellStyle> _cellStyles;
};

}  // namespace vellor
