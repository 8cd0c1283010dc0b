// Conversions between UTF-8 and the UTF-16 of the Windows functions.
#ifdef _WIN32

#include "core/text/wide_text.h"

// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on

#include "core/errors.h"

namespace vellor {

std::wstring WideText::fromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) throw DecodingError("Invalid UTF-8 in '" + std::string(text) + "'");
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                      size);
  return wide;
}

std::string WideText::toUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  // Unpaired surrogates are replaced, so only a text beyond the function's reach fails here.
  if (size <= 0) throw DecodingError("Cannot convert a UTF-16 text to UTF-8");
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace vellor

#endif
