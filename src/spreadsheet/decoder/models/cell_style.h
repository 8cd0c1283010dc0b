// The colours of one decoded cell.
#pragma once

#include <string>

#include "spreadsheet/vo/default_colors.h"

namespace vellor {

// The colours of one cell: text colour and fill colour, AARRGGBB.
struct CellStyle {
  std::string foreground;
  std::string background;

  bool operator==(const CellStyle&) const = default;
  [[nodiscard]] std::string toString() const {
    return "CellStyle(foreground: " + foreground + ", background: " + background + ")";
  }

  // The default colours, shared by every cell without a style of its own.
  static const CellStyle& defaultStyle() {
    static const CellStyle style{std::string(defaultFontColor), std::string(defaultBackgroundColor)};
    return style;
  }
};

}  // namespace vellor
