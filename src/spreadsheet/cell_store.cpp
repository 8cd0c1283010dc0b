// Compact storage of a table's cells and texts.
#include "spreadsheet/cell_store.h"

#include <algorithm>
#include <limits>

#include "core/errors.h"

namespace vellor {

// Gives uninitialized bytes: the caller must fill them before any view reads them. A zero size
// gives offset 0 and no pointer, which view() never reads. Otherwise the bytes go at the end of
// the current shared block when they fit, else into a new block. At the start `_next` and `_end`
// are both 0, so the first non-empty text always opens a block.
char* TextArena::reserve(std::size_t size, std::uint64_t& offset) {
  if (size == 0) {
    offset = 0;
    return nullptr;
  }
  if (size <= _end - _next) {
    offset = _next;
    _next += size;
    return const_cast<char*>(at(offset));
  }
  // New blocks start on a slot boundary. Example: after a first 4096-byte block in slot 0, the
  // next block starts at offset 1,048,576, and the rest of slot 0 stays unused.
  const std::uint64_t first = _slots.size() << blockShift;
  // A text of more than an eighth of a block gets a block of its own; the current one stays open.
  // Shared blocks start small and double up to a full block, so a table that holds little costs
  // little; each takes a whole slot of offsets all the same.
  const bool own = size > blockSize / 8;
  // Example: 200 KiB is more than 128 KiB, so it gets a block of exactly 204,800 bytes in one
  // slot. A 100-byte text gets the next shared size, 4096 bytes at first.
  const std::uint64_t bytes = own ? size : std::max<std::uint64_t>(size, _nextBlockBytes);
  const std::uint64_t slots = (bytes + blockMask) >> blockShift;
  // Offsets must stay below 2^32 because a cell keeps 32 bits of offset. The whole span of slots
  // is checked, not only the bytes asked for.
  if (first + (slots << blockShift) > (std::uint64_t{1} << 32)) {
    throw RangeError("The texts of the file exceed 4 GiB");
  }
  _blocks.push_back(std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(bytes)));
  char* block = _blocks.back().get();
  // Each slot points at its 1 MiB step within the block, so at() finds any offset of a block
  // larger than 1 MiB through offset >> 20.
  for (std::uint64_t k = 0; k < slots; ++k) _slots.push_back(block + (k << blockShift));
  offset = first;
  if (!own) {
    _next = first + size;
    _end = first + bytes;
    // Shared sizes run 4096, 8192, and so on, reaching a full 1 MiB block after eight doublings.
    _nextBlockBytes = std::min(blockSize, _nextBlockBytes * 2);
  }
  return block;
}

// The string is held through a unique_ptr so that it stays at one address while `_adopted` grows.
// Callers must use the returned view, not `text`. An empty text still takes one slot.
std::string_view TextArena::adopt(std::string text, std::uint64_t& offset) {
  const std::uint64_t first = _slots.size() << blockShift;
  const std::uint64_t slots = std::max<std::uint64_t>((text.size() + blockMask) >> blockShift, 1);
  if (first + (slots << blockShift) > (std::uint64_t{1} << 32)) {
    throw RangeError("The texts of the file exceed 4 GiB");
  }
  _adopted.push_back(std::make_unique<std::string>(std::move(text)));
  char* block = _adopted.back()->data();
  for (std::uint64_t k = 0; k < slots; ++k) _slots.push_back(block + (k << blockShift));
  offset = first;
  return *_adopted.back();
}

void TextArena::adopt(std::shared_ptr<const void> owner, std::string_view bytes, std::uint64_t& offset) {
  const std::uint64_t first = _slots.size() << blockShift;
  const std::uint64_t slots = std::max<std::uint64_t>((bytes.size() + blockMask) >> blockShift, 1);
  if (first + (slots << blockShift) > (std::uint64_t{1} << 32)) {
    throw RangeError("The texts of the file exceed 4 GiB");
  }
  _owners.push_back(std::move(owner));
  // Read only, like every text of the arena once it stands.
  char* block = const_cast<char*>(bytes.data());
  for (std::uint64_t k = 0; k < slots; ++k) _slots.push_back(block + (k << blockShift));
  offset = first;
}

// Offsets of `other` counted from its slot 0, so adding `first`, a whole number of slots, places
// them. Example: with 3 slots here, other's offset 10 becomes 3,145,738. The current shared block
// here stays the one that later texts fill.
std::uint64_t TextArena::takeOver(TextArena&& other) {
  const std::uint64_t first = _slots.size() << blockShift;
  if (first + (other._slots.size() << blockShift) > (std::uint64_t{1} << 32)) {
    throw RangeError("The texts of the file exceed 4 GiB");
  }
  // Room first, so that running out of memory leaves both arenas as they were.
  _slots.reserve(_slots.size() + other._slots.size());
  _blocks.reserve(_blocks.size() + other._blocks.size());
  _adopted.reserve(_adopted.size() + other._adopted.size());
  _owners.reserve(_owners.size() + other._owners.size());
  // The blocks keep their places in memory: only who owns them changes.
  _slots.insert(_slots.end(), other._slots.begin(), other._slots.end());
  for (auto& block : other._blocks) _blocks.push_back(std::move(block));
  for (auto& text : other._adopted) _adopted.push_back(std::move(text));
  for (auto& owner : other._owners) _owners.push_back(std::move(owner));
  // Leaves `other` as a fresh arena that can be filled again.
  other._slots.clear();
  other._blocks.clear();
  other._adopted.clear();
  other._owners.clear();
  other._next = other._end = 0;
  other._nextBlockBytes = firstBlockBytes;
  return first;
}

