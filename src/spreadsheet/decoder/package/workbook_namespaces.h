// The XML namespaces the workbook decoders read, and the table that tells the parser their URIs.
#pragma once

#include <array>

#include "core/xml/xml_name.h"

namespace vellor {

// The ids of the namespaces of Office Open XML and OpenDocument workbooks.
struct WorkbookNs {
  static constexpr XmlNs spreadsheetml{firstTableNs};
  static constexpr XmlNs officeRelationships{firstTableNs + 1};
  static constexpr XmlNs packageRelationships{firstTableNs + 2};
  static constexpr XmlNs contentTypes{firstTableNs + 3};
  static constexpr XmlNs odfOffice{firstTableNs + 4};
  static constexpr XmlNs odfTable{firstTableNs + 5};
  static constexpr XmlNs odfText{firstTableNs + 6};
  static constexpr XmlNs odfStyle{firstTableNs + 7};
  static constexpr XmlNs odfFo{firstTableNs + 8};
  static constexpr XmlNs odfManifest{firstTableNs + 9};
};

// ECMA-376 transitional and ISO/IEC 29500 Strict name the same vocabularies by different URIs.
inline constexpr std::array<XmlNamespaceUri, 12> workbookNamespaceUris{{
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", WorkbookNs::spreadsheetml},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", WorkbookNs::spreadsheetml},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", WorkbookNs::officeRelationships},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", WorkbookNs::officeRelationships},
    {"http://schemas.openxmlformats.org/package/2006/relationships", WorkbookNs::packageRelationships},
    {"http://schemas.openxmlformats.org/package/2006/content-types", WorkbookNs::contentTypes},
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", WorkbookNs::odfOffice},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", WorkbookNs::odfTable},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", WorkbookNs::odfText},
    {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", WorkbookNs::odfStyle},
    {"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0", WorkbookNs::odfFo},
    {"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", WorkbookNs::odfManifest},
}};

// Every part of a workbook is read with this table.
inline constexpr XmlNamespaces workbookNamespaces{workbookNamespaceUris};

}  // namespace vellor
