#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {

// Row parser for delimited text with one separator and one quote character.
class CSV {
 public:
  using Fields = std::vector<std::string>;

  // separator and quote are one ASCII character each.
  CSV(std::string separator, std::string quote, bool allowMultiLine);

  // The rows of the lines, in order. Throws Error("Invalid row!") or
  // Error("incomplete or invalid last row").
  [[nodiscard]] std::vector<Fields> parseLines(const std::vector<std::string_view>& lines) const;
  // One row's fields, or nothing when the row still has to go on. Throws Error("Invalid row!").
  [[nodiscard]] std::optional<Fields> parseIncompleteRow(std::string_view text) const;

  const std::string& separator() const { return _separator; }
  const std::string& quote() const { return _quote; }
  bool allowMultiLine() const { return _allowMultiLine; }

 private:
  std::string _separator;
  std::string _quote;
  bool _allowMultiLine;
};

// The lines of a text split at CR LF, LF and a lone CR; an empty piece after the last terminator
// is not a line.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace vellor
