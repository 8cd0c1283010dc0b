// The OpenDocument names the ods decoder reads, elements and attributes, in one table.
#pragma once

#include <array>
#include <string_view>

#include "core/xml/xml_name.h"
#include "spreadsheet/decoder/package/workbook_namespaces.h"

namespace vellor::ods_impl {

// What a name is to the decoder: one of the elements or attributes it reads, or `other`. Its
// number in the decoder's vocabulary.
enum class Kind : XmlNameId {
  other = xmlOtherName,
  // Elements.
  styleStyle,
  cellProperties,
  table,
  row,
  cell,
  paragraph,
  space,
  tab,
  lineBreak,
  rubyText,
  // Attributes.
  styleName,
  styleFamily,
  backgroundColor,
  tableName,
  rowsRepeated,
  columnsRepeated,
  cellStyleName,
  formula,
  spaceCount,
  valueType,
  value,
  booleanValue,
  dateValue,
  timeValue,
  stringValue
};

constexpr XmlKnownName element(Kind kind, XmlNs ns, std::string_view qualified) {
  return xmlElementName(static_cast<XmlNameId>(kind), ns, qualified);
}
constexpr XmlKnownName attribute(Kind kind, XmlNs ns, std::string_view qualified) {
  return xmlAttributeName(static_cast<XmlNameId>(kind), ns, qualified);
}

// Every name the decoder reads. A covered cell (one that a merged cell hides) reads as a cell.
inline constexpr std::array odsNames = {
    element(Kind::styleStyle, WorkbookNs::odfStyle, "style:style"),
    element(Kind::cellProperties, WorkbookNs::odfStyle, "style:table-cell-properties"),
    element(Kind::table, WorkbookNs::odfTable, "table:table"),
    element(Kind::row, WorkbookNs::odfTable, "table:table-row"),
    element(Kind::cell, WorkbookNs::odfTable, "table:table-cell"),
    element(Kind::cell, WorkbookNs::odfTable, "table:covered-table-cell"),
    element(Kind::paragraph, WorkbookNs::odfText, "text:p"),
    element(Kind::space, WorkbookNs::odfText, "text:s"),
    element(Kind::tab, WorkbookNs::odfText, "text:tab"),
    element(Kind::lineBreak, WorkbookNs::odfText, "text:line-break"),
    element(Kind::rubyText, WorkbookNs::odfText, "text:ruby-text"),
    attribute(Kind::styleName, WorkbookNs::odfStyle, "style:name"),
    attribute(Kind::styleFamily, WorkbookNs::odfStyle, "style:family"),
    attribute(Kind::backgroundColor, WorkbookNs::odfFo, "fo:background-color"),
    attribute(Kind::tableName, WorkbookNs::odfTable, "table:name"),
    attribute(Kind::rowsRepeated, WorkbookNs::odfTable, "table:number-rows-repeated"),
    attribute(Kind::columnsRepeated, WorkbookNs::odfTable, "table:number-columns-repeated"),
    attribute(Kind::cellStyleName, WorkbookNs::odfTable, "table:style-name"),
    attribute(Kind::formula, WorkbookNs::odfTable, "table:formula"),
    attribute(Kind::spaceCount, WorkbookNs::odfText, "text:c"),
    attribute(Kind::valueType, WorkbookNs::odfOffice, "office:value-type"),
    attribute(Kind::value, WorkbookNs::odfOffice, "office:value"),
    attribute(Kind::booleanValue, WorkbookNs::odfOffice, "office:boolean-value"),
    attribute(Kind::dateValue, WorkbookNs::odfOffice, "office:date-value"),
    attribute(Kind::timeValue, WorkbookNs::odfOffice, "office:time-value"),
    attribute(Kind::stringValue, WorkbookNs::odfOffice, "office:string-value"),
};

// The name of a kind (the first one in the table: a cell is "table:table-cell").
consteval const XmlQName& odsName(Kind kind) {
  for (const XmlKnownName& entry : odsNames) {
    if (entry.id == static_cast<XmlNameId>(kind)) return entry.name;
  }
  return odsNames.front().name;
}

// The kind of a name by its number, and the number of a kind.
constexpr Kind kindOf(XmlNameId id) { return static_cast<Kind>(id); }
constexpr XmlNameId idOf(Kind kind) { return static_cast<XmlNameId>(kind); }

}  // namespace vellor::ods_impl

namespace vellor {

// content.xml is read with these names.
inline constexpr XmlVocabulary odsVocabulary{workbookNamespaces, ods_impl::odsNames};

}  // namespace vellor
