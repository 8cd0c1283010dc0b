// A single-threaded COM apartment on the calling thread, for as long as it lives.
#pragma once

#ifdef _WIN32

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <objbase.h>
// clang-format on

namespace vellor {

// The shell behind the open-file dialog expects one on the thread that opens it, and a screen
// reader reaches the window's controls through COM on the window's thread.
class ComApartment {
 public:
  ComApartment()
      : _initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (_initialized) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool _initialized;
};

}  // namespace vellor

#endif
