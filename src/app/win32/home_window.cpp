// The Windows home window: draws the page state with Win32 controls.
#ifdef _WIN32

#include "app/win32/home_window.h"

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/pages/home_page_look.h"
#include "app/win32/accessible_control.h"
#include "app/win32/child_window.h"
#include "app/win32/resource.h"
#include "core/text/wide_text.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

constexpr wchar_t windowClass[] = L"VellorBriefingHomeWindow";
constexpr UINT runTaskMessage = WM_APP + 1;

using Look = HomePageLook;

constexpr COLORREF colorRef(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

constexpr UINT milliseconds(std::chrono::milliseconds duration) {
  return static_cast<UINT>(duration.count());
}

// The controls' ids, in the order of HomePageControl.
constexpr int controlIds[] = {IDC_CHOOSE_LABEL,   IDC_CHOOSE,        IDC_FOLDER_LINK,  IDC_CHOSEN_LABEL,
                              IDC_CHOSEN_FILES,   IDC_MAKE,          IDC_RUN_ERRORS,   IDC_RUN_PROGRESS,
                              IDC_FINISH_MESSAGE, IDC_FINISH_DETAIL, IDC_FINISH_FOLDER};
static_assert(std::size(controlIds) == homePageControlCount);

// What a screen reader learns of the control beyond what Windows tells: a text is named by what it
// shows, in its role; a button says what it does.
AccessibleControl::Facts accessibleFacts(const ControlDescription& control) {
  AccessibleControl::Facts facts;
  if (isButton(control.role)) {
    facts.role = ROLE_SYSTEM_PUSHBUTTON;  // the link, too, is a button to press
    if (control.accessibleDescription != nullptr) {
      facts.description = WideText::fromUtf8(control.accessibleDescription);
    }
    return facts;
  }
  facts.namedByText = true;
  switch (control.announcement) {
    case Announcement::alert:
      facts.role = ROLE_SYSTEM_ALERT;
      break;
    case Announcement::status:
      facts.role = ROLE_SYSTEM_STATUSBAR;
      break;
    case Announcement::none:
      facts.role = ROLE_SYSTEM_STATICTEXT;
      break;
  }
  return facts;
}

// A focused line is drawn anew in the selection's colours, and again when the focus leaves it.
LRESULT CALLBACK repaintOnFocus(HWND line, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateRect(line, nullptr, TRUE);
  if (message == WM_NCDESTROY) RemoveWindowSubclass(line, repaintOnFocus, 0);
  return DefSubclassProc(line, message, wParam, lParam);
}

// The dropped files with a supported extension that are files, in the order of the drop.
std::vector<std::string> supportedDroppedFiles(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(static_cast<std::size_t>(DragQueryFileW(drop, i, nullptr, 0)) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(WideText::toUtf8(path));
  }
  return MyHomePageState::supportedFiles(std::move(paths));
}

}  // namespace

HomeWindow::HomeWindow(HINSTANCE instance, std::wstring title, BriefingRun run, FileCheck check)
    : _instance(instance), _title(std::move(title)), _state(std::move(run), std::move(check)) {
  _create();
}

HomeWindow::~HomeWindow() {
  _stopRun();
  _state.stopChecks();
  if (_window != nullptr) DestroyWindow(_window);
  for (HGDIOBJ object : std::initializer_list<HGDIOBJ>{_font, _titleFont, _titleBrush, _background}) {
    if (object != nullptr) DeleteObject(object);
  }
}

