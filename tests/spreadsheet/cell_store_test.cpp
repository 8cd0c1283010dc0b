/*
 * Tests for cell storage: the text arena keeps every text readable at the offset it was given,
 * adopts external bytes without copying, and takes over another arena, reporting the distance by
 * which that arena's cells must be moved. Cells carry five kinds of value that round-trip through
 * DecodedValue. The store holds rows as spans, shares one span among repeated or empty rows, pads
 * them through reshape and appends another store's rows after its own. Each test builds its own
 * arena and codec and reads cells back through that same codec.
 */
#include "spreadsheet/cell_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/decoder/models/decoded_value.h"

namespace vellor {
namespace {

TEST(TextArena, keepsEveryTextWhereItWasStored) {
  TextArena arena;
  CellCodec texts(arena);
  // Small texts fill blocks; texts of more than an eighth of a block get one of their own, texts
  // beyond a block span several offsets' worth of it.
  const std::vector<std::size_t> sizes{0,         1, 15, 16, 1000, 131'071, 131'073, 1 << 20, (1 << 20) + 1,
                                       3'000'001, 7};
  std::vector<std::string> stored;
  std::vector<Cell> cells;
  for (std::size_t k = 0; k < 300; ++k) {
    for (std::size_t size : sizes) {
      // The fill letter depends on both the round and the size, so neighbouring texts differ, and
      // the trailing '!' shows whether a text was cut short or read one byte too far.
      std::string text(size, static_cast<char>('a' + (k + size) % 26));
      if (!text.empty()) text.back() = '!';
      cells.push_back(texts.text(text));
      stored.push_back(std::move(text));
    }
    // Breaking at k == 3 stores four rounds of the eleven sizes, 44 texts in all.
    if (k == 3) break;  // large texts: a few rounds are enough
  }
  for (std::size_t k = 0; k < 20'000; ++k) {  // many small ones across block ends
    // k % 97 filler characters followed by k's digits makes every text distinct and varies its
    // length; k = 100 gives "xxx100".
    stored.push_back(std::string(k % 97, 'x') + std::to_string(k));
    cells.push_back(texts.text(stored.back()));
  }
  // Checking only after everything is stored catches a later store that moved or overwrote an
  // earlier text.
  for (std::size_t k = 0; k < cells.size(); ++k) {
    ASSERT_EQ(texts.textOf(cells[k]), stored[k]) << k;
    ASSERT_TRUE(cells[k].isText());
    // Only the zero-length text counts as empty text.
    ASSERT_EQ(cells[k].isEmptyText(), stored[k].empty());
  }
}

TEST(TextArena, adoptsATextWithoutCopyingIt) {
  TextArena arena;
  CellCodec texts(arena);
  const Cell before = texts.text("before");
  std::string bytes(3'000'000, 'z');
  bytes.replace(2'999'990, 5, "hello");
  const char* data = bytes.data();
  std::uint64_t offset = 0;
  // The arena takes the string's buffer itself, as the pointer check shows, and reports through
  // offset where its first byte sits among the arena's offsets.
  const std::string_view adopted = arena.adopt(std::move(bytes), offset);
  EXPECT_EQ(adopted.data(), data);
  // textAt makes a cell from an offset and a length alone; offset + 2,999,990 lands on "hello"
  // inside the adopted bytes.
  const Cell hello = CellCodec::textAt(offset + 2'999'990, 5);
  const Cell after = texts.text("after");
  EXPECT_EQ(texts.textOf(hello), "hello");
  EXPECT_EQ(texts.textOf(before), "before");
  EXPECT_EQ(texts.textOf(after), "after");
}

TEST(TextArena, adoptsBytesHeldElsewhereAndKeepsTheirOwnerAlive) {
  auto bytes = std::make_shared<std::string>(2'500'000, 'q');
  bytes->replace(2'400'000, 5, "there");
  const std::weak_ptr<std::string> watch = bytes;
  {
    TextArena arena;
    CellCodec texts(arena);
    const Cell before = texts.text("before");
    std::uint64_t offset = 0;
    // The view is taken before the move, because the shared pointer is empty once it has been
    // moved into adopt.
    const std::string_view view = *bytes;
    arena.adopt(std::move(bytes), view, offset);
    const Cell there = CellCodec::textAt(offset + 2'400'000, 5);
    const Cell after = texts.text("after");
    EXPECT_EQ(texts.textOf(there), "there");
    EXPECT_EQ(texts.textOf(there).data(), view.data() + 2'400'000);
    EXPECT_EQ(texts.textOf(before), "before");
    EXPECT_EQ(texts.textOf(after), "after");
    // The arena shares ownership of the bytes, so they outlive the last outside reference.
    EXPECT_FALSE(watch.expired());
  }
  // The bytes are released only when the arena is destroyed.
  EXPECT_TRUE(watch.expired());
}

TEST(TextArena, takesAnotherArenasTextsOverAndItsCellsMoveWithThem) {
  TextArena arena;
  CellCodec texts(arena);
  const Cell before = texts.text("before");
  TextArena other;
  CellCodec otherTexts(other);
  // A short text and one of a block of its own.
  const std::string large(300'000, 'L');
  const std::vector<std::string> stored{"theirs", large};
  std::vector<Cell> cells;
  for (const std::string& text : stored) cells.push_back(otherTexts.text(text));
  const char* largeAt = otherTexts.textOf(cells[1]).data();
  // Cells made by the other codec still hold that arena's offsets; each must be shifted by the
  // returned distance with movedBy before this arena can read it.
  const std::uint64_t distance = arena.takeOver(std::move(other));
  EXPECT_GT(distance, 0u);
  for (std::size_t k = 0; k < stored.size(); ++k) {
    EXPECT_EQ(texts.textOf(cells[k].movedBy(distance)), stored[k]) << k;
  }
  // The large text keeps its address, so its block changed owner without a copy.
  EXPECT_EQ(texts.textOf(cells[1].movedBy(distance)).data(), largeAt);
  // Cells the arena made before the takeover stay valid, and it still stores new texts afterwards.
  EXPECT_EQ(texts.textOf(before), "before");
  EXPECT_EQ(texts.textOf(texts.text("after")), "after");
}

TEST(Cell, keepsTheFiveKindsApart) {
  TextArena arena;
  CellCodec texts(arena);
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
  // The integers sit on both sides of 2^60 and at the int64 limits, and the texts include an empty
  // and a 40-character one, so every kind is tried at its edges.
  const std::vector<DecodedValue> values{
      DecodedValue(),
      DecodedValue(std::string()),
      DecodedValue("text"),
      DecodedValue(std::string(40, 'l')),
      DecodedValue(std::int64_t{0}),
      DecodedValue(std::int64_t{-1}),
      DecodedValue((std::int64_t{1} << 60) - 1),
      DecodedValue(-(std::int64_t{1} << 60)),
      DecodedValue(std::int64_t{1} << 60),
      DecodedValue(largest),
      DecodedValue(smallest),
      DecodedValue(0.0),
      DecodedValue(-0.0),
      DecodedValue(3.5),
      DecodedValue(std::numeric_limits<double>::infinity()),
      DecodedValue(true),
      DecodedValue(false),
  };
  for (const DecodedValue& value : values) {
    const Cell cell = cellOf(texts, value);
    EXPECT_EQ(cell.kind(), value.kind());
    EXPECT_EQ(decodedOf(texts, cell), value);
    EXPECT_EQ(cell.isAbsent(), isAbsent(value));
  }
  // -0.0 equals 0.0 and NaN equals nothing, so the sign bit and the NaN check are tested directly.
  EXPECT_TRUE(std::signbit(texts.realOf(texts.real(-0.0))));
  EXPECT_TRUE(std::isnan(texts.realOf(texts.real(std::numeric_limits<double>::quiet_NaN()))));
  EXPECT_TRUE(Cell().isEmptyText());
  EXPECT_FALSE(texts.integer(0).isEmptyText());
}

TEST(CellStore, rowsAreSpansThatRepeatedRowsShare) {
  TextArena arena;
  CellCodec texts(arena);
  CellStore store;
  const Cell a = texts.text("a");
  const Cell b = texts.text("b");
  // Row 0 styles only column 0, with style 3; the repeat adds rows 1 and 2 sharing row 0's cells,
  // then an empty row 3 and a one-cell row 4 follow, five rows in all.
  store.appendRow(std::vector<Cell>{a, b}, std::vector<std::uint32_t>{3});
  store.repeatLastRow(2);
  store.appendEmptyRows(1);
  store.appendRow(std::vector<Cell>{b}, {});
  store.reshape(store.rowCount(), 3);
  ASSERT_EQ(store.rowCount(), 5u);
  EXPECT_TRUE(store.sharesCells(0, 2));
  EXPECT_FALSE(store.sharesCells(2, 3));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(store.cell(i, 0), a);
    EXPECT_EQ(store.cell(i, 1), b);
    EXPECT_TRUE(store.cell(i, 2).isAbsent());  // padding
    EXPECT_EQ(store.style(i, 0), 3u);
    // Columns past the end of a row's style list read as style 0.
    EXPECT_EQ(store.style(i, 1), 0u);  // a shorter style row
    EXPECT_EQ(store.style(i, 2), 0u);
  }
  EXPECT_TRUE(store.storedCells(3).empty());
  EXPECT_EQ(store.storedCells(4).size(), 1u);
  std::size_t stored = 0;
  // Only row 0's two cells and row 4's one cell are visited.
  store.forEachCell([&](Cell&) { ++stored; });
  EXPECT_EQ(stored, 3u);  // the repeated rows and the padding store nothing
}

TEST(CellStore, keepsEachRowInOnePieceAcrossChunks) {
  TextArena arena;
  CellCodec texts(arena);
  CellStore store;
  // Rows of 1,000 cells do not divide a chunk of 65,536; one row is longer than a chunk.
  std::vector<Cell> row;
  std::vector<std::uint32_t> styles;
  for (std::size_t i = 0; i < 200; ++i) {
    // Row 100 holds 70,000 cells, more than a whole chunk, and row 150's style of 70,000 needs
    // more than sixteen bits.
    const std::size_t length = i == 100 ? 70'000 : 1'000;
    row.assign(length, texts.integer(static_cast<std::int64_t>(i)));
    styles.assign(length, i == 150 ? 70'000 : static_cast<std::uint32_t>(i));
    store.appendRow(row, styles);
  }
  store.reshape(store.rowCount(), 70'000);
  for (std::size_t i = 0; i < 200; ++i) {
    const std::size_t length = i == 100 ? 70'000 : 1'000;
    const std::span<const Cell> cells = store.storedCells(i);
    ASSERT_EQ(cells.size(), length);
    EXPECT_EQ(texts.integerOf(cells.front()), static_cast<std::int64_t>(i));
    EXPECT_EQ(texts.integerOf(cells.back()), static_cast<std::int64_t>(i));
    EXPECT_EQ(store.style(i, length - 1), i == 150 ? 70'000u : i);
  }
}

TEST(CellStore, takesTheRowsOfAnotherStoreOverAfterItsOwn) {
  TextArena arena;
  CellCodec texts(arena);
  const auto integers = [&](std::size_t count, std::int64_t first) {
    std::vector<Cell> cells;
    for (std::size_t k = 0; k < count; ++k)
      cells.push_back(texts.integer(first + static_cast<std::int64_t>(k)));
    return cells;
  };
  // Enough cells in each store for several chunks; rows of both lengths; an empty row in each.
  CellStore store;
  CellStore later;
  std::vector<std::vector<Cell>> expected;
  for (std::size_t i = 0; i < 300; ++i) {
    // Rows 7, 57, 107 and so on are empty; the rest hold 400 to 402 cells, and the first 120 rows
    // go to store.
    const std::size_t length = i % 50 == 7 ? 0 : 400 + i % 3;
    std::vector<Cell> row = integers(length, static_cast<std::int64_t>(i) * 1000);
    (i < 120 ? store : later).appendRow(row, {});
    expected.push_back(std::move(row));
  }
  // Row 3 of later becomes row 123 once appended, so the expected row takes the same cell.
  later.setCell(3, 2, texts.text("set"));
  expected[123][2] = later.cell(3, 2);
  store.appendRows(std::move(later));
  // Appending moves every row out of later and leaves it empty.
  EXPECT_EQ(later.rowCount(), 0u);
  ASSERT_EQ(store.rowCount(), expected.size());
  // The width is the longest row, 402 cells, from rows where i % 3 == 2.
  EXPECT_EQ(store.width(), 402u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::span<const Cell> cells = store.storedCells(i);
    ASSERT_EQ(std::vector<Cell>(cells.begin(), cells.end()), expected[i]) << i;
  }
  // Row 7 came from store and row 157 from later, yet both empty rows share one span.
  EXPECT_TRUE(store.sharesCells(7, 157));  // two empty rows
  // The store grows on after the rows it took over.
  store.appendRow(integers(2, -5), {});
  // The new row lands at index 300 and holds -5 and -4.
  EXPECT_EQ(texts.integerOf(store.cell(300, 1)), -4);
  EXPECT_EQ(texts.integerOf(store.cell(299, 0)), 299'000);
}

TEST(TextCache, storesARecurringTextOnce) {
  TextArena arena;
  CellCodec texts(arena);
  TextCache cache;
  const Cell first = cache.text(texts, "klaar");
  // Asking again for a text already seen returns the first cell instead of storing the text a
  // second time, and cellOf with the cache takes the same path.
  EXPECT_EQ(cache.text(texts, "klaar"), first);
  EXPECT_EQ(cellOf(cache, texts, DecodedValue("klaar")), first);
  EXPECT_NE(cache.text(texts, "open"), first);
  EXPECT_EQ(texts.textOf(cache.text(texts, std::string(100, 'x'))), std::string(100, 'x'));
  EXPECT_EQ(texts.textOf(first), "klaar");
}

}  // namespace
}  // namespace vellor
