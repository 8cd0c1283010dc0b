/*
 * Checks that a cell reference splits into an int64 column and row. The letters count in bijective
 * base 26, a combining accent after a letter is passed over, and the rest must be a decimal
 * integer with an optional sign, or a FormatError quotes the row text and the reference. It also
 * tests the letter counting and _letterOnly on their own. Finally it checks that columnOfCellId,
 * which gives only the column, agrees with the full parse or throws where the full parse throws.
 */
#include "spreadsheet/decoder/cell_reference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/errors.h"

namespace vellor {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(CellReference, givesColumnAndRow) {
  struct Case {
    const char* rule;
    const char* reference;
    std::int64_t column;
    std::int64_t row;
  };
  const Case cases[] = {
      {"first cell", "A1", 1, 1},
      {"lower-case letters", "b7", 2, 7},
      {"last single letter", "Z10", 26, 10},
      {"two letters", "AA3", 27, 3},
      {"last cell of a worksheet", "XFD1048576", 16384, 1048576},
      {"no letters", "12", 0, 12},
      {"a sign before the row", "A+5", 1, 5},
      {"a negative row", "C-2", 3, -2},
      {"leading zeros", "B007", 2, 7},
      {"a combining accent joins its letter",
       "A\xCC\x81"
       "9",
       1, 9},  // combining acute accent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // The column and row are compared as one pair, so a mismatch in either fails the case.
    EXPECT_EQ(cellCoordsFromCellId(c.reference), std::make_pair(c.column, c.row));
  }
}

TEST(CellReference, aRowTextThatIsNoDecimalIntegerIsAFormatError) {
  struct Case {
    const char* rule;
    const char* reference;
    const char* message;
  };
  // A row beyond 64 bits and a first character that is no ASCII letter are both reported as
  // FormatError with the row text quoted, not as RangeError.
  const Case cases[] = {
      {"no row", "A", "Invalid row number '' in cell reference 'A'"},
      {"absolute reference", "$B$3", "Invalid row number 'B$3' in cell reference '$B$3'"},
      {"letters after the row", "A1B", "Invalid row number 'B' in cell reference 'A1B'"},
      {"white space", "A 1", "Invalid row number ' 1' in cell reference 'A 1'"},
      {"a fraction", "A1.5", "Invalid row number '1.5' in cell reference 'A1.5'"},
      {"only a sign", "A-", "Invalid row number '-' in cell reference 'A-'"},
      {"a row beyond 64 bits", "A9223372036854775808",
       "Invalid row number '9223372036854775808' in cell reference 'A9223372036854775808'"},
      {"a letter that is no ASCII letter",
       "\xC3\x89"
       "1",  // E with acute accent
       "Invalid row number '\xC3\x89"
       "1' in cell reference '\xC3\x89"
       "1'"},
      {"the empty reference", "", "Invalid row number '' in cell reference ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // ThrowsMessage<FormatError> requires both the exception type and the exact message text.
    EXPECT_THAT([&] { (void)cellCoordsFromCellId(c.reference); },
                ThrowsMessage<FormatError>(StrEq(c.message)));
  }
  // With a minus sign the row reaches the int64 minimum, although its magnitude
  // 9223372036854775808 on its own was refused above.
  EXPECT_EQ(cellCoordsFromCellId("A-9223372036854775808").second, std::numeric_limits<std::int64_t>::min());
}

TEST(CellReference, lettersCountInBijectiveBase26) {
  struct Case {
    const char* letters;
    std::int64_t number;
  };
  // Each letter is a digit from 1 to 26, with no zero. 'AA' is 1×26+1 = 27, 'az' is 1×26+26 = 52
  // because case is ignored, and 'XFD' is 24×676 + 6×26 + 4 = 16384. Fourteen A's is the sum of
  // 26^k for k from 0 to 13.
  const Case cases[] = {{"", 0},
                        {"A", 1},
                        {"Z", 26},
                        {"AA", 27},
                        {"az", 52},
                        {"XFD", 16384},
                        {"AAAAAAAAAAAAAA", 2580398988131886039}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    EXPECT_EQ(lettersToNumeric(c.letters), c.number);
  }
  // Fifteen A's would be 26 × 2580398988131886039 + 1, beyond the int64 maximum of about 9.22e18,
  // so the count throws a RangeError instead of wrapping.
  EXPECT_THAT([] { (void)lettersToNumeric("AAAAAAAAAAAAAAA"); },
              ThrowsMessage<RangeError>(StrEq("Column letters 'AAAAAAAAAAAAAAA' are out of range")));
}

TEST(CellReference, letterOnlyUpperCasesAsciiLettersAndDropsTheRest) {
  EXPECT_EQ(_letterOnly(U'A'), U'A');
  EXPECT_EQ(_letterOnly(U'Z'), U'Z');
  EXPECT_EQ(_letterOnly(U'a'), U'A');
  EXPECT_EQ(_letterOnly(U'z'), U'Z');
  // '@' and '[' sit just outside A–Z, and '`' and '{' just outside a–z. Together with a digit, '$'
  // and two non-ASCII letters, they all map to zero.
  for (char32_t other : {U'@', U'[', U'`', U'{', U'0', U'$', U'\u00E9', U'\u0410'}) {  // e acute, Cyrillic A
    SCOPED_TRACE(static_cast<std::uint32_t>(other));
    EXPECT_EQ(_letterOnly(other), U'\0');
  }
}

TEST(CellReference, columnOfTheUsualFormAgreesWithTheGeneralWay) {
  // The list mixes references the full parse accepts with ones it refuses, such as 'A' and 'A1B',
  // so both branches below are exercised.
  for (const char* reference :
       {"A1", "z9", "XFD1048576", "AbC12", "ZZZZ1", "ZZZZZ1", "A", "1", "A1B", "A0123456789012345678",
        "\xC3\x84"
        "1",
        "A-1", " A1"}) {
    SCOPED_TRACE(reference);
    try {
      const std::int64_t expected = cellCoordsFromCellId(reference).first;
      EXPECT_EQ(columnOfCellId(reference), expected);
    } catch (const Error&) {
      EXPECT_THROW((void)columnOfCellId(reference), Error);
    }
  }
}

}  // namespace
}  // namespace vellor
