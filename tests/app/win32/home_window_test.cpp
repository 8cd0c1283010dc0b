// The Win32 window over the page state: what it shows in each state, and the presses, drops and
// keys that move it on. Runs where a window can be made (under Wine: with a display, Xvfb will do).
#ifdef _WIN32

#include "app/win32/home_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <oleacc.h>
#include <shlobj.h>
// clang-format on

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/pages/preset_file_chooser.h"
#include "app/win32/com_apartment.h"
#include "app/win32/resource.h"
#include "core/extensions/path_extension.h"
#include "core/text/wide_text.h"
#include "support/blocking_run.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using test::TempDir;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The window, or nothing when none can be made here. Unless a test is about the checks of the
// chosen files, they find nothing to say: the lines show their paths alone.
std::unique_ptr<HomeWindow> makeWindow(std::vector<std::string> chosen, BriefingRun run = nullptr,
                                       FileCheck check = test::noVerdict) {
  try {
    auto window = std::make_unique<HomeWindow>(GetModuleHandleW(nullptr), L"Vellor - briefing generator",
                                               std::move(run), std::move(check));
    window->setChooser(std::make_unique<PresetFileChooser>(std::move(chosen)));
    return window;
  } catch (const std::system_error&) {
    return nullptr;
  }
}

#define MAKE_WINDOW_OR_SKIP(window, ...)                              \
  const std::unique_ptr<HomeWindow> window = makeWindow(__VA_ARGS__); \
  if (!(window)) GTEST_SKIP() << "no window can be made here (Wine without a display gives none)"

std::string textOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return WideText::toUtf8(text);
}

// Shown within the window, which itself stays hidden in a test.
bool shown(HWND control) { return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

// The shown windows of a control, in their order: one, or a static for each line of a text read
// line by line.
std::vector<HWND> windowsOf(const HomeWindow& window, int id) {
  std::vector<HWND> windows;
  for (HWND child = GetWindow(window.handle(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) == id && shown(child)) windows.push_back(child);
  }
  return windows;
}

// What a control shows, its lines joined by line feeds.
std::string linesOf(const HomeWindow& window, int id) {
  std::string text;
  for (HWND line : windowsOf(window, id)) text += (text.empty() ? "" : "\n") + textOf(line);
  return text;
}

// The texts of the controls on the screen, top to bottom, so a whole screen compares at once.
std::vector<std::string> screen(const HomeWindow& window) {
  std::vector<std::string> texts;
  for (const int id :
       {IDC_CHOOSE_LABEL, IDC_CHOOSE, IDC_FOLDER_LINK, IDC_CHOSEN_LABEL, IDC_CHOSEN_FILES, IDC_MAKE,
        IDC_RUN_ERRORS, IDC_RUN_PROGRESS, IDC_FINISH_MESSAGE, IDC_FINISH_DETAIL, IDC_FINISH_FOLDER}) {
    if (!windowsOf(window, id).empty()) texts.push_back(linesOf(window, id));
  }
  return texts;
}

void press(const HomeWindow& window, int id) {
  SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window.handle(), id)));
}

