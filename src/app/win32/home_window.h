// The Windows home window: draws the page state with Win32 controls.
#pragma once

#ifdef _WIN32

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <shellapi.h>
// clang-format on

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/file_chooser.h"
#include "app/pages/home_page_description.h"
#include "app/pages/home_page_layout.h"
#include "app/pages/my_home_page_state.h"

namespace vellor {

// The home page as a plain Win32 window: it draws MyHomePageState as the Qt page does, with the
// title band and the controls of HomePageDescription, and passes the buttons' presses to it.
class HomeWindow {
 public:
  // The one-shot timer that ends the message.
  static constexpr UINT_PTR finishTimer = 1;
  // The one-shot timer after which a run under way shows its progress.
  static constexpr UINT_PTR progressTimer = 2;

  // Throws std::system_error when the window cannot be made (under Wine without a display, say).
  // The chooser given by setChooser opens the dialogs; it may hand its files back at once or later
  // on the window's thread. `run` stands in for the briefing run and `check` for the check of each
  // chosen file (tests); without them the window uses SpreadsheetHandler's, on worker threads.
  HomeWindow(HINSTANCE instance, std::wstring title, BriefingRun run = nullptr, FileCheck check = nullptr);
  // A run under way finishes its current file first, and so does the check under way.
  ~HomeWindow();
  HomeWindow(const HomeWindow&) = delete;
  HomeWindow& operator=(const HomeWindow&) = delete;

  HWND handle() const { return _window; }
  const MyHomePageState& state() const { return _state; }
  // The file paths on a command line (GetCommandLineW's form), the program's own name left out.
  static std::vector<std::string> fileArguments(const wchar_t* commandLine);
  // The files the window was started with count as a choice; files of other kinds are left out,
  // as from a drop.
  void openFiles(const std::vector<std::string>& arguments);
  void setChooser(std::unique_ptr<FileChooser> chooser) { _chooser = std::move(chooser); }
  // Opens a folder in the file manager; Explorer (ShellExecuteW "explore") unless set (tests).
  using FolderOpener = std::function<void(const std::string& folder)>;
  void setFolderOpener(FolderOpener opener) { _openFolder = std::move(opener); }
  // Runs `task` on the window's thread; false when the window is gone.
  bool post(std::function<void()> task) const;
  void show(int how);
  // Presses the choose button, then, when `run`, the make button, as a click would.
  void pressButtons(bool run);
  // Lets the window handle Tab, Enter and the buttons' access keys; true when it took the message.
  bool handleDialogKey(MSG& message);

 private:
  HINSTANCE _instance;
  std::wstring _title;
  HWND _window = nullptr;
  MyHomePageState _state;
  std::unique_ptr<FileChooser> _chooser;
  FolderOpener _openFolder;

  UINT _dpi = USER_DEFAULT_SCREEN_DPI;
  HFONT _font = nullptr;
  HFONT _titleFont = nullptr;
  HBRUSH _titleBrush = nullptr;
  HBRUSH _background = nullptr;
  // Each control's windows: one, or for a text read line by line one static for each line (at
  // least one), in the order of the lines.
  std::array<std::vector<HWND>, homePageControlCount> _controls{};
  // What each alert's window said when it last appeared or changed; empty while it is hidden.
  std::map<HWND, std::wstring> _heard;

  static LRESULT CALLBACK _windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT _handle(UINT message, WPARAM wParam, LPARAM lParam);
  void _create();
  void _onCreate();
  void _createControls();
  HWND _createWindow(const ControlDescription& control, HWND after);
  void _onCommand(WPARAM wParam);
  LRESULT _defaultButton() const;
  void _onTimer(WPARAM wParam);
  bool _onSetCursor(LPARAM lParam);
  void _onClose();
  void _onMinMaxInfo(MINMAXINFO& limits) const;
  void _onDpiChanged(WPARAM wParam, const RECT& suggested);
  LRESULT _onControlColour(HDC dc, HWND control) const;
  void _onPaint();
  void _makeFonts();
  void ON_SelectSpreadsheet();
  void ON_makeBriefingFiles();
  void ON_openBriefingFolder();
  void _takeChoice(std::vector<std::string> files);
  void _finishTimedOut();
  void _runChanged();
  void _runTookLong();
  void _stopRun();
  void _dropFiles(HDROP drop);
  HWND _control(HomePageControl control) const { return _controls[indexOf(control)].front(); }
  std::optional<HomePageControl> _controlOf(HWND window) const;
  void _render();
  void _showLines(const ControlDescription& control, bool shown);
  bool _focusGoes() const;
  void _moveFocus();
  void _announce();
  void _layout();
  std::vector<HomePageLayout::Size> _measureLines(HomePageControl control, int errorsWidth) const;
  void _paintTitle(HDC dc);
  int _scale(int logical) const;
  int _titleHeight() const;
};

}  // namespace vellor

#endif
