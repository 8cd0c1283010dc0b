// What the window's code reads of a child window: its text and whether it shows.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace vellor {

// The text as GetWindowTextW gives it.
inline std::wstring windowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Shown within its parent, which itself may be hidden (as the window is in a test).
inline bool shownInWindow(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

}  // namespace vellor

#endif
