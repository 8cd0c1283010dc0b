// The whitespace set with which texts are trimmed.
#pragma once

#include <string_view>

namespace vellor {

// The whitespace set used wherever a text is trimmed: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
bool isWhitespace(char32_t codePoint);

// The text without whitespace at both ends (valid UTF-8 in, a view of it out).
std::string_view trimWhitespace(std::string_view text);

}  // namespace vellor
