#include "spreadsheet/cell_store.h"

#include <algorithm>
#include <limits>

#include "core/errors.h"

namespace vellor {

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
  const std::uint64_t first = _slots.size() << blockShift;
  // A text of more than an eighth of a block gets a block of its own; the current one stays open.
  const bool own = size > blockSize / 8;
  const std::uint64_t bytes = own ? size : blockSize;
  const std::uint64_t slots = (bytes + blockMask) >> blockShift;
  if (first + (slots << blockShift) > (std::uint64_t{1} << 32)) {
    throw RangeError("The texts of the file exceed 4 GiB");
  }
  _blocks.push_back(std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(bytes)));
  char* block = _blocks.back().get();
  for (std::uint64_t k = 0; k < slots; ++k) _slots.push_back(block + (k << blockShift));
  offset = first;
  if (!own) {
    _next = first + size;
    _end = first + blockSize;
  }
  return block;
}

void CellStore::appendRow(std::span<const Cell> rowCells, std::span<const std::uint32_t> rowStyles) {
  if (cells.size() + rowCells.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw RangeError("The table holds more than " +
                     std::to_string(std::numeric_limits<std::uint32_t>::max()) + " cells");
  }
  const auto first = static_cast<std::uint32_t>(cells.size());
  cells.insert(cells.end(), rowCells.begin(), rowCells.end());
  const bool styled = std::any_of(rowStyles.begin(), rowStyles.end(), [](std::uint32_t s) { return s != 0; });
  if (styled || !styles.empty()) {
    styles.resize(first, 0);
    styles.insert(
        styles.end(), rowStyles.begin(),
        rowStyles.begin() + static_cast<std::ptrdiff_t>(std::min(rowStyles.size(), rowCells.size())));
    styles.resize(cells.size(), 0);
  }
  rows.push_back(RowSpan{first, static_cast<std::uint32_t>(rowCells.size())});
}

}  // namespace vellor
