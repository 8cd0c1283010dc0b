// Holds a file open the way another program does, until told to let go: for the runs under Wine
// of scripts/windows.sh, where the command line and the window meet a file that a program of
// their own holds.
// Usage: vellor_hold_file (reading|nobody) FILE SIGNAL
//   Opens FILE, sharing it only for reading (as Excel holds the workbook it shows) or with nobody,
//   then creates the file SIGNAL, and lets FILE go once SIGNAL is gone (after a minute at most).
#ifdef _WIN32

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include <cstdio>
#include <string>

#include "core/io/native_path.h"
#include "support/held_file.h"

int main(int argc, char** argv) {
  using vellor::test::HeldFile;
  const std::string sharing = argc == 4 ? argv[1] : "";
  if (sharing != "reading" && sharing != "nobody") {
    std::fprintf(stderr, "usage: vellor_hold_file (reading|nobody) FILE SIGNAL\n");
    return 64;
  }
  const HeldFile held(argv[2],
                      sharing == "reading" ? HeldFile::sharedForReading : HeldFile::sharedWithNobody);
  if (!held.held()) {
    std::fprintf(stderr, "vellor_hold_file: cannot open %s (error %lu)\n", argv[2], GetLastError());
    return 1;
  }
  const std::wstring signal = vellor::NativePath::of(argv[3]).native();
  const HANDLE created =
      CreateFileW(signal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "vellor_hold_file: cannot create %s\n", argv[3]);
    return 1;
  }
  CloseHandle(created);
  for (int waited = 0; waited < 60000 && GetFileAttributesW(signal.c_str()) != INVALID_FILE_ATTRIBUTES;
       waited += 50) {
    Sleep(50);
  }
  return 0;
}

#endif
