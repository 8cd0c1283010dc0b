// Cell references of the "A1" form: column letters and row number.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

namespace vellor {

// Column and row of a cell reference, both from 1; throws FormatError when the row is no integer.
std::pair<std::int64_t, std::int64_t> cellCoordsFromCellId(std::string_view cellId);
// Bijective base 26: "A" is 1, "Z" 26, "AA" 27; lower-case letters alike. Throws RangeError when
// the number does not fit in 64 bits.
std::int64_t lettersToNumeric(std::string_view letters);
// A letter's upper-case code, 0 for anything else.
char32_t _letterOnly(char32_t codePoint);

// The column of a cell reference, as cellCoordsFromCellId gives it; the usual form (up to four
// letters, then digits) is read without the general way.
std::int64_t columnOfCellId(std::string_view cellId);

}  // namespace vellor
