#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/ordered_map.h"
#include "spreadsheet/vo/index.h"
#include "spreadsheet/vo/style.h"

namespace vellor {

using Row = std::vector<std::string>;
// Entries point at shared, immutable styles (Style::defaultStyle() or Style::intern).
using StyleRow = std::vector<const Style*>;

// A rectangular table of cell texts with parallel cell styles, normalised once at construction.
class Sheet {
 public:
  using Indexer = std::function<OrderedMap<std::int64_t>(const Sheet&)>;

  Sheet();
  // Takes the rows over and normalises them in place.
  explicit Sheet(std::vector<Row> data, std::vector<StyleRow> style = {});

  std::vector<Row> data;
  std::vector<StyleRow> style;
  Indexer rowIndexer;
  Indexer columnIndexer;

  // The texts of the first row; throws StateError("No element") without rows.
  [[nodiscard]] std::vector<std::string> getHeaders() const;
  [[nodiscard]] std::int64_t getColumnCount() const;
  [[nodiscard]] std::string toString() const;
  const Index& index() const { return _index; }

  // The shared empty sheet.
  static const Sheet& zero();

 private:
  Index _index;

  void _doUpdate();
  std::size_t _getMaximumRowLength() const;
  void _doAdjustRowsToLength(std::size_t length);
  void _doConvertSpecialCharacters();
  static void _doConvertSpecialCharactersOnCell(std::string& text);
  std::size_t _getEmptyLastColumns() const;
  void _doRemoveLastColumns(std::size_t count);
  std::size_t _getEmptyLastRows() const;
  void _doRemoveLastRows(std::size_t count);
  void _doUpdateIndex();

  static OrderedMap<std::int64_t> _defaultRowIndexer(const Sheet& sheet);
  static OrderedMap<std::int64_t> _defaultColumnIndexer(const Sheet& sheet);
  static const Logger& _logger();
};

}  // namespace vellor
