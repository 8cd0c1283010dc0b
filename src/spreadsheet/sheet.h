// The sheet: a normalised table of texts with styles, trailing cuts and its index.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"
#include "core/ordered_map.h"
#include "spreadsheet/cell_store.h"
#include "spreadsheet/row_text.h"
#include "spreadsheet/vo/index.h"
#include "spreadsheet/vo/style.h"

namespace vellor {

using Row = std::vector<std::string>;
// Entries point at shared, immutable styles (Style::defaultStyle() or Style::intern).
using StyleRow = std::vector<const Style*>;

class Sheet;

// One row of a sheet, read in place: its cell texts and their styles.
class SheetRow {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    iterator() = default;
    iterator(const SheetRow* row, std::size_t j) : _row(row), _j(j) {}
    std::string_view operator*() const { return (*_row)[_j]; }
    iterator& operator++() {
      ++_j;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++_j;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a._j == b._j; }

   private:
    const SheetRow* _row = nullptr;
    std::size_t _j = 0;
  };

  SheetRow(const Sheet& sheet, std::size_t i) : _sheet(&sheet), _i(i) {}
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] std::string_view operator[](std::size_t j) const;
  [[nodiscard]] std::string_view front() const { return (*this)[0]; }
  [[nodiscard]] const Style& style(std::size_t j) const;
  [[nodiscard]] iterator begin() const { return {this, 0}; }
  [[nodiscard]] iterator end() const { return {this, size()}; }

 private:
  const Sheet* _sheet;
  std::size_t _i;
};

// The rows of a sheet, read in place.
class SheetRows {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SheetRow;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = SheetRow;
    iterator() = default;
    iterator(const Sheet* sheet, std::size_t i) : _sheet(sheet), _i(i) {}
    SheetRow operator*() const { return {*_sheet, _i}; }
    iterator& operator++() {
      ++_i;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++_i;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a._i == b._i; }

   private:
    const Sheet* _sheet = nullptr;
    std::size_t _i = 0;
  };

  explicit SheetRows(const Sheet& sheet) : _sheet(&sheet) {}
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] SheetRow operator[](std::size_t i) const { return {*_sheet, i}; }
  [[nodiscard]] SheetRow front() const { return {*_sheet, 0}; }
  [[nodiscard]] SheetRow back() const { return {*_sheet, size() - 1}; }
  [[nodiscard]] iterator begin() const { return {_sheet, 0}; }
  [[nodiscard]] iterator end() const { return {_sheet, size()}; }

 private:
  const Sheet* _sheet;
};

// A rectangular table of cell texts with parallel cell styles, normalised once at construction.
// The texts live in an arena shared with the other sheets of the file; every cell is a handle into
// it, every style an index into the sheet's list of distinct styles. Rows are read through views.
// The index is built from the indexers set at construction the first time it is read; like the
// rest of a sheet, it is read from one thread.
class Sheet {
 public:
  using Indexer = std::function<IndexMap(const Sheet&)>;
  // Whether the cell texts handed to the constructor have had the cell rewrite already (a reader
  // that applies convertCellText as it reads), so that normalisation skips it.
  enum class TextState { asRead, converted };
  // What the cell rewrite puts in place of a line feed.
  static constexpr std::string_view lineBreakMarker = "&hrt";

  Sheet();
  // Copies the rows into a store of its own and normalises it.
  explicit Sheet(const std::vector<Row>& data, const std::vector<StyleRow>& style = {});
  // Takes the cells over and normalises them in place. Every cell is absent or a text in `texts`;
  // a cell's style index k stands for styles[k], and index 0 (as every cell beyond a row's own
  // length) for the default style.
  Sheet(std::shared_ptr<TextArena> texts, CellStore cells, std::vector<const Style*> styles,
        TextState state = TextState::asRead);

  Indexer rowIndexer;
  Indexer columnIndexer;

  // The rows of cell texts.
  [[nodiscard]] SheetRows data() const { return SheetRows(*this); }
  [[nodiscard]] std::size_t rowCount() const { return _cells.rowCount(); }
  [[nodiscard]] std::size_t width() const { return _cells.width(); }
  [[nodiscard]] std::string_view text(std::size_t i, std::size_t j) const {
    return CellCodec(*_texts).textOf(_cells.cell(i, j));
  }
  // The style of cell j of row i.
  [[nodiscard]] const Style& style(std::size_t i, std::size_t j) const {
    const std::uint32_t k = _cells.style(i, j);
    return k == 0 ? Style::defaultStyle() : *_styles[k];
  }

  // The texts of the first row; throws StateError("No element") without rows.
  [[nodiscard]] std::vector<std::string> getHeaders() const;
  // The number of texts getHeaders() gives, with the same record of repeated ones, without copying
  // them; throws StateError("No element") without rows.
  [[nodiscard]] std::size_t countHeaders() const;
  [[nodiscard]] std::int64_t getColumnCount() const;
  [[nodiscard]] std::string toString() const;
  // The text of toString, handed to `write` in pieces of about half a megabyte.
  void write(const RowTextWriter::Write& write) const;
  // The same, put together in `buffers`, and each piece changed in place by `edit` (keeping its
  // length) before it goes out. A large sheet is put together in blocks on this thread and a
  // second one while this one writes them, so `edit` may be called on both at once.
  void write(const RowTextWriter::Write& write, PieceBuffers& buffers, RowTextWriter::Edit edit) const;
  const Index& index() const;

  // The shared empty sheet.
  static const Sheet& zero();

  // The rewrite every cell text gets (line feeds, tabs, the trim, single spaces, a leading soft
  // hyphen), and whether a text would come out of it unchanged.
  static std::string convertCellText(std::string_view text) {
    return _doConvertSpecialCharactersOnCell(text);
  }
  static bool isConvertedCellText(std::string_view text);

 private:
  std::shared_ptr<TextArena> _texts;
  CellStore _cells;
  std::vector<const Style*> _styles;
  mutable Index _index;
  mutable bool _indexBuilt = false;
  // The indexers as they were at construction, which the index is built with.
  Indexer _rowIndexerAtConstruction;
  Indexer _columnIndexerAtConstruction;

  void _doUpdate(TextState state);
  std::size_t _getMaximumRowLength() const;
  void _doAdjustRowsToLength(std::size_t length);
  void _doConvertSpecialCharacters();
  static std::string _doConvertSpecialCharactersOnCell(std::string_view text);
  std::size_t _getEmptyLastColumns() const;
  void _doRemoveLastColumns(std::size_t count);
  std::size_t _getEmptyLastRows() const;
  void _doRemoveLastRows(std::size_t count);
  void _doUpdateIndex() const;
  // Rows `first` to `end` (not included) into `writer`.
  void _writeRows(RowTextWriter& writer, std::size_t first, std::size_t end) const;
  // Records the headers that repeat an earlier one, if any, at level severe.
  void _logRepeatedHeaders() const;

  static IndexMap _defaultRowIndexer(const Sheet& sheet);
  static IndexMap _defaultColumnIndexer(const Sheet& sheet);
  static const Logger& _logger();
};

inline std::size_t SheetRow::size() const { return _sheet->width(); }
inline std::string_view SheetRow::operator[](std::size_t j) const { return _sheet->text(_i, j); }
inline const Style& SheetRow::style(std::size_t j) const { return _sheet->style(_i, j); }
inline std::size_t SheetRows::size() const { return _sheet->rowCount(); }

}  // namespace vellor
