// Numbers, dates and durations of OpenDocument cells, and the texts of their messages.
#include "spreadsheet/decoder/impl/ods_values.h"

#include <optional>

#include "core/text/calendar.h"
#include "core/text/number_text.h"
#include "core/text/utf8.h"
#include "core/text/whitespace.h"

namespace vellor::ods_impl {

// A text from the file as it appears in a message: quoted, and cut when long.
std::string quoted(std::string_view text) {
  constexpr std::size_t limit = 64;
  if (text.size() <= limit) return "'" + std::string(text) + "'";
  const std::size_t end = previousCodePoint(text, limit + 1);
  return "'" + std::string(text.substr(0, end)) + "...'";
}

MissingValueError missingAttribute(std::string_view element, std::string_view attribute) {
  return MissingValueError("Missing attribute '" + std::string(attribute) + "' on '" + std::string(element) +
                           "' in " + std::string(odsContentPart));
}

LimitError cellTextTooLong() {
  return LimitError("Cell text longer than " + std::to_string(maxCellTextLength) + " characters in " +
                    std::string(odsContentPart));
}

ValueSource valueSourceOf(std::optional<std::string_view> valueType) {
  if (!valueType) return ValueSource::paragraphs;
  if (*valueType == "float" || *valueType == "percentage" || *valueType == "currency")
    return ValueSource::number;
  if (*valueType == "boolean") return ValueSource::boolean;
  if (*valueType == "date") return ValueSource::date;
  if (*valueType == "time") return ValueSource::time;
  return ValueSource::paragraphs;
}

DecodedValue readNumber(std::string_view text, std::string_view formula) {
  const std::string_view trimmed = trimWhitespace(text);
  DecodedValue number;
  if (const std::optional<std::int64_t> integer = tryParseIntegerText(trimmed)) {
    number = *integer;
  } else if (const std::optional<double> real = tryParseDoubleText(trimmed)) {
    number = *real;
  } else {
    throw FormatError("Invalid number " + quoted(text) + " in 'office:value'");
  }
  // A cell that shows TRUE() stores 1 as its number; the formula tells that it means a boolean.
  if (formula == "of:=TRUE()") {
    if (number.isInteger()) return number.integer() == 1;
    return number.real() == 1.0;
  }
  return number;
}

// An ISO 8601 date or date-time as text: 2024-03-01 gives 2024-03-01T00:00:00.000. A moment
// without a zone is written as it stands (the file's local time, whatever this machine's zone);
// one with a zone is moved to UTC and marked "Z". Fields outside the calendar roll over as
// calendar arithmetic does: Excel writes its 1900-02-29, a day that never was, as 1900-03-01's
// neighbour, and 2021-04-31 is 2021-05-01. A zone beyond 23:59 is no date form at all.
std::string readDate(std::string_view text) {
  IsoMoment moment;
  if (!readIsoDateTimeForm(text, moment)) throw FormatError("Invalid date format");
  rollOver(moment);
  shiftToUtc(moment);
  std::string out;
  out.reserve(32);
  appendIsoDateTime(out, moment);
  if (moment.microsecond % 1000 != 0) appendPaddedDigits(out, moment.microsecond % 1000, 3);
  if (moment.hasZone) out.push_back('Z');
  return out;
}

// A duration such as PT10H20M30S loses its first and last characters and its unit letters become
// colons: T10:20:30 (the leading "T" stays).
std::string readTime(std::string_view text) {
  if (text.empty() || previousCodePoint(text, text.size()) < codePointLength(text[0])) {
    throw RangeError("Time value " + quoted(text) + " in 'office:time-value' is shorter than two characters");
  }
  const std::size_t first = codePointLength(text[0]);
  std::string out(text.substr(first, previousCodePoint(text, text.size()) - first));
  for (char& c : out) {
    if (c == 'H' || c == 'M' || c == '|') c = ':';
  }
  return out;
}

}  // namespace vellor::ods_impl
