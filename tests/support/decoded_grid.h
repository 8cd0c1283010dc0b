#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/text/number_text.h"
#include "spreadsheet/decoder/models/cell_style.h"
#include "spreadsheet/decoder/models/decoded_value.h"
#include "spreadsheet/decoder/models/spreadsheet_table.h"

namespace vellor::test {

// Decoded tables as grids of texts, so that a test compares a whole table, kinds and styles
// included, at once.
using Grid = std::vector<std::vector<std::string>>;

// A decoded value written with its kind, one form per kind and no two values alike:
//   "-"                    absent
//   "s:" + the text        text ("s:" alone is the empty text)
//   "i:" + decimal digits  integer ("i:-7")
//   "d:" + doubleToText    double ("d:3.0", "d:-0.0", "d:1e+21", "d:NaN", "d:-Infinity")
//   "b:true", "b:false"    boolean
inline std::string show(const DecodedValue& value) {
  struct Visitor {
    std::string operator()(const Absent&) const { return "-"; }
    std::string operator()(const std::string& text) const { return "s:" + text; }
    std::string operator()(std::int64_t integer) const { return "i:" + integerToText(integer); }
    std::string operator()(double real) const { return "d:" + doubleToText(real); }
    std::string operator()(bool flag) const { return flag ? "b:true" : "b:false"; }
  };
  return value.visit(Visitor{});
}

// The values of a decoded table, row by row, each written by show().
inline Grid values(const SpreadsheetTable& table) {
  Grid grid;
  for (const auto& row : table.valueRows()) {
    auto& shown = grid.emplace_back();
    for (const DecodedValue& value : row) shown.push_back(show(value));
  }
  return grid;
}

// The style of a decoded cell: "-" none, "default" the shared default style, else its background,
// with the foreground in front ("FFFF0000 on FFFFFFFF") when that is not black.
inline std::string showStyle(const CellStyle* style) {
  if (style == nullptr) return "-";
  if (style == &CellStyle::defaultStyle()) return "default";
  return style->foreground == "FF000000" ? style->background : style->foreground + " on " + style->background;
}

// The styles of a decoded table, row by row, each written by showStyle().
inline Grid styles(const SpreadsheetTable& table) {
  Grid grid;
  for (const auto& row : table.styleRows()) {
    auto& shown = grid.emplace_back();
    for (const CellStyle* style : row) shown.push_back(showStyle(style));
  }
  return grid;
}

}  // namespace vellor::test