void HomeWindow::_create() {
  WNDCLASSEXW windowClassInfo{};
  windowClassInfo.cbSize = sizeof(windowClassInfo);
  windowClassInfo.lpfnWndProc = _windowProc;
  windowClassInfo.hInstance = _instance;
  windowClassInfo.hIcon = LoadIconW(_instance, MAKEINTRESOURCEW(IDI_APP));
  windowClassInfo.hIconSm = static_cast<HICON>(LoadImageW(_instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                                          GetSystemMetrics(SM_CXSMICON),
                                                          GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClassInfo.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClassInfo.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClassInfo.lpszClassName = windowClass;
  RegisterClassExW(&windowClassInfo);

  const UINT systemDpi = GetDpiForSystem();
  RECT frame{0, 0, MulDiv(Look::initialWidth, static_cast<int>(systemDpi), USER_DEFAULT_SCREEN_DPI),
             MulDiv(Look::initialHeight, static_cast<int>(systemDpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, systemDpi);
  _window = CreateWindowExW(
      WS_EX_CONTROLPARENT, windowClass, _title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
      CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, _instance, this);
  if (_window == nullptr)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "Cannot create the window");
}

LRESULT CALLBACK HomeWindow::_windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<HomeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<HomeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // Nothing may leave a window procedure: failures go to the diagnostic output.
  try {
    return self->_handle(message, wParam, lParam);
  } catch (const std::exception& error) {
    Look::reportFailure("The window failed", error.what());
  } catch (...) {
    Look::reportFailure("The window failed", "unknown error");
  }
  return 0;
}

LRESULT HomeWindow::_handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      _onCreate();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) _onCommand(wParam);
      return 0;
    case DM_GETDEFID:
      return _defaultButton();
    case WM_TIMER:
      _onTimer(wParam);
      return 0;
    case WM_SETCURSOR:
      if (_onSetCursor(lParam)) return TRUE;
      return DefWindowProcW(_window, message, wParam, lParam);
    case WM_CLOSE:
      _onClose();
      return 0;
    case runTaskMessage: {
      const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
      (*task)();
      return 0;
    }
    case WM_DROPFILES:
      _dropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_SIZE:
      _layout();
      return 0;
    case WM_GETMINMAXINFO:
      _onMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_DPICHANGED:
      _onDpiChanged(wParam, *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CTLCOLORSTATIC:
      return _onControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_PAINT:
      _onPaint();
      return 0;
    case WM_DESTROY:
      _window = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(_window, message, wParam, lParam);
  }
}

void HomeWindow::_onCreate() {
  _dpi = GetDpiForWindow(_window);
  _titleBrush = CreateSolidBrush(colorRef(Look::titleBackground));
  _background = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  _createControls();
  _makeFonts();
  DragAcceptFiles(_window, TRUE);
  _render();
}

// Made in the order of the description, which is the tab order: "Kies", the link to the
// briefings' folder, the chosen files' lines, "maak de upload files", the error lines, the message.
void HomeWindow::_createControls() {
  for (const ControlDescription& control : HomePageDescription::controls) {
    _controls[indexOf(control.control)].push_back(_createWindow(control, nullptr));
  }
}

// One window of the control: a button, a text, or one line of a text read line by line, which
// stands after `after` in the tab order. Tab stops at a text that takes the focus, too.
HWND HomeWindow::_createWindow(const ControlDescription& control, HWND after) {
  const bool button = isButton(control.role);
  const std::wstring text = WideText::fromUtf8(
      button ? markedText(control) : std::string(control.text != nullptr ? control.text : ""));
  DWORD style =
      button ? WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON
             : WS_CHILD | SS_NOPREFIX | (control.alignment == ControlAlignment::left ? SS_LEFT : SS_CENTER);
  if (HomePageDescription::takesFocus(control.control)) style |= WS_TABSTOP;
  const auto id = static_cast<INT_PTR>(controlIds[indexOf(control.control)]);
  const HWND window = CreateWindowExW(0, button ? L"BUTTON" : L"STATIC", text.c_str(), style, 0, 0, 0, 0,
                                      _window, reinterpret_cast<HMENU>(id), _instance, nullptr);
  if (window == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "Cannot create a control");
  }
  if (after != nullptr) SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  AccessibleControl::attach(window, accessibleFacts(control));
  if (control.lineByLine) SetWindowSubclass(window, repaintOnFocus, 0, 0);
  if (_font != nullptr) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(_font), FALSE);
  return window;
}

std::optional<HomePageControl> HomeWindow::_controlOf(HWND window) const {
  const int id = GetDlgCtrlID(window);
  for (std::size_t i = 0; i < homePageControlCount; ++i) {
    if (controlIds[i] == id) return HomePageDescription::controls[i].control;
  }
  return std::nullopt;
}

