// Paths in the form the file system's own calls take them.
#include "core/io/native_path.h"

#include <string>

#include "core/extensions/path_extension.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on
#endif

namespace vellor {

#ifdef _WIN32
namespace {

constexpr std::wstring_view verbatimPrefix = L"\\\\?\\";
constexpr std::wstring_view verbatimSharePrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view sharePrefix = L"\\\\";

// The absolute form Windows gives the path; the path as it is when Windows cannot give one.
std::wstring fullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    // Too small a buffer gives the size it needs, its null included; a result, its length without.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

}  // namespace
#endif

std::filesystem::path NativePath::of(std::string_view utf8Path) {
  return ofPath(PathExtension::fromUtf8(utf8Path));
}

std::filesystem::path NativePath::ofPath(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& given = path.native();
  // Under the prefix Windows takes a path as it stands: it is left for the caller to mean.
  if (given.empty() || given.starts_with(verbatimPrefix)) return path;
  std::wstring full = fullPath(given);
  if (full.size() < prefixedFrom || full.starts_with(verbatimPrefix) || full.starts_with(L"\\\\.\\")) {
    return std::filesystem::path(std::move(full));
  }
  if (full.starts_with(sharePrefix)) {
    return std::filesystem::path(std::wstring(verbatimSharePrefix) + full.substr(sharePrefix.size()));
  }
  return std::filesystem::path(std::wstring(verbatimPrefix) + full);
#else
  return path;
#endif
}

}  // namespace vellor
