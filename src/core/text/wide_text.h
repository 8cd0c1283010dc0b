// Conversions between UTF-8 and the UTF-16 of the Windows functions.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace vellor {

// UTF-8 and the UTF-16 of the Windows functions whose names end in W.
struct WideText {
  // Throws DecodingError when the text is no valid UTF-8.
  static std::wstring fromUtf8(std::string_view text);
  // Unpaired surrogates become U+FFFD. Throws DecodingError when the text cannot be converted.
  static std::string toUtf8(std::wstring_view text);
};

}  // namespace vellor

#endif
