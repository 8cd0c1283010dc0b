// Paths made ready for the file system's calls.
#include "core/io/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>

#include "core/extensions/path_extension.h"

namespace vellor {
namespace {

// Goes through NativePath::of and back to UTF-8, so the cases can be plain strings.
std::string nativeOf(const std::string& path) { return PathExtension::toUtf8(NativePath::of(path)); }

// `count` characters of folder names (each up to 100 letters) after `start`, each name ended by
// `separator`: for paths of an exact length.
std::string folders(std::string start, std::size_t count, char separator = '\\') {
  // Each chunk is one name and its separator, at most 100 letters plus one; the letter moves on
  // after each name, from z back to a.
  char letter = 'a';
  while (count > 0) {
    std::size_t chunk = std::min<std::size_t>(count, 101);
    // A remainder of 1 cannot hold a letter and a separator, so this chunk gives up one: count 102
    // yields a name of 99 letters, then one of 1 letter, 100 + 2 characters.
    if (count - chunk == 1) --chunk;  // what is left must hold a letter and a separator
    start += std::string(chunk - 1, letter) + separator;
    count -= chunk;
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  return start;
}

#ifdef _WIN32

TEST(NativePath, windowsPathsAreMadeAbsoluteAndPrefixedFrom260Characters) {
  struct Case {
    const char* rule;
    std::string path;
    std::string expected;
  };
  const std::string current = PathExtension::toUtf8(std::filesystem::current_path());
  // 259 and 260 characters with the name "week.csv" at the end.
  const std::string path259 = folders("C:\\", 259 - 3 - 8) + "week.csv";
  const std::string path260 = folders("C:\\", 260 - 3 - 8) + "week.csv";
  const std::string longShare = folders("\\\\server\\share\\", 300) + "week.csv";
  const std::string longRelative = folders("", 300) + "week.csv";
  // The prefix starts at 260 characters; long share paths swap their two leading backslashes for
  // "\\?\UNC\"; paths already prefixed keep their dots, dot-dot and trailing dot and space.
  const Case cases[] = {
      {"a drive path stays as it is", "C:\\data\\week.csv", "C:\\data\\week.csv"},
      {"259 characters stay as they are", path259, path259},
      {"260 characters get the prefix", path260, "\\\\?\\" + path260},
      {"a share path stays as it is", "\\\\server\\share\\week.csv", "\\\\server\\share\\week.csv"},
      {"a long share path gets the share prefix", longShare, "\\\\?\\UNC\\" + longShare.substr(2)},
      {"a prefixed path stays as it is, dots and all", "\\\\?\\C:\\data\\..\\week.csv. ",
       "\\\\?\\C:\\data\\..\\week.csv. "},
      {"a prefixed share path stays as it is", "\\\\?\\UNC\\server\\share\\week.csv",
       "\\\\?\\UNC\\server\\share\\week.csv"},
      {"a relative path is made absolute", "week.csv", current + "\\week.csv"},
      {"a long relative path is made absolute before the prefix", longRelative,
       "\\\\?\\" + current + "\\" + longRelative},
      {"forward slashes become backslashes", "C:/data/week.csv", "C:\\data\\week.csv"},
      {"forward slashes become backslashes before the prefix", folders("C:/", 300, '/') + "week.csv",
       "\\\\?\\" + folders("C:\\", 300) + "week.csv"},
      {"a name's trailing dots and spaces are dropped", "C:\\data\\week.csv. .", "C:\\data\\week.csv"},
      {"a name's trailing dots and spaces are dropped before the prefix",
       folders("C:\\", 300) + "week.csv . ", "\\\\?\\" + folders("C:\\", 300) + "week.csv"},
      {"dot and dot-dot resolve before the prefix", "C:\\data\\.\\old\\..\\" + folders("", 300) + "week.csv",
       "\\\\?\\C:\\data\\" + folders("", 300) + "week.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(nativeOf(c.path), c.expected);
  }
}

#else

// Off Windows a path comes back unchanged, whether relative, holding dot segments and a trailing
// dot and space, or over 5000 characters long.
TEST(NativePath, linuxPathsStayAsTheyAre) {
  for (const std::string& path : {std::string("week.csv"), std::string("/data/./old/../week.csv. "),
                                  folders("/", 5000, '/') + "week.csv"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(nativeOf(path), path);
  }
}

#endif

}  // namespace
}  // namespace vellor
