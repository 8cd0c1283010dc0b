// Compact storage of a table's cells and texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {

// Append-only storage for the texts of one file. Texts are copied into large blocks and known by
// their offset: nothing is allocated per text, and a text used by many cells is stored once.
// Offsets are 32-bit, so one arena holds up to 4 GiB; the texts of a file are held to far less.
class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // Copies `text` in and gives its offset.
  std::uint64_t append(std::string_view text) {
    std::uint64_t offset = 0;
    char* to = reserve(text.size(), offset);
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    return offset;
  }
  // Room for `size` bytes that the caller fills at once; `offset` is set to where they stand.
  char* reserve(std::size_t size, std::uint64_t& offset);
  // Takes a whole text over without copying it (the bytes of a file whose cells are mostly pieces
  // of it); gives where it stands and the text in its new place.
  std::string_view adopt(std::string text, std::uint64_t& offset);
  // Takes bytes held elsewhere (a mapped file) over without copying them: `owner` keeps them as
  // long as the arena lives. Gives where they stand.
  void adopt(std::shared_ptr<const void> owner, std::string_view bytes, std::uint64_t& offset);
  // Takes every text of `other` (filled on another thread, say) over without copying it, behind
  // the texts here; gives how far they moved: a text at offset o of `other` stands at o + the
  // result (see Cell::movedBy). `other` is left empty.
  std::uint64_t takeOver(TextArena&& other);

  [[nodiscard]] const char* at(std::uint64_t offset) const {
    return _slots[offset >> blockShift] + (offset & blockMask);
  }
  [[nodiscard]] std::string_view view(std::uint64_t offset, std::size_t size) const {
    return size == 0 ? std::string_view("", 0) : std::string_view(at(offset), size);
  }

 private:
  static constexpr unsigned blockShift = 20;  // 1 MiB blocks
  static constexpr std::uint64_t blockSize = std::uint64_t{1} << blockShift;
  static constexpr std::uint64_t blockMask = blockSize - 1;

  // One entry per 1 MiB of offsets; a text larger than a block has a block of its own that
  // covers several entries.
  std::vector<char*> _slots;
  std::vector<std::unique_ptr<char[]>> _blocks;
  std::vector<std::unique_ptr<std::string>> _adopted;
  std::vector<std::shared_ptr<const void>> _owners;
  std::uint64_t _next = 0;  // offset of the first free byte of the current block
  std::uint64_t _end = 0;   // offset one past the current block
  std::uint64_t _nextBlockBytes = firstBlockBytes;

  static constexpr std::uint64_t firstBlockBytes = 4096;
};

// What a cell holds.
enum class CellKind : std::uint8_t { absent, text, integer, real, boolean };

// One cell in 8 bytes. The low three bits tell the form; the others hold the value itself or
// where in the arena it stands (offsets are 32-bit):
//
//    63          35 34                3 2   0
//   +--------------+-------------------+-----+
//   |    length    |      offset       | 001 |  short text: `length` bytes at `offset`
//   |      0       |      offset       | 010 |  long text: its 64-bit length, then its bytes
//   |  value: 61 bits, two's complement | 011 |  integer from -2^60 to 2^60 - 1
//   |      0       |      offset       | 100 |  any other integer: 8 bytes at `offset`
//   |      0       |      offset       | 101 |  double: 8 bytes at `offset`
//   |      0                       | b | 110 |  boolean b (bit 3)
//   |      0                           | 000 |  absent: every bit 0
//   |  index of a shared string         | 111 |  a decoder's mark, never in a finished table
//   +----------------------------------+-----+
//
// - A cell means something only together with the arena that made it (CellCodec); every table of
//   a workbook, and the sheet made of it, uses the workbook's one arena.
// - The empty text is a short text of length 0 (at any offset); absent is the one all-zero cell.
// - Texts of up to 2^29 - 1 bytes are short, so a text that stands in the arena already (a field
//   of a delimited file) can be referred to where it stands.
class Cell {
 public:
  Cell() = default;
  [[nodiscard]] static Cell text(std::uint64_t offset, std::size_t size) {
    if (size <= maxShortText) return Cell(shortText | offset << 3 | std::uint64_t{size} << lengthShift);
    return Cell(longText | offset << 3);  // the length stands in the arena before the text
  }
  [[nodiscard]] static Cell boolean(bool value) { return Cell(booleanTag | (value ? 8u : 0u)); }

