// The OpenDocument names the ods decoder reads, and the kinds of element it tells apart.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/xml/xml_name.h"
#include "spreadsheet/decoder/package/workbook_namespaces.h"

namespace vellor::ods_impl {

enum class Kind : std::uint8_t {
  other,
  styleStyle,
  cellProperties,
  table,
  row,
  cell,
  paragraph,
  space,
  tab,
  lineBreak,
  rubyText
};

// The OpenDocument names the decoder reads.
namespace odf {
constexpr XmlQName styleName = xmlQName(WorkbookNs::odfStyle, "style:name");
constexpr XmlQName styleFamily = xmlQName(WorkbookNs::odfStyle, "style:family");
constexpr XmlQName backgroundColor = xmlQName(WorkbookNs::odfFo, "fo:background-color");
constexpr XmlQName tableName = xmlQName(WorkbookNs::odfTable, "table:name");
constexpr XmlQName rowsRepeated = xmlQName(WorkbookNs::odfTable, "table:number-rows-repeated");
constexpr XmlQName columnsRepeated = xmlQName(WorkbookNs::odfTable, "table:number-columns-repeated");
constexpr XmlQName cellStyleName = xmlQName(WorkbookNs::odfTable, "table:style-name");
constexpr XmlQName formula = xmlQName(WorkbookNs::odfTable, "table:formula");
constexpr XmlQName spaceCount = xmlQName(WorkbookNs::odfText, "text:c");
constexpr XmlQName valueType = xmlQName(WorkbookNs::odfOffice, "office:value-type");
constexpr XmlQName value = xmlQName(WorkbookNs::odfOffice, "office:value");
constexpr XmlQName booleanValue = xmlQName(WorkbookNs::odfOffice, "office:boolean-value");
constexpr XmlQName dateValue = xmlQName(WorkbookNs::odfOffice, "office:date-value");
constexpr XmlQName timeValue = xmlQName(WorkbookNs::odfOffice, "office:time-value");
constexpr XmlQName stringValue = xmlQName(WorkbookNs::odfOffice, "office:string-value");
}  // namespace odf

// An element by its qualified name as the usual producers write it.
inline Kind classifyQualified(std::string_view name) {
  switch (name.size()) {
    case 6:
      return name == "text:p" ? Kind::paragraph : name == "text:s" ? Kind::space : Kind::other;
    case 8:
      return name == "text:tab" ? Kind::tab : Kind::other;
    case 11:
      return name == "table:table" ? Kind::table : name == "style:style" ? Kind::styleStyle : Kind::other;
    case 14:
      return name == "text:ruby-text" ? Kind::rubyText : Kind::other;
    case 15:
      return name == "table:table-row"   ? Kind::row
             : name == "text:line-break" ? Kind::lineBreak
                                         : Kind::other;
    case 16:
      return name == "table:table-cell" ? Kind::cell : Kind::other;
    case 24:
      return name == "table:covered-table-cell" ? Kind::cell : Kind::other;
    case 27:
      return name == "style:table-cell-properties" ? Kind::cellProperties : Kind::other;
    default:
      return Kind::other;
  }
}

// An element by namespace and local name, whatever its prefix; by its name as written when it is
// in no namespace (XmlName::is).
inline Kind classify(const XmlName& name) {
  const std::string_view local = name.local;
  const XmlNs ns = name.ns;
  if (ns == XmlNs::none || ns == XmlNs::other) return classifyQualified(name.qualified);
  if (ns == WorkbookNs::odfText) {
    switch (local.size()) {
      case 1:
        return local[0] == 'p' ? Kind::paragraph : local[0] == 's' ? Kind::space : Kind::other;
      case 3:
        return local == "tab" ? Kind::tab : Kind::other;
      case 9:
        return local == "ruby-text" ? Kind::rubyText : Kind::other;
      case 10:
        return local == "line-break" ? Kind::lineBreak : Kind::other;
      default:
        return Kind::other;
    }
  }
  if (ns == WorkbookNs::odfTable) {
    switch (local.size()) {
      case 5:
        return local == "table" ? Kind::table : Kind::other;
      case 9:
        return local == "table-row" ? Kind::row : Kind::other;
      case 10:
        return local == "table-cell" ? Kind::cell : Kind::other;
      case 18:
        return local == "covered-table-cell" ? Kind::cell : Kind::other;
      default:
        return Kind::other;
    }
  }
  if (ns == WorkbookNs::odfStyle) {
    return local == "style"                   ? Kind::styleStyle
           : local == "table-cell-properties" ? Kind::cellProperties
                                              : Kind::other;
  }
  return Kind::other;
}

}  // namespace vellor::ods_impl
