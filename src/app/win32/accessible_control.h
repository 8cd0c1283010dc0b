// What a screen reader learns of the Win32 window's controls beyond what Windows tells of them.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace vellor {

// Answers a screen reader's questions about one control of the window (Microsoft Active
// Accessibility, which UI Automation reads as well) with Windows' own answers and the facts the
// page's description adds: a text's role (an alert, a status line), a name that is the text as it
// shows, a button's description. Windows by itself knows of a text only that it is one, and names
// it by its text with the first "&" taken out.
class AccessibleControl {
 public:
  struct Facts {
    LONG role = 0;             // a ROLE_SYSTEM_ value; 0 keeps the role Windows gives the control
    bool namedByText = false;  // the name is the window text as it shows, "&" and all
    std::wstring description;  // what a button does
  };

  // The control answers with these facts until it is destroyed. An alert also carries the state
  // of an alert, as screen readers expect of one.
  static void attach(HWND control, Facts facts);
  // Tells a screen reader to say the control at once: it has just appeared or changed.
  static void alert(HWND control);
};

}  // namespace vellor

#endif
