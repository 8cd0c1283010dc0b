// The delimited-text reader: lines and fields with one separator and one quote character.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {

// Row parser for delimited text with one separator and one quote character.
class CSV {
 public:
  using Fields = std::vector<std::string>;
  // Takes one parsed row; returning false ends the parse early without a failure.
  using RowSink = std::function<bool(Fields&& row)>;

  // separator and quote are one ASCII character each, different from each other and from CR and
  // LF; throws Error otherwise.
  CSV(std::string separator, std::string quote, bool allowMultiLine);

  // The rows of the lines, in order. Throws Error("Invalid row!") or
  // Error("incomplete or invalid last row").
  [[nodiscard]] std::vector<Fields> parseLines(const std::vector<std::string_view>& lines) const;
  // Like parseLines over splitLines(text), handing each row to the sink as soon as it is complete,
  // without building the list of lines.
  void parseText(std::string_view text, const RowSink& sink) const;
  // One row's fields, or nothing when the row still has to go on. Throws Error("Invalid row!").
  [[nodiscard]] std::optional<Fields> parseIncompleteRow(std::string_view text) const;

  const std::string& separator() const { return _separator; }
  const std::string& quote() const { return _quote; }
  bool allowMultiLine() const { return _allowMultiLine; }

 private:
  // A row being scanned, kept between lines while it is open.
  struct OpenRow {
    Fields fields;
    // fields.back() is a quoted field whose closing quote has not come yet.
    bool inQuotedField = false;
    // A quoted field closed and was followed by other text: the row can never complete.
    bool dead = false;
  };

  std::string _separator;
  std::string _quote;
  bool _allowMultiLine;
  char _s;
  char _q;

  // Scans text into row from its start, continuing an open quoted field first. True when the row
  // is complete; false when the rest begins with a quote that opens no complete quoted field.
  bool _scanRow(std::string_view text, OpenRow& row) const;
  // Continues the quoted field at row.fields.back() from pos; gives the position after the field
  // and what follows it, or npos when the field is unfinished or the row dead.
  std::size_t _scanQuotedField(std::string_view text, std::size_t pos, OpenRow& row) const;

  template <typename NextLine>
  void _parse(NextLine nextLine, const RowSink& sink) const;
};

// The lines of a text split at CR LF, LF and a lone CR; an empty piece after the last terminator
// is not a line.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace vellor
