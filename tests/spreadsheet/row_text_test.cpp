/*
 * Checks the text that RowTextWriter produces. Cells are joined by tabs and every row ends with a
 * line feed, with no quoting. Trailing empty cells of a row are written as tabs only. Large texts
 * are handed out in pieces of whole lines. With a reused PieceBuffer, an edit callback sees every
 * byte once before the piece goes out. Most tests gather the pieces into one string, so they check
 * the text and not where it was split.
 */
#include "spreadsheet/row_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Appends each piece handed to the callback, in order, so the result is the whole text however
// writeRows split it.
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
    // Labels any failing expectation with the case's rule, so a failure points to its row in the
    // table.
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
  // The empty count adds fields after the given cells, and fields are joined by tabs, so n fields
  // give n-1 tabs. With no cells, 3 empty gives "\t\t\n" and 1 empty gives just "\n". With "a" and
  // 2 empty the row reads "a\t\t\n".
  const Case cases[] = {
      {{}, 0, "\n"}, {{}, 1, "\n"}, {{}, 3, "\t\t\n"}, {{"a"}, 0, "a\n"}, {{"a"}, 2, "a\t\t\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    const RowTextWriter::Write write = [&text](std::string_view piece) { text.append(piece); };
    RowTextWriter writer(write);
    writer.row(
        c.cells.size(), [&c](std::size_t j) -> std::string_view { return c.cells[j]; }, c.empty);
    // The text is checked only after finish, the call after which everything written is expected
    // to have reached write.
    writer.finish();
    EXPECT_EQ(text, c.text) << c.cells.size() << " cells and " << c.empty << " empty";
  }
}

TEST(RowTextWriter, aLargeTextGoesOutInPiecesOfWholeLines) {
  // Ten rows of 300 KiB come to about 3 MiB, more than one piece can hold. The text must therefore
  // arrive in several pieces, each below 2 MiB (2 << 20 bytes).
  const std::string cell(300 * 1024, 'x');
  Rows rows(10, std::vector<std::string>{cell});
  std::vector<std::string> pieces;
  RowTextWriter::writeRows(rows, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  ASSERT_GT(pieces.size(), 1u);
  std::string whole;
  for (const std::string& piece : pieces) {
    // A piece ending in a line feed means no line was split between two pieces.
    EXPECT_EQ(piece.back(), '\n');
    EXPECT_LT(piece.size(), std::size_t{2} << 20);
    whole += piece;
  }
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += cell + "\n";
  EXPECT_EQ(whole, expected);
}

// Rows around and beyond the size of a piece, through one buffer that two texts share: every piece
// holds whole lines and goes through the edit once before it goes out.
TEST(RowTextWriter, piecesOfWholeLinesGoThroughTheEditOnceThroughAReusedBuffer) {
  constexpr std::size_t size = PieceBuffer::pieceSize;
  // Each row becomes its first cell plus "\tx\n", so a line is 3 bytes longer than its size entry.
  // The sizes put lines just under, at and over one piece. The 3 * size entry makes a single line
  // longer than any piece, and it must still go out whole.
  const std::vector<std::size_t> sizes{10, size - 2, 3, size - 1, size, 5, size + 1, 3 * size, 7, 1};
  PieceBuffer buffer;
  // The second pass reuses the buffer the first one filled, so leftovers from the first text would
  // show in the second.
  for (int text = 0; text < 2; ++text) {
    SCOPED_TRACE(text);
    Rows rows;
    std::string expected;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      // First cells use the letters 'a' to 'j', never 'x', so the edit changes only the second
      // cell of each row into "X".
      rows.push_back({std::string(sizes[k], static_cast<char>('a' + k)), "x"});
      expected += rows.back()[0] + "\tX\n";
    }
    std::string whole;
    std::size_t edited = 0;
    const RowTextWriter::Write write = [&](std::string_view piece) {
      EXPECT_EQ(piece.back(), '\n');
      whole.append(piece);
    };
    // The edit gets a mutable span before write sees the piece. Summing the span sizes and
    // comparing the sum with the text length shows the edit covered the text as often as the text
    // is long.
    RowTextWriter writer(write, buffer, [&](std::span<char> piece) {
      edited += piece.size();
      for (char& c : piece) {
        if (c == 'x') c = 'X';
      }
    });
    for (const auto& cells : rows) {
      writer.row(cells.size(), [&cells](std::size_t j) -> std::string_view { return cells[j]; });
    }
    writer.finish();
    EXPECT_EQ(whole.size(), expected.size());
    // EXPECT_TRUE keeps gtest from printing both long strings on failure; the size check above
    // already reports their lengths.
    EXPECT_TRUE(whole == expected);
    EXPECT_EQ(edited, expected.size());
  }
}

}  // namespace
}  // namespace vellor
