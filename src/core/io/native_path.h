// Paths in the form the file system's own calls take them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vellor {

// A path as the run knows it (UTF-8 text), made ready for a file call. On Windows it is made
// absolute as Windows itself would (forward slashes turned, "." and ".." resolved, trailing dots
// and spaces of a name dropped) and, from 260 characters on, given the "\\?\" prefix ("\\?\UNC\"
// for a share), under which Windows takes paths of any length also where long paths are not
// switched on. A path that already has the prefix stays as it is. Elsewhere the path is the text
// as it is.
struct NativePath {
  // The length (in UTF-16 units) from which a Windows path gets the prefix.
  static constexpr std::size_t prefixedFrom = 260;

  static std::filesystem::path of(std::string_view utf8Path);
  // The same for a path already held as one.
  static std::filesystem::path ofPath(const std::filesystem::path& path);
};

}  // namespace vellor