void HomeWindow::_onCommand(WPARAM wParam) {
  if (LOWORD(wParam) == IDC_CHOOSE && _state.chooseVisible()) ON_SelectSpreadsheet();
  if (LOWORD(wParam) == IDC_MAKE && _state.chosenVisible() && !_state.running()) ON_makeBriefingFiles();
  if (LOWORD(wParam) == IDC_FOLDER_LINK && _state.folderLinkVisible()) ON_openBriefingFolder();
}

// Enter presses the focused button, else the button on the screen, as in a dialog.
LRESULT HomeWindow::_defaultButton() const {
  const HWND focused = GetFocus();
  const std::optional<HomePageControl> control = focused != nullptr ? _controlOf(focused) : std::nullopt;
  if (control && isButton(HomePageDescription::control(*control).role) && shownInWindow(focused)) {
    return MAKELRESULT(controlIds[indexOf(*control)], DC_HASDEFID);
  }
  if (_state.chosenVisible()) return MAKELRESULT(IDC_MAKE, DC_HASDEFID);
  if (_state.chooseVisible()) return MAKELRESULT(IDC_CHOOSE, DC_HASDEFID);
  return 0;
}

void HomeWindow::_onTimer(WPARAM wParam) {
  if (wParam == finishTimer) {
    KillTimer(_window, finishTimer);  // one shot
    _finishTimedOut();
  } else if (wParam == progressTimer) {
    KillTimer(_window, progressTimer);
    _runTookLong();
  }
}

// A long run shows the busy cursor over the whole window.
bool HomeWindow::_onSetCursor(LPARAM lParam) {
  if (!_state.progressVisible() || LOWORD(lParam) != HTCLIENT) return false;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

// Closing during a run lets the file under way finish; no further file is read. The same for the
// check under way.
void HomeWindow::_onClose() {
  _stopRun();
  _state.stopChecks();
  DestroyWindow(_window);
}

void HomeWindow::_onMinMaxInfo(MINMAXINFO& limits) const {
  RECT frame{0, 0, _scale(Look::minimumWidth), _scale(Look::minimumHeight)};
  AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, _dpi);
  limits.ptMinTrackSize = POINT{frame.right - frame.left, frame.bottom - frame.top};
}

void HomeWindow::_onDpiChanged(WPARAM wParam, const RECT& suggested) {
  _dpi = HIWORD(wParam);
  _makeFonts();
  SetWindowPos(_window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  _layout();
}

LRESULT HomeWindow::_onControlColour(HDC dc, HWND control) const {
  const std::optional<HomePageControl> shown = _controlOf(control);
  SetBkMode(dc, TRANSPARENT);
  // A line that Tab has come to shows in the selection's colours.
  if (shown && HomePageDescription::control(*shown).lineByLine && GetFocus() == control) {
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  SetTextColor(
      dc, shown == HomePageControl::runErrors ? colorRef(Look::errorText) : GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<LRESULT>(_background);
}

void HomeWindow::_onPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(_window, &paint);
  _paintTitle(dc);
  EndPaint(_window, &paint);
}

int HomeWindow::_scale(int logical) const {
  return MulDiv(logical, static_cast<int>(_dpi), USER_DEFAULT_SCREEN_DPI);
}

void HomeWindow::_makeFonts() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, _dpi);
  LOGFONTW title = metrics.lfMessageFont;
  title.lfHeight = -MulDiv(Look::titlePoints, static_cast<int>(_dpi), 72);
  for (HFONT font : {_font, _titleFont}) {
    if (font != nullptr) DeleteObject(font);
  }
  _font = CreateFontIndirectW(&metrics.lfMessageFont);
  _titleFont = CreateFontIndirectW(&title);
  for (const std::vector<HWND>& windows : _controls) {
    for (HWND window : windows) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(_font), FALSE);
  }
}

int HomeWindow::_titleHeight() const {
  TEXTMETRICW metrics{};
  HDC dc = GetDC(_window);
  const HGDIOBJ previous = SelectObject(dc, _titleFont);
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(_window, dc);
  return static_cast<int>(metrics.tmHeight) + 2 * _scale(Look::titlePaddingY);
}

