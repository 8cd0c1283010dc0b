/*
 * Runs the briefing command line with --sheets on fixture workbooks and checks what it prints.
 * sheetsOf joins VELLOR_FIXTURES_DIR and the fixture's relative name, runs runBriefingCli with
 * string streams standing in for output and error, and returns the exit code with both texts. The
 * first test expects a clean run and compares only the start of the output, so later sheets or
 * rows may hold anything. The second expects password-protected workbooks of both formats to fail
 * with one fixed message naming the file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/briefing_cli.h"

namespace vellor {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;

// Result of one run: the exit code and everything written to each stream, kept as text so whole
// outputs can be compared.
struct Sheets {
  int code;
  std::string out;
  std::string err;
};

Sheets sheetsOf(const std::string& fixture) {
  std::ostringstream out;
  std::ostringstream err;
  // The fixture is joined to the fixtures folder with a forward slash, so fixture names are
  // written with forward slashes too, e.g. "xlsx/date_1904.xlsx".
  const int code = runBriefingCli({"--sheets", std::string(VELLOR_FIXTURES_DIR) + "/" + fixture}, out, err);
  return {code, out.str(), err.str()};
}

// Workbooks that other spreadsheet libraries keep as test files (tests/fixtures/README.md says
// where each comes from), each written the way some real producer writes it. The start of the
// printed sheets shows the form being read.
TEST(RealWorldWorkbooks, readAsTheirProducersMeantThem) {
  // start is a prefix of the printed sheets: each sheet opens with "== " and its name on a line,
  // then one line per row with cells separated by tabs.
  struct Case {
    const char* fixture;
    const char* start;
  };
  const Case cases[] = {
      {"xlsx/prefixed_namespaces.xlsx",
       "== TestExport\nName\tChina\tIndia\tGermany\tJapan\tMorocco\tBanglore\tItaly\tFrance\tPune\tTest\n"
       "TestNewButton\t677\tu77\tu766\ty66\tF\t\t\t\t\t\n"},
      {"xlsx/prefixed_relationships_part.xlsx", "== Blad1\n100\t10\t1\n"},
      {"xlsx/strict_open_xml.xlsx", "== sheet1\n1\t2\t3\t4\t5\n"},
      // Times as durations, shown by each cell's number format; a date; a serial number.
      {"xlsx/strict_time_durations.xlsx",
       "== "
       "Sheet1\n00:00:00\t0\t1899-12-31T00:00:00.000\t0\n00:00:00\t00:00:00\t1900-01-01T00:00:00.000\t1\n"},
      // An Excel-saved chart sheet after the worksheet.
      {"xlsx/chart_sheet.xlsx", "== Sheet1\n1\t2\t3\n2\t4\t6\n"},
      // A VBA module sheet, saved with an empty relationship id.
      {"xlsx/sheet_with_empty_relationship_id.xlsx", "== Sheet1\n== Module\n"},
      {"xlsx/workbook_part_at_the_root.xlsx",
       "== executions__div__150223-171635-\nBVI Excel Sheet_V7_1\tFutures_Options\t"},
      {"xlsx/part_names_in_other_case.xlsx", "== Sheet1\ncol1\t\tcol3\t\tcol5\t\tcol7\t\tcol9\t\n"},
      {"xlsx/shared_strings_part_in_other_case.xlsx", "== Sheet1\nHello\n"},
      {"xlsx/utf16_part_with_byte_order_mark.xlsx", "== Sheet1\n1\n"},
      {"xlsx/rows_and_cells_without_reference.xlsx", "== Sheet1\nTest\t\t\nA2\tB2\tC2\n"},
      {"xlsx/formula_without_cached_value.xlsx", "== Sheet1\nA\tB\tA + B\n1\t2\t\n"},
      {"xlsx/inline_string_given_as_value.xlsx", "== Tabelle1\n10\nPOI rocks!\ntrue\n"},
      {"xlsx/empty_shared_string_value.xlsx", "== Sheet1\nName\tCity\tStatus\nAlice\t\tActive\n\tBerlin\t\n"},
      {"xlsx/empty_style_attribute.xlsx", "== Sheet1\nName\tValue\nJohn\t1\nSophia\t2\n"},
      {"xlsx/iso_date_cells.xlsx", "== Sheet\n2021-01-01T00:00:00.000\n2021-01-01T10:10:10.000\n10:10:10\n"},
      {"xlsx/styles_without_cell_formats.xlsx", "== Sheet1\na\tb\tc\n1\t5\t8\n2\t6\t\n"},
      {"xlsx/date_1904.xlsx", "== Sheet1\n1904-01-01T00:00:00.000\n1906-09-27T00:00:00.000\n"},
      {"xlsx/escaped_carriage_return.xlsx", "== Sheet1\nABC&hrtDEF\n"},
      {"xlsx/escaped_underscore.xlsx", "== Sheet1\n_x000D_\n"},
      {"ods/without_mimetype.ods", "== Sheet1\nHello\tWorld\n"},
  };
  for (const Case& c : cases) {
    // All cases share one test, so the trace puts the fixture's name into any failure message.
    SCOPED_TRACE(c.fixture);
    const Sheets sheets = sheetsOf(c.fixture);
    // Success means exit code 0 with nothing on the error stream, whatever unusual form the
    // workbook has.
    EXPECT_EQ(sheets.code, 0);
    EXPECT_EQ(sheets.err, "");
    EXPECT_THAT(sheets.out, StartsWith(c.start));
  }
}

TEST(RealWorldWorkbooks, protectedWorkbooksSayWhatTheyAre) {
  for (const char* fixture : {"xlsx/password_protected.xlsx", "ods/password_protected.ods"}) {
    SCOPED_TRACE(fixture);
    const Sheets sheets = sheetsOf(fixture);
    // The name is the fixture without its folder, e.g. "xlsx/password_protected.xlsx" gives
    // "password_protected.xlsx", so the message is expected to show the file's name and not its
    // full path.
    const std::string name = std::string(fixture).substr(std::string(fixture).find('/') + 1);
    // The run ends with code 2 and prints no sheets; StrEq requires the whole error text, down to
    // its single closing line feed.
    EXPECT_EQ(sheets.code, 2);
    EXPECT_EQ(sheets.out, "");
    EXPECT_THAT(sheets.err,
                StrEq("error: '" + name +
                      "' is protected with a password; save it without one and choose it again\n"));
  }
}

}  // namespace
}  // namespace vellor
