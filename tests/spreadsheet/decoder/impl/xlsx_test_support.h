#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/text/number_text.h"
#include "core/zip/zip_archive.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"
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

  [[nodiscard]] std::vector<std::string> backgrounds() const {
    std::vector<std::string> colours;
    for (const CellStyle& style : _cellStyles) colours.push_back(style.background);
    return colours;
  }
};

inline constexpr const char* mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* relationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A worksheet part around the given content of "sheetData".
inline std::string worksheet(const std::string& sheetData) {
  return std::string("<worksheet xmlns=\"") + mainNamespace + "\"><sheetData>" + sheetData +
         "</sheetData></worksheet>";
}

inline std::string relationship(const std::string& id, const std::string& kind, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + relationshipsNamespace + "/" + kind + "\" Target=\"" +
         target + "\"/>";
}

// A workbook package: the sheets (name and whole worksheet part) in order, with optional styles
// and shared-strings parts, all stored.
struct XlsxPackage {
  std::vector<std::pair<std::string, std::string>> sheets;
  std::optional<std::string> styles;
  std::optional<std::string> sharedStrings;

  [[nodiscard]] std::string build() const {
    PackageBuilder package;
    std::string workbook = std::string("<workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\"" +
                           relationshipsNamespace + "\"><sheets>";
    std::string relations =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      relations += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
      package.add("xl/worksheets/sheet" + n + ".xml", sheets[i].second);
    }
    if (styles) {
      relations += relationship("rIdStyles", "styles", "styles.xml");
      package.add("xl/styles.xml", *styles);
    }
    if (sharedStrings) {
      relations += relationship("rIdStrings", "sharedStrings", "sharedStrings.xml");
      package.add("xl/sharedStrings.xml", *sharedStrings);
    }
    package.add("xl/workbook.xml", workbook + "</sheets></workbook>");
    package.add("xl/_rels/workbook.xml.rels", relations + "</Relationships>");
    return package.build();
  }
};

inline std::unique_ptr<XlsxProbe> decode(const std::string& bytes) {
  return std::make_unique<XlsxProbe>(std::make_unique<ZipArchive>(bytes));
}

// A styles part holding the given elements inside "styleSheet".
inline std::string styleSheet(const std::string& content) {
  return std::string("<styleSheet xmlns=\"") + mainNamespace + "\">" + content + "</styleSheet>";
}

// A shared-strings part holding the given "si" elements.
inline std::string sharedStrings(const std::string& items) {
  return std::string("<sst xmlns=\"") + mainNamespace + "\">" + items + "</sst>";
}

using Grid = std::vector<std::vector<std::string>>;

// A decoded value written with its kind: "-" absent, "s:" text, "i:" integer, "d:" double,
// "b:" boolean.
inline std::string show(const DecodedValue& value) {
  struct Visitor {
    std::string operator()(const Absent&) const { return "-"; }
    std::string operator()(const std::string& text) const { return "s:" + text; }
    std::string operator()(std::int64_t integer) const { return "i:" + std::to_string(integer); }
    std::string operator()(double real) const { return "d:" + doubleToText(real); }
    std::string operator()(bool flag) const { return flag ? "b:true" : "b:false"; }
  };
  return value.visit(Visitor{});
}

inline Grid values(const SpreadsheetTable& table) {
  Grid grid;
  for (const auto& row : table.valueRows()) {
    auto& out = grid.emplace_back();
    for (const DecodedValue& value : row) out.push_back(show(value));
  }
  return grid;
}

// Cell styles by background: "-" absent, "default" the shared default style.
inline Grid styles(const SpreadsheetTable& table) {
  Grid grid;
  for (const auto& row : table.styleRows()) {
    auto& out = grid.emplace_back();
    for (const CellStyle* style : row) {
      if (style == nullptr) {
        out.emplace_back("-");
      } else if (style == &CellStyle::defaultStyle()) {
        out.emplace_back("default");
      } else {
        out.push_back(style->foreground == "FF000000" ? style->background : style->toString());
      }
    }
  }
  return grid;
}

inline std::vector<std::string> sheetNames(const SpreadsheetDecoder& decoder) {
  std::vector<std::string> names;
  for (const auto& entry : decoder.tables()) names.push_back(entry.first);
  return names;
}

inline const SpreadsheetTable& table(const SpreadsheetDecoder& decoder, const std::string& name) {
  const SpreadsheetTable* found = decoder.tables().find(name);
  if (found == nullptr) throw std::runtime_error("no table '" + name + "'");
  return *found;
}

}  // namespace vellor::test