// Cell indexes of `other` shift by `first`, a multiple of 65,536, and its chunk numbers by
// `chunkBase`. Its last chunk becomes the one that later appendRow calls fill.
void CellStore::appendRows(CellStore&& other) {
  const std::size_t first = _slotChunks.size() << slotShift;
  if (first + (other._slotChunks.size() << slotShift) > (std::size_t{1} << 32)) {
    throw RangeError("The table holds more than " +
                     std::to_string(std::numeric_limits<std::uint32_t>::max()) + " cells");
  }
  _rows.reserve(_rows.size() + other._rows.size());
  _chunks.reserve(_chunks.size() + other._chunks.size());
  _slotChunks.reserve(_slotChunks.size() + other._slotChunks.size());
  const auto chunkBase = static_cast<std::uint32_t>(_chunks.size());
  for (const std::uint32_t chunk : other._slotChunks) _slotChunks.push_back(chunkBase + chunk);
  for (Chunk& chunk : other._chunks) {
    chunk.first += first;
    _chunks.push_back(std::move(chunk));
  }
  for (RowSpan span : other._rows) {
    // A row without cells stays the one empty span, which every such row shares.
    if (span.length > 0) span.first += static_cast<std::uint32_t>(first);
    _rows.push_back(span);
  }
  _width = std::max(_width, other._width);
  _longestSpan = std::max(_longestSpan, other._longestSpan);
  _nextChunkCells = std::max(_nextChunkCells, other._nextChunkCells);
  // Leaves `other` as an empty store that can be used again.
  other = CellStore();
}

// A row never spans chunks. Inserts stay within the chunk's reserved capacity, so stored cells
// never move.
void CellStore::appendRow(std::span<const Cell> rowCells, std::span<const std::uint32_t> rowStyles) {
  const std::size_t count = rowCells.size();
  if (count == 0) {
    _rows.push_back(RowSpan{});
    return;
  }
  // Example: with 10 of 16 cells used, a row of 8 needs 18 and so opens a new chunk of max(8, 32)
  // cells.
  if (_chunks.empty() || _chunks.back().cells.size() + count > _chunks.back().cells.capacity())
    _newChunk(count);
  Chunk& chunk = _chunks.back();
  const std::size_t before = chunk.cells.size();
  chunk.cells.insert(chunk.cells.end(), rowCells.begin(), rowCells.end());
  // Style entries beyond the row's cells are dropped.
  rowStyles = rowStyles.first(std::min(rowStyles.size(), count));
  const bool styled = std::any_of(rowStyles.begin(), rowStyles.end(), [](std::uint32_t s) { return s != 0; });
  const bool wide =
      std::any_of(rowStyles.begin(), rowStyles.end(), [](std::uint32_t s) { return s > 0xFFFF; });
  if (wide && chunk.wideStyles.empty()) {
    chunk.wideStyles.reserve(chunk.cells.capacity());
    chunk.wideStyles.assign(chunk.styles.begin(), chunk.styles.end());
    std::vector<std::uint16_t>().swap(chunk.styles);
  }
  if (!chunk.wideStyles.empty()) {
    // Pads the cells stored earlier without styles with 0 before this row's entries. The next
    // resize pads this row's missing entries.
    chunk.wideStyles.resize(before, 0);
    chunk.wideStyles.insert(chunk.wideStyles.end(), rowStyles.begin(), rowStyles.end());
    chunk.wideStyles.resize(chunk.cells.size(), 0);
  } else if (styled || !chunk.styles.empty()) {
    if (chunk.styles.empty()) chunk.styles.reserve(chunk.cells.capacity());
    chunk.styles.resize(before, 0);
    for (const std::uint32_t index : rowStyles) chunk.styles.push_back(static_cast<std::uint16_t>(index));
    chunk.styles.resize(chunk.cells.size(), 0);
  }
  // Row indexes are global, and _newChunk keeps them below 2^32.
  _rows.push_back(
      RowSpan{static_cast<std::uint32_t>(chunk.first + before), static_cast<std::uint32_t>(count)});
  _longestSpan = std::max(_longestSpan, count);
  if (!_reshaped) _width = std::max(_width, count);
}

// New rows come as empty spans. Lengths are cut only when some span is longer than `columns`.
// Cells that are cut stay in their chunk, so forEachCell still visits them.
void CellStore::reshape(std::size_t rows, std::size_t columns) {
  _rows.resize(rows);
  if (columns < _longestSpan) {
    for (RowSpan& span : _rows)
      span.length = static_cast<std::uint32_t>(std::min<std::size_t>(span.length, columns));
    _longestSpan = columns;
  }
  _width = columns;
  _reshaped = true;
}

void CellStore::_newChunk(std::size_t cells) {
  // Chunks start small and double up to a slot, so a table of a few rows costs a few rows; a
  // chunk takes whole slots of indexes all the same.
  const std::size_t capacity = std::max(cells, _nextChunkCells);
  _nextChunkCells = std::min(chunkCells, _nextChunkCells * 2);
  // Example: a row of 100,000 cells takes 2 slots, covering 131,072 indexes. Starting each chunk
  // on a slot boundary lets index >> 16 find exactly one chunk.
  const std::size_t slots = (capacity + chunkCells - 1) >> slotShift;
  const std::size_t first = _slotChunks.size() << slotShift;
  if (first + (slots << slotShift) > (std::size_t{1} << 32)) {
    throw RangeError("The table holds more than " +
                     std::to_string(std::numeric_limits<std::uint32_t>::max()) + " cells");
  }
  Chunk& chunk = _chunks.emplace_back();
  chunk.first = first;
  chunk.cells.reserve(capacity);
  _slotChunks.insert(_slotChunks.end(), slots, static_cast<std::uint32_t>(_chunks.size() - 1));
}

}  // namespace vellor
