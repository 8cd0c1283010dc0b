// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <commctrl.h>
// clang-format on

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/file_chooser.h"
#include "app/pages/home_page_texts.h"
#include "app/pages/preset_file_chooser.h"
#include "app/pages/slowed_run.h"
#include "app/win32/com_apartment.h"
#include "app/win32/home_window.h"
#include "app/win32/windows_file_chooser.h"
#include "core/diagnostics.h"
#include "core/text/wide_text.h"

namespace vellor {

namespace {

// The first call, given no buffer, returns the length needed with its terminating null, or zero
// when the variable is unset or empty. The second returns the length copied without the null, so
// the resize drops it: for "slow", 5 then 4.
std::wstring environment(const wchar_t* name) {
  std::wstring value(static_cast<std::size_t>(GetEnvironmentVariableW(name, nullptr, 0)), L'\0');
  if (value.empty()) return value;
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

// The screenshots' files, separated by ";" (see PresetFileChooser).
std::vector<std::string> presetFiles() {
  return PresetFileChooser::split(WideText::toUtf8(environment(L"VELLOR_SCREENSHOT_FILES")), ';');
}

// The common controls and the COM apartment are set up before the window and stay for its whole
// life.
int run(HINSTANCE instance, int show) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const ComApartment apartment;

  std::vector<std::string> preset = presetFiles();
  const bool screenshot = !preset.empty();
  const std::wstring screenshotRun = environment(L"VELLOR_SCREENSHOT_RUN");
  const bool slow = screenshot && screenshotRun == L"slow";
  HomeWindow window(instance, WideText::fromUtf8(HomePageTexts::title),
                    slow ? slowedBriefingRun(std::chrono::seconds(10)) : BriefingRun());
  if (screenshot) {
    window.setChooser(std::make_unique<PresetFileChooser>(std::move(preset)));
  } else {
    // The dialog runs on its own thread, so its result is posted back to the window's thread.
    window.setChooser(std::make_unique<WindowsFileChooser>(
        [&window](std::function<void()> task) { window.post(std::move(task)); }));
  }
  window.openFiles(HomeWindow::fileArguments(GetCommandLineW()));
  window.show(show);
  // With "1" or "slow", the make button is pressed after the choice as well.
  if (screenshot) window.pressButtons(screenshotRun == L"1" || slow);

  MSG message;
  // GetMessageW returns 0 on WM_QUIT and -1 on failure; either ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A key the window took is neither translated nor dispatched.
    if (window.handleDialogKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After WM_QUIT, wParam holds the code given to PostQuitMessage.
  return static_cast<int>(message.wParam);
}

}  // namespace

}  // namespace vellor

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // A window that cannot be made throws std::system_error; it is logged and the program exits with
  // 1.
  try {
    return vellor::run(instance, show);
  } catch (const std::exception& error) {
    vellor::Diagnostics::write(std::string("error: ") + error.what());
    return 1;
  }
}
