/*
 * Checks the helpers for paths, file names and UTF-8 text, mostly through tables of cases whose
 * rule text names each case in the trace. FileExtension splits a path into separator, name and
 * extension. PathExtension converts UTF-8 text to the platform's path type and opens files through
 * it, with errno telling why an open fails. StringExtension takes ranges of user-perceived
 * characters, compares without regard to case, recognises signed integers and changes case. The
 * PathExtension tests work inside a test::TempDir.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/extensions/file_extension.h"
#include "core/extensions/path_extension.h"
#include "core/extensions/string_extension.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(FileExtension, splitsPathIntoNameAndExtension) {
  // separator is what getPathSeparator should report for the path; the last three fields are the
  // parts the path should split into.
  struct Case {
    const char* rule;
    const char* path;
    const char* separator;
    const char* name;
    const char* extension;
    const char* nameWithoutExtension;
  };
  // In the mixed case the reported separator is "/", so the name is everything after the last
  // slash, backslash included. In the hidden-file case the leading dot counts as the extension's
  // dot, leaving the name without extension empty.
  const Case cases[] = {
      {"Windows path", "C:\\data\\week 12.xlsx", "\\", "week 12.xlsx", "xlsx", "week 12"},
      {"forward slashes", "/home/op/briefing.ods", "/", "briefing.ods", "ods", "briefing"},
      {"mixed separators split at the slash only", "C:\\data/sub\\week.csv", "/", "sub\\week.csv", "csv",
       "sub\\week"},
      {"bare file name", "week.tsv", "\\", "week.tsv", "tsv", "week"},
      {"last of several dots", "week.backup.XLSM", "\\", "week.backup.XLSM", "XLSM", "week.backup"},
      {"no dot gives the empty extension", "/tmp/README", "/", "README", "", "README"},
      {"dot in a folder name only", "/tmp/v1.2/README", "/", "README", "", "README"},
      {"trailing dot gives the empty extension", "C:\\week.", "\\", "week.", "", "week"},
      {"hidden file", "/home/op/.csv", "/", ".csv", "csv", ""},
      {"path ending in a separator", "/tmp/", "/", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(FileExtension::getPathSeparator(c.path), c.separator);
    EXPECT_EQ(FileExtension::getName(c.path), c.name);
    EXPECT_EQ(FileExtension::getExtension(c.path), c.extension);
    EXPECT_EQ(FileExtension::getNameWithoutExtension(c.path), c.nameWithoutExtension);
  }
}

// Letters from several scripts, so that no single-byte code page holds them all.
const std::string nonAsciiFolder =
    "\xC3\x96verzicht \xCE\xB1\xCE\xB2 \xE6\x97\xA5";                 // O umlaut, alpha beta, sun
const std::string nonAsciiFile = "week 12 \xC3\xA9\xE2\x82\xAC.csv";  // e acute, euro sign

// Creates a folder and a file under non-ASCII names, writes four bytes, then checks that listing,
// reading back and the round trip through fromUtf8 and toUtf8 all give back the same names and
// bytes.
TEST(PathExtension, filesWithLettersOutsideAsciiAreCreatedReadAndListedByTheirUtf8Names) {
  test::TempDir dir;
  const std::string folder = dir.file(nonAsciiFolder);
  // Every call into the file system takes its path through fromUtf8 first.
  ASSERT_TRUE(std::filesystem::create_directory(PathExtension::fromUtf8(folder)));
  const std::string file = folder + "/" + nonAsciiFile;

  std::FILE* created = PathExtension::createNew(PathExtension::fromUtf8(file));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(std::fwrite("a,b\n", 1, 4, created), 4u);
  EXPECT_EQ(std::fclose(created), 0);

  // The listing must return the very UTF-8 strings the test created, one entry in each folder.
  EXPECT_EQ(test::filesIn(dir.path()), std::vector<std::string>{nonAsciiFolder});
  EXPECT_EQ(test::filesIn(folder), std::vector<std::string>{nonAsciiFile});
  EXPECT_EQ(test::readFile(file), "a,b\n");
  std::FILE* opened = PathExtension::openForReading(PathExtension::fromUtf8(file));
  ASSERT_NE(opened, nullptr);
  // The zeroed eight-byte buffer leaves a terminator after the four bytes read, so std::string
  // stops there; fread returning 4 shows the file held nothing more.
  char bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, opened), 4u);
  std::fclose(opened);
  EXPECT_EQ(std::string(bytes), "a,b\n");
  EXPECT_EQ(PathExtension::toUtf8(PathExtension::fromUtf8(file)), file);
}

TEST(PathExtension, createNewRefusesAnExistingFileAndOpenForReadingAMissingOne) {
  test::TempDir dir;
  const std::string file = dir.file(nonAsciiFile);
  test::writeFile(file, "earlier\n");
  // errno is cleared first so the check proves createNew itself set EEXIST, and the unchanged
  // content shows the existing file was not truncated.
  errno = 0;
  EXPECT_EQ(PathExtension::createNew(PathExtension::fromUtf8(file)), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(test::readFile(file), "earlier\n");

  // Opening a file that does not exist for reading gives null with ENOENT.
  errno = 0;
  EXPECT_EQ(PathExtension::openForReading(PathExtension::fromUtf8(dir.file("gone " + nonAsciiFile))),
            nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(StringExtension, getRangeCountsUserPerceivedCharacters) {
  // start and end count characters, not bytes; an end of nullopt means up to the end of the text.
  struct Case {
    const char* rule;
    std::string text;
    std::size_t start;
    std::optional<std::size_t> end;
    std::string expected;
  };
  // Each case's rule says what makes one character; e.g. "a\r\nb" from 1 to 2 gives both bytes of
  // CR LF, since the pair is one character.
  const Case cases[] = {
      {"ASCII to the end", "abcdef", 2, std::nullopt, "cdef"},
      {"ASCII middle", "abcdef", 1, 3, "bc"},
      {"start at the count gives the empty text", "abc", 3, std::nullopt, ""},
      {"empty range", "abc", 1, 1, ""},
      {"empty text", "", 0, std::nullopt, ""},
      {"base letter with combining acute is one character", "e\xCC\x81x", 1, std::nullopt, "x"},
      {"CR LF is one character", "\r\nz", 1, std::nullopt, "z"},
      {"CR LF between letters", "a\r\nb", 1, 2, "\r\n"},
      {"lone CR is a character of its own", "a\rb", 1, 2, "\r"},
      {"mark joins the ASCII letter before it", "abe\xCC\x81z", 2, 3, "e\xCC\x81"},
      {"flag of two regional indicators is one character", "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1!", 1,
       std::nullopt, "!"},
      {"emoji joined by zero-width joiner is one character",
       "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"
       "a",
       0, 1, "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
      {"Hangul syllable from jamo is one character",
       "\xE1\x84\x80\xE1\x85\xA1"
       "b",
       1, std::nullopt, "b"},
      // The soft hyphen is a control for segmentation: a mark after it stands on its own.
      {"soft hyphen then combining mark are two characters", "\xC2\xAD\xCC\x81x", 1, std::nullopt,
       "\xCC\x81x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(StringExtension::getRange(c.text, c.start, c.end), c.expected);
  }
}

TEST(StringExtension, getRangeOutsideTheTextIsARangeError) {
  // start may run from 0 to the character count: "e" with its combining mark then "b" is two
  // characters, so 3 lies outside 0..2.
  EXPECT_THAT(
      [] {
        (void)StringExtension::getRange(
            "e\xCC\x81"
            "b",
            3);
      },
      ThrowsMessage<RangeError>(StrEq("Invalid value for start: Not in inclusive range 0..2: 3")));
  // end may run from start to the count: start 1 in "abc" allows 1..3, and in the last case start
  // 2 allows 2..3, so an end below start fails too.
  EXPECT_THAT([] { (void)StringExtension::getRange("abc", 1, 4); },
              ThrowsMessage<RangeError>(StrEq("Invalid value for end: Not in inclusive range 1..3: 4")));
  EXPECT_THAT([] { (void)StringExtension::getRange("e\xCC\x81", 0, 2); },
              ThrowsMessage<RangeError>(StrEq("Invalid value for end: Not in inclusive range 0..1: 2")));
  EXPECT_THAT([] { (void)StringExtension::getRange("abc", 2, 1); },
              ThrowsMessage<RangeError>(StrEq("Invalid value for end: Not in inclusive range 2..3: 1")));
}

TEST(StringExtension, equalsIgnoreCaseComparesLowerCasedTexts) {
  struct Case {
    const char* rule;
    const char* text;
    const char* other;
    bool expected;
  };
  const Case cases[] = {
      {"ASCII cases differ", "XLSX", "xlsx", true},
      {"mixed case", "Ods", "oDS", true},
      {"different letters", "csv", "tsv", false},
      {"different lengths", "xls", "xlsx", false},
      {"empty texts", "", "", true},
      {"accented capitals", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},  // ETE with acutes
      {"Greek sigma", "\xCE\xA3", "\xCF\x83", true},
      {"accent is not ignored", "e", "\xC3\xA9", false},
  };
  // Both sides are lower-cased before comparing, so capital and small sigma match, while a plain
  // and an accented letter stay different.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(StringExtension::equalsIgnoreCase(c.text, c.other), c.expected);
  }
}

// The 30-digit case shows isInteger checks the form only and parses no value; one optional sign
// and then ASCII digits are all that pass, with nothing before or after.
TEST(StringExtension, isIntegerMatchesSignedAsciiDigitsOnly) {
  struct Case {
    const char* rule;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"digits", "123", true},
      {"minus sign", "-5", true},
      {"plus sign", "+0", true},
      {"leading zeros", "007", true},
      {"longer than 64 bits", "123456789012345678901234567890", true},
      {"empty text", "", false},
      {"sign only", "-", false},
      {"surrounding space", " 1", false},
      {"trailing line feed", "1\n", false},
      {"two lines", "1\n2", false},
      {"decimal point", "1.0", false},
      {"Arabic-Indic digit", "\xD9\xA1", false},
      {"fullwidth digit", "\xEF\xBC\x91", false},
      {"hexadecimal", "0x1F", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(StringExtension::isInteger(c.text), c.expected);
  }
}

// Case is mapped in both directions for letters beyond ASCII as well, while digits and spaces are
// kept.
TEST(StringExtension, changesCaseCodePointByCodePoint) {
  EXPECT_EQ(StringExtension::toLowerCase("Unhandled XLS"), "unhandled xls");
  EXPECT_EQ(StringExtension::toUpperCase("ab1c"), "AB1C");
  EXPECT_EQ(StringExtension::toLowerCase("\xC3\x84PFEL \xCE\xA9"), "\xC3\xA4pfel \xCF\x89");
  EXPECT_EQ(StringExtension::toUpperCase("\xC3\xA4pfel \xCF\x89"), "\xC3\x84PFEL \xCE\xA9");
}

}  // namespace
}  // namespace vellor
