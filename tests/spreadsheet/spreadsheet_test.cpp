/*
 * Checks Spreadsheet. Creation accepts only the five supported extensions, in any letter case, and
 * throws Error for any other. Reading a .csv tries comma, then semicolon, then tab, and a .tsv
 * tries tab only. The single sheet read is stored as "Sheet1", and a failed read leaves no sheets.
 * read returns a ReadResult whose failure is reported to diagnostics once if nobody observed it.
 * failureOf turns each outcome into a "<kind>: <message>" string, so cases can compare errors as
 * plain text.
 */
#include "spreadsheet/spreadsheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/diagnostics.h"
#include "core/errors.h"
#include "spreadsheet/vo/style.h"
#include "support/package_builder.h"
#include "support/sheet_grid.h"

namespace vellor {
namespace {

using Grid = std::vector<Row>;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StrEq;
using testing::ThrowsMessage;

// The failure of an action as "<kind>: <message>", the kind being the exact error class.
template <typename Action>
std::string failureOf(Action action) {
  // FileSystemError is caught before Error to get its own label. typeid then separates Error
  // itself from any other class derived from it.
  try {
    action();
  } catch (const FileSystemError& error) {
    return std::string("FileSystemError: ") + error.what();
  } catch (const Error& error) {
    if (typeid(error) != typeid(Error)) return std::string("other Error subclass: ") + error.what();
    return std::string("Error: ") + error.what();
  } catch (...) {
    return "not an Error";
  }
  return "no failure";
}

// The grid of the only sheet, which must be "Sheet1".
Grid readDelimited(const std::string& file) {
  // readSync reads at once and throws on failure, so a failing file fails the calling test.
  Spreadsheet spreadsheet(file);
  spreadsheet.readSync();
  EXPECT_THAT(spreadsheet.getSheets(), ElementsAre("Sheet1"));
  return grid(*spreadsheet.getSheet("Sheet1"));
}

TEST(Spreadsheet, admitsTheFiveExtensionsInAnyLetterCase) {
  EXPECT_THAT(Spreadsheet::getSupportedFileExtensions(), ElementsAre("xlsx", "xlsm", "ods", "csv", "tsv"));
  for (const char* file : {"C:\\data\\PLAN.CSV", "/data/list.Tsv", "week.12.xlsx", "a.XLSM", "b.ods"}) {
    SCOPED_TRACE(file);
    // The path comes back from file() exactly as given, letter case included.
    EXPECT_EQ(Spreadsheet(file).file(), file);
  }
}

TEST(Spreadsheet, isSupportedFileAgreesWithCreation) {
  struct Case {
    const char* rule;
    const char* path;
    bool supported;
  };
  // Only the part after the last dot that follows the last slash or backslash counts. A backslash
  // counts as a separator even in a path with slashes. ".ods" alone counts as an extension, while
  // a non-ASCII letter or bytes that are not UTF-8 make the file unsupported.
  const Case cases[] = {
      {"a supported extension", "/data/plan.csv", true},
      {"capital letters", "/data/PLAN.CSV", true},
      {"mixed letters", "C:\\data\\week.12.XlSm", true},
      {"the last dot counts", "/data/plan.csv.bak", false},
      {"the legacy binary format", "/data/plan.xls", false},
      {"no extension", "/data/plan", false},
      {"a dot in a folder name only", "/data/v1.csv/plan", false},
      {"a dot in a Windows folder name only", "C:\\v1.csv\\plan", false},
      {"an empty extension", "/data/plan.", false},
      {"a name that is only an extension", "/data/.ods", true},
      {"a backslash after the dot in a path with slashes", "/data/v1.csv\\plan", false},
      {"a letter outside ASCII", "/data/plan.\u00C7sv", false},
      {"bytes that are no UTF-8", "/data/plan.\xC3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(Spreadsheet::isSupportedFile(c.path), c.supported);
    // Creation throws exactly for the paths isSupportedFile rejects.
    EXPECT_EQ(failureOf([&] { Spreadsheet spreadsheet(c.path); }) == "no failure", c.supported);
  }
}

TEST(Spreadsheet, extensionOfIsTheLowerCasedExtension) {
  EXPECT_EQ(Spreadsheet::extensionOf("C:\\data\\PLAN.CSV"), "csv");
  EXPECT_EQ(Spreadsheet::extensionOf("/data/notes"), "");
  // Letters outside ASCII are lower-cased too, as the refusal's message shows them.
  EXPECT_EQ(Spreadsheet::extensionOf("/data/plan.\u00C4BC"), "\u00E4bc");
  // The refusal message shows the extension lower-cased, with a dot before it.
  EXPECT_EQ(failureOf([] { Spreadsheet spreadsheet("/data/plan.\u00C4BC"); }),
            "Error: Unhandled format '.\u00E4bc'.");
}

TEST(Spreadsheet, refusesOtherExtensionsAtCreation) {
  struct Case {
    const char* rule;
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"legacy binary workbook", "C:\\data\\report.xls", "Unhandled format '.xls'."},
      {"extension lower-cased in the message", "REPORT.XLS", "Unhandled format '.xls'."},
      {"name without a dot", "/data/notes", "Unhandled format '.'."},
      {"dot in a folder name only", "/data.csv/notes", "Unhandled format '.'."},
      {"name ending in a dot", "notes.", "Unhandled format '.'."},
      {"text file", "notes.txt", "Unhandled format '.txt'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(failureOf([&] { Spreadsheet spreadsheet(c.file); }), std::string("Error: ") + c.message);
  }
}

TEST(Spreadsheet, freshSpreadsheetHasNoSheetsAndGivesNewEmptySheets) {
  const Spreadsheet spreadsheet("plan.csv");
  EXPECT_TRUE(spreadsheet.isEmpty());
  EXPECT_THAT(spreadsheet.getSheets(), IsEmpty());
  // An unknown name gives a new empty sheet on each call, not the shared Sheet::zero.
  const auto first = spreadsheet.getSheet("Sheet1");
  const auto second = spreadsheet.getSheet("Sheet1");
  EXPECT_THAT(grid(*first), IsEmpty());
  EXPECT_NE(first, second);
  EXPECT_NE(first.get(), &Sheet::zero());
}

TEST(Spreadsheet, delimitedImportTriesCommaSemicolonTab) {
  struct Case {
    const char* rule;
    const char* name;
    std::string content;
    Grid expected;
  };
  // The "single column" cases have neither comma nor semicolon, so the tab result is kept. Under
  // tab, quotes are plain text, so "\"x\ny\"\nz" gives three rows with the quotes kept. CR LF
  // inside a quoted field becomes a line feed, which the cell rewrite then turns into "&hrt".
  const Case cases[] = {
      {"comma file", "plan.csv", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"upper-case extension", "PLAN.CSV", "a,b", {{"a", "b"}}},
      {"semicolon file without commas", "plan.csv", "a;b\nc;d", {{"a", "b"}, {"c", "d"}}},
      {"semicolon file whose first line opens with a quoted field",
       "plan.csv",
       "\"x\";y\nz;w",
       {{"x", "y"}, {"z", "w"}}},
      {"tab-separated csv", "plan.csv", "a\tb\nc\td", {{"a", "b"}, {"c", "d"}}},
      {"tab-separated csv with double quotes inside fields",
       "plan.csv",
       "a\"x\tb\nc\td\"",
       {{"a\"x", "b"}, {"c", "d\""}}},
      {"single column: the tab result", "plan.csv", "a\nb", {{"a"}, {"b"}}},
      {"single column with a quoted value over two lines: the tab result",
       "plan.csv",
       "\"x\ny\"\nz",
       {{"\"x"}, {"y\""}, {"z"}}},
      {"tsv uses the tab setting only", "LIST.TSV", "a,b\tc\n\"d\te", {{"a,b", "c"}, {"\"d", "e"}}},
      {"tsv without tabs stays one column", "list.tsv", "a,b\nc,d", {{"a,b"}, {"c,d"}}},
      {"byte-order mark dropped",
       "plan.csv",
       "\xEF\xBB\xBF"
       "a,b",
       {{"a", "b"}}},
      {"multi-line field joined with a line feed",
       "plan.csv",
       "\"one\r\ntwo\",x\r\ny,z\r\n",
       {{"one&hrttwo", "x"}, {"y", "z"}}},
      {"empty line in the middle", "plan.csv", "a,b\n\nc,d", {{"a", "b"}, {"", ""}, {"c", "d"}}},
      {"lone CR ends lines", "plan.csv", "a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
      {"doubled quote becomes one", "plan.csv", "\"a\"\"b\",c", {{"a\"b", "c"}}},
      {"empty file", "plan.csv", "", {}},
      {"byte-order mark only", "plan.csv", "\xEF\xBB\xBF", {}},
      // Fields refer to the file's text where they stand in it as they are; the others are copies.
      {"fields that stand in the text changed, among fields that stand as they are",
       "plan.csv",
       "h1,h2,h3\n\"q\"\"q\",\"a\r\n\r\n\r\nb\",plain\n" + std::string(100, 'x') + ",\"" +
           std::string(100, 'y') + "\"\"\",z\n",
       {{"h1", "h2", "h3"},
        {"q\"q", "a&hrt&hrt&hrtb", "plain"},
        {std::string(100, 'x'), std::string(100, 'y') + "\"", "z"}}},
      {"a field over a hundred lines, then fields that stand as they are", "plan.csv",
       [] {
         // One quoted field spans a hundred CR LF lines before the plain fields that follow it.
         std::string text = "h1,h2\n\"";
         for (int i = 0; i < 100; ++i) text += "line\r\n";
         return text + "end\",x\ny,z\n";
       }(),
       [] {
         std::string field;
         for (int i = 0; i < 100; ++i) field += "line&hrt";
         return Grid{{"h1", "h2"}, {field + "end", "x"}, {"y", "z"}};
       }()},
      {"non-ASCII text",
       "plan.csv",
       "caf\u00E9,\u20AC 5",
       {{"caf\u00E9", "\u20AC 5"}}},  // e acute, euro sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Each case writes its file into a fresh temporary folder.
    test::TempDir dir;
    const std::string file = dir.file(c.name);
    test::writeFile(file, c.content);
    EXPECT_EQ(readDelimited(file), c.expected);
  }
}

TEST(Spreadsheet, delimitedCellsGetTheDefaultStyle) {
  test::TempDir dir;
  test::writeFile(dir.file("plan.csv"), "a,b,c\nd\n");
  Spreadsheet spreadsheet(dir.file("plan.csv"));
  spreadsheet.readSync();
  const auto sheet = spreadsheet.getSheet("Sheet1");
  // Every cell gets the default style, the padded cells of the short row "d" included.
  const StyleRow defaults(3, &Style::defaultStyle());
  EXPECT_EQ(styleGrid(*sheet), (std::vector<StyleRow>{defaults, defaults}));
}

TEST(Spreadsheet, delimitedImportFailures) {
  struct Case {
    const char* rule;
    const char* name;
    std::string content;
    const char* failure;
  };
  // When every attempt fails, the error of the first attempt is the one thrown, even if a later
  // attempt failed with a different message.
  const Case cases[] = {
      {"quote inside an unquoted field under comma and semicolon, one column under tab", "plan.csv",
       "a\"b\nc", "Error: Invalid row!"},
      {"closed quoted field followed by text, one column under tab", "plan.csv", "\"a\"b\nc",
       "Error: incomplete or invalid last row"},
      {"first failure raised although the semicolon attempt failed differently", "plan.csv", "\"a\",b\"c",
       "Error: Invalid row!"},
      {"open quoted field under the tab setting of a tsv", "list.tsv",
       "\x1B"
       "a\tb",
       "Error: Invalid row!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    test::TempDir dir;
    const std::string file = dir.file(c.name);
    test::writeFile(file, c.content);
    Spreadsheet spreadsheet(file);
    EXPECT_EQ(failureOf([&] { spreadsheet.readSync(); }), c.failure);
    // A failed read leaves the spreadsheet without sheets.
    EXPECT_TRUE(spreadsheet.isEmpty());
  }
}

TEST(Spreadsheet, fileFailures) {
  test::TempDir dir;
  const std::string missing = dir.file("missing.csv");
  const std::string folder = dir.file("folder.csv");
  std::filesystem::create_directory(folder);
  const std::string malformed = dir.file("latin1.csv");
  test::writeFile(malformed, "caf\xE9,b");  // e acute in Latin-1, not UTF-8

  struct Case {
    const char* rule;
    std::string file;
    std::string failure;
  };
  // Open failures name the path and the operating system's message with its errno; text that is
  // not UTF-8 gives a decoding error naming the path.
  const Case cases[] = {
      {"missing file", missing,
       "FileSystemError: Cannot open file, path = '" + missing +
           "' (OS Error: No such file or directory, errno = 2)"},
      {"folder", folder,
       "FileSystemError: Cannot open file, path = '" + folder + "' (OS Error: Is a directory, errno = 21)"},
      {"malformed UTF-8", malformed,
       "FileSystemError: Failed to decode data using encoding 'utf-8', path = '" + malformed + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    Spreadsheet spreadsheet(c.file);
    EXPECT_EQ(failureOf([&] { spreadsheet.readSync(); }), c.failure);
    EXPECT_TRUE(spreadsheet.isEmpty());
  }
}

TEST(Spreadsheet, secondReadStoresTheSheetAgainUnderItsName) {
  test::TempDir dir;
  const std::string file = dir.file("plan.csv");
  test::writeFile(file, "a,b");
  Spreadsheet spreadsheet(file);
  spreadsheet.readSync();
  test::writeFile(file, "c,d");
  // readSync returns the spreadsheet itself; reading again replaces the contents of "Sheet1" with
  // the new file's text.
  EXPECT_EQ(&spreadsheet.readSync(), &spreadsheet);
  EXPECT_THAT(spreadsheet.getSheets(), ElementsAre("Sheet1"));
  EXPECT_EQ(grid(*spreadsheet.getSheet("Sheet1")), (Grid{{"c", "d"}}));
}

TEST(Spreadsheet, readOfAFileThatReadsGivesTheSpreadsheetAndReportsNothing) {
  test::TempDir dir;
  test::writeFile(dir.file("plan.csv"), "a,b");
  Spreadsheet spreadsheet(dir.file("plan.csv"));
  DiagnosticCapture capture;
  {
    ReadResult result = spreadsheet.read();
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(&result.get(), &spreadsheet);
  }
  // The returned result is dropped without being looked at, and a successful read still reports
  // nothing.
  spreadsheet.read();
  EXPECT_THAT(capture.lines(), IsEmpty());
  EXPECT_EQ(grid(*spreadsheet.getSheet("Sheet1")), (Grid{{"a", "b"}}));
}

TEST(Spreadsheet, readReportsAFailureNobodyObservedOnce) {
  test::TempDir dir;
  const std::string missing = dir.file("missing.csv");
  Spreadsheet spreadsheet(missing);
  DiagnosticCapture capture;
  spreadsheet.read();
  // A failed result nobody looked at reports "Unhandled error: " and the message once, when it is
  // destroyed.
  EXPECT_THAT(capture.lines(), ElementsAre("Unhandled error: Cannot open file, path = '" + missing +
                                           "' (OS Error: No such file or directory, errno = 2)"));
  EXPECT_TRUE(spreadsheet.isEmpty());

  // A result that was moved on reports through its last holder only.
  DiagnosticCapture movedCapture;
  {
    ReadResult first = spreadsheet.read();
    // The moved-from result reports nothing, so only the second one adds a line.
    ReadResult second = std::move(first);
  }
  EXPECT_EQ(movedCapture.lines().size(), 1u);
}

TEST(Spreadsheet, readDoesNotReportAFailureThatWasObserved) {
  test::TempDir dir;
  test::writeFile(dir.file("plan.csv"), "\"a\"b");
  Spreadsheet spreadsheet(dir.file("plan.csv"));
  DiagnosticCapture capture;
  {
    ReadResult result = spreadsheet.read();
    EXPECT_TRUE(result.failed());
    // Reading the failure through failure() counts as observing it, so nothing is reported.
    EXPECT_EQ(failureOf([&] { std::rethrow_exception(result.failure()); }),
              "Error: incomplete or invalid last row");
  }
  {
    ReadResult result = spreadsheet.read();
    // get() on a failed result throws the stored error, which also counts as observing it.
    EXPECT_THAT([&] { result.get(); }, ThrowsMessage<Error>(StrEq("incomplete or invalid last row")));
  }
  EXPECT_THAT(capture.lines(), IsEmpty());
  EXPECT_TRUE(spreadsheet.isEmpty());
}

}  // namespace
}  // namespace vellor