// Handles the thread's messages, the run's and the timers' among them, until `done` holds.
template <class Done>
void handleMessagesUntil(Done done) {
  while (!done()) {
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Presses "maak de upload files" and waits until the window has taken the run's outcome.
void make(const HomeWindow& window) {
  press(window, IDC_MAKE);
  handleMessagesUntil([&] { return !window.state().running(); });
}

void timerFires(const HomeWindow& window) {
  SendMessageW(window.handle(), WM_TIMER, HomeWindow::finishTimer, 0);
}

// The button Enter presses, as a dialog asks for it.
std::optional<int> enterButton(const HomeWindow& window) {
  const LRESULT answer = SendMessageW(window.handle(), DM_GETDEFID, 0, 0);
  if (HIWORD(answer) != DC_HASDEFID) return std::nullopt;
  return static_cast<int>(LOWORD(answer));
}

// Drops the paths onto the window as the shell does: a DROPFILES block with the wide names.
void drop(const HomeWindow& window, const std::vector<std::string>& paths) {
  std::wstring names;
  for (const std::string& path : paths) {
    names += WideText::fromUtf8(path);
    names.push_back(L'\0');
  }
  names.push_back(L'\0');
  const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND, size);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), names.data(),
              names.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  // The window gives the block back with DragFinish.
  SendMessageW(window.handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}

const std::string header14 = "a,b,c,d,e,f,g,h,i,j,k,l,m,n\n";

TEST(HomeWindow, leadsFromChoosingThroughTheRunToTheMessageAndBack) {
  TempDir dir;
  const std::string file = dir.file("week 12.csv");
  writeFile(file, header14);
  MAKE_WINDOW_OR_SKIP(window, {file});
  EXPECT_EQ(textOf(window->handle()), "Vellor - briefing generator");
  EXPECT_THAT(screen(*window), ElementsAre("Kies de briefingen", "&Kies"));
  EXPECT_EQ(enterButton(*window), IDC_CHOOSE);

  press(*window, IDC_CHOOSE);
  EXPECT_THAT(screen(*window),
              ElementsAre("gekozen briefingen:", "File: '" + file + "'", "&maak de upload files"));
  EXPECT_EQ(enterButton(*window), IDC_MAKE);

  make(*window);
  EXPECT_THAT(screen(*window),
              ElementsAre("Briefingen zijn aangemaakt", "De briefingen staan in " + dir.path()));
  EXPECT_EQ(enterButton(*window), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_regular_file(PathExtension::fromUtf8(dir.file("briefing_week 12.txt"))));

  timerFires(*window);
  EXPECT_THAT(screen(*window), ElementsAre("Kies de briefingen", "&Kies", "&open de map met de briefingen"));
}

TEST(HomeWindow, aFailedRunKeepsTheChosenFilesAndShowsItsFoutLines) {
  TempDir dir;
  const std::string gone = dir.file("gone.csv");
  MAKE_WINDOW_OR_SKIP(window, {gone});
  press(*window, IDC_CHOOSE);
  make(*window);

  EXPECT_THAT(screen(*window),
              ElementsAre("gekozen briefingen:", "File: '" + gone + "'", "&maak de upload files",
                          "Fout: gone.csv: het bestand bestaat niet (meer)"));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window->handle(), IDC_MAKE)));
}

