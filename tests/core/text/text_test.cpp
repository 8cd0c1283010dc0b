/*
 * Tests the text helpers: UTF-8 validation in whole, streamed and per-sequence forms, code point
 * encoding, the Unicode whitespace set and trimming, and integer and double text in both
 * directions. The UTF-8 tests share one case table, so every validator is held to the same verdict
 * on the same bytes. The stream and sequence tests check that splitting the input, or walking it
 * one sequence at a time, changes no verdict. Parser tables pair each text with an optional
 * result, where nullopt means refused. The throwing variants are checked for their exact error
 * message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/text/number_text.h"
#include "core/text/utf8.h"
#include "core/text/whitespace.h"

namespace vellor {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// --- UTF-8 -------------------------------------------------------------------------------

struct Utf8Case {
  const char* rule;
  std::string bytes;
  bool valid;
};

// Built once on first call and returned by reference. Some cases put the malformed byte after
// eight ASCII bytes or deep in a long ASCII run, so that a bad byte is also met at the bulk ASCII
// stepping.
const std::vector<Utf8Case>& utf8Cases() {
  static const std::vector<Utf8Case> cases = {
      {"empty text", "", true},
      {"plain ASCII longer than one word", "Hello, briefing world 0123456789", true},
      {"two-byte e acute", "caf\xC3\xA9", true},
      {"three-byte euro sign", "\xE2\x82\xAC 5", true},
      {"four-byte emoji", "\xF0\x9F\x98\x80", true},
      {"highest code point U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"last code point before the surrogates U+D7FF", "\xED\x9F\xBF", true},
      {"first code point after the surrogates U+E000", "\xEE\x80\x80", true},
      {"NUL byte", std::string("a\0b", 3), true},
      {"lone continuation byte", "abc\x80", false},
      {"C0 overlong slash", "\xC0\xAF", false},
      {"C1 overlong", "\xC1\xBF", false},
      {"three-byte overlong", "\xE0\x80\xAF", false},
      {"four-byte overlong", "\xF0\x80\x80\xAF", false},
      {"high surrogate U+D800", "\xED\xA0\x80", false},
      {"low surrogate U+DFFF", "\xED\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead byte", "\xF5\x80\x80\x80", false},
      {"FF byte", "\xFF", false},
      {"two-byte sequence cut off at the end", "abc\xC3", false},
      {"three-byte sequence cut off at the end", "\xE2\x82", false},
      {"four-byte sequence cut off at the end", "\xF0\x9F\x98", false},
      {"lead byte followed by ASCII", "\xC3(", false},
      {"malformed byte after eight ASCII bytes", "abcdefgh\xFF", false},
      {"malformed byte deep in a long ASCII run", std::string(100, 'x') + "\x80" + "yz", false},
  };
  return cases;
}

TEST(Utf8, isValidUtf8AcceptsOnlyWellFormedText) {
  for (const Utf8Case& c : utf8Cases()) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
  }
}

TEST(Utf8, streamValidatorAgreesWithWholeCheckWhateverTheSplit) {
  for (const Utf8Case& c : utf8Cases()) {
    SCOPED_TRACE(c.rule);
    // The split runs from 0 to size inclusive, so an empty first or last piece is fed too, and
    // every cut through a multi-byte sequence is tried.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      SCOPED_TRACE("split at " + std::to_string(split));
      bool valid = true;
      try {
        Utf8StreamValidator validator("part");
        validator.feed(std::string_view(c.bytes).substr(0, split));
        validator.feed(std::string_view(c.bytes).substr(split));
        // finish is where a sequence left open by the last piece is reported, so it must run even
        // when both feeds succeed.
        validator.finish();
      } catch (const DecodingError&) {
        valid = false;
      }
      EXPECT_EQ(valid, c.valid);
    }
  }
}

// Walks the bytes one sequence at a time, as the XML reader does: the outcome that ends the walk
// (ok at the end) and the code points read before it.
Utf8Sequence walkSequences(std::string_view bytes, std::vector<char32_t>& codePoints) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    // Bytes below 0x80 are taken directly. decodeUtf8Sequence is only asked about other bytes, and
    // it reports the sequence length so the walk can step over it.
    if (static_cast<unsigned char>(*p) < 0x80) {
      codePoints.push_back(static_cast<char32_t>(*p++));
      continue;
    }
    char32_t codePoint = 0;
    std::size_t length = 0;
    const Utf8Sequence sequence = decodeUtf8Sequence(p, end, codePoint, length);
    // The walk stops at the first outcome that is not ok, so codePoints holds only the code points
    // read before it.
    if (sequence != Utf8Sequence::ok) return sequence;
    codePoints.push_back(codePoint);
    p += length;
  }
  return Utf8Sequence::ok;
}

TEST(Utf8, sequenceDecoderAgreesWithWholeCheckAndFindsTheFirstMalformedByte) {
  for (const Utf8Case& c : utf8Cases()) {
    SCOPED_TRACE(c.rule);
    std::vector<char32_t> codePoints;
    const Utf8Sequence outcome = walkSequences(c.bytes, codePoints);
    EXPECT_EQ(outcome == Utf8Sequence::ok, c.valid);
    if (c.valid) {
      EXPECT_EQ(codePoints.size(), countCodePoints(c.bytes));
    }
    // A sequence cut off by the end is no malformed byte: more bytes may complete it.
    const bool cutOff = outcome == Utf8Sequence::truncated;
    // firstMalformedUtf8 returns the size when no byte is malformed, and also when the text only
    // ends in a cut-off sequence.
    EXPECT_EQ(firstMalformedUtf8(c.bytes) == c.bytes.size(), c.valid || cutOff);
    if (c.valid) {
      EXPECT_EQ(truncatedSequenceLength(c.bytes), 0u);
    }
    if (cutOff) {
      // truncatedSequenceLength is nonzero when the walk ended on a cut-off sequence and zero on
      // valid text.
      EXPECT_GT(truncatedSequenceLength(c.bytes), 0u);
    }
  }
  // "ab", the two-byte e acute and "z" make 5 bytes, so 5 is where the next, broken sequence
  // starts. "ab" and an unfinished sequence give the size 4, because a cut-off end is not
  // malformed.
  EXPECT_EQ(firstMalformedUtf8("ab\xC3\xA9z\xE2\x28\xA1"), 5u);
  EXPECT_EQ(firstMalformedUtf8("ab\xF0\x9F"), 4u);
}

// The check steps over ASCII many bytes at a time: a sequence at any place of those steps is found.
TEST(Utf8, aSequenceAtAnyPlaceAfterAsciiIsChecked) {
  // Values of k from 0 to 39 put the sequences at every offset across several steps of the ASCII
  // scan. For example, with k = 3 the bad two-byte sequence starts after 3 + 2 + 3 bytes, at 8 =
  // 2k+2.
  for (std::size_t k = 0; k < 40; ++k) {
    SCOPED_TRACE(k);
    const std::string ascii(k, 'x');
    EXPECT_TRUE(isValidUtf8(ascii + "\xC3\xA9" + ascii + "\xE2\x82\xAC" + ascii));  // e acute, euro sign
    EXPECT_EQ(firstMalformedUtf8(ascii + "\xFF" + ascii), k);
    EXPECT_EQ(firstMalformedUtf8(ascii + "\xC3\xA9" + ascii + "\xC3(" + ascii), 2 * k + 2);
  }
}

TEST(Utf8, truncatedSequenceLengthCountsTheCutOffBeginning) {
  // The count is the number of bytes of the unfinished sequence at the end. A lone two-byte lead
  // after "a" gives 1, and a complete final sequence gives 0.
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},         {"abc", 0},          {"a\xC3", 1},        {"a\xC3\xA9", 0},
      {"\xE2\x82", 2}, {"\xE2\x82\xAC", 0}, {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98\x80", 0},
      {"\xF0\x9F", 2}, {"x\xF0", 1},
  };
  for (const auto& [bytes, length] : cases) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(truncatedSequenceLength(bytes), length);
  }
}

TEST(Utf8, streamValidatorTakesASequenceSpreadOverSinglePieces) {
  Utf8StreamValidator validator("xl/sharedStrings.xml");
  // Feeding one byte at a time spreads the four-byte sequence over four pieces, so the validator
  // must carry the partial sequence between feeds.
  for (char byte : std::string("a\xF0\x9F\x98\x80z")) validator.feed(std::string_view(&byte, 1));
  EXPECT_NO_THROW(validator.finish());
}

TEST(Utf8, streamValidatorNamesThePartAndOffset) {
  Utf8StreamValidator malformed("xl/sharedStrings.xml");
  malformed.feed("abc");
  // The offset counts from the first byte ever fed, not from the start of the piece: "abc" and
  // then "d" put the bad byte at 4.
  EXPECT_THAT([&] { malformed.feed("d\xFF"); },
              ThrowsMessage<DecodingError>(StrEq("Invalid UTF-8 in 'xl/sharedStrings.xml' at byte 4")));

  Utf8StreamValidator truncated("content.xml");
  truncated.feed("ab\xE2\x82");
  // A cut-off end is reported only by finish, at the offset where the unfinished sequence starts.
  EXPECT_THAT(
      [&] { truncated.finish(); },
      ThrowsMessage<DecodingError>(StrEq("Invalid UTF-8 in 'content.xml': sequence cut off at byte 2")));
}

TEST(Utf8, decodeUtf8DropsByteOrderMarkAndNamesTheSource) {
  EXPECT_EQ(decodeUtf8("\xEF\xBB\xBFname;age", "week.csv"), "name;age");
  // Only one leading byte order mark is dropped. A second mark stays as text, and a partial mark
  // is left unchanged.
  EXPECT_EQ(decodeUtf8("\xEF\xBB\xBF\xEF\xBB\xBFx", "week.csv"), "\xEF\xBB\xBFx");
  EXPECT_EQ(dropByteOrderMark("\xEF\xBB"), "\xEF\xBB");
  EXPECT_THAT([] { (void)decodeUtf8("ok\xC3\x28", "week.csv"); },
              ThrowsMessage<DecodingError>(StrEq("Invalid UTF-8 in 'week.csv' at byte 2")));
  // Offsets count the input bytes, including the dropped mark: 3 mark bytes plus "ab" put the
  // cut-off sequence at 5.
  EXPECT_THAT(
      [] {
        (void)decodeUtf8(
            "\xEF\xBB\xBF"
            "ab\xC3",
            "week.csv");
      },
      ThrowsMessage<DecodingError>(StrEq("Invalid UTF-8 in 'week.csv': sequence cut off at byte 5")));
}

TEST(Utf8, codePointsRoundTrip) {
  // The list holds the last code point of each byte length and the first of the next, so every
  // length boundary is encoded and decoded.
  const std::vector<char32_t> codePoints = {0x41,   0xE9,    0x7FF,   0x800,   0x20AC,
                                            0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::string text;
  for (char32_t codePoint : codePoints) appendCodePoint(text, codePoint);
  EXPECT_EQ(text,
            "A\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF\xF0\x90\x80\x80"
            "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  std::vector<char32_t> decoded;
  // nextCodePoint moves pos past the sequence it reads, and the loop relies on that to end.
  for (std::size_t pos = 0; pos < text.size();) decoded.push_back(nextCodePoint(text, pos));
  EXPECT_EQ(decoded, codePoints);
  std::vector<char32_t> decodedStrictly;
  EXPECT_EQ(walkSequences(text, decodedStrictly), Utf8Sequence::ok);
  EXPECT_EQ(decodedStrictly, codePoints);
  char bytes[4];
  // encodeCodePoint returns the number of bytes it wrote into the four-byte buffer.
  EXPECT_EQ(std::string_view(bytes, encodeCodePoint(0x1F600, bytes)), "\xF0\x9F\x98\x80");
}

// --- Whitespace --------------------------------------------------------------------------

TEST(Whitespace, isWhitespaceHoldsExactlyTheTrimSet) {
  std::vector<char32_t> members;
  // Walks all 0x110000 code points, surrogates included, so the set must hold these members and no
  // others.
  for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    if (isWhitespace(codePoint)) members.push_back(codePoint);
  }
  EXPECT_EQ(members,
            (std::vector<char32_t>{0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                   0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                   0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF}));
}

TEST(Whitespace, trimWhitespaceRemovesTheSetAtBothEnds) {
  struct Case {
    const char* rule;
    std::string text;
    std::string expected;
  };
  // The last case checks the scan from the end: the final byte of the e acute must not be taken as
  // part of a whitespace sequence.
  const Case cases[] = {
      {"nothing to trim", "a b", "a b"},
      {"empty text", "", ""},
      {"only whitespace", " \t\r\n\v\f", ""},
      {"ASCII whitespace at both ends", "\t a b \r\n", "a b"},
      {"no-break space and ideographic space", "\xC2\xA0x\xE3\x80\x80", "x"},
      {"next line U+0085 and zero-width no-break space", "\xC2\x85x\xEF\xBB\xBF", "x"},
      {"en quad and hair space", "\xE2\x80\x80x\xE2\x80\x8A", "x"},
      {"zero-width space U+200B is not whitespace", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},
      {"inner whitespace stays",
       "a\xC2\xA0\xC2\xA0"
       "b",
       "a\xC2\xA0\xC2\xA0"
       "b"},
      {"letter ending in a continuation byte stays", "\xC3\xA9 ", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(trimWhitespace(c.text), c.expected);
  }
}

// --- Integer text ------------------------------------------------------------------------

TEST(IntegerText, readsDecimalAndHexadecimalText) {
  struct Case {
    const char* rule;
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // Hexadecimal is read as 64 bits, so all-ones wraps to -1 and the sign bit alone gives
  // INT64_MIN; only a 65th bit is refused. Decimal is refused one step beyond either limit.
  // Trim-set whitespace may surround the text but not stand between the sign and the digits.
  const Case cases[] = {
      {"plain digits", "42", 42},
      {"minus sign", "-12", -12},
      {"plus sign", "+7", 7},
      {"leading zeros", "007", 7},
      {"surrounding whitespace, hexadecimal", " 0x1F ", 31},
      {"upper-case X and digits", "0XaB", 171},
      {"negative hexadecimal", "-0x10", -16},
      {"no-break space around",
       "\xC2\xA0"
       "5\xE2\x80\x83",
       5},
      {"negative zero", "-0", 0},
      {"eighteen digits", "999999999999999999", 999'999'999'999'999'999},
      {"nineteen digits", "1000000000000000000", 1'000'000'000'000'000'000},
      {"largest integer", "9223372036854775807", INT64_MAX},
      {"smallest integer", "-9223372036854775808", INT64_MIN},
      {"hexadecimal above the largest integer wraps", "0xFFFFFFFFFFFFFFFF", -1},
      {"hexadecimal sign bit", "0x8000000000000000", INT64_MIN},
      {"one beyond the largest integer", "9223372036854775808", std::nullopt},
      {"one beyond the smallest integer", "-9223372036854775809", std::nullopt},
      {"hexadecimal beyond 64 bits", "0x10000000000000000", std::nullopt},
      {"empty text", "", std::nullopt},
      {"only whitespace", "  ", std::nullopt},
      {"only a sign", "-", std::nullopt},
      {"inner space", "1 2", std::nullopt},
      {"letters", "abc", std::nullopt},
      {"hexadecimal prefix without digits", "0x", std::nullopt},
      {"double sign", "--1", std::nullopt},
      {"space after the sign", "- 1", std::nullopt},
      {"decimal point", "1.0", std::nullopt},
      {"exponent", "1e3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(tryParseIntegerText(c.text), c.expected);
  }
}

TEST(IntegerText, plainIntegerTextIsASignAndDigitsOnly) {
  // Unlike tryParseIntegerText, this accepts no whitespace, hexadecimal or fraction, but it does
  // accept the full 64-bit range.
  EXPECT_EQ(tryParsePlainIntegerText("+7"), 7);
  EXPECT_EQ(tryParsePlainIntegerText("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(tryParsePlainIntegerText("9223372036854775807"), INT64_MAX);
  for (const char* text : {"", "-", " 1", "1 ", "0x1F", "9223372036854775808", "1.0", "--1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(tryParsePlainIntegerText(text), std::nullopt);
  }
}

TEST(IntegerText, parseIntegerTextNamesTheRejectedText) {
  EXPECT_EQ(parseIntegerText(" 0x1F "), 31);
  EXPECT_THAT([] { (void)parseIntegerText("abc"); },
              ThrowsMessage<FormatError>(StrEq("Invalid integer text: 'abc'")));
  // Empty input still yields a message, with empty quotes.
  EXPECT_THAT([] { (void)parseIntegerText(""); },
              ThrowsMessage<FormatError>(StrEq("Invalid integer text: ''")));
  EXPECT_THAT([] { (void)parseIntegerText("9223372036854775808"); },
              ThrowsMessage<FormatError>(StrEq("Invalid integer text: '9223372036854775808'")));
}

TEST(IntegerText, integerToTextWritesDecimalDigits) {
  EXPECT_EQ(integerToText(0), "0");
  EXPECT_EQ(integerToText(-42), "-42");
  EXPECT_EQ(integerToText(INT64_MAX), "9223372036854775807");
  EXPECT_EQ(integerToText(INT64_MIN), "-9223372036854775808");
}

// --- Double text -------------------------------------------------------------------------

TEST(DoubleText, readsDecimalTextNaNAndInfinity) {
  struct Case {
    const char* rule;
    std::string text;
    std::optional<double> expected;
  };
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // Overflow to infinity and underflow to zero are results, not refusals, and 4.9e-324 rounds to
  // the smallest subnormal. Only the capitalised words are accepted.
  const Case cases[] = {
      {"integral digits", "3", 3.0},
      {"fraction", "-1.25", -1.25},
      {"point without integer digits", ".5", 0.5},
      {"point without fraction digits", "5.", 5.0},
      {"exponent with sign", "1.5E+3", 1500.0},
      {"negative exponent", "25e-1", 2.5},
      {"plus sign and whitespace", " +2 ", 2.0},
      {"Infinity", "Infinity", infinity},
      {"negative Infinity", "-Infinity", -infinity},
      {"overflow gives Infinity", "1e400", infinity},
      {"negative overflow", "-1e400", -infinity},
      {"many integer digits overflow", "1" + std::string(400, '0'), infinity},
      {"underflow gives zero", "1e-400", 0.0},
      {"smallest subnormal", "4.9e-324", 5e-324},
      {"empty text", "", std::nullopt},
      {"only a point", ".", std::nullopt},
      {"exponent without digits", "1e", std::nullopt},
      {"exponent without mantissa", "e5", std::nullopt},
      {"inf is no double text", "inf", std::nullopt},
      {"lower-case nan is no double text", "nan", std::nullopt},
      {"infinity in lower case", "infinity", std::nullopt},
      {"hexadecimal float", "0x1p3", std::nullopt},
      {"inner space", "1 5", std::nullopt},
      {"comma as decimal point", "1,5", std::nullopt},
      {"two points", "1.2.3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(tryParseDoubleText(c.text), c.expected);
    // A decimal text is the same without the word forms.
    const bool word = c.text.find("Infinity") != std::string::npos;
    // tryParseDecimalText refuses the word forms, so the Infinity cases expect nullopt from it.
    // Every other case expects the same result as tryParseDoubleText.
    EXPECT_EQ(tryParseDecimalText(c.text), word ? std::nullopt : c.expected);
  }
  EXPECT_EQ(tryParseDecimalText("NaN"), std::nullopt);
}

TEST(DoubleText, readsNaNAndRejectsWithMessage) {
  // parseDoubleText also takes NaN with a sign, and it keeps the sign of -0.
  EXPECT_TRUE(std::isnan(parseDoubleText("NaN")));
  EXPECT_TRUE(std::isnan(parseDoubleText("-NaN")));
  EXPECT_TRUE(std::signbit(parseDoubleText("-0")));
  EXPECT_THAT([] { (void)parseDoubleText("inf"); },
              ThrowsMessage<FormatError>(StrEq("Invalid double text: 'inf'")));
}

TEST(DoubleText, doubleToTextWritesShortestDigitsInJsNotation) {
  struct Case {
    const char* rule;
    double value;
    const char* expected;
  };
  // Plain notation holds from 1e-6 up to just below 1e21, with .0 added to integral values.
  // Outside that range the exponent form is used, with a plus sign on positive exponents. The
  // digits are the shortest that read back, hence 0.30000000000000004.
  const Case cases[] = {
      {"integral value gets .0", 3.0, "3.0"},
      {"one tenth", 0.1, "0.1"},
      {"large integral value", 123456789.0, "123456789.0"},
      {"fraction", -1.25, "-1.25"},
      {"shortest digits, not all digits", 0.1 + 0.2, "0.30000000000000004"},
      {"1e21 switches to exponent form", 1e21, "1e+21"},
      {"exponent form keeps more digits", 1.5e21, "1.5e+21"},
      {"just below 1e21 stays plain", 1e20, "100000000000000000000.0"},
      {"one millionth stays plain", 0.000001, "0.000001"},
      {"below one millionth switches", 1e-7, "1e-7"},
      {"small value with digits", 1.25e-7, "1.25e-7"},
      {"zero", 0.0, "0.0"},
      {"negative zero", -0.0, "-0.0"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {"positive infinity", std::numeric_limits<double>::infinity(), "Infinity"},
      {"negative infinity", -std::numeric_limits<double>::infinity(), "-Infinity"},
      {"smallest subnormal", 5e-324, "5e-324"},
      {"largest double", DBL_MAX, "1.7976931348623157e+308"},
      {"negative exponent form", -2e-10, "-2e-10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(doubleToText(c.value), c.expected);
  }
}

TEST(DoubleText, doubleToTextReadsBackExactly) {
  // The values include one on each side of a notation switch and the smallest subnormal, so both
  // notations must read back bit for bit.
  const double values[] = {0.1,  1.0 / 3.0,           2.5e-8, 6.02214076e23, 4.9406564584124654e-324, 123.456,
                           1e-6, 9.999999999999999e20};
  for (double value : values) {
    SCOPED_TRACE(doubleToText(value));
    EXPECT_EQ(parseDoubleText(doubleToText(value)), value);
  }
}

}  // namespace
}  // namespace vellor
