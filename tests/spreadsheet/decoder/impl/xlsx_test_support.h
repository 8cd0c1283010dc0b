/*
 * Test helpers for the XLSX decoder: a subclass that makes the decoder's internal fields public, a
 * call that decodes package bytes through an in-memory ZipArchive, and lookups of the decoded
 * tables by position or by name. Tests call decode first, then read its tables through sheetNames
 * and table.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/zip/zip_archive.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
#include "support/decoded_grid.h"
#include "support/package_builder.h"

namespace vellor::test {

// Reaches the decoder's fields.
struct XlsxProbe : XlsxDecoder {
  using XlsxDecoder::_cellStyles;
  using XlsxDecoder::_colors;
  using XlsxDecoder::_numFormatCodes;
  using XlsxDecoder::_numFormats;
  using XlsxDecoder::_patternBgColors;
  using XlsxDecoder::_sharedStringsTarget;
  using XlsxDecoder::_stylesTarget;
  using XlsxDecoder::_worksheetTargets;
  using XlsxDecoder::XlsxDecoder;

  // Lists each cell style's background in _cellStyles order, so position i matches style index i.
  [[nodiscard]] std::vector<std::string> backgrounds() const {
    std::vector<std::string> colours;
    for (const CellStyle& style : _cellStyles) colours.push_back(style.background);
    return colours;
  }
};

// The decoder does its work while it is constructed, so a malformed package throws from this call.
inline std::unique_ptr<XlsxProbe> decode(const std::string& bytes) {
  return std::make_unique<XlsxProbe>(std::make_unique<ZipArchive>(bytes));
}

inline std::vector<std::string> sheetNames(const SpreadsheetDecoder& decoder) {
  std::vector<std::string> names;
  for (const auto& entry : decoder.tables()) names.push_back(entry.first);
  return names;
}

// Throws when the name is missing, so the test fails and names the missing sheet instead of
// dereferencing null.
inline const SpreadsheetTable& table(const SpreadsheetDecoder& decoder, const std::string& name) {
  const SpreadsheetTable* found = decoder.tables().find(name);
  if (found == nullptr) throw std::runtime_error("no table '" + name + "'");
  return *found;
}

}  // namespace vellor::test
