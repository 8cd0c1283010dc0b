#include "spreadsheet/decoder/impl/ods_names.h"

#include <gtest/gtest.h>

#include <string>

namespace vellor::ods_impl {
namespace {

TEST(OdsNames, theVocabularyMatchesByNamespaceAndLocalNameOrAsWrittenInNoNamespace) {
  struct Case {
    XmlNameRole role;
    XmlName name;
    Kind kind;
  };
  constexpr XmlNameRole element = XmlNameRole::element;
  constexpr XmlNameRole attribute = XmlNameRole::attribute;
  const std::string longName(40, 'x');
  const Case cases[] = {
      // In a namespace the table names: the prefix does not matter.
      {element, {"table:table-cell", "table-cell", WorkbookNs::odfTable}, Kind::cell},
      {element, {"t:covered-table-cell", "covered-table-cell", WorkbookNs::odfTable}, Kind::cell},
      {element, {"table-row", "table-row", WorkbookNs::odfTable}, Kind::row},
      {element, {"s:style", "style", WorkbookNs::odfStyle}, Kind::styleStyle},
      {element, {"text:p", "p", WorkbookNs::odfText}, Kind::paragraph},
      {attribute, {"o:value-type", "value-type", WorkbookNs::odfOffice}, Kind::valueType},
      {attribute,
       {"table:number-columns-repeated", "number-columns-repeated", WorkbookNs::odfTable},
       Kind::columnsRepeated},
      // A known local name in the wrong namespace, or of the other role, is no name of the decoder's.
      {element, {"table:p", "p", WorkbookNs::odfTable}, Kind::other},
      {element, {"office:table-cell", "table-cell", WorkbookNs::odfOffice}, Kind::other},
      {attribute, {"text:style-name", "style-name", WorkbookNs::odfText}, Kind::other},
      {attribute, {"table:table-cell", "table-cell", WorkbookNs::odfTable}, Kind::other},
      {element, {"office:value", "value", WorkbookNs::odfOffice}, Kind::other},
      // No namespace or an unbound prefix: as written.
      {element, {"table:table-row", "table-row", XmlNs::none}, Kind::row},
      {attribute, {"office:string-value", "string-value", XmlNs::none}, Kind::stringValue},
      {element, {"table-row", "table-row", XmlNs::none}, Kind::other},
      // A namespace outside the table: none of the decoder's names, whatever it is called.
      {attribute, {"office:string-value", "string-value", XmlNs::other}, Kind::other},
      {element, {"table:table-row", "table-row", XmlNs::other}, Kind::other},
      // Names the table does not hold.
      {element, {"", "", XmlNs::none}, Kind::other},
      {element, {"table:table-cells", "table-cells", WorkbookNs::odfTable}, Kind::other},
      {element, {longName, longName, XmlNs::none}, Kind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.qualified));
    EXPECT_EQ(kindOf(odsVocabulary.find(c.role, c.name.ns, c.name.local, c.name.qualified)), c.kind);
  }
}

TEST(OdsNames, everyNameOfTheTableHasTheNumberOfItsKind) {
  for (const XmlKnownName& entry : odsNames) {
    SCOPED_TRACE(std::string(entry.name.qualified));
    EXPECT_EQ(odsVocabulary.find(entry.role, entry.name.ns, entry.name.local, entry.name.qualified),
              entry.id);
    EXPECT_EQ(odsVocabulary.find(entry.role, XmlNs::none, entry.name.local, entry.name.qualified), entry.id);
  }
}

}  // namespace
}  // namespace vellor::ods_impl
