/*
 * Checks that readDelimitedText gives the same result when it reads a text whole and when it cuts
 * it into two parts near the middle. The result is the same grid or the same failure. read copies
 * the bytes into a TextArena and calls the reader with a byte threshold from which the text is
 * cut. onePart never reaches it and twoParts always does. Outcome turns a result into rows or a
 * failure string labelled by exception type, so whole and cut runs compare with ==. Fixed cases,
 * random texts under a fixed seed, and one large text above the default threshold each compare the
 * two runs.
 */
#include "spreadsheet/delimited_import.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/csv/csv.h"
#include "support/sheet_grid.h"

namespace vellor {
namespace {

using Grid = std::vector<Row>;

// The threshold can never be exceeded, so the text is always read as one part.
constexpr std::size_t onePart = std::numeric_limits<std::size_t>::max();
// A threshold of zero is exceeded by any text, so the text is always cut.
constexpr std::size_t twoParts = 0;

// The grid a read gives, or its failure as "<kind>: <message>".
struct Outcome {
  Grid rows;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

// gtest's printing hook for Outcome: a failure prints on its own, otherwise each row is printed in
// turn.
void PrintTo(const Outcome& outcome, std::ostream* os) {
  if (!outcome.failure.empty()) {
    *os << outcome.failure;
    return;
  }
  for (const Row& row : outcome.rows) *os << testing::PrintToString(row);
}

Outcome read(const std::string& bytes, DelimitedFormat format, std::size_t twoPartsFrom) {
  auto texts = std::make_shared<TextArena>();
  std::uint64_t offset = 0;
  // The arena owns a copy of the bytes; the view and the offset it reports are what the reader
  // gets.
  const std::string_view text = texts->adopt(std::string(bytes), offset);
  try {
    // grid turns the reader's result into plain rows of strings for comparison.
    return {grid(*readDelimitedText(texts, text, offset, format, "plan.csv", twoPartsFrom)), ""};
  } catch (const TextEncodingError& error) {
    return {{}, std::string("TextEncodingError: ") + error.what()};
  } catch (const Error& error) {
    // An Error subclass other than the one caught above gets its own label, so it cannot compare
    // equal to an expected "Error: ..." outcome.
    if (typeid(error) != typeid(Error)) return {{}, std::string("other Error: ") + error.what()};
    return {{}, std::string("Error: ") + error.what()};
  }
}

Outcome rows(Grid grid) { return {std::move(grid), ""}; }
Outcome failure(std::string message) { return {{}, std::move(message)}; }

// Lines of "<i>,<i>" from `first` to `last`, each ended by `end`.
std::string numbered(int first, int last, const std::string& end = "\n") {
  std::string text;
  for (int i = first; i <= last; ++i) text += std::to_string(i) + "," + std::to_string(i) + end;
  return text;
}

Grid numberedRows(int first, int last) {
  Grid grid;
  for (int i = first; i <= last; ++i) grid.push_back({std::to_string(i), std::to_string(i)});
  return grid;
}

Grid operator+(Grid a, const Grid& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DelimitedImport, twoPartsGiveWhatTheWholeTextGives) {
  struct Case {
    const char* rule;
    std::string text;
    DelimitedFormat format;
    Outcome expected;
  };
  const std::string invalid = "Error: Invalid row!";
  const std::string incomplete = "Error: incomplete or invalid last row";
  const std::string notUtf8 =
      "TextEncodingError: Failed to decode data using encoding 'utf-8', path = 'plan.csv'";
  // The expected grids show a line break inside a quoted field as "&hrt", and "  x   y " as "x y".
  // The comma attempt on a semicolon file ends split on ';'. In tsv a quote is plain text. When
  // both parts fail, the first part's failure wins, but a UTF-8 error in the later part comes
  // before a parse failure in the first.
  const Case cases[] = {
      {"the rows of both parts, in order", numbered(1, 40), DelimitedFormat::csv, rows(numberedRows(1, 40))},
      {"CR LF and lone CR line ends", numbered(1, 20, "\r\n") + numbered(21, 40, "\r"), DelimitedFormat::csv,
       rows(numberedRows(1, 40))},
      {"a quoted field over the middle's lines keeps the cut after it",
       numbered(1, 10) + "\"a\n" + std::string(200, 'b') + "\nc\",d\n" + numbered(11, 20),
       DelimitedFormat::csv,
       rows(numberedRows(1, 10) + Grid{{"a&hrt" + std::string(200, 'b') + "&hrtc", "d"}} +
            numberedRows(11, 20))},
      {"fields the later part rewrites or puts together",
       numbered(1, 20) + "  x   y ,\"q\"\"q\"\n\"r\ns\",\"" + std::string(3000, 'l') + "\"\"\"\n" +
           numbered(21, 22),
       DelimitedFormat::csv,
       rows(numberedRows(1, 20) + Grid{{"x y", "q\"q"}, {"r&hrts", std::string(3000, 'l') + "\""}} +
            numberedRows(21, 22))},
      {"rows longer in the later part widen the sheet", numbered(1, 20) + "a,b,c,d\n", DelimitedFormat::csv,
       rows([] {
         Grid grid = numberedRows(1, 20);
         for (Row& row : grid) row.resize(4);
         return grid + Grid{{"a", "b", "c", "d"}};
       }())},
      {"a semicolon file: the comma attempt keeps no rows of either part",
       "a;b\n" + std::string(20, 'x') + ";y\n" + std::string(20, 'z') + ";w\n", DelimitedFormat::csv,
       rows({{"a", "b"}, {std::string(20, 'x'), "y"}, {std::string(20, 'z'), "w"}})},
      {"a tsv", "a\tb\n\"c\td\n" + std::string(40, 'e') + "\tf\ng\th\n", DelimitedFormat::tsv,
       rows({{"a", "b"}, {"\"c", "d"}, {std::string(40, 'e'), "f"}, {"g", "h"}})},
      {"a failure in the later part only", numbered(1, 20) + "g\"h,i\n", DelimitedFormat::csv,
       failure(invalid)},
      {"failures in both parts: the first part's wins", "\"a\"b,c\n" + numbered(1, 20) + "g\"h,i\n",
       DelimitedFormat::csv, failure(incomplete)},
      {"bytes that are not UTF-8 in the later part come before a failure in the first",
       "\"a\"b,c\n" + numbered(1, 20) + "\xE9,z\n", DelimitedFormat::csv, failure(notUtf8)},
      {"bytes that are not UTF-8 in the first part", "\xE9,z\n" + numbered(1, 20), DelimitedFormat::csv,
       failure(notUtf8)},
      {"a row left open at the end of the later part", numbered(1, 20) + "\"open,x\n", DelimitedFormat::csv,
       failure(incomplete)},
  };
  // Reader settings mirrored here only so that cutNear can confirm a cut point inside the text;
  // otherwise the twoParts run could silently read the text whole.
  const CSV comma(",", "\"", true);
  const CSV tab("\t", "\x1B", false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // The text is cut indeed.
    const CSV& first = c.format == DelimitedFormat::csv ? comma : tab;
    EXPECT_LT(first.cutNear(c.text, c.text.size() / 2), c.text.size());
    EXPECT_EQ(read(c.text, c.format, onePart), c.expected);
    EXPECT_EQ(read(c.text, c.format, twoParts), c.expected);
  }
}

// Random short texts over the characters that matter to the parse, cut near their middle: the two
// parts give what the whole text gives, rows or failure.
TEST(DelimitedImport, twoPartsGiveWhatTheWholeTextGivesOnRandomTexts) {
  // Duplicates weight commas, quotes and line feeds. "\xC3\xA9" is valid UTF-8 and "\xE9" alone is
  // not.
  const std::vector<std::string> alphabet = {",",  ",",  ";",    "\t", "\"", "\"", "\"", "\x1B",     "\r",
                                             "\n", "\n", "\r\n", " ",  "  ", "a",  "b",  "\xC3\xA9", "\xE9"};
  // A fixed seed makes every run try the same texts, so a reported mismatch can be reproduced.
  std::mt19937 random(20250301);
  std::uniform_int_distribution<std::size_t> length(2, 40);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  int mismatches = 0;
  // Stops after five mismatches so a broken cut does not flood the output.
  for (int i = 0; i < 4000 && mismatches < 5; ++i) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) {
      const std::string& symbol = alphabet[pick(random)];
      // Bytes that are not UTF-8 only now and then, so that most texts get parsed.
      if (symbol == "\xE9" && random() % 8 != 0) continue;
      text += symbol;
    }
    for (const DelimitedFormat format : {DelimitedFormat::csv, DelimitedFormat::tsv}) {
      const Outcome whole = read(text, format, onePart);
      const Outcome cut = read(text, format, twoParts);
      if (cut != whole) {
        ++mismatches;
        ADD_FAILURE() << (format == DelimitedFormat::csv ? "csv" : "tsv") << " text "
                      << testing::PrintToString(text) << "\n  whole: " << testing::PrintToString(whole)
                      << "\n  two parts: " << testing::PrintToString(cut);
      }
    }
  }
}

// A text above the size from which two parts are the default, with many fields that the later
// part copies (over several blocks of its own arena) among fields that stay where they stand.
TEST(DelimitedImport, aLargeTextInTwoPartsGivesTheRowsOfTheWholeText) {
  std::string text = "Naam,Opmerking,Plaats\n";
  for (int i = 0; i < 40'000; ++i) {
    text += "klant " + std::to_string(i) + ",";
    // Every third row gets a quoted two-line field with doubled quotes, and every seventh a padded
    // "  Gent " that reads as "Gent".
    text += i % 3 == 0 ? "\"regel een\nregel \"\"twee\"\" " + std::to_string(i) + "\"" : "kort";
    text += i % 7 == 0 ? ",  Gent \n" : ",Zwolle\n";
  }
  ASSERT_GT(text.size(), delimitedTwoPartsFromBytes);
  const Outcome whole = read(text, DelimitedFormat::csv, onePart);
  ASSERT_EQ(whole.rows.size(), 40'001u);
  // Row 39,999 holds i = 39,998: 39,998 % 3 = 2 gives "kort", and 39,998 % 7 = 0 gives "Gent".
  EXPECT_EQ(whole.rows[39'999], (Row{"klant 39998", "kort", "Gent"}));
  // i = 39,999: 39,999 % 3 = 0 gives the quoted field, with its line break as "&hrt" and its
  // doubled quotes made single; 39,999 % 7 = 1 gives "Zwolle".
  EXPECT_EQ(whole.rows[40'000], (Row{"klant 39999", "regel een&hrtregel \"twee\" 39999", "Zwolle"}));
  // The text is larger than the threshold, so this read is cut and must still match the whole read
  // row for row.
  EXPECT_EQ(read(text, DelimitedFormat::csv, delimitedTwoPartsFromBytes), whole);
}

}  // namespace
}  // namespace vellor