TEST(HomeWindow, aWrongColumnCountNamesTheFileUnderTheMessage) {
  TempDir dir;
  writeFile(dir.file("week-11.csv"), header14);
  writeFile(dir.file("week-12.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  MAKE_WINDOW_OR_SKIP(window, {dir.file("week-11.csv"), dir.file("week-12.csv")});
  press(*window, IDC_CHOOSE);
  make(*window);
  EXPECT_THAT(screen(*window), ElementsAre("Check of het aantal kollommen kloppen!",
                                           "week-12.csv heeft 13 kolommen; 14 verwacht"));
}

// A slow run: the window keeps handling its messages, the make button is disabled, and after a
// moment the progress shows where error lines would; the run ends as a quick one does.
TEST(HomeWindow, aSlowRunShowsItsProgressWithADisabledButton) {
  const test::BlockingRun slow;
  MAKE_WINDOW_OR_SKIP(window, {"C:\\data\\week-11.xlsx", "C:\\data\\week-12.xlsx", "C:\\data\\week-13.xlsx"},
                      slow.run());
  press(*window, IDC_CHOOSE);
  const std::vector<std::string> chosenScreen = screen(*window);
  const HWND makeButton = GetDlgItem(window->handle(), IDC_MAKE);

  press(*window, IDC_MAKE);
  slow.waitAtFile(1);
  EXPECT_TRUE(window->state().running());
  EXPECT_FALSE(IsWindowEnabled(makeButton));
  EXPECT_EQ(screen(*window), chosenScreen);  // nothing more in the first moment
  press(*window, IDC_MAKE);                  // starts nothing while the run goes on

  handleMessagesUntil([&] { return window->state().progressVisible(); });  // the timer's message
  slow.release(1);
  slow.waitAtFile(2);
  handleMessagesUntil(
      [&] { return textOf(GetDlgItem(window->handle(), IDC_RUN_PROGRESS)).rfind("Bezig: 2", 0) == 0; });
  std::vector<std::string> progressScreen = chosenScreen;
  progressScreen.push_back("Bezig: 2 van 3 \u2014 week-12.xlsx");
  EXPECT_EQ(screen(*window), progressScreen);
  EXPECT_FALSE(IsWindowEnabled(makeButton));

  slow.releaseAll();
  handleMessagesUntil([&] { return !window->state().running(); });
  EXPECT_THAT(screen(*window), ElementsAre("Briefingen zijn aangemaakt", "De briefingen staan in C:\\data"));
  EXPECT_THAT(slow.done(),
              ElementsAre("C:\\data\\week-11.xlsx", "C:\\data\\week-12.xlsx", "C:\\data\\week-13.xlsx"));
  EXPECT_TRUE(IsWindowEnabled(makeButton));
}

// Closing the window during a run: the file under way finishes, no further file is read.
TEST(HomeWindow, closingDuringARunFinishesTheCurrentFileOnly) {
  const test::BlockingRun slow;
  MAKE_WINDOW_OR_SKIP(window, {"C:\\data\\a.csv", "C:\\data\\b.csv", "C:\\data\\c.csv"}, slow.run());
  press(*window, IDC_CHOOSE);
  press(*window, IDC_MAKE);
  slow.release(1);
  slow.waitAtFile(2);

  SendMessageW(window->handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window->state().running());
  EXPECT_THAT(slow.done(), ElementsAre("C:\\data\\a.csv", "C:\\data\\b.csv"));
  EXPECT_EQ(window->handle(), nullptr);
  // The quit message the closed window left behind is not for the next test.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(HomeWindow, droppedFilesOfTheFiveExtensionsCountAsAChoice) {
  TempDir dir;
  for (const char* name : {"a.xlsx", "b.CSV", "c.txt", "d.xls", "e.ods"}) writeFile(dir.file(name), header14);
  std::filesystem::create_directory(PathExtension::fromUtf8(dir.file("folder.tsv")));
  struct Case {
    const char* rule;
    std::vector<std::string> dropped;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"only the supported files that exist, in the order of the drop",
       {dir.file("e.ods"), dir.file("c.txt"), dir.file("a.xlsx"), dir.file("d.xls"), dir.file("b.CSV"),
        dir.file("folder.tsv"), dir.file("missing.tsv")},
       {"gekozen briefingen:",
        "File: '" + dir.file("e.ods") + "'\nFile: '" + dir.file("a.xlsx") + "'\nFile: '" + dir.file("b.CSV") +
            "'",
        "&maak de upload files"}},
      {"a drop without a supported file changes nothing",
       {dir.file("c.txt"), dir.file("d.xls")},
       {"Kies de briefingen", "&Kies"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    MAKE_WINDOW_OR_SKIP(window, {});
    drop(*window, c.dropped);
    EXPECT_EQ(screen(*window), c.shown);
  }
}

TEST(HomeWindow, fileArgumentsAreThoseAfterTheProgramsName) {
  struct Case {
    const char* rule;
    const wchar_t* commandLine;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"no command line", L"", {}},
      {"only the program", L"\"C:\\Program Files\\Vellor\\vellor-briefing.exe\"", {}},
      {"paths in their order, quoted with spaces, letters beyond ASCII kept",
       L"vellor-briefing.exe \"C:\\data\\week 12.xlsx\" C:\\data\\\u00e9t\u00e9.csv "
       L"\"\\\\server\\share\\b.tsv\"",
       {"C:\\data\\week 12.xlsx", "C:\\data\\\xC3\xA9t\xC3\xA9.csv", "\\\\server\\share\\b.tsv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(HomeWindow::fileArguments(c.commandLine), c.files);
  }
}

TEST(HomeWindow, opensWithTheSupportedFilesOfItsCommandLineChosen) {
  TempDir dir;
  for (const char* name : {"a.xlsx", "c.txt", "e.ods"}) writeFile(dir.file(name), header14);
  const auto inDir = [&](const char* name) {
    return PathExtension::toUtf8(PathExtension::fromUtf8(dir.path()) / name);
  };
  {
    MAKE_WINDOW_OR_SKIP(window, {});
    window->openFiles({dir.file("c.txt"), dir.file("missing.csv")});
    EXPECT_EQ(screen(*window), (std::vector<std::string>{"Kies de briefingen", "&Kies"}));
  }
  MAKE_WINDOW_OR_SKIP(window, {});
  window->openFiles({dir.file("e.ods"), dir.file("c.txt"), dir.file("a.xlsx")});
  EXPECT_EQ(screen(*window),
            (std::vector<std::string>{
                "gekozen briefingen:", "File: '" + inDir("e.ods") + "'\nFile: '" + inDir("a.xlsx") + "'",
                "&maak de upload files"}));
}

// Each chosen file is checked right away through the page state; its line shows what was found,
// a large file that it is being checked, and pressing make waits for the file under way.
TEST(HomeWindow, eachChosenFileShowsWhatItsCheckFound) {
  TempDir dir;
  const std::string large = dir.file("week-12.csv");
  const std::string small = dir.file("week-13.csv");
  writeFile(large, "");
  writeFile(small, "");
  std::filesystem::resize_file(PathExtension::fromUtf8(large), 100'000'000);
  test::BlockingCheck check;
  check.setVerdict(large, FileVerdict{14, 1203, std::nullopt});
  check.setVerdict(small, FileVerdict{13, 2, std::nullopt});
  const test::BlockingRun slow;
  MAKE_WINDOW_OR_SKIP(window, {large, small}, check.logged(slow.run()), check.check());
  const auto chosen = [&] { return linesOf(*window, IDC_CHOSEN_FILES); };

  press(*window, IDC_CHOOSE);
  check.waitAtFile(1);
  handleMessagesUntil([&] { return chosen().find("wordt") != std::string::npos; });
  EXPECT_EQ(chosen(), "File: '" + large + "' \u2014 wordt gecontroleerd\u2026\nFile: '" + small + "'");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window->handle(), IDC_MAKE)));
  check.release(1);
  const std::string checked = "File: '" + large + "' \u2014 14 kolommen, 1.203 rijen\nFile: '" + small +
                              "' \u2014 13 kolommen; 14 verwacht";
  check.waitAtFile(2);
  check.release(2);
  handleMessagesUntil([&] { return chosen() == checked; });

  // A new choice is checked again; make drops what is still to come and waits for the file under way.
  drop(*window, {large});
  check.waitAtFile(3);
  press(*window, IDC_MAKE);
  check.release(3);
  slow.releaseAll();
  handleMessagesUntil([&] { return !window->state().running(); });
  EXPECT_THAT(check.log(), ElementsAre("check " + large, "checked " + large, "check " + small,
                                       "checked " + small, "check " + large, "checked " + large, "run"));
  EXPECT_THAT(slow.done(), ElementsAre(large));
}

// After the message, the choose panel keeps a link that opens the briefings' folder, until the next
// choice.
TEST(HomeWindow, theLinkUnderKiesOpensTheBriefingsFolderUntilTheNextChoice) {
  TempDir dir;
  writeFile(dir.file("week-11.csv"), header14);
  writeFile(dir.file("week-12.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  MAKE_WINDOW_OR_SKIP(window, {dir.file("week-11.csv")});
  std::vector<std::string> opened;
  window->setFolderOpener([&](const std::string& folder) { opened.push_back(folder); });
  press(*window, IDC_CHOOSE);
  make(*window);
  timerFires(*window);
  EXPECT_THAT(screen(*window), ElementsAre("Kies de briefingen", "&Kies", "&open de map met de briefingen"));

  press(*window, IDC_FOLDER_LINK);
  EXPECT_THAT(opened, ElementsAre(dir.path()));

  window->setChooser(std::make_unique<PresetFileChooser>(std::vector<std::string>{dir.file("week-12.csv")}));
  press(*window, IDC_CHOOSE);
  make(*window);
  EXPECT_THAT(screen(*window), ElementsAre("Check of het aantal kollommen kloppen!",
                                           "week-12.csv heeft 13 kolommen; 14 verwacht"));
  timerFires(*window);
  EXPECT_THAT(screen(*window), ElementsAre("Kies de briefingen", "&Kies"));
  press(*window, IDC_FOLDER_LINK);  // hidden: nothing happens
  EXPECT_EQ(opened.size(), 1U);
}

// What a screen reader learns of a control through Microsoft Active Accessibility, as it asks for
// it: the object of the control's window, its name, role and state.
struct Heard {
  std::string name;
  LONG role = 0;
  LONG state = 0;
};

std::optional<Heard> hear(HWND control) {
  IAccessible* accessible = nullptr;
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&accessible)))) {
    return std::nullopt;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  Heard heard;
  BSTR name = nullptr;
  if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
    heard.name = WideText::toUtf8(std::wstring(name, SysStringLen(name)));
  }
  SysFreeString(name);
  VARIANT value;
  VariantInit(&value);
  if (SUCCEEDED(accessible->get_accRole(self, &value)) && value.vt == VT_I4) heard.role = value.lVal;
  VariantInit(&value);
  if (SUCCEEDED(accessible->get_accState(self, &value)) && value.vt == VT_I4) heard.state = value.lVal;
  accessible->Release();
  return heard;
}