  [[nodiscard]] CellKind kind() const {
    switch (_bits & tagMask) {
      case shortText:
      case longText:
        return CellKind::text;
      case smallInteger:
      case largeInteger:
        return CellKind::integer;
      case realTag:
        return CellKind::real;
      case booleanTag:
        return CellKind::boolean;
      default:
        return CellKind::absent;
    }
  }
  [[nodiscard]] bool isAbsent() const { return _bits == 0; }
  [[nodiscard]] bool isText() const { return kind() == CellKind::text; }
  // Absent or the empty text: what a sheet shows as an empty cell.
  [[nodiscard]] bool isEmptyText() const {
    return _bits == 0 || (_bits & (tagMask | lengthMask)) == shortText;
  }
  [[nodiscard]] std::uint64_t bits() const { return _bits; }
  friend bool operator==(Cell a, Cell b) { return a._bits == b._bits; }

  // The cell of the same value once the texts of its arena moved `by` bytes (TextArena::takeOver).
  [[nodiscard]] Cell movedBy(std::uint64_t by) const {
    switch (_bits & tagMask) {
      case shortText:
      case longText:
      case largeInteger:
      case realTag:
        return Cell(_bits + (by << 3));
      default:
        return *this;
    }
  }

  // A mark a decoder leaves for shared string `index` while the shared strings are still being
  // read; it replaces every mark before it hands its table over. No other code meets one.
  [[nodiscard]] static Cell sharedStringMark(std::uint64_t index) { return Cell(markTag | index << 3); }
  [[nodiscard]] bool isSharedStringMark() const { return (_bits & tagMask) == markTag; }
  [[nodiscard]] std::uint64_t markedIndex() const { return _bits >> 3; }

 private:
  friend class CellCodec;
  static constexpr std::uint64_t tagMask = 7;
  static constexpr std::uint64_t shortText = 1;
  static constexpr std::uint64_t longText = 2;
  static constexpr std::uint64_t smallInteger = 3;
  static constexpr std::uint64_t largeInteger = 4;
  static constexpr std::uint64_t realTag = 5;
  static constexpr std::uint64_t booleanTag = 6;
  static constexpr std::uint64_t markTag = 7;
  static constexpr int lengthShift = 35;
  static constexpr std::size_t maxShortText = (std::size_t{1} << 29) - 1;
  static constexpr std::uint64_t lengthMask = ~((std::uint64_t{1} << lengthShift) - 1);

  explicit Cell(std::uint64_t bits) : _bits(bits) {}
  std::uint64_t _bits = 0;
};

static_assert(sizeof(Cell) == 8);

// Turns values into cells and cells back into values, over one arena.
class CellCodec {
 public:
  explicit CellCodec(TextArena& arena) : _arena(&arena) {}

  // A cell of the text at `offset`, already in the arena.
  [[nodiscard]] static Cell textAt(std::uint64_t offset, std::size_t size) {
    return Cell::text(offset, size);
  }
  // Whether textAt can refer to a text of `size` bytes where it stands: longer texts are stored
  // with their length before them, so they are copied in (text()).
  [[nodiscard]] static bool fitsInPlace(std::size_t size) { return size <= Cell::maxShortText; }
  // A cell holding a copy of `text`.
  Cell text(std::string_view text) {
    if (text.size() <= Cell::maxShortText) return Cell::text(_arena->append(text), text.size());
    std::uint64_t offset = 0;
    char* to = _arena->reserve(sizeof(std::uint64_t) + text.size(), offset);
    const std::uint64_t size = text.size();
    std::memcpy(to, &size, sizeof size);
    std::memcpy(to + sizeof size, text.data(), text.size());
    return Cell::text(offset, text.size());
  }
  Cell integer(std::int64_t value) {
    if (value >= -(std::int64_t{1} << 60) && value < (std::int64_t{1} << 60)) {
      return Cell(Cell::smallInteger | static_cast<std::uint64_t>(value) << 3);
    }
    return Cell(Cell::largeInteger | _word(&value) << 3);
  }
  Cell real(double value) { return Cell(Cell::realTag | _word(&value) << 3); }
  [[nodiscard]] static Cell boolean(bool value) { return Cell::boolean(value); }
  // The text of a text cell; the empty text for any other.
  [[nodiscard]] std::string_view textOf(Cell cell) const {
    const std::uint64_t bits = cell._bits;
    if ((bits & Cell::tagMask) == Cell::shortText) {
      return _arena->view((bits >> 3) & 0xFFFFFFFFu, static_cast<std::size_t>(bits >> Cell::lengthShift));
    }
    if ((bits & Cell::tagMask) == Cell::longText) {
      const std::uint64_t offset = (bits >> 3) & 0xFFFFFFFFu;
      std::uint64_t size = 0;
      std::memcpy(&size, _arena->at(offset), sizeof size);
      return _arena->view(offset, sizeof size + size).substr(sizeof size);
    }
    return std::string_view("", 0);  // never a null pointer, even when empty
  }
  // The payload of each other kind; only valid for a cell of that kind.
  [[nodiscard]] std::int64_t integerOf(Cell cell) const {
    if ((cell._bits & Cell::tagMask) == Cell::smallInteger) return static_cast<std::int64_t>(cell._bits) >> 3;
    std::int64_t value = 0;
    std::memcpy(&value, _arena->at(cell._bits >> 3), sizeof value);
    return value;
  }
  [[nodiscard]] double realOf(Cell cell) const {
    double value = 0;
    std::memcpy(&value, _arena->at(cell._bits >> 3), sizeof value);
    return value;
  }
  [[nodiscard]] static bool booleanOf(Cell cell) { return (cell._bits & 8) != 0; }
  [[nodiscard]] TextArena& arena() const { return *_arena; }