void HomeWindow::_paintTitle(HDC dc) {
  RECT client;
  GetClientRect(_window, &client);
  RECT band{0, 0, client.right, _titleHeight()};
  FillRect(dc, &band, _titleBrush);
  band.left += _scale(Look::titlePaddingX);
  band.right -= _scale(Look::titlePaddingX);
  const HGDIOBJ previous = SelectObject(dc, _titleFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colorRef(Look::titleText));
  DrawTextW(dc, _title.c_str(), -1, &band,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, previous);
}

bool HomeWindow::post(std::function<void()> task) const {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  if (_window == nullptr ||
      !PostMessageW(_window, runTaskMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) {
    return false;
  }
  owned.release();  // the window's message owns it now
  return true;
}

void HomeWindow::show(int how) {
  ShowWindow(_window, how);
  UpdateWindow(_window);
}

void HomeWindow::pressButtons(bool run) {
  PostMessageW(_window, WM_COMMAND, MAKEWPARAM(IDC_CHOOSE, BN_CLICKED),
               reinterpret_cast<LPARAM>(_control(HomePageControl::chooseButton)));
  if (run) {
    PostMessageW(_window, WM_COMMAND, MAKEWPARAM(IDC_MAKE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(_control(HomePageControl::makeButton)));
  }
}

bool HomeWindow::handleDialogKey(MSG& message) {
  return _window != nullptr && IsDialogMessageW(_window, &message) != FALSE;
}

void HomeWindow::ON_SelectSpreadsheet() {
  Look::guarded(Look::chooseFailed, [this] {
    _chooser->chooseFiles(Spreadsheet::getSupportedFileExtensions(),
                          [this](std::vector<std::string> files) { _takeChoice(std::move(files)); });
  });
}

// The run goes on a worker thread; the window keeps handling its messages and hears of the run's
// progress and end through its message queue.
void HomeWindow::ON_makeBriefingFiles() {
  Look::guarded(Look::runFailed, [this] {
    // The window waits for the run before it goes, so the run never posts to a window that is gone.
    if (!_state.startBriefingRun([this] { post([this] { _runChanged(); }); })) return;
    SetTimer(_window, progressTimer, milliseconds(Look::progressDelay), nullptr);
    _render();
  });
}

void HomeWindow::ON_openBriefingFolder() {
  Look::guarded(Look::openFolderFailed, [this] {
    const std::string folder = _state.briefingFolder();
    if (_openFolder) {
      _openFolder(folder);
      return;
    }
    const std::wstring path = WideText::fromUtf8(folder);
    // ShellExecuteW gives a value above 32 when it succeeds.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(_window, L"explore", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) Look::reportFailure(Look::openFolderFailed, folder.c_str());
  });
}

void HomeWindow::_runChanged() {
  Look::guarded(Look::runFailed, [this] {
    const std::optional<bool> finished = _state.finishRun();
    if (finished) {
      KillTimer(_window, progressTimer);
      if (*finished) SetTimer(_window, finishTimer, milliseconds(Look::messageDuration), nullptr);
    }
    _render();
    if (finished) {
      // The cursor follows the window again, and a failed run gives the make button back its focus.
      POINT cursor;
      if (GetCursorPos(&cursor) && WindowFromPoint(cursor) == _window)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      if (_state.chosenVisible() && GetActiveWindow() == _window)
        SetFocus(_control(HomePageControl::makeButton));
    }
  });
}

void HomeWindow::_runTookLong() {
  if (!_state.running()) return;
  _state.runTookLong();
  POINT cursor;
  if (GetCursorPos(&cursor) && WindowFromPoint(cursor) == _window) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  _render();
}

void HomeWindow::_stopRun() {
  if (!_state.running()) return;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  _state.stopRun();
  if (_window != nullptr) KillTimer(_window, progressTimer);
}

void HomeWindow::_takeChoice(std::vector<std::string> files) {
  Look::guarded(Look::choiceFailed, [this, &files] {
    if (!_state.takeChoice(std::move(files))) return;
    // Each file is checked right away; its line shows what was found once the check is done.
    _state.startChecks(
        [this] { post([this] { Look::guarded(Look::choiceFailed, [this] { _render(); }); }); });
    _render();
  });
}

void HomeWindow::_finishTimedOut() {
  Look::guarded(Look::finishFailed, [this] {
    _state.finishTimedOut();
    _render();
  });
}

std::vector<std::string> HomeWindow::fileArguments(const wchar_t* commandLine) {
  std::vector<std::string> arguments;
  // An empty command line would give the program's path in the first place; nothing follows it.
  if (commandLine == nullptr || *commandLine == L'\0') return arguments;
  int count = 0;
  wchar_t** const words = CommandLineToArgvW(commandLine, &count);
  if (words == nullptr) return arguments;
  try {
    for (int i = 1; i < count; ++i) arguments.push_back(WideText::toUtf8(words[i]));
  } catch (...) {
    LocalFree(words);
    throw;
  }
  LocalFree(words);
  return arguments;
}

void HomeWindow::openFiles(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  Look::guarded(Look::openFailed, [&arguments, &files] { files = MyHomePageState::openedFiles(arguments); });
  if (!files.empty()) _takeChoice(std::move(files));
}

// Dropped files count as a choice made in the dialog; files of other kinds are left out.
void HomeWindow::_dropFiles(HDROP drop) {
  std::vector<std::string> files;
  Look::guarded(Look::dropFailed, [drop, &files] { files = supportedDroppedFiles(drop); });
  DragFinish(drop);
  if (!files.empty()) _takeChoice(std::move(files));
}

void HomeWindow::_render() {
  // A control shows while its panel and the control itself show.
  for (const ControlDescription& control : HomePageDescription::controls) {
    _showLines(control,
               _state.shows(HomePageDescription::panelOf(control.control)) && _state.shows(control.control));
  }
  const HWND makeButton = _control(HomePageControl::makeButton);
  // Disabling the focused button would leave the keyboard nowhere: the window keeps the focus.
  if (_state.running() && GetFocus() == makeButton) SetFocus(_window);
  EnableWindow(makeButton, _state.running() ? FALSE : TRUE);
  _layout();

  // Keyboard use: when the focused control goes with its panel, the panel shown in its place
  // takes the focus.
  if (_focusGoes() && GetActiveWindow() == _window) _moveFocus();
  _announce();
  InvalidateRect(_window, nullptr, TRUE);
}

// Shows the control's text, line by line in a text read so: its windows are made as more lines
// come, and hidden and emptied when fewer do, so that a line that comes again is a change. A text
// is set only when it changes, which a screen reader hears of.
void HomeWindow::_showLines(const ControlDescription& control, bool shown) {
  std::vector<HWND>& windows = _controls[indexOf(control.control)];
  const std::vector<std::string> lines =
      control.text == nullptr ? _state.lines(control.control) : std::vector<std::string>{};
  while (windows.size() < lines.size()) windows.push_back(_createWindow(control, windows.back()));
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (control.text == nullptr) {
      const std::wstring text = i < lines.size() ? WideText::fromUtf8(lines[i]) : std::wstring();
      if (windowText(windows[i]) != text) SetWindowTextW(windows[i], text.c_str());
    }
    const bool lineShown = shown && (i == 0 || i < lines.size());
    if (shownInWindow(windows[i]) != lineShown) ShowWindow(windows[i], lineShown ? SW_SHOW : SW_HIDE);
  }
}

// Whether the focus is nowhere, on the window itself, or on a control that the state hides.
bool HomeWindow::_focusGoes() const {
  const HWND focused = GetFocus();
  if (focused == nullptr || focused == _window) return true;
  const std::optional<HomePageControl> control = _controlOf(focused);
  return !control || !_state.shows(HomePageDescription::panelOf(*control)) || !_state.shows(*control);
}

void HomeWindow::_moveFocus() {
  for (const PanelDescription& panel : HomePageDescription::panels) {
    if (_state.shows(panel.panel)) SetFocus(_control(panel.focus));
  }
}

// A screen reader says at once what a run has to tell, when it appears or changes: the message,
// the line under it and each error line.
void HomeWindow::_announce() {
  for (const ControlDescription& control : HomePageDescription::controls) {
    if (control.announcement != Announcement::alert) continue;
    for (HWND window : _controls[indexOf(control.control)]) {
      const std::wstring shown = shownInWindow(window) ? windowText(window) : std::wstring();
      std::wstring& heard = _heard[window];
      if (shown == heard) continue;
      heard = shown;
      if (!shown.empty()) AccessibleControl::alert(window);
    }
  }
}

}  // namespace vellor

#endif
