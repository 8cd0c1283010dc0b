#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace vellor::fuzz {

// A folder of this process's own in memory-backed storage for files a target reads or writes.
inline const std::string& scratchFolder() {
  static const std::string folder = [] {
    std::string path = "/dev/shm/vellor-fuzz-" + std::to_string(::getpid());
    std::string command = "mkdir -p '" + path + "'";
    if (std::system(command.c_str()) != 0) path = "/tmp";
    return path;
  }();
  return folder;
}

inline void writeWhole(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vellor::fuzz
