/*
 * Checks that FileFilter's label and pattern list the given extensions in their order, the label
 * comma-joined in "Files (...)" and the pattern joined by whatever separator is passed.
 */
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

}  // namespace
}  // namespace vellor
