/*
 * Checks Sheet. Building a sheet from a grid pads short rows with empty cells and default styles.
 * Each cell text is rewritten: line feed and tab become markers, the ends are trimmed, runs of
 * spaces collapse and a leading soft hyphen goes. Trailing empty columns and rows are cut together
 * with their styles. Row and column indexes are built. getHeaders and countHeaders log repeated
 * headers, which LogRecorder captures by swapping the Diagnostics sink. write hands out pieces
 * through PieceBuffers, possibly from a second thread, and the tests check how failures of the
 * write or of the edit end it.
 */
#include "spreadsheet/sheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/whitespace.h"
#include "support/sheet_grid.h"

namespace vellor {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using Grid = std::vector<Row>;
using Entries = std::vector<std::pair<std::string_view, std::int64_t>>;

// Styles are compared by pointer, so the shared default style and interned styles are told apart
// by identity.
const Style* const plain = &Style::defaultStyle();

// Records what reaches the loggers while it lives.
class LogRecorder {
 public:
  // One logged message; the defaulted == lets whole vectors of records be compared with EXPECT_EQ.
  struct Record {
    std::string logger;
    LogLevel level;
    std::string message;
    bool operator==(const Record&) const = default;
  };

  LogRecorder() {
    // setLogSink returns the sink it replaces, which is kept to be put back when the recorder
    // dies.
    _previous =
        Diagnostics::setLogSink([this](std::string_view logger, LogLevel level, std::string_view message) {
          _records.push_back({std::string(logger), level, std::string(message)});
        });
  }
  // Putting the previous sink back lets recorders nest: one made later is destroyed first and
  // restores the one before it. Copies are deleted because the sink captures this.
  ~LogRecorder() { Diagnostics::setLogSink(std::move(_previous)); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  const std::vector<Record>& records() const { return _records; }

 private:
  std::vector<Record> _records;
  Diagnostics::LogSink _previous;
};

// gtest finds this overload to print a Record in failure messages; the level is shown as its
// number.
void PrintTo(const LogRecorder::Record& record, std::ostream* out) {
  *out << record.logger << "/" << static_cast<int>(record.level) << ": " << record.message;
}

TEST(Sheet, withoutArgumentsHasNoRows) {
  const Sheet sheet;
  EXPECT_EQ(grid(sheet), Grid{});
  EXPECT_TRUE(styleGrid(sheet).empty());
  EXPECT_EQ(sheet.getColumnCount(), 0);
  EXPECT_TRUE(sheet.index().rows.empty());
  EXPECT_TRUE(sheet.index().columns.empty());
  EXPECT_EQ(sheet.toString(), "");
}

TEST(Sheet, zeroIsOneSharedEmptySheet) {
  EXPECT_EQ(&Sheet::zero(), &Sheet::zero());
  EXPECT_EQ(grid(Sheet::zero()), Grid{});
  // The shared empty sheet has no first row, so asking it for headers is the same StateError as
  // for any sheet without rows.
  EXPECT_THAT([] { (void)Sheet::zero().getHeaders(); }, ThrowsMessage<StateError>(StrEq("No element")));
}

TEST(Sheet, fillsShortRowsAndIndexesRowsAndColumns) {
  const Sheet sheet(Grid{{"a", "b", "c"}, {"d"}});
  // The short row {"d"} is padded to the width of the widest row, 3, with empty texts and default
  // styles.
  EXPECT_EQ(grid(sheet), (Grid{{"a", "b", "c"}, {"d", "", ""}}));
  EXPECT_EQ(styleGrid(sheet), (std::vector<StyleRow>{{plain, plain, plain}, {plain, plain, plain}}));
  EXPECT_EQ(sheet.index().columns.entries(), (Entries{{"a", 0}, {"b", 1}, {"c", 2}}));
  // Columns are keyed by the texts of the first row and rows by the texts of the first column,
  // each with its position.
  EXPECT_EQ(sheet.index().rows.entries(), (Entries{{"a", 0}, {"d", 1}}));
  EXPECT_EQ(sheet.getColumnCount(), 3);
}

TEST(Sheet, rewritesEveryCellText) {
  struct Case {
    const char* rule;
    std::string text;
    std::string expected;
  };
  // The rules run in this order: markers first, then the trim, then collapsing spaces, then the
  // soft hyphen. For example "  a\nb\t  " becomes "  a&hrtb&tab;  ", and the trim gives
  // "a&hrtb&tab;". A tab's marker ends in ';' and a line feed's does not. The cases near eight and
  // sixteen bytes check the marks where a scan of several bytes at a time changes blocks.
  const Case cases[] = {
      {"plain text stays", "Week 12, room A", "Week 12, room A"},
      {"line feed and tab become markers before the trim", "  a\nb\t  ", "a&hrtb&tab;"},
      {"line feed at an end survives as a marker", "\nx\n", "&hrtx&hrt"},
      {"lone tab", "\t", "&tab;"},
      {"space, carriage return, line feed", " \r\n", "&hrt"},
      {"carriage return at the ends is trimmed", "\rx\r", "x"},
      {"carriage return inside stays", "a\rb", "a\rb"},
      {"run of four spaces becomes one", "one    two", "one two"},
      {"run of three spaces becomes one", "a   b  c", "a b c"},
      {"spaces around a line feed stay single", "a  \n  b", "a &hrt b"},
      {"a tab among whitespace survives as a marker", " \xC2\xA0\xE3\x80\x80\t\r", "&tab;"},
      {"only non-ASCII whitespace becomes empty", "\xC2\xA0\xE3\x80\x80\xEF\xBB\xBF", ""},
      {"no-break spaces at the ends are trimmed", "\xC2\xA0x\xC2\xA0", "x"},
      {"no-break spaces inside stay",
       "a\xC2\xA0\xC2\xA0"
       "b",
       "a\xC2\xA0\xC2\xA0"
       "b"},
      {"zero-width space is no whitespace", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"double space across an eight-byte boundary", "abcdefg  hij", "abcdefg hij"},
      {"tab after the first eight bytes", "abcdefghij\tk", "abcdefghij&tab;k"},
      {"line feed as the last of many bytes", "abcdefghijklmnopq\n", "abcdefghijklmnopq&hrt"},
      {"single spaces in a long text stay", "one two three four five six !", "one two three four five six !"},
      {"leading soft hyphen is dropped",
       "\xC2\xAD"
       "abc",
       "abc"},
      {"of two soft hyphens the second stays",
       "\xC2\xAD\xC2\xAD"
       "x",
       "\xC2\xAD"
       "x"},
      {"trim runs before the soft-hyphen test",
       " \xC2\xAD"
       "x",
       "x"},
      {"soft hyphen inside stays",
       "a\xC2\xAD"
       "b",
       "a\xC2\xAD"
       "b"},
      {"text after the soft hyphen is not trimmed again", "\xC2\xAD x", " x"},
      // Segmentation treats the soft hyphen as a control: a following mark is its own character.
      {"combining mark after a soft hyphen stays", "\xC2\xAD\xCC\x81x", "\xCC\x81x"},
      {"accented text stays", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Neighbour cells around the tested text show that a rewrite never reaches into the next cell.
    const Sheet sheet(Grid{{"before", c.text, "after"}});
    EXPECT_EQ(grid(sheet), (Grid{{"before", c.expected, "after"}}));
  }
}

// Cells are checked several bytes at a time: a mark must be found at any place in any length.
TEST(Sheet, findsLineFeedTabAndDoubleSpaceAtEveryPlace) {
  Row cells;
  Row expected;
  const auto add = [&](const std::string& before, const char* mark, const char* rewritten,
                       const std::string& after) {
    cells.push_back(before + mark + after);
    expected.push_back(before + rewritten + after);
  };
  for (std::size_t length = 3; length <= 20; ++length) {
    // Requiring at + 2 < length keeps at least one 'x' after every mark and one before it, so the
    // trim never touches it. For length 4 and at 1, "x  x" becomes "x x" and "x\nxx" becomes
    // "x&hrtxx".
    for (std::size_t at = 1; at + 2 < length; ++at) {
      const std::string before(at, 'x');
      add(before, "  ", " ", std::string(length - at - 2, 'x'));
      add(before, "\n", "&hrt", std::string(length - at - 1, 'x'));
      add(before, "\t", "&tab;", std::string(length - at - 1, 'x'));
      // The " x " cell shows that single spaces around a letter are left alone by the space
      // search.
      add(before, " x ", " x ", std::string(length - at - 2, 'x'));
    }
  }
  const Sheet sheet(Grid{cells});
  EXPECT_EQ(grid(sheet), Grid{expected});
}

// The cell rewrite step by step, as literally as it is told: markers, the trim, halving pairs of
// spaces, a leading soft hyphen.
std::string rewrittenStepByStep(const std::string& text) {
  std::string marked;
  for (char c : text) {
    if (c == '\n') {
      marked += "&hrt";
    } else if (c == '\t') {
      marked += "&tab;";
    } else {
      marked.push_back(c);
    }
  }
  std::string collapsed(trimWhitespace(marked));
  // Each pass halves every pair of spaces and the loop repeats until no pair is left. Four spaces
  // give two, then one. Three spaces give "  " (a kept pair plus a lone one), then " ".
  for (std::size_t at; (at = collapsed.find("  ")) != std::string::npos;) {
    std::string halved;
    for (std::size_t i = 0; i < collapsed.size(); ++i) {
      halved.push_back(collapsed[i]);
      if (collapsed[i] == ' ' && i + 1 < collapsed.size() && collapsed[i + 1] == ' ') ++i;
    }
    collapsed = halved;
  }
  // Only one leading soft hyphen is dropped and nothing is trimmed after it, as the cases "of two
  // soft hyphens the second stays" and "text after the soft hyphen is not trimmed again" require.
  if (collapsed.starts_with("\xC2\xAD")) collapsed = StringExtension::getRange(collapsed, 1);
  return collapsed;
}

TEST(Sheet, rewritesCellTextsAsTheStepsDoOnRandomTexts) {
  // The alphabet is weighted towards whitespace and holds the pieces "&" and "hrt", so random
  // texts often hold runs, ends and marker-like text that the rewrite must leave alone.
  const std::vector<std::string> alphabet = {
      " ",
      " ",
      "\t",
      "\n",
      "\r",
      "\v",
      "a",
      "b",
      "&",
      "hrt",
      "\xC2\xA0",      // no-break space
      "\xE2\x80\xA8",  // line separator
      "\xE3\x80\x80",  // ideographic space
      "\xEF\xBB\xBF",  // zero-width no-break space
      "\xC2\xAD",      // soft hyphen
      "\xCC\x81",      // combining acute accent
      "\xC3\xA9",      // e acute
  };
  // A fixed seed makes every run draw the same 50,000 texts, so a failure can be repeated.
  std::mt19937 random(20250302);
  std::uniform_int_distribution<std::size_t> length(0, 12);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  int mismatches = 0;
  // The loop stops after five mismatches so a broken rewrite does not flood the output.
  for (int i = 0; i < 50'000 && mismatches < 5; ++i) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += alphabet[pick(random)];
    const std::string expected = rewrittenStepByStep(text);
    if (Sheet::convertCellText(text) != expected) {
      ++mismatches;
      ADD_FAILURE() << testing::PrintToString(text) << " gives "
                    << testing::PrintToString(Sheet::convertCellText(text)) << ", the steps "
                    << testing::PrintToString(expected);
    }
    // isConvertedCellText must say true exactly when the rewrite would leave the text unchanged.
    EXPECT_EQ(Sheet::isConvertedCellText(text), expected == text) << testing::PrintToString(text);
  }
}

TEST(Sheet, cutsTrailingEmptyColumnsAndRows) {
  struct Case {
    const char* rule;
    Grid data;
    Grid expected;
  };
  // Cells of one space are trimmed to "", so the blank grid comes back as empty texts with nothing
  // cut.
  const Grid twentyBlankRows(20, Row(14, " "));
  const Case cases[] = {
      {"empty columns at the right go", {{"a", "", ""}, {"b", "c", ""}}, {{"a", ""}, {"b", "c"}}},
      {"ragged rows are filled, then cut", {{"a"}, {"b", "c", ""}}, {{"a", ""}, {"b", "c"}}},
      {"whitespace-only cells count as empty", {{"a", " ", "\xC2\xA0"}, {"b", "", "\r\v"}}, {{"a"}, {"b"}}},
      {"empty column in the middle stays", {{"a", "", "c"}}, {{"a", "", "c"}}},
      {"empty rows at the end go, an inner one stays",
       {{"a"}, {""}, {"b"}, {""}, {" ", "\xC2\xA0"}},
       {{"a"}, {""}, {"b"}}},
      {"one header row of 16 cells ends at 14",
       {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "", ""}},
       {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}}},
      {"all cells blank: every row and column stays", twentyBlankRows, Grid(20, Row(14, ""))},
      {"rows without cells stay", {{}, {}}, {{}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const Sheet sheet(c.data);
    EXPECT_EQ(grid(sheet), c.expected);
    std::vector<std::size_t> styleWidths;
    // Style rows must be cut to the same widths as the data rows.
    for (const StyleRow& row : styleGrid(sheet)) styleWidths.push_back(row.size());
    std::vector<std::size_t> dataWidths;
    for (const Row& row : grid(sheet)) dataWidths.push_back(row.size());
    EXPECT_EQ(styleWidths, dataWidths);
  }
}

TEST(Sheet, cutsGivenStylesAlongWithTheirCells) {
  const Style* red = Style::intern("FFFF0000", "FFFFFFFF");
  const Style* blue = Style::intern("FF0000FF", "FFFFFFFF");
  const Sheet sheet(Grid{{"a", "b", ""}, {"c", "", ""}, {"", "", ""}},
                    {{red, blue, red}, {blue, red, blue}, {red, red, red}});
  EXPECT_EQ(grid(sheet), (Grid{{"a", "b"}, {"c", ""}}));
  EXPECT_EQ(styleGrid(sheet), (std::vector<StyleRow>{{red, blue}, {blue, red}}));
}

TEST(Sheet, fillsMissingStyleRowsWithTheDefault) {
  const Style* red = Style::intern("FFFF0000", "FFFFFFFF");
  // A style grid with one short row leaves the remaining cells and the whole second row to the
  // default style.
  const Sheet sheet(Grid{{"a", "b"}, {"c", "d"}}, {{red}});
  EXPECT_EQ(styleGrid(sheet), (std::vector<StyleRow>{{red, plain}, {plain, plain}}));
}

TEST(Sheet, indexKeepsFirstPlaceAndLastPosition) {
  const Sheet sheet(Grid{{"k", "a", "b", "a"}, {"x", "1", "2", "3"}, {"k", "4", "5", "6"}});
  // A repeated key keeps the place of its first appearance but takes the last position: "k" is
  // first in the rows and maps to row 2.
  EXPECT_EQ(sheet.index().rows.entries(), (Entries{{"k", 2}, {"x", 1}}));
  EXPECT_EQ(sheet.index().columns.entries(), (Entries{{"k", 0}, {"a", 3}, {"b", 2}}));
}

// The cells handed over stay where they are: the rows are views of the texts in the arena, and
// a text that needs no rewrite is not copied.
TEST(Sheet, takesCellsOverWithoutCopying) {
  auto texts = std::make_shared<TextArena>();
  CellCodec make(*texts);
  CellStore cells;
  // The texts are made in the shared arena, and the sheet keeps the arena alive by sharing its
  // pointer.
  const Cell header = make.text("a long header text that lives in the arena");
  const Cell padded = make.text("  c  ");
  cells.appendRow(std::vector<Cell>{header, make.text("b")}, {});
  cells.appendRow(std::vector<Cell>{padded}, {});
  const char* headerText = make.textOf(header).data();
  const Sheet sheet(texts, std::move(cells), {});
  // The first cell's text is at the very address the arena gave it, so an unchanged text is not
  // copied.
  EXPECT_EQ(sheet.data()[0][0].data(), headerText);
  EXPECT_EQ(grid(sheet), (Grid{{"a long header text that lives in the arena", "b"}, {"c", ""}}));
}

// A text that many cells share (a shared string, a repeated cell or row) is rewritten once: the
// cells still share one text afterwards.
TEST(Sheet, rewritesASharedTextOnceForEveryCellThatHoldsIt) {
  auto texts = std::make_shared<TextArena>();
  CellCodec make(*texts);
  CellStore cells;
  const Cell shared = make.text(" a\tb  c ");
  const Cell longShared = make.text(std::string(100, 'x') + "\n");
  cells.appendRow(std::vector<Cell>{make.text("h1"), make.text("h2")}, {});
  cells.appendRow(std::vector<Cell>{shared, longShared}, {});
  // Rows 1 to 4 hold the same two texts; the last row swaps them, giving 6 rows in all.
  cells.repeatLastRow(3);
  cells.appendRow(std::vector<Cell>{longShared, shared}, {});
  const Sheet sheet(texts, std::move(cells), {});
  const std::string rewritten = "a&tab;b c";
  const std::string longRewritten = std::string(100, 'x') + "&hrt";
  ASSERT_EQ(sheet.rowCount(), 6u);
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(sheet.text(i, 0), rewritten);
    EXPECT_EQ(sheet.text(i, 1), longRewritten);
    // Equal data pointers show that the rewritten text is still one text shared by every cell that
    // held it.
    EXPECT_EQ(sheet.text(i, 0).data(), sheet.text(1, 0).data());
  }
  EXPECT_EQ(sheet.text(5, 0).data(), sheet.text(1, 1).data());
  EXPECT_EQ(sheet.text(5, 1).data(), sheet.text(1, 0).data());
}

TEST(Sheet, getHeadersGivesTheFirstRow) {
  LogRecorder log;
  const Sheet sheet(Grid{{"name", "age"}, {"Ann", "7"}});
  EXPECT_EQ(sheet.getHeaders(), (std::vector<std::string>{"name", "age"}));
  EXPECT_EQ(log.records(), std::vector<LogRecorder::Record>{});
}

TEST(Sheet, getHeadersLogsRepeatedHeaders) {
  LogRecorder log;
  const Sheet sheet(Grid{{"a", "b", "a", "a"}});
  EXPECT_EQ(sheet.getHeaders(), (std::vector<std::string>{"a", "b", "a", "a"}));
  // Only the occurrences after the first are listed: "a" appears three times, so the message lists
  // two.
  EXPECT_EQ(
      log.records(),
      (std::vector<LogRecorder::Record>{{"Sheet", LogLevel::severe, "Not all headers are unique. [a, a]"}}));
}

TEST(Sheet, getHeadersWithoutRowsIsAStateError) {
  const Sheet sheet(Grid{});
  // A sheet without rows has no first row, so getHeaders throws "No element".
  EXPECT_THAT([&] { (void)sheet.getHeaders(); }, ThrowsMessage<StateError>(StrEq("No element")));
}

TEST(Sheet, countHeadersCountsAndLogsAsGetHeadersDoes) {
  struct Case {
    const char* rule;
    Grid rows;
    std::size_t count;
    std::vector<LogRecorder::Record> records;
  };
  const Case cases[] = {
      {"distinct headers", {{"name", "age"}, {"Ann", "7"}}, 2, {}},
      {"repeated headers",
       {{"a", "b", "a", "a"}},
       4,
       {{"Sheet", LogLevel::severe, "Not all headers are unique. [a, a]"}}},
      {"empty headers padded to a longer row",
       {{"a"}, {"b", "c", "d"}},
       3,
       {{"Sheet", LogLevel::severe, "Not all headers are unique. []"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const Sheet sheet(c.rows);
    // Each call gets its own recorder, so the records of getHeaders and countHeaders are compared
    // separately. fromCount is made while fromGet still lives and is destroyed first.
    LogRecorder fromGet;
    (void)sheet.getHeaders();
    const std::vector<LogRecorder::Record> expected = fromGet.records();
    LogRecorder fromCount;
    EXPECT_EQ(sheet.countHeaders(), c.count);
    EXPECT_EQ(fromCount.records(), c.records);
    EXPECT_EQ(fromCount.records(), expected);
  }
  EXPECT_THAT([] { (void)Sheet(Grid{}).countHeaders(); }, ThrowsMessage<StateError>(StrEq("No element")));
}

TEST(Sheet, toStringJoinsCellsByTabAndEndsEveryRow) {
  EXPECT_EQ(Sheet(Grid{{"a", "b"}, {"c"}}).toString(), "a\tb\nc\t\n");
  // The tab inside the cell was rewritten when the sheet was built, so only the tabs between cells
  // separate the fields.
  EXPECT_EQ(Sheet(Grid{{"x\ty"}}).toString(), "x&tab;y\n");
}

// A sheet large enough to be put together on a second thread, with short rows, rows shorter than
// the sheet, cells of every short length and a row longer than a piece.
Grid largeGrid() {
  // Rows widths cycle through 14, 13 and 12, and cell lengths i * 7 % 23 + j % 5 run from 0 to 26.
  // Row 7000 has 13 cells, and its fourth cell is made longer than two pieces.
  Grid rows;
  for (std::size_t i = 0; i < 12'000; ++i) {
    Row row;
    for (std::size_t j = 0; j < 14 - i % 3; ++j)
      row.push_back(std::string(i * 7 % 23 + j % 5, static_cast<char>('a' + j % 26)));
    rows.push_back(std::move(row));
  }
  rows[7'000][3] = std::string(PieceBuffer::pieceSize * 2 + 11, 'L');
  return rows;
}

TEST(Sheet, aLargeSheetIsWrittenThroughTwoThreadsAsThroughOne) {
  const Sheet sheet(largeGrid());
  // The expected text is the single-threaded toString with the same edit applied, turning every
  // 'b' into 'B'.
  std::string expected = sheet.toString();
  for (char& c : expected) {
    if (c == 'b') c = 'B';
  }
  PieceBuffers buffers;
  for (int round = 0; round < 2; ++round) {
    // The second round passes the PieceBuffers that the first round filled.
    SCOPED_TRACE(round);  // the second through the buffers the first left behind
    std::string text;
    std::size_t pieces = 0;
    sheet.write(
        [&](std::string_view piece) {
          ++pieces;
          EXPECT_EQ(piece.back(), '\n');
          text.append(piece);
        },
        buffers,
        [](std::span<char> piece) {
          for (char& c : piece) {
            if (c == 'b') c = 'B';
          }
        });
    // More than three pieces shows the text was really split, so the check covers joining many
    // pieces.
    EXPECT_GT(pieces, 3u);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
  }
}

TEST(Sheet, aWriteThatFailsStopsTheThreadThatPutsTheTextTogether) {
  const Sheet sheet(largeGrid());
  PieceBuffers buffers;
  std::size_t pieces = 0;
  EXPECT_THAT(
      [&] {
        sheet.write(
            [&](std::string_view) {
              if (++pieces == 2)
                throw FileSystemError("Cannot write 'briefing_x.txt': No space left on device");
            },
            buffers, {});
      },
      ThrowsMessage<FileSystemError>(StrEq("Cannot write 'briefing_x.txt': No space left on device")));
  // The count staying at 2 shows write was not called again after it threw.
  EXPECT_EQ(pieces, 2u);
  std::string text;
  // A full write through the same buffers afterwards must give the whole text, so the failed write
  // left them usable.
  sheet.write([&](std::string_view piece) { text.append(piece); }, buffers, {});
  EXPECT_TRUE(text == sheet.toString());
}

TEST(Sheet, aPieceThatFailsToBePutTogetherEndsTheWriteWhicheverThreadMadeIt) {
  Grid rows = largeGrid();
  // The failing row is put at the start, in the middle and at the end, so the failing piece comes
  // at different points of the write.
  for (const std::size_t failing : {std::size_t{0}, std::size_t{6'000}, rows.size() - 1}) {
    SCOPED_TRACE(failing);
    Grid marked = rows;
    marked[failing][0] = "FAIL";
    const Sheet sheet(marked);
    PieceBuffers buffers;
    std::string text;
    EXPECT_THAT(
        [&] {
          sheet.write(
              [&](std::string_view piece) { text.append(piece); }, buffers,
              [](std::span<char> piece) {
                if (std::string_view(piece.data(), piece.size()).find("FAIL") != std::string_view::npos) {
                  throw StateError("piece failed");
                }
              });
        },
        ThrowsMessage<StateError>(StrEq("piece failed")));
    // No text of a piece that failed the edit ever reached write.
    EXPECT_EQ(text.find("FAIL"), std::string::npos);
  }
}

}  // namespace
}  // namespace vellor
