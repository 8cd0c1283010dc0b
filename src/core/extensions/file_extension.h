// Name and extension of a file known by its path.
#pragma once

#include <string>
#include <string_view>

namespace vellor {

// Name helpers on a file known by its path.
struct FileExtension {
  // "/" when the path contains "/", else the backslash.
  static std::string_view getPathSeparator(std::string_view path);
  // The last piece of the path split at its separator.
  static std::string_view getName(std::string_view path);
  // The last piece of the name split at "." when the name contains ".", else the empty text.
  static std::string_view getExtension(std::string_view path);
  // The name without its extension: the part of the name before its last ".", else the whole name.
  static std::string_view getNameWithoutExtension(std::string_view path);
};

}  // namespace vellor