// Every text is named by what it shows, each line of a text read line by line on its own; the
// message and the error lines are alerts, the progress a status line, and a button is named by its
// text without the "&" of its access key.
TEST(HomeWindow, screenReadersHearEveryTextByWhatItShowsInItsRole) {
  const ComApartment com;  // a screen reader reaches the controls through COM on the window's thread
  TempDir dir;
  const std::string week = dir.file("week-12.csv");
  writeFile(week, header14);
  const std::string gone = dir.file("gone & lost.csv");
  const test::BlockingRun slow;
  MAKE_WINDOW_OR_SKIP(window, {week, gone}, slow.run());
  struct Case {
    const char* rule;
    int id;
    std::string name;
    LONG role;
  };
  const auto expectHeard = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.rule);
      const std::vector<HWND> windows = windowsOf(*window, c.id);
      ASSERT_FALSE(windows.empty());
      std::string names;
      for (HWND control : windows) {
        const std::optional<Heard> heard = hear(control);
        ASSERT_TRUE(heard.has_value());
        names += (names.empty() ? "" : "\n") + heard->name;
        EXPECT_EQ(heard->role, c.role);
      }
      EXPECT_EQ(names, c.name);
    }
  };

  press(*window, IDC_CHOOSE);
  EXPECT_EQ(windowsOf(*window, IDC_CHOSEN_FILES).size(), 2U);
  press(*window, IDC_MAKE);
  handleMessagesUntil([&] { return window->state().progressVisible(); });
  expectHeard({
      {"a fixed text", IDC_CHOSEN_LABEL, "gekozen briefingen:", ROLE_SYSTEM_STATICTEXT},
      {"each chosen file on its own line, an \"&\" as it shows", IDC_CHOSEN_FILES,
       "File: '" + week + "'\nFile: '" + gone + "'", ROLE_SYSTEM_STATICTEXT},
      {"the progress is a status line", IDC_RUN_PROGRESS, "Bezig: 1 van 2 \u2014 week-12.csv",
       ROLE_SYSTEM_STATUSBAR},
  });
  slow.releaseAll();
  handleMessagesUntil([&] { return !window->state().running(); });
  // The stand-in run wrote nothing; the real one is needed for an error line.
  MAKE_WINDOW_OR_SKIP(failing, {gone});
  press(*failing, IDC_CHOOSE);
  make(*failing);
  const std::optional<Heard> error = hear(windowsOf(*failing, IDC_RUN_ERRORS).at(0));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->name, "Fout: gone & lost.csv: het bestand bestaat niet (meer)");
  EXPECT_EQ(error->role, ROLE_SYSTEM_ALERT);
  EXPECT_NE(error->state & STATE_SYSTEM_ALERT_MEDIUM, 0);
  const std::optional<Heard> makeButton = hear(GetDlgItem(failing->handle(), IDC_MAKE));
  ASSERT_TRUE(makeButton.has_value());
  EXPECT_EQ(makeButton->name, "maak de upload files");
  EXPECT_EQ(makeButton->role, ROLE_SYSTEM_PUSHBUTTON);

  expectHeard(
      {{"the message is an alert", IDC_FINISH_MESSAGE, "Briefingen zijn aangemaakt", ROLE_SYSTEM_ALERT},
       {"the folder line is a text", IDC_FINISH_FOLDER, "De briefingen staan in " + dir.path(),
        ROLE_SYSTEM_STATICTEXT}});
}

