/*
 * Checks the CSV reader at each size of input. It covers one row that may still be incomplete, a
 * list of lines joined while a quoted field stays open, a whole text handed row by row to a sink,
 * and a scan split into stretches that carries an open row in a CSV::Position until finish. Three
 * settings built once at namespace scope are shared by every case table. Comma and semicolon quote
 * with the double quote, while tab quotes with the escape byte and refuses a quoted field that
 * runs past its line. Error cases compare messages through plainErrorOf.
 */
#include "spreadsheet/csv/csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/errors.h"

namespace vellor {
namespace {

using Fields = CSV::Fields;
using Rows = std::vector<Fields>;
using testing::StrEq;
using testing::ThrowsMessage;

// Each Case below holds a const CSV& to one of these settings, which is valid because they live
// for the whole program. The third argument is true for comma and semicolon and false for tab.
const CSV comma(",", "\"", true);
const CSV semicolon(";", "\"", true);
const CSV tab("\t", "\x1B", false);  // escape as the quote

// The message of a plain Error (not one of its subclasses), or a note saying what else happened.
template <typename Action>
std::string plainErrorOf(Action action) {
  // The action runs inside the try, so whatever it throws, of any type, becomes a string that
  // EXPECT_EQ can compare and print.
  try {
    action();
  } catch (const Error& error) {
    // typeid of the caught reference names the type actually thrown. A FormatError or other
    // subclass caught through its base gets this prefix, so it can never equal a plain expected
    // message.
    if (typeid(error) != typeid(Error)) return std::string("an Error subclass: ") + error.what();
    return error.what();
  } catch (...) {
    return "not an Error";
  }
  // Reached only when the action returned without throwing; a distinct text keeps that outcome
  // from matching any expected message.
  return "no failure";
}

TEST(Csv, parseIncompleteRowGivesTheFieldsOfOneRow) {
  struct Case {
    const char* rule;
    const CSV& csv;
    std::string text;
    std::optional<Fields> expected;
  };
  // std::nullopt marks text that parseIncompleteRow treats as a row still waiting for input: an
  // unclosed quoted field, or text after a closing quote. After a closing quote, a line feed or
  // U+2028 instead starts the next field and stays in it, so '"a"\nb' gives 'a' and '\nb'. Only
  // one trailing separator is dropped, so 'a,b,,' keeps one empty field. In the tab setting the
  // double quote is plain text.
  const Case cases[] = {
      {"empty text gives a row without fields", comma, "", Fields{}},
      {"one trailing comma adds nothing", comma, "a,b,", Fields{"a", "b"}},
      {"two trailing commas add one empty field", comma, "a,b,,", Fields{"a", "b", ""}},
      {"leading comma gives an empty first field", comma, ",a", Fields{"", "a"}},
      {"two commas in a row give an empty field", comma, "a,,b", Fields{"a", "", "b"}},
      {"a lone separator gives one empty field", comma, ",", Fields{""}},
      {"spaces stay part of the field", comma, " a , b ", Fields{" a ", " b "}},
      {"quoted field may hold separators", comma, "\"a,b\",c", Fields{"a,b", "c"}},
      {"doubled quote in a quoted field becomes one", comma, "\"a\"\"b\"", Fields{"a\"b"}},
      {"every doubled quote becomes one", comma, "\"\"\"\"\"x\"\"\"", Fields{"\"\"x\""}},
      {"quoted field holding nothing is empty", comma, "\"\",x", Fields{"", "x"}},
      {"quoted field holding only a doubled quote is one quote", comma, "\"\"\"\"", Fields{"\""}},
      {"quoted field may hold line breaks", comma, "\"a\r\nb\",c", Fields{"a\r\nb", "c"}},
      {"quoted field ends before a line break", comma, "\"a\"\nb", Fields{"a", "\nb"}},
      {"quoted field ends before a line separator", comma, "\"a\"\u2028b",  // U+2028 line separator
       Fields{"a", "\u2028b"}},
      {"quoted field closed and followed by text is incomplete", comma, "\"a\"x,b", std::nullopt},
      {"unclosed quoted field is incomplete", comma, "a,\"b,c", std::nullopt},
      {"semicolon separates, comma is text", semicolon, "a,b;\"c;d\"", Fields{"a,b", "c;d"}},
      {"tab setting takes double quotes as text", tab, "\"a\"\tb\"c", Fields{"\"a\"", "b\"c"}},
      {"tab setting quotes with escape", tab,
       "\x1B"
       "a\tb\x1B\tc",
       Fields{"a\tb", "c"}},
      {"non-ASCII text passes unchanged", comma, "caf\u00E9,\"\u00FC\"",  // e acute, u umlaut
       Fields{"caf\u00E9", "\u00FC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Comparing optionals checks both that a row came back and, when it did, every field.
    // SCOPED_TRACE adds the rule text to any failure.
    EXPECT_EQ(c.csv.parseIncompleteRow(c.text), c.expected);
  }
}

TEST(Csv, parseIncompleteRowFailsWhereNoPatternFits) {
  struct Case {
    const char* rule;
    const CSV& csv;
    std::string text;
  };
  // A quote inside a field that did not start with one throws at once, even after a line break in
  // that field. Text after a closing quote, by contrast, only leaves the row incomplete, as in the
  // nullopt cases above.
  const Case cases[] = {
      {"quote inside an unquoted field, comma", comma, "a\"b"},
      {"quote inside an unquoted field, semicolon", semicolon, "x;a\"b"},
      {"quote after a line break inside an unquoted field", comma, "a\nb\"c"},
      {"quote after a line separator inside an unquoted field", comma, "a\u2028b\"c"},  // U+2028
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // The cast to void drops the parsed row. Only the message matters, and plainErrorOf passes it
    // through unchanged only when the thrown type is exactly Error.
    EXPECT_EQ(plainErrorOf([&] { (void)c.csv.parseIncompleteRow(c.text); }), "Invalid row!");
  }
}

TEST(Csv, parseLinesJoinsOpenRowsWithALineFeed) {
  struct Case {
    const char* rule;
    const CSV& csv;
    std::vector<std::string_view> lines;
    Rows expected;
  };
  // An open row is joined to the next line with a single LF, so the original terminator never
  // shows in a field. Outside a quote an empty line is a row without fields; inside one it adds
  // just the LF. For example, lines '"a', '' and 'b"' give one field 'a\n\nb'. A closing quote on
  // a continuation line may be followed by a separator and a new quoted field, which opens the row
  // again.
  const Case cases[] = {
      {"no lines give no rows", comma, {}, {}},
      {"an empty line gives a row without fields", comma, {"a", "", "b"}, {{"a"}, {}, {"b"}}},
      {"quoted field spanning two lines", comma, {"\"one", "two\",x", "y"}, {{"one\ntwo", "x"}, {"y"}}},
      {"quoted field spanning empty lines", comma, {"\"a", "", "b\""}, {{"a\n\nb"}}},
      {"a row reopened on its continuation line", comma, {"\"a", "b\",\"c", "d\""}, {{"a\nb", "c\nd"}}},
      {"doubled quotes across the join", comma, {"\"a\"\"", "\"\"b\""}, {{"a\"\n\"b"}}},
      {"semicolon setting allows multi-line rows", semicolon, {"\"a;", "b\";c"}, {{"a;\nb", "c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(c.csv.parseLines(c.lines), c.expected);
  }
}

TEST(Csv, parseLinesFailures) {
  struct Case {
    const char* rule;
    const CSV& csv;
    std::vector<std::string_view> lines;
    const char* message;
  };
  // Text after a closing quote makes the row incomplete, so parseLines keeps taking lines ('c' and
  // 'd' here) and fails only when they run out. The tab setting fails at once with 'Invalid row!',
  // as does a quote inside an unquoted field, on any line, including a line reached through a
  // join.
  const Case cases[] = {
      {"closed quoted field followed by text never completes, comma",
       comma,
       {"\"a\"x,b", "c", "d"},
       "incomplete or invalid last row"},
      {"closed quoted field followed by text never completes, semicolon",
       semicolon,
       {"\"a\"x;b", "c"},
       "incomplete or invalid last row"},
      {"quoted field that goes on after a continuation line never completes",
       comma,
       {"\"a", "b\"x", "\"c\""},
       "incomplete or invalid last row"},
      {"quoted field still open at the end", comma, {"a", "\"b"}, "incomplete or invalid last row"},
      {"closed quoted field followed by text, tab setting",
       tab,
       {"\x1B"
        "a\x1Bx\tb"},
       "Invalid row!"},
      {"open quoted field, tab setting",
       tab,
       {"\x1B"
        "a",
        "b\x1B"},
       "Invalid row!"},
      {"quote inside an unquoted field on a later line", comma, {"a,b", "c\"d", "\"e"}, "Invalid row!"},
      {"quote inside an unquoted field after a join", comma, {"\"a", "b\",c\"d", "e\""}, "Invalid row!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(plainErrorOf([&] { (void)c.csv.parseLines(c.lines); }), c.message);
  }
}

TEST(Csv, parseTextGivesTheRowsOfTheLinesAndStopsWhenTheSinkSaysSo) {
  Rows rows;
  // LF, CR LF and a lone CR each end a line. The CR LF inside the quoted field comes back as LF
  // because open rows are joined with LF, as in parseLines.
  comma.parseText("a,b\r\n\"c\r\nd\",e\rf\n", [&](Fields&& row) {
    rows.push_back(std::move(row));
    return true;
  });
  EXPECT_EQ(rows, (Rows{{"a", "b"}, {"c\nd", "e"}, {"f"}}));

  // A sink that stops the parse keeps later lines from being read, even invalid ones.
  Rows first;
  comma.parseText("a,b\nc\"d\n", [&](Fields&& row) {
    first.push_back(std::move(row));
    // Returning false stops the parse after the first row, so the second line 'c"d', which would
    // throw 'Invalid row!', is never read.
    return false;
  });
  EXPECT_EQ(first, (Rows{{"a", "b"}}));
}

// Collects the rows a scan hands over, field by field.
struct RowCollector {
  Rows rows;
  Fields row;
  // The two flags are ignored. emplace_back builds a std::string from the view, so the stored
  // field no longer depends on the scanned text.
  void field(std::string_view text, bool /*inPlace*/, bool /*plain*/) { row.emplace_back(text); }
  // Returning true lets the scan go on. The clear after the move is needed because a moved-from
  // vector is valid but not guaranteed empty.
  bool endRow() {
    rows.push_back(std::move(row));
    row.clear();
    return true;
  }
};

TEST(Csv, scanningATextInStretchesGivesTheRowsOfOneScan) {
  // The text covers all three terminators, a field holding CR LF, a field holding an empty line
  // and a doubled quote. Its last line ',' has a single separator and so gives one empty field.
  const std::string text = "a,b\r\n\"c\r\nd\",e\rf\n\"g\n\nh\",\"i\"\"j\"\n,\n";
  RowCollector whole;
  comma.scanText(text, whole);
  ASSERT_EQ(whole.rows, (Rows{{"a", "b"}, {"c\nd", "e"}, {"f"}, {"g\n\nh", "i\"j"}, {""}}));
  // Stretches that end at every line start, an open row carried over from one to the next.
  std::vector<std::size_t> lineStarts;
  // An offset is a line start when the character before it is LF, or a CR not followed by LF, so
  // CR LF yields one start, after its LF. The loop ends before the final LF, so the text's size is
  // appended separately as the last stretch end.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i - 1] == '\n' || (text[i - 1] == '\r' && text[i] != '\n')) lineStarts.push_back(i);
  }
  lineStarts.push_back(text.size());
  RowCollector stretches;
  CSV::Position position;
  std::vector<bool> openAt;
  // Each scanPart call goes on from position up to end, must return true and must leave the offset
  // exactly at end. rowOpen records whether a quoted field spans that line start.
  for (const std::size_t end : lineStarts) {
    ASSERT_TRUE(comma.scanPart(text, end, position, stretches));
    EXPECT_EQ(position.offset(), end);
    openAt.push_back(position.rowOpen());
  }
  // finish is called once, after the last stretch. With no row open it does not throw, and the
  // collected rows equal those of the single scanText pass.
  comma.finish(position);
  EXPECT_EQ(stretches.rows, whole.rows);
  // There are eight entries: seven line starts plus the text's size. The three true entries are
  // where a quoted field is open: after '"c\r\n', after '"g\n', and after the empty line inside
  // that field.
  EXPECT_EQ(openAt, (std::vector<bool>{false, true, false, false, true, true, false, false}));

  // A row still open at the end fails only when the scan is finished.
  CSV::Position open;
  RowCollector partial;
  // 6 is the full length of 'x,"y\nz', so the quoted field opened after 'x,' never closes.
  // scanPart still returns true, and only finish reports the failure.
  ASSERT_TRUE(comma.scanPart("x,\"y\nz", 6, open, partial));
  EXPECT_TRUE(open.rowOpen());
  EXPECT_EQ(plainErrorOf([&] { comma.finish(open); }), "incomplete or invalid last row");
}

TEST(Csv, cutNearIsTheFirstLineStartAfterAnEvenNumberOfQuotes) {
  struct Case {
    const char* rule;
    const CSV& csv;
    std::string text;
    std::size_t from;
    std::size_t cut;
  };
  // cutNear gives the first line start at or after `from` where the count of quotes from the
  // text's start is even, so no cut falls inside a quoted field. Without such a start it gives the
  // text's size. Example: in '"a\nb",c\nd' from 1, the start at 3 follows one quote and is passed
  // over, while the start at 8 follows two, so the cut is 8.
  const Case cases[] = {
      {"after the next line feed", comma, "ab,c\nde\nf", 1, 5},
      {"after CR LF, never between the two", comma, "ab\r\ncd", 2, 4},
      {"after a lone CR", comma, "ab\rcd", 0, 3},
      {"from a line start: that line start", comma, "ab\ncd\ne", 3, 3},
      {"not inside a quoted field over lines", comma, "\"a\nb\",c\nd", 1, 8},
      {"quotes before `from` count", comma, "\"a\nb\nc\",d\ne", 4, 10},
      {"a doubled quote counts twice", comma, "\"a\"\"\nb\"\nc", 1, 8},
      {"the tab setting counts its own quote only", tab, "\"a\nb\"\nc", 1, 3},
      {"no line end after `from`: the text's size", comma, "ab,cd", 1, 5},
      {"a quoted field open to the end: the text's size", comma, "a\n\"b\nc", 3, 6},
      {"a line end at the very end: the text's size", comma, "ab\n", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(c.csv.cutNear(c.text, c.from), c.cut);
  }
}

TEST(Csv, longFieldsAndLongOpenRowsAreScannedWithoutRecursion) {
  // 4 << 20 is 4,194,304 characters. The row holds that run once unquoted and once quoted, and
  // both fields must come back whole.
  const std::string longText(4 << 20, 'x');
  EXPECT_EQ(comma.parseIncompleteRow(longText + ",\"" + longText + "\""), (Fields{longText, longText}));

  // Every line of a row that never closes is taken in, and the failure comes at the end.
  std::string lines = "\"open";
  // The continuation lines hold only doubled quotes, which never close the field opened by
  // '"open'. All 100,001 lines therefore stay one open row, the sink is never called, and the
  // failure comes when the text ends.
  for (int i = 0; i < 100000; ++i) lines += "\nline \"\"" + std::to_string(i) + "\"\"";
  EXPECT_EQ(plainErrorOf([&] { comma.parseText(lines, [](Fields&&) { return true; }); }),
            "incomplete or invalid last row");
}

TEST(Csv, splitLinesAtCrLfLfAndLoneCr) {
  struct Case {
    const char* rule;
    std::string_view text;
    std::vector<std::string_view> expected;
  };
  // CR LF is one terminator only in that order, so CR before CR LF, or LF before CR, leaves an
  // empty line between. A final terminator ends the last line without starting another, which is
  // why '\n' gives one empty line and '' gives none.
  const Case cases[] = {
      {"empty text has no lines", "", {}},
      {"text without terminator is one line", "a", {"a"}},
      {"all three terminators", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a final terminator adds no line", "a\r\n", {"a"}},
      {"a lone terminator gives one empty line", "\n", {""}},
      {"empty lines in between and before the final terminator", "a\n\nb\n\n", {"a", "", "b", ""}},
      {"CR then CR LF is two terminators", "a\r\r\nb", {"a", "", "b"}},
      {"LF then CR is two terminators", "a\n\rb", {"a", "", "b"}},
      {"a line separator does not split", "a\u2028b", {"a\u2028b"}},  // U+2028 line separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(splitLines(c.text), c.expected);
  }
}

TEST(Csv, separatorAndQuoteMustBeTwoDifferentAsciiCharacters) {
  // Separator and quote are passed as strings, and each must be one ASCII byte. Two bytes, no
  // byte, a separator equal to the quote, a line feed and a two-byte UTF-8 character are all
  // refused with this one message.
  const char* message = "CSV separator and quote must be two different ASCII characters other than CR and LF";
  EXPECT_THAT([] { CSV(",,", "\"", true); }, ThrowsMessage<Error>(StrEq(message)));
  EXPECT_THAT([] { CSV(",", "", true); }, ThrowsMessage<Error>(StrEq(message)));
  EXPECT_THAT([] { CSV(",", ",", true); }, ThrowsMessage<Error>(StrEq(message)));
  EXPECT_THAT([] { CSV("\n", "\"", true); }, ThrowsMessage<Error>(StrEq(message)));
  EXPECT_THAT([] { CSV("\xC2\xA7", "\"", true); }, ThrowsMessage<Error>(StrEq(message)));  // section sign
}

}  // namespace
}  // namespace vellor
