// Cell references of the "A1" form: column letters and row number.
#include "spreadsheet/decoder/cell_reference.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/ascii.h"
#include "core/text/number_text.h"

namespace vellor {

namespace {

// The reference without its first `count` user-perceived characters. In ASCII only CR LF joins
// two characters into one, so such references skip the segmentation.
std::string_view rowTextOf(std::string_view cellId, std::size_t count, std::string& storage) {
  const bool plain = std::all_of(cellId.begin(), cellId.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
  if (plain) {
    return cellId.substr(count);
  }
  storage = StringExtension::getRange(cellId, count);
  return storage;
}

}  // namespace

std::pair<std::int64_t, std::int64_t> cellCoordsFromCellId(std::string_view cellId) {
  // Letters are ASCII, and in UTF-8 no byte of a longer sequence is ASCII, so walking the bytes
  // finds the same letters as walking the code points.
  std::string letters;
  for (const char c : cellId) {
    const char32_t letter = _letterOnly(static_cast<unsigned char>(c));
    if (letter != 0) {
      letters.push_back(static_cast<char>(letter));
    }
  }
  std::string storage;
  const std::string_view rowText = rowTextOf(cellId, letters.size(), storage);
  const std::optional<std::int64_t> row = tryParsePlainIntegerText(rowText);
  if (!row) {
    throw FormatError("Invalid row number '" + std::string(rowText) + "' in cell reference '" +
                      std::string(cellId) + "'");
  }
  return {lettersToNumeric(letters), *row};
}

std::int64_t lettersToNumeric(std::string_view letters) {
  std::int64_t result = 0;
  for (const char c : letters) {
    const std::int64_t place = _letterOnly(static_cast<unsigned char>(c)) == 0 ? 0 : (c & 0x1F);
    if (result > (std::numeric_limits<std::int64_t>::max() - place) / 26) {
      throw RangeError("Column letters '" + std::string(letters) + "' are out of range");
    }
    result = result * 26 + place;
  }
  return result;
}

char32_t _letterOnly(char32_t codePoint) {
  if (codePoint >= U'A' && codePoint <= U'Z') {
    return codePoint;
  }
  if (codePoint >= U'a' && codePoint <= U'z') {
    return codePoint - 32;
  }
  return 0;
}

std::int64_t columnOfCellId(std::string_view cellId) {
  // Letters then digits, the usual form, read directly; anything else goes the general way.
  std::size_t letters = 0;
  std::int64_t column = 0;
  while (letters < cellId.size() && letters < 4) {
    const char c = cellId[letters];
    if (c >= 'A' && c <= 'Z') {
      column = column * 26 + (c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      column = column * 26 + (c - 'a' + 1);
    } else {
      break;
    }
    ++letters;
  }
  std::size_t digits = letters;
  while (digits < cellId.size() && isAsciiDigit(cellId[digits])) ++digits;
  if (letters > 0 && digits > letters && digits == cellId.size() && digits - letters <= 18) return column;
  return cellCoordsFromCellId(cellId).first;
}

}  // namespace vellor
