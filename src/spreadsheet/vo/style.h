// The display style of a cell, interned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellor {

// The display style of one cell. Immutable; cells refer to shared instances (see intern).
class Style {
 public:
  Style(std::string align, std::string fontColor, std::string backgroundColor, bool bold, bool italic);

  const std::string& align() const { return _align; }
  const std::string& fontColor() const { return _fontColor; }
  const std::string& backgroundColor() const { return _backgroundColor; }
  bool bold() const { return _bold; }
  bool italic() const { return _italic; }

  // Equal when both colours are equal; align, bold and italic take no part.
  bool operator==(const Style& other) const;
  std::size_t hashCode() const;
  std::string toString() const;

  // The shared default: "left", "FF000000" on "FFFFFFFF", not bold, not italic.
  static const Style& defaultStyle();
  // One shared instance per distinct ("left", fontColor, backgroundColor, false, false); lives as
  // long as the program.
  static const Style* intern(std::string_view fontColor, std::string_view backgroundColor);

 private:
  std::string _align;
  std::string _fontColor;
  std::string _backgroundColor;
  bool _bold;
  bool _italic;
};

}  // namespace vellor

template <>
struct std::hash<vellor::Style> {
  std::size_t operator()(const vellor::Style& style) const noexcept { return style.hashCode(); }
};
