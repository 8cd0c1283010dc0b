// The OpenDocument names the ods decoder reads, elements and attributes, in one table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/xml/xml_name.h"
#include "spreadsheet/decoder/package/workbook_namespaces.h"

namespace vellor::ods_impl {

// What a name is to the decoder: one of the elements or attributes it reads, or `other`.
enum class Kind : std::uint8_t {
  other,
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

struct OdsName {
  Kind kind;
  XmlQName name;
};

// Every name the decoder reads. A covered cell (one that a merged cell hides) reads as a cell.
inline constexpr std::array odsNames = {
    OdsName{Kind::styleStyle, xmlQName(WorkbookNs::odfStyle, "style:style")},
    OdsName{Kind::cellProperties, xmlQName(WorkbookNs::odfStyle, "style:table-cell-properties")},
    OdsName{Kind::table, xmlQName(WorkbookNs::odfTable, "table:table")},
    OdsName{Kind::row, xmlQName(WorkbookNs::odfTable, "table:table-row")},
    OdsName{Kind::cell, xmlQName(WorkbookNs::odfTable, "table:table-cell")},
    OdsName{Kind::cell, xmlQName(WorkbookNs::odfTable, "table:covered-table-cell")},
    OdsName{Kind::paragraph, xmlQName(WorkbookNs::odfText, "text:p")},
    OdsName{Kind::space, xmlQName(WorkbookNs::odfText, "text:s")},
    OdsName{Kind::tab, xmlQName(WorkbookNs::odfText, "text:tab")},
    OdsName{Kind::lineBreak, xmlQName(WorkbookNs::odfText, "text:line-break")},
    OdsName{Kind::rubyText, xmlQName(WorkbookNs::odfText, "text:ruby-text")},
    OdsName{Kind::styleName, xmlQName(WorkbookNs::odfStyle, "style:name")},
    OdsName{Kind::styleFamily, xmlQName(WorkbookNs::odfStyle, "style:family")},
    OdsName{Kind::backgroundColor, xmlQName(WorkbookNs::odfFo, "fo:background-color")},
    OdsName{Kind::tableName, xmlQName(WorkbookNs::odfTable, "table:name")},
    OdsName{Kind::rowsRepeated, xmlQName(WorkbookNs::odfTable, "table:number-rows-repeated")},
    OdsName{Kind::columnsRepeated, xmlQName(WorkbookNs::odfTable, "table:number-columns-repeated")},
    OdsName{Kind::cellStyleName, xmlQName(WorkbookNs::odfTable, "table:style-name")},
    OdsName{Kind::formula, xmlQName(WorkbookNs::odfTable, "table:formula")},
    OdsName{Kind::spaceCount, xmlQName(WorkbookNs::odfText, "text:c")},
    OdsName{Kind::valueType, xmlQName(WorkbookNs::odfOffice, "office:value-type")},
    OdsName{Kind::value, xmlQName(WorkbookNs::odfOffice, "office:value")},
    OdsName{Kind::booleanValue, xmlQName(WorkbookNs::odfOffice, "office:boolean-value")},
    OdsName{Kind::dateValue, xmlQName(WorkbookNs::odfOffice, "office:date-value")},
    OdsName{Kind::timeValue, xmlQName(WorkbookNs::odfOffice, "office:time-value")},
    OdsName{Kind::stringValue, xmlQName(WorkbookNs::odfOffice, "office:string-value")},
};

// The name of a kind (the first one in the table: a cell is "table:table-cell").
consteval const XmlQName& odsName(Kind kind) {
  for (const OdsName& entry : odsNames) {
    if (entry.kind == kind) return entry.name;
  }
  return odsNames.front().name;
}

namespace names_impl {

constexpr std::size_t bucketCount = 32;  // names are shorter
constexpr std::size_t bucketSize = 8;
constexpr std::uint8_t noEntry = 0xFF;
using Bucket = std::array<std::uint8_t, bucketSize>;

// Per length, the entries of the table whose local names (or qualified names) have that length,
// so that a name is only compared with the few of its own length.
constexpr std::array<Bucket, bucketCount> makeBuckets(bool qualified) {
  std::array<Bucket, bucketCount> buckets{};
  for (Bucket& bucket : buckets) bucket.fill(noEntry);
  for (std::size_t i = 0; i < odsNames.size(); ++i) {
    const std::string_view text = qualified ? odsNames[i].name.qualified : odsNames[i].name.local;
    Bucket& bucket = buckets.at(text.size());
    std::size_t k = 0;
    while (bucket.at(k) != noEntry) ++k;  // too many names of one length fail to compile here
    bucket[k] = static_cast<std::uint8_t>(i);
  }
  return buckets;
}

inline constexpr std::array<Bucket, bucketCount> byLocalName = makeBuckets(false);
inline constexpr std::array<Bucket, bucketCount> byQualifiedName = makeBuckets(true);

// The names of length N: a comparison of a known length compiles to a few loads instead of a call.
template <std::size_t N>
Kind classifyOfLength(const char* text, XmlNs ns, bool asWritten) {
  for (const std::uint8_t i : (asWritten ? byQualifiedName : byLocalName)[N]) {
    if (i == noEntry) break;
    const XmlQName& known = odsNames[i].name;
    if (asWritten) {
      if (std::memcmp(known.qualified.data(), text, N) == 0) return odsNames[i].kind;
    } else if (known.ns == ns && std::memcmp(known.local.data(), text, N) == 0) {
      return odsNames[i].kind;
    }
  }
  return Kind::other;
}

template <std::size_t... N>
Kind classifyByLength(std::string_view text, XmlNs ns, bool asWritten,
                      std::index_sequence<N...> /*lengths*/) {
  Kind kind = Kind::other;
  (void)((text.size() == N && (kind = classifyOfLength<N>(text.data(), ns, asWritten), true)) || ...);
  return kind;
}

}  // namespace names_impl

// An element or attribute name as XmlName::is matches it: by namespace and local name, whatever
// its prefix, and by its name as written when it is in no namespace; a name in a namespace the
// reader's table does not name is none of the decoder's.
inline Kind classify(const XmlName& name) {
  using namespace names_impl;
  if (name.ns == XmlNs::other) return Kind::other;
  const bool asWritten = name.ns == XmlNs::none;
  return classifyByLength(asWritten ? name.qualified : name.local, name.ns, asWritten,
                          std::make_index_sequence<bucketCount>());
}

}  // namespace vellor::ods_impl
