// The names the package helpers read: the relationships and content types of Office Open XML
// packages and the manifest of OpenDocument ones.
#pragma once

#include <array>

#include "core/xml/xml_name.h"
#include "spreadsheet/decoder/package/workbook_namespaces.h"

namespace vellor {

namespace pkg {

// Elements.
enum Element : XmlNameId {
  relationship = 1,
  override,
  defaultType,
  manifestFileEntry,
  manifestEncryptionData,
};

// Attributes.
namespace attr {
enum Attribute : XmlNameId {
  id = 1,
  type,
  target,
  partName,
  extension,
  contentType,
  manifestFullPath,
  manifestMediaType,
};
}  // namespace attr

inline constexpr std::array names = {
    xmlElementName(relationship, WorkbookNs::packageRelationships, "Relationship"),
    xmlElementName(override, WorkbookNs::contentTypes, "Override"),
    xmlElementName(defaultType, WorkbookNs::contentTypes, "Default"),
    xmlElementName(manifestFileEntry, WorkbookNs::odfManifest, "manifest:file-entry"),
    xmlElementName(manifestEncryptionData, WorkbookNs::odfManifest, "manifest:encryption-data"),
    xmlAttributeName(attr::id, XmlNs::none, "Id"),
    xmlAttributeName(attr::type, XmlNs::none, "Type"),
    xmlAttributeName(attr::target, XmlNs::none, "Target"),
    xmlAttributeName(attr::partName, XmlNs::none, "PartName"),
    xmlAttributeName(attr::extension, XmlNs::none, "Extension"),
    xmlAttributeName(attr::contentType, XmlNs::none, "ContentType"),
    xmlAttributeName(attr::manifestFullPath, WorkbookNs::odfManifest, "manifest:full-path"),
    xmlAttributeName(attr::manifestMediaType, WorkbookNs::odfManifest, "manifest:media-type"),
};

}  // namespace pkg

// The package parts are read with these names.
inline constexpr XmlVocabulary packageVocabulary{workbookNamespaces, pkg::names};

}  // namespace vellor
