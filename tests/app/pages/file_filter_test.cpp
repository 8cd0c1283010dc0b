#include "app/pages/file_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellor {
namespace {

const std::vector<std::string> supported = {"xlsx", "xlsm", "ods", "csv", "tsv"};

TEST(FileFilter, labelAndPatternListTheExtensionsInTheirOrder) {
  EXPECT_EQ(FileFilter::label(supported), "Files (*.xlsx,*.xlsm,*.ods,*.csv,*.tsv)");
  EXPECT_EQ(FileFilter::pattern(supported, ";"), "*.xlsx;*.xlsm;*.ods;*.csv;*.tsv");
  EXPECT_EQ(FileFilter::pattern(supported, " "), "*.xlsx *.xlsm *.ods *.csv *.tsv");
  EXPECT_EQ(FileFilter::label({"csv"}), "Files (*.csv)");
}

TEST(FileFilter, acceptsTheSupportedExtensionsInAnyLetterCase) {
  struct Case {
    const char* rule;
    const char* path;
    bool accepted;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(FileFilter::accepts(c.path, supported), c.accepted);
  }
}

}  // namespace
}  // namespace vellor
