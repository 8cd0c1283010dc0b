// Integer and decimal texts read and written exactly.
#include "core/text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/errors.h"
#include "core/text/ascii.h"
#include "core/text/whitespace.h"

namespace vellor {

namespace {

// Whether a finite decimal text that std::from_chars found out of range lies above the
// largest double (true) or below the smallest (false): the decimal order of its first
// significant digit decides. `text` is digits, an optional point and fraction, and an
// optional exponent, already checked.
bool overflowsUpward(std::string_view text) {
  const std::size_t exponentAt = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, exponentAt);
  long long exponent = 0;
  if (exponentAt != std::string_view::npos) {
    std::string_view digits = text.substr(exponentAt + 1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    for (char c : digits) {
      if (exponent < 1'000'000'000LL) exponent = exponent * 10 + (c - '0');
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t point = mantissa.find('.');
  const std::size_t integerDigits = point == std::string_view::npos ? mantissa.size() : point;
  const std::size_t first = mantissa.find_first_of("123456789");
  long long order = 0;
  if (first < integerDigits) {
    order = static_cast<long long>(integerDigits - first - 1);
  } else {
    order = -static_cast<long long>(first - integerDigits);
  }
  return order + exponent >= 0;
}

// Plain decimal or exponent notation from the shortest round-trip digits `digits`
// (no point) and the decimal exponent of the first digit.
// The text of a double from its shortest digits and decimal exponent, written at `out`; gives its end.
char* formatDigits(bool negative, std::string_view digits, int exponent, char* out) {
  const auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  const auto zeros = [&out](std::size_t count) {
    std::memset(out, '0', count);
    out += count;
  };
  if (negative) *out++ = '-';
  const auto count = static_cast<int>(digits.size());
  if (exponent >= -6 && exponent < 21) {
    if (exponent < 0) {
      put("0.");
      zeros(static_cast<std::size_t>(-exponent - 1));
      put(digits);
    } else if (count > exponent + 1) {
      const auto integerDigits = static_cast<std::size_t>(exponent + 1);
      put(digits.substr(0, integerDigits));
      *out++ = '.';
      put(digits.substr(integerDigits));
    } else {
      put(digits);
      zeros(static_cast<std::size_t>(exponent + 1 - count));
      put(".0");
    }
    return out;
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    put(digits.substr(1));
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  return std::to_chars(out, out + 8, exponent < 0 ? -exponent : exponent).ptr;
}

// The text after an optional sign split off: whitespace at both ends trimmed.
std::string_view splitSign(std::string_view text, bool& negative) {
  std::string_view rest = trimWhitespace(text);
  negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  return rest;
}

// Digits with an optional point and fraction (or a point and digits), optional exponent; beyond
// the doubles, too large becomes infinity and too small zero.
std::optional<double> parseDecimal(std::string_view rest, bool negative) {
  // Checked here rather than left to std::from_chars, which also takes "inf", "nan" and
  // other spellings that are no double text.
  std::size_t i = 0;
  std::size_t mantissaDigits = 0;
  while (i < rest.size() && isAsciiDigit(rest[i])) ++i, ++mantissaDigits;
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && isAsciiDigit(rest[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < rest.size() && isAsciiDigit(rest[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != rest.size()) return std::nullopt;

  double value = 0.0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error == std::errc::result_out_of_range) {
    value = overflowsUpward(rest) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != rest.data() + rest.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<std::int64_t> tryParseIntegerText(std::string_view text) {
  // Plain digits, the usual form, skip the general reader; so do texts with a point, which no
  // integer text has.
  if (!text.empty() && text.size() <= 18) {
    const std::size_t sign = text.front() == '-' ? 1 : 0;
    if (sign < text.size()) {
      std::int64_t value = 0;
      std::size_t i = sign;
      while (i < text.size() && isAsciiDigit(text[i])) value = value * 10 + (text[i++] - '0');
      if (i == text.size()) return sign == 1 ? -value : value;
      if (text[i] == '.') return std::nullopt;
    }
  }
  bool negative = false;
  std::string_view rest = splitSign(text, negative);
  if (rest.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    rest.remove_prefix(2);
    for (char c : rest) {
      const int digit = asciiHexValue(c);
      if (digit < 0) return std::nullopt;
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::nullopt;
      magnitude = (magnitude << 4) | static_cast<std::uint64_t>(digit);
    }
    // Hexadecimal text spans all 64 bits: above the largest integer it wraps to the
    // negative two's-complement value, so "0xFFFFFFFFFFFFFFFF" is -1.
    if (negative) magnitude = ~magnitude + 1;
    return static_cast<std::int64_t>(magnitude);
  }
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;  // magnitude of the smallest integer
  for (char c : rest) {
    if (!isAsciiDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) return static_cast<std::int64_t>(~magnitude + 1);
  if (magnitude == limit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> tryParsePlainIntegerText(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit)) return std::nullopt;
  return tryParseIntegerText(text);
}

std::int64_t parseIntegerText(std::string_view text) {
  if (auto value = tryParseIntegerText(text)) return *value;
  throw FormatError("Invalid integer text: '" + std::string(text) + "'");
}

std::optional<double> tryParseDoubleText(std::string_view text) {
  bool negative = false;
  const std::string_view rest = splitSign(text, negative);
  if (rest == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (rest == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return parseDecimal(rest, negative);
}

std::optional<double> tryParseDecimalText(std::string_view text) {
  bool negative = false;
  const std::string_view rest = splitSign(text, negative);
  return parseDecimal(rest, negative);
}

double parseDoubleText(std::string_view text) {
  if (auto value = tryParseDoubleText(text)) return *value;
  throw FormatError("Invalid double text: '" + std::string(text) + "'");
}

std::string_view writeDoubleText(double value, char* out) {
  const auto text = [out](std::string_view fixed) {
    std::memcpy(out, fixed.data(), fixed.size());
    return std::string_view(out, fixed.size());
  };
  if (std::isnan(value)) return text("NaN");
  if (std::isinf(value)) return text(value < 0 ? "-Infinity" : "Infinity");
  if (value == 0.0) return text(std::signbit(value) ? "-0.0" : "0.0");
  // Shortest round-trip digits in scientific form, such as "1.5e+21" or "1e-07".
  char buffer[maxNumberTextSize];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  char digits[maxNumberTextSize];
  std::size_t count = 0;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits[count++] = c;
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                  scientific.data() + scientific.size(), exponent);
  const char* written = formatDigits(std::signbit(value), std::string_view(digits, count), exponent, out);
  return std::string_view(out, static_cast<std::size_t>(written - out));
}

std::string_view writeIntegerText(std::int64_t value, char* out) {
  return std::string_view(
      out, static_cast<std::size_t>(std::to_chars(out, out + maxNumberTextSize, value).ptr - out));
}

std::string doubleToText(double value) {
  char buffer[maxNumberTextSize];
  return std::string(writeDoubleText(value, buffer));
}

std::string integerToText(std::int64_t value) {
  char buffer[maxNumberTextSize];
  return std::string(writeIntegerText(value, buffer));
}

}  // namespace vellor