// Catches the alerts of this process's windows while it lives: each alert's window and its text.
// The alerts come through the thread's messages, so the texts are read once those are handled.
class AlertCatcher {
 public:
  AlertCatcher() {
    caught().clear();
    _hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &take, GetCurrentProcessId(), 0,
                            WINEVENT_OUTOFCONTEXT);
  }
  ~AlertCatcher() {
    if (_hook != nullptr) UnhookWinEvent(_hook);
  }
  AlertCatcher(const AlertCatcher&) = delete;
  AlertCatcher& operator=(const AlertCatcher&) = delete;

  bool hooked() const { return _hook != nullptr; }
  // The alerts since the last call, as "106: Fout: …": the control's id and the text it shows.
  std::vector<std::string> alerts() const {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::vector<std::string> alerts;
    alerts.swap(caught());
    return alerts;
  }

 private:
  HWINEVENTHOOK _hook = nullptr;

  static std::vector<std::string>& caught() {
    static std::vector<std::string> alerts;
    return alerts;
  }
  static void CALLBACK take(HWINEVENTHOOK, DWORD, HWND control, LONG object, LONG child, DWORD, DWORD) {
    if (object != OBJID_CLIENT || child != CHILDID_SELF) return;
    caught().push_back(std::to_string(GetDlgCtrlID(control)) + ": " + textOf(control));
  }
};

