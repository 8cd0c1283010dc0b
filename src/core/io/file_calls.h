// The file system's calls of a run, for Linux and for Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace vellor {

// The file system's calls of a run, on paths made by NativePath. Those that can fail give 0 when
// they worked, else the error number (errno) that says why; on Windows that is the number its C
// library gives for the system's error. In a fault-injection build each system call of syncToDisk
// and replace counts as a file call and may fail on purpose (with EIO).
struct FileCalls {
  enum class Kind { missing, file, folder, other };
  struct Status {
    Kind kind = Kind::missing;
    std::uintmax_t size = 0;  // of a file
  };

  // What the path names; `missing` also when the system cannot tell.
  static Status status(const std::filesystem::path& path);
  // The size of the open file, when it is a file.
  static std::optional<std::uintmax_t> size(std::FILE* file);
  static int remove(const std::filesystem::path& path);
  // Writes what the system still holds of the flushed stream to the disk: its data, and its size
  // where that changed.
  static int syncToDisk(std::FILE* file);
  // Renames `from` over `to` so that the rename survives a power cut once this returns: on Linux
  // the folder is synced after the rename (not one that may be written in but not read), on
  // Windows the move writes through. `renamed` tells whether `from` is gone, also when the call
  // fails afterwards.
  static int replace(const std::filesystem::path& from, const std::filesystem::path& to, bool& renamed);
  // True when another program holds the file open without letting it be deleted or replaced, as
  // Excel holds its workbooks on Windows; never on Linux, where an open file can be replaced.
  static bool isHeldOpen(const std::filesystem::path& path);
};

}  // namespace vellor
