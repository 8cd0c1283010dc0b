// What decoding one workbook may hold, table cells and cell text, and the count of what it holds.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace vellor {

// Largest table rectangle (rows x columns) a decoder builds, and the most cells all tables of a
// workbook may hold together; beyond it the decoding fails.
#ifdef VELLOR_MAX_TABLE_CELLS
constexpr std::int64_t maxTableCells = VELLOR_MAX_TABLE_CELLS;  // smaller for fuzzing
#else
constexpr std::int64_t maxTableCells = 50'000'000;
#endif

// Most bytes of cell text a workbook may hold, shared strings and the copies of repeated cells
// counted at every use; a package that unpacks into more (a compressed part of repeated text, say)
// fails instead of exhausting memory.
#ifdef VELLOR_MAX_DECODED_TEXT_BYTES
constexpr std::int64_t maxDecodedTextBytes = VELLOR_MAX_DECODED_TEXT_BYTES;  // smaller for fuzzing
#else
constexpr std::int64_t maxDecodedTextBytes = std::int64_t{1} << 30;
#endif

// Sums and products of counts taken from the file stop at the largest integer instead of
// wrapping, so a hostile count still fails the size checks.
constexpr std::int64_t addSaturated(std::int64_t a, std::int64_t b) {
  return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}
constexpr std::int64_t multiplySaturated(std::int64_t a, std::int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > std::numeric_limits<std::int64_t>::max() / b ? std::numeric_limits<std::int64_t>::max() : a * b;
}

// Throws LimitError naming the sheet and its size when rows x columns exceeds maxTableCells.
void checkTableSize(std::string_view sheetName, std::int64_t rows, std::int64_t columns);

// The text bytes and table cells one workbook's decoding holds so far, against the limits above.
// The decoders raise their own errors when a charge does not fit.
class DecodingBudget {
 public:
  // Whether `bytes` more text would stay within maxDecodedTextBytes; counts nothing.
  [[nodiscard]] bool textFits(std::int64_t bytes) const { return bytes <= maxDecodedTextBytes - _textBytes; }
  // Counts `bytes` more text; false when the text held is now beyond maxDecodedTextBytes.
  [[nodiscard]] bool chargeText(std::int64_t bytes) {
    _textBytes = addSaturated(_textBytes, bytes);
    return _textBytes <= maxDecodedTextBytes;
  }
  // Text counted earlier that is held no longer.
  void refundText(std::int64_t bytes) { _textBytes -= bytes; }
  // The text bytes counted so far.
  [[nodiscard]] std::int64_t textBytes() const { return _textBytes; }

  // A table of `from` cells grows to `to`. False, with nothing counted, when all tables together
  // would then exceed maxTableCells.
  [[nodiscard]] bool resizeTable(std::int64_t from, std::int64_t to) {
    if (addSaturated(_cells - from, to) > maxTableCells) return false;
    _cells += to - from;
    return true;
  }

 private:
  std::int64_t _textBytes = 0;
  std::int64_t _cells = 0;
};

}  // namespace vellor
