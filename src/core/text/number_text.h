// Integer and decimal texts read and written exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellor {

// Integer text: optional whitespace, optional "+" or "-", decimal digits or "0x"/"0X" and hex
// digits, optional whitespace, fitting in 64 bits. Nothing for any other text.
std::optional<std::int64_t> tryParseIntegerText(std::string_view text);

// Plain integer text: an optional "+" or "-" and decimal digits, nothing else (no whitespace, no
// hexadecimal), fitting in 64 bits. Nothing for any other text.
std::optional<std::int64_t> tryParsePlainIntegerText(std::string_view text);

// As tryParseIntegerText; throws FormatError for any other text.
std::int64_t parseIntegerText(std::string_view text);

// Double text: optional whitespace, optional sign, then decimal digits with an optional point,
// fraction and exponent, or "NaN" or "Infinity", optional whitespace. Nothing for any other text.
std::optional<double> tryParseDoubleText(std::string_view text);

// Decimal text: as a double text without "NaN" and "Infinity". Beyond the doubles, too large
// becomes infinity and too small zero.
std::optional<double> tryParseDecimalText(std::string_view text);

// As tryParseDoubleText; throws FormatError for any other text.
double parseDoubleText(std::string_view text);

// "3.0", "0.1", "1e+21", "1e-7", "0.000001", "-0.0", "NaN", "Infinity", "-Infinity".
std::string doubleToText(double value);

// Decimal digits, "-" in front when negative.
std::string integerToText(std::int64_t value);

// The most bytes the two writers below write.
constexpr std::size_t maxNumberTextSize = 32;
// The text of doubleToText and integerToText written into `out`, which holds at least
// maxNumberTextSize bytes; gives the text where it stands.
std::string_view writeDoubleText(double value, char* out);
std::string_view writeIntegerText(std::int64_t value, char* out);

}  // namespace vellor
