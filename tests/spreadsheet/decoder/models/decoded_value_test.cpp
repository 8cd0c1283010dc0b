#include "spreadsheet/decoder/models/decoded_value.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vellor {
namespace {

// Texts up to 15 bytes live inside the value, longer ones in a block of their own: both survive
// copies, moves and assignments between the two forms unchanged.
TEST(DecodedValue, keepsTextsOfEveryLengthThroughCopiesAndMoves) {
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(length);
    std::string text(length, 'x');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    text += std::string("\0\xC3\xA9", 3);  // a NUL and an accented letter stay too

    DecodedValue value(text);
    ASSERT_TRUE(value.isText());
    EXPECT_EQ(value.text(), text);

    DecodedValue copy(value);
    EXPECT_EQ(copy.text(), text);
    DecodedValue moved(std::move(copy));
    EXPECT_EQ(moved.text(), text);
    EXPECT_TRUE(isAbsent(copy));  // NOLINT(bugprone-use-after-move): a moved-from value is absent

    DecodedValue shortValue("short");
    shortValue = value;
    EXPECT_EQ(shortValue.text(), text);
    DecodedValue longValue(std::string(40, 'y'));
    longValue = std::move(moved);
    EXPECT_EQ(longValue.text(), text);
    longValue = DecodedValue(7);
    EXPECT_EQ(longValue, DecodedValue(7));

    std::vector<DecodedValue> grown;
    for (int i = 0; i < 100; ++i) grown.push_back(value);
    EXPECT_EQ(grown.front(), value);
    EXPECT_EQ(grown.back().text(), text);
  }
}

TEST(DecodedValue, theFiveKindsStayDistinct) {
  const std::vector<DecodedValue> values{Absent{}, DecodedValue("1"), DecodedValue(1), DecodedValue(1.0),
                                         DecodedValue(true)};
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j)
      EXPECT_EQ(values[i] == values[j], i == j) << i << " " << j;
  }
  EXPECT_EQ(DecodedValue(std::int64_t{-9'000'000'000'000'000'000}).integer(), -9'000'000'000'000'000'000);
  EXPECT_EQ(DecodedValue(0.1).real(), 0.1);
  EXPECT_FALSE(DecodedValue(false).boolean());
  EXPECT_EQ(DecodedValue(false), DecodedValue(false));
  EXPECT_NE(DecodedValue("a"), DecodedValue("b"));
}

}  // namespace
}  // namespace vellor