// The message, the line under it and each error line are said at once when they appear: the
// window raises an alert for each, also for a message or an error that comes again unchanged.
TEST(HomeWindow, whatARunTellsIsAnAlert) {
  TempDir dir;
  writeFile(dir.file("week-11.csv"), header14);
  writeFile(dir.file("week-12.csv"), "a,b,c,d,e,f,g,h,i,j,k,l,m\n");
  MAKE_WINDOW_OR_SKIP(window, {dir.file("gone.csv"), dir.file("week-11.csv")});
  const AlertCatcher catcher;
  ASSERT_TRUE(catcher.hooked());
  const std::string error =
      std::to_string(IDC_RUN_ERRORS) + ": Fout: gone.csv: het bestand bestaat niet (meer)";
  const std::string message = std::to_string(IDC_FINISH_MESSAGE) + ": ";

  press(*window, IDC_CHOOSE);
  make(*window);
  EXPECT_THAT(catcher.alerts(), ElementsAre(error));
  make(*window);
  EXPECT_THAT(catcher.alerts(), ElementsAre(error));
  for (int run = 1; run <= 2; ++run) {
    drop(*window, {dir.file("week-11.csv")});
    EXPECT_THAT(catcher.alerts(), IsEmpty());
    make(*window);
    EXPECT_THAT(catcher.alerts(), ElementsAre(message + "Briefingen zijn aangemaakt"));
    timerFires(*window);
  }
  drop(*window, {dir.file("week-12.csv")});
  make(*window);
  EXPECT_THAT(catcher.alerts(), ElementsAre(message + "Check of het aantal kollommen kloppen!",
                                            std::to_string(IDC_FINISH_DETAIL) +
                                                ": week-12.csv heeft 13 kolommen; 14 verwacht"));
}

// Tab goes from "Kies" and the folder's link through each chosen file's line to "maak de upload
// files", and Enter presses the focused button, the link included.
TEST(HomeWindow, tabReachesEachChosenFileAndEnterPressesTheFocusedButton) {
  TempDir dir;
  writeFile(dir.file("week-11.csv"), header14);
  writeFile(dir.file("week-12.csv"), header14);
  MAKE_WINDOW_OR_SKIP(window, {dir.file("week-11.csv"), dir.file("week-12.csv")});
  press(*window, IDC_CHOOSE);
  const HWND makeButton = GetDlgItem(window->handle(), IDC_MAKE);
  const std::vector<HWND> lines = windowsOf(*window, IDC_CHOSEN_FILES);
  ASSERT_EQ(lines.size(), 2U);
  std::vector<HWND> tabbed;
  for (HWND at = makeButton; tabbed.size() < 3;) {
    at = GetNextDlgTabItem(window->handle(), at, FALSE);
    tabbed.push_back(at);
  }
  EXPECT_THAT(tabbed, ElementsAre(lines[0], lines[1], makeButton));

  make(*window);
  timerFires(*window);
  window->show(SW_SHOW);
  const HWND link = GetDlgItem(window->handle(), IDC_FOLDER_LINK);
  SetFocus(link);
  ASSERT_EQ(GetFocus(), link);
  EXPECT_EQ(enterButton(*window), IDC_FOLDER_LINK);
  SetFocus(GetDlgItem(window->handle(), IDC_CHOOSE));
  EXPECT_EQ(enterButton(*window), IDC_CHOOSE);
}

// No button shows with the message: the focus rests on the message, which a screen reader reads,
// until "Kies" takes it back.
TEST(HomeWindow, theMessageHoldsTheFocusUntilKiesTakesItBack) {
  TempDir dir;
  writeFile(dir.file("week-11.csv"), header14);
  MAKE_WINDOW_OR_SKIP(window, {dir.file("week-11.csv")});
  window->show(SW_SHOW);
  SetForegroundWindow(window->handle());
  if (GetActiveWindow() != window->handle()) GTEST_SKIP() << "the window cannot be made active here";
  press(*window, IDC_CHOOSE);
  EXPECT_EQ(GetFocus(), GetDlgItem(window->handle(), IDC_MAKE));
  make(*window);
  EXPECT_EQ(GetFocus(), GetDlgItem(window->handle(), IDC_FINISH_MESSAGE));
  timerFires(*window);
  EXPECT_EQ(GetFocus(), GetDlgItem(window->handle(), IDC_CHOOSE));
}

}  // namespace
}  // namespace vellor

#endif