 private:
  TextArena* _arena;

  std::uint64_t _word(const void* value) {
    std::uint64_t offset = 0;
    std::memcpy(_arena->reserve(8, offset), value, 8);
    return offset;
  }
};

// Remembers the cells of recently stored short texts, so that a text that recurs (a status, a
// city, a date) is stored once however many cells hold it. Fixed size: a text that is not found
// is simply stored again.
class TextCache {
 public:
  Cell text(CellCodec& codec, std::string_view text) {
    if (text.size() > maxCached || text.empty()) return codec.text(text);
    Cell& entry = _entries[_slot(text)];
    if (!entry.isAbsent() && codec.textOf(entry) == text) return entry;
    entry = codec.text(text);
    return entry;
  }

 private:
  static constexpr std::size_t maxCached = 64;
  static constexpr std::size_t entryCount = 4096;
  std::vector<Cell> _entries = std::vector<Cell>(entryCount);

  // The entry of a text (1 to maxCached bytes): its length and the words at its start, its middle
  // and its end (loaded inside it), mixed. Texts that share a slot only cost a store.
  static std::size_t _slot(std::string_view text) {
    const std::size_t size = text.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (size >= 16) {
      // Three words: dates and times differ in their middle.
      std::uint64_t middle = 0;
      std::memcpy(&first, text.data(), 8);
      std::memcpy(&middle, text.data() + size / 2 - 4, 8);
      std::memcpy(&last, text.data() + size - 8, 8);
      first ^= middle * 0xD6E8FEB86659FD93ULL;
    } else if (size >= 8) {
      std::memcpy(&first, text.data(), 8);
      std::memcpy(&last, text.data() + size - 8, 8);
    } else if (size >= 4) {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      std::memcpy(&a, text.data(), 4);
      std::memcpy(&b, text.data() + size - 4, 4);
      first = a;
      last = b;
    } else {
      first = static_cast<unsigned char>(text[0]) | std::uint64_t{static_cast<unsigned char>(text[size / 2])}
                                                        << 8;
      last = static_cast<unsigned char>(text[size - 1]);
    }
    const std::uint64_t mixed = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ size;
    static_assert(entryCount == 4096);
    return static_cast<std::size_t>(mixed >> 52);
  }
};

