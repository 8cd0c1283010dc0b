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
#include "app/pages/slowed_run.h"
#include "app/pages/windows_file_chooser.h"
#include "app/win32/home_window.h"
#include "core/diagnostics.h"
#include "core/text/wide_text.h"

namespace vellor {

namespace {

constexpr wchar_t title[] = L"Vellor - briefing generator";

// For the screenshots of the documentation, as in the Qt window: VELLOR_SCREENSHOT_FILES (paths
// separated by ";") stands in for the dialog's answer and the page presses "Kies" by itself; with
// VELLOR_SCREENSHOT_RUN=1 it then presses "maak de upload files" as well, and with
// VELLOR_SCREENSHOT_RUN=slow it does so with a run that waits ten seconds at every file.
class PresetFileChooser : public FileChooser {
 public:
  explicit PresetFileChooser(std::vector<std::string> files) : _files(std::move(files)) {}

  void chooseFiles(const std::vector<std::string>&, Chosen chosen) override { chosen(_files); }

 private:
  std::vector<std::string> _files;
};

std::wstring environment(const wchar_t* name) {
  std::wstring value(static_cast<std::size_t>(GetEnvironmentVariableW(name, nullptr, 0)), L'\0');
  if (value.empty()) return value;
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return value;
}

std::vector<std::string> presetFiles() {
  std::vector<std::string> files;
  const std::wstring paths = environment(L"VELLOR_SCREENSHOT_FILES");
  std::size_t start = 0;
  while (start <= paths.size()) {
    std::size_t end = paths.find(L';', start);
    if (end == std::wstring::npos) end = paths.size();
    if (end > start) files.push_back(WideText::toUtf8(std::wstring_view(paths).substr(start, end - start)));
    start = end + 1;
  }
  return files;
}

int run(HINSTANCE instance, int show) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  std::vector<std::string> preset = presetFiles();
  const bool screenshot = !preset.empty();
  const std::wstring screenshotRun = environment(L"VELLOR_SCREENSHOT_RUN");
  const bool slow = screenshot && screenshotRun == L"slow";
  HomeWindow window(instance, title, slow ? slowedBriefingRun(std::chrono::seconds(10)) : BriefingRun());
  if (screenshot) {
    window.setChooser(std::make_unique<PresetFileChooser>(std::move(preset)));
  } else {
    window.setChooser(std::make_unique<WindowsFileChooser>(
        [&window](std::function<void()> task) { window.post(std::move(task)); }));
  }
  window.show(show);
  if (screenshot) window.pressButtons(screenshotRun == L"1" || slow);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.handleDialogKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

}  // namespace vellor

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  try {
    return vellor::run(instance, show);
  } catch (const std::exception& error) {
    vellor::Diagnostics::write(std::string("error: ") + error.what());
    return 1;
  }
}
