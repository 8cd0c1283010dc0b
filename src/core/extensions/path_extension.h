// File-system paths held as UTF-8 text, on Linux and on Windows.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellor {

// Helpers on file-system paths known as UTF-8 text, the form in which the run knows its files.
// On Windows they go through the UTF-16 file functions, so a path with letters outside the
// process's code page opens as it does under a UTF-8 code page.
struct PathExtension {
  static std::filesystem::path fromUtf8(std::string_view text);
  static std::string toUtf8(const std::filesystem::path& path);
  // Opens the file to read its bytes; null, with errno set, when it cannot.
  static std::FILE* openForReading(const std::filesystem::path& path);
  // Creates the file to write bytes into; null, with errno EEXIST among others, when it cannot.
  static std::FILE* createNew(const std::filesystem::path& path);
};

}  // namespace vellor