// The cells of a table: rows of cell handles, with a parallel style index per cell (0 for a cell
// without a style of its own).
//
// - A row's cells stand together in one chunk, and chunks never move once made, so a growing
//   table is never copied and takes no more memory than it fills.
// - Rows that repeat one another share their cells: changing a stored cell (forEachCell) changes
//   it in every row that holds it.
// - Until the store is reshaped every row reads as its own length, and width() is the longest
//   row's. Once reshaped every row reads as width() cells: cells beyond that are gone, and cells
//   past a row's own length read as absent with style 0 without being stored.
class CellStore {
 public:
  // Appends a row; `rowStyles` may be shorter than `rowCells` (the missing entries are 0).
  void appendRow(std::span<const Cell> rowCells, std::span<const std::uint32_t> rowStyles);
  // Appends `count` rows that share the cells of the last row.
  void repeatLastRow(std::size_t count) { _rows.insert(_rows.end(), count, _rows.back()); }
  // Appends `count` rows without cells.
  void appendEmptyRows(std::size_t count) { _rows.insert(_rows.end(), count, RowSpan{}); }
  // Appends the rows of another store that was not reshaped, taking its cells over without copying
  // them.
  void appendRows(CellStore&& other);
  // Replaces stored cell j of row i, in every row that shares it.
  void setCell(std::size_t i, std::size_t j, Cell cell) {
    const RowSpan span = _rows[i];
    Chunk& chunk = _chunks[_slotChunks[(span.first + j) >> slotShift]];
    chunk.cells[span.first + j - chunk.first] = cell;
  }
  // Gives the store `rows` rows of `columns` cells each: rows beyond go, missing rows come
  // without cells, longer rows are cut and shorter ones read as padded with absent cells.
  void reshape(std::size_t rows, std::size_t columns);

  [[nodiscard]] std::size_t rowCount() const { return _rows.size(); }
  [[nodiscard]] std::size_t width() const { return _width; }
  [[nodiscard]] std::size_t rowLength(std::size_t i) const { return _reshaped ? _width : _rows[i].length; }
  // Whether rows i and k hold the very same cells (one repeats the other, or both hold none).
  [[nodiscard]] bool sharesCells(std::size_t i, std::size_t k) const { return _rows[i] == _rows[k]; }
  // The stored cells of row i.
  [[nodiscard]] std::span<const Cell> storedCells(std::size_t i) const {
    const RowSpan span = _rows[i];
    if (span.length == 0) return {};
    return {&_cellAt(span.first), span.length};
  }
  [[nodiscard]] Cell cell(std::size_t i, std::size_t j) const {
    const RowSpan span = _rows[i];
    return j < span.length ? _cellAt(span.first + j) : Cell();
  }
  [[nodiscard]] std::uint32_t style(std::size_t i, std::size_t j) const {
    const RowSpan span = _rows[i];
    if (j >= span.length) return 0;
    const Chunk& chunk = _chunkOf(span.first + j);
    const std::size_t k = span.first + j - chunk.first;
    if (!chunk.wideStyles.empty()) return chunk.wideStyles[k];
    return chunk.styles.empty() ? 0 : chunk.styles[k];
  }
  // Calls `change` with every stored cell, once each, whichever rows use it.
  template <typename Change>
  void forEachCell(Change&& change) {
    for (Chunk& chunk : _chunks) {
      for (Cell& cell : chunk.cells) change(cell);
    }
  }

 private:
  static constexpr unsigned slotShift = 16;  // cell indexes are counted in slots of 65,536
  static constexpr std::size_t chunkCells = std::size_t{1} << slotShift;
  static constexpr std::size_t firstChunkCells = 16;

  // Where a row's cells stand: `length` cells from index `first`.
  struct RowSpan {
    std::uint32_t first = 0;
    std::uint32_t length = 0;
    friend bool operator==(RowSpan a, RowSpan b) = default;
  };

  struct Chunk {
    std::size_t first = 0;  // index of its first cell
    std::vector<Cell> cells;
    // Parallel to cells, or empty while all are 0; in 16 bits until an index needs more, then in
    // wideStyles instead.
    std::vector<std::uint16_t> styles;
    std::vector<std::uint32_t> wideStyles;
  };

  std::vector<RowSpan> _rows;
  std::size_t _width = 0;
  std::size_t _longestSpan = 0;  // no row's span is longer
  bool _reshaped = false;
  std::vector<Chunk> _chunks;
  std::vector<std::uint32_t> _slotChunks;  // the chunk of each slot of indexes
  std::size_t _nextChunkCells = firstChunkCells;

  [[nodiscard]] const Chunk& _chunkOf(std::size_t index) const {
    return _chunks[_slotChunks[index >> slotShift]];
  }
  [[nodiscard]] const Cell& _cellAt(std::size_t index) const {
    const Chunk& chunk = _chunkOf(index);
    return chunk.cells[index - chunk.first];
  }
  void _newChunk(std::size_t cells);
};

}  // namespace vellor
