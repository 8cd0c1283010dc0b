// The Windows open-file dialog.
#ifdef _WIN32

#include "app/win32/windows_file_chooser.h"

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <commdlg.h>
// clang-format on

#include <cstddef>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/pages/file_filter.h"
#include "app/pages/home_page_look.h"
#include "app/win32/com_apartment.h"
#include "core/errors.h"
#include "core/text/wide_text.h"

namespace vellor {

namespace {

// Room for the folder and every chosen name; the dialog refuses a choice that does not fit. A
// folder may be as long as Windows lets a path be, and a thousand names as long as a name may be.
constexpr std::size_t longestPath = 32767;
constexpr std::size_t longestName = 255;
constexpr std::size_t resultCapacity = (longestPath + 1) + 1000 * (longestName + 1) + 1;

// The dialog's filter list: label, pattern, each ended by a null, and a second null after the last.
std::wstring filterList(const std::vector<std::string>& extensions) {
  std::wstring list = WideText::fromUtf8(FileFilter::label(extensions));
  list.push_back(L'\0');
  list += WideText::fromUtf8(FileFilter::pattern(extensions, ";"));
  list.push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

// One chosen file comes back as its full path; several as the folder followed by the bare names,
// each ended by a null, the list by a second null.
std::vector<std::string> chosenPaths(const std::vector<wchar_t>& result, std::size_t fileOffset) {
  const wchar_t* first = result.data();
  const std::size_t firstLength = std::wcslen(first);
  if (fileOffset <= firstLength) return {WideText::toUtf8(std::wstring_view(first, firstLength))};

  std::wstring folder(first, firstLength);
  if (!folder.empty() && folder.back() != L'\\') folder.push_back(L'\\');
  std::vector<std::string> paths;
  const wchar_t* end = result.data() + result.size();
  for (const wchar_t* name = first + firstLength + 1; name < end && *name != L'\0';
       name += std::wcslen(name) + 1) {
    paths.push_back(WideText::toUtf8(folder + name));
  }
  return paths;
}

struct DialogRequest {
  std::vector<std::string> extensions;
  FileChooser::Chosen chosen;
  WindowsFileChooser::Post post;
};

DWORD WINAPI runDialog(LPVOID parameter) {
  const std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(parameter));
  // Nothing may leave a thread procedure; whatever fails is handed to the user-interface thread.
  try {
    std::string failure;
    try {
      const ComApartment apartment;
      std::vector<std::string> files = showWindowsOpenDialog(request->extensions);
      if (!files.empty()) {
        request->post([chosen = std::move(request->chosen), files = std::move(files)]() mutable {
          chosen(std::move(files));
        });
      }
      return 0;
    } catch (const std::exception& error) {
      failure = error.what();
    }
    request->post([failure] { HomePageLook::reportFailure(HomePageLook::chooseFailed, failure.c_str()); });
  } catch (...) {
    return 1;
  }
  return 1;
}

}  // namespace

std::vector<std::string> showWindowsOpenDialog(const std::vector<std::string>& extensions) {
  const std::wstring filter = filterList(extensions);
  const std::wstring empty;
  std::vector<wchar_t> result(resultCapacity, L'\0');

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = nullptr;  // no owner: the page stays usable while the dialog is open
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = result.data();
  // One element stays a null, so the list's end is found even when the dialog fills the rest.
  dialog.nMaxFile = static_cast<DWORD>(result.size() - 1);
  dialog.lpstrInitialDir = empty.c_str();
  dialog.lpstrTitle = empty.c_str();
  dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                 OFN_HIDEREADONLY | OFN_NOCHANGEDIR;

  if (GetOpenFileNameW(&dialog)) return chosenPaths(result, dialog.nFileOffset);
  const DWORD code = CommDlgExtendedError();
  if (code == 0) return {};  // cancelled
  if (code == FNERR_BUFFERTOOSMALL) throw Error("Too many files chosen at once");
  throw Error("The open-file dialog failed with code " + std::to_string(code));
}

void WindowsFileChooser::chooseFiles(const std::vector<std::string>& extensions, Chosen chosen) {
  auto request = std::make_unique<DialogRequest>(DialogRequest{extensions, std::move(chosen), _post});
  const HANDLE thread = CreateThread(nullptr, 0, runDialog, request.get(), 0, nullptr);
  if (thread == nullptr) throw Error("Cannot start the open-file dialog");
  request.release();  // the thread owns it now
  CloseHandle(thread);
}

}  // namespace vellor

#endif
