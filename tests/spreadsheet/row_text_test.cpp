#include "spreadsheet/row_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::string textOf(const Rows& rows) {
  std::string text;
  RowTextWriter::writeRows(rows, [&text](std::string_view piece) { text.append(piece); });
  return text;
}

TEST(RowTextWriter, joinsCellsByTabsAndEndsEveryLine) {
  struct Case {
    const char* rule;
    Rows rows;
    const char* text;
  };
  const Case cases[] = {
      {"no rows", {}, ""},
      {"a row without cells", {{}}, "\n"},
      {"one cell", {{"a"}}, "a\n"},
      {"cells in order", {{"a", "b", "c"}, {"d", "e", "f"}}, "a\tb\tc\nd\te\tf\n"},
      {"empty cells keep their tabs", {{"", "", ""}, {"", "x", ""}}, "\t\t\n\tx\t\n"},
      {"no quoting or escaping", {{"say \"hi\"", "a,b;c"}}, "say \"hi\"\ta,b;c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(textOf(c.rows), c.text);
  }
}

TEST(RowTextWriter, emptyCellsAtTheEndOfARowAreTabsOnly) {
  struct Case {
    std::vector<std::string> cells;
    std::size_t empty;
    const char* text;
  };
  const Case cases[] = {
      {{}, 0, "\n"}, {{}, 1, "\n"}, {{}, 3, "\t\t\n"}, {{"a"}, 0, "a\n"}, {{"a"}, 2, "a\t\t\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    const RowTextWriter::Write write = [&text](std::string_view piece) { text.append(piece); };
    RowTextWriter writer(write);
    writer.row(
        c.cells.size(), [&c](std::size_t j) -> std::string_view { return c.cells[j]; }, c.empty);
    writer.finish();
    EXPECT_EQ(text, c.text) << c.cells.size() << " cells and " << c.empty << " empty";
  }
}

TEST(RowTextWriter, aLargeTextGoesOutInPiecesOfWholeLines) {
  const std::string cell(300 * 1024, 'x');
  Rows rows(10, std::vector<std::string>{cell});
  std::vector<std::string> pieces;
  RowTextWriter::writeRows(rows, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  ASSERT_GT(pieces.size(), 1u);
  std::string whole;
  for (const std::string& piece : pieces) {
    EXPECT_EQ(piece.back(), '\n');
    EXPECT_LT(piece.size(), std::size_t{2} << 20);
    whole += piece;
  }
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += cell + "\n";
  EXPECT_EQ(whole, expected);
}

}  // namespace
}  // namespace vellor
