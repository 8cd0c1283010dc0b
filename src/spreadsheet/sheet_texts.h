// The texts a sheet shows for decoded values, made as cells of the workbook's arena.
#pragma once

#include <cstdint>
#include <string_view>

#include "spreadsheet/cell_store.h"
#include "spreadsheet/decoder/models/decoded_value.h"

namespace vellor {

// Makes the cells a sheet shows for decoded values: an integer as its decimal digits, a double in
// its text form, a boolean as "true" or "false", a text with the cell rewrite of the sheet
// applied; absent stays absent. The workbook import makes them from a decoded table; a decoder
// asked for them makes them as it reads, and the sheet then needs no rewrite of its own. Short
// texts that recur are stored once.
class SheetTexts {
 public:
  explicit SheetTexts(TextArena& arena) : _codec(arena) {}

  Cell text(std::string_view text);
  // As text(), for a text not likely to recur (an item of the shared strings): not looked for
  // among the texts stored before.
  Cell uniqueText(std::string_view text);
  Cell integer(std::int64_t value);
  Cell real(double value);
  Cell boolean(bool value);
  Cell of(const DecodedValue& value);
  // A cell of the arena as the sheet shows it: a text rewritten, a number or boolean as its text.
  Cell of(Cell cell);

 private:
  CellCodec _codec;
  TextCache _cache;
  Cell _true;
  Cell _false;
};

}  // namespace vellor
