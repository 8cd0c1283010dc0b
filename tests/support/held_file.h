// A file held open the way another program holds it, for the tests of Windows' sharing rules.
#pragma once

#ifdef _WIN32

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <string>

#include "core/io/native_path.h"

namespace vellor::test {

// An open handle on a file, with the sharing another program asked for; closed when it goes.
class HeldFile {
 public:
  enum Sharing {
    sharedForReading,  // as Excel holds the workbook it shows: others may read, not write or delete
    sharedWithNobody,  // as a program that keeps the file to itself
  };

  HeldFile(const std::string& path, Sharing sharing)
      : _handle(CreateFileW(NativePath::of(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            sharing == sharedForReading ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (held()) CloseHandle(_handle);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  [[nodiscard]] bool held() const { return _handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE _handle;
};

}  // namespace vellor::test

#endif
