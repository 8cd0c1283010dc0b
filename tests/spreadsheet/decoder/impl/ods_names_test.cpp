#include "spreadsheet/decoder/impl/ods_names.h"

#include <gtest/gtest.h>

#include <string>

namespace vellor::ods_impl {
namespace {

TEST(OdsNames, classifyMatchesByNamespaceAndLocalNameOrAsWrittenInNoNamespace) {
  struct Case {
    XmlName name;
    Kind kind;
  };
  const std::string longName(40, 'x');
  const Case cases[] = {
      // In a namespace the table names: the prefix does not matter.
      {{"table:table-cell", "table-cell", WorkbookNs::odfTable}, Kind::cell},
      {{"t:covered-table-cell", "covered-table-cell", WorkbookNs::odfTable}, Kind::cell},
      {{"table-row", "table-row", WorkbookNs::odfTable}, Kind::row},
      {{"s:style", "style", WorkbookNs::odfStyle}, Kind::styleStyle},
      {{"text:p", "p", WorkbookNs::odfText}, Kind::paragraph},
      {{"o:value-type", "value-type", WorkbookNs::odfOffice}, Kind::valueType},
      {{"table:number-columns-repeated", "number-columns-repeated", WorkbookNs::odfTable},
       Kind::columnsRepeated},
      // A known local name in the wrong namespace is no name of the decoder's.
      {{"table:p", "p", WorkbookNs::odfTable}, Kind::other},
      {{"office:table-cell", "table-cell", WorkbookNs::odfOffice}, Kind::other},
      {{"text:style-name", "style-name", WorkbookNs::odfText}, Kind::other},
      // No namespace or an unbound prefix: as written.
      {{"table:table-row", "table-row", XmlNs::none}, Kind::row},
      {{"table-row", "table-row", XmlNs::none}, Kind::other},
      // A namespace outside the table: none of the decoder's names, whatever it is called.
      {{"office:string-value", "string-value", XmlNs::other}, Kind::other},
      {{"table:table-row", "table-row", XmlNs::other}, Kind::other},
      // Names of no length the table holds, up to longer than any of them.
      {{"", "", XmlNs::none}, Kind::other},
      {{"table:table-cells", "table-cells", WorkbookNs::odfTable}, Kind::other},
      {{longName, longName, XmlNs::none}, Kind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.qualified));
    EXPECT_EQ(classify(c.name), c.kind);
  }
}

TEST(OdsNames, everyNameOfTheTableClassifiesAsItsKind) {
  for (const OdsName& entry : odsNames) {
    SCOPED_TRACE(std::string(entry.name.qualified));
    EXPECT_EQ(classify(XmlName{entry.name.qualified, entry.name.local, entry.name.ns}), entry.kind);
    EXPECT_EQ(classify(XmlName{entry.name.qualified, entry.name.local, XmlNs::none}), entry.kind);
  }
}

}  // namespace
}  // namespace vellor::ods_impl
