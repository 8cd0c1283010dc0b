// Which kind of workbook a file's bytes hold: a legacy or encrypted compound file, an Office Open
// XML package or an OpenDocument one, told from the first bytes and the package's members.
#include "spreadsheet/decoder/package_format.h"

#include <string>

#include "core/errors.h"
#include "core/text/utf8.h"
#include "core/xml/xml_document.h"
#include "spreadsheet/decoder/package/odf_package.h"
#include "spreadsheet/decoder/package/opc_package.h"
#include "spreadsheet/decoder/package/package_names.h"

namespace vellor {

namespace {

// An OLE compound file: a legacy binary workbook, or an encrypted OOXML package wrapped in one.
constexpr std::string_view compoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// True when a compound file has a stream named "EncryptionInfo", as the Office encryption writes
// one beside the encrypted package. Directory entries are 128-byte records at 128-byte steps of
// the sectors after the 512-byte header: the name in UTF-16LE, its length in bytes (with the
// terminating zero) at offset 64, and the entry type (2 for a stream) at offset 66.
bool hasEncryptionInfoStream(std::string_view bytes) {
  constexpr std::u16string_view name = u"EncryptionInfo";
  constexpr std::size_t nameBytes = (name.size() + 1) * 2;
  for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    if (byte(64) != nameBytes || byte(65) != 0 || byte(66) != 2) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = byte(2 * i) == (name[i] & 0xFF) && byte(2 * i + 1) == (name[i] >> 8);
    }
    if (same) return true;
  }
  return false;
}

// The OpenDocument manifest of a package, or nothing when it has none or it cannot be read.
std::optional<XmlDocument> readManifest(const ZipArchive& archive) {
  try {
    const std::optional<std::string> bytes = archive.read("META-INF/manifest.xml", maxWholePartSize);
    if (!bytes) return std::nullopt;
    return XmlDocument::parse(*bytes, "META-INF/manifest.xml", packageVocabulary);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The manifest entry of a path.
const XmlNode* manifestEntry(const XmlDocument& manifest, std::string_view path) {
  for (const XmlNode* entry : manifest.document().descendants(pkg::manifestFileEntry)) {
    if (entry->attribute(pkg::attr::manifestFullPath) == path) return entry;
  }
  return nullptr;
}

PasswordProtectedError passwordProtected(std::string_view fileName) {
  return PasswordProtectedError("'" + std::string(fileName) +
                                "' is protected with a password; save it without one and choose it again");
}

}  // namespace

void refuseCompoundFile(std::string_view bytes, std::string_view fileName) {
  if (bytes.substr(0, compoundFileSignature.size()) != compoundFileSignature) return;
  if (hasEncryptionInfoStream(bytes)) throw passwordProtected(fileName);
  throw LegacyWorkbookError("'" + std::string(fileName) +
                            "' is a legacy binary workbook (xls); save it as xlsx and choose it again");
}

PackageFormat sniffPackage(const ZipArchive& archive, std::string_view fileName,
                           std::string_view odsMediaType) {
  bool ods = false;
  // A "mimetype" member decides alone: with another media type the package is no workbook we
  // read, even when it also holds "xl/workbook.xml".
  if (archive.contains("mimetype")) {
    const std::string bytes = archive.read("mimetype", maxWholePartSize).value_or("");
    const std::string_view mediaType = decodeUtf8(bytes, "mimetype");
    if (mediaType != odsMediaType) throw UnsupportedError("Spreadsheet format unsupported");
    ods = true;
  } else if (archive.contains(OpcPackage::defaultWorkbookPart)) {
    return PackageFormat{PackageKind::xlsx, std::string(OpcPackage::defaultWorkbookPart)};
  } else if (std::optional<std::string> workbookPart = OpcPackage::findWorkbookPart(archive)) {
    return PackageFormat{PackageKind::xlsx, std::move(*workbookPart)};
  }
  // An OpenDocument package need not hold "mimetype": its manifest names the media type too.
  const std::optional<XmlDocument> manifest = readManifest(archive);
  if (!ods && manifest && archive.contains(odsContentPart)) {
    const XmlNode* root = manifestEntry(*manifest, "/");
    ods = root != nullptr && root->attribute(pkg::attr::manifestMediaType) == odsMediaType;
  }
  if (!ods) throw UnsupportedError("Spreadsheet format unsupported");
  if (manifest) {
    const XmlNode* content = manifestEntry(*manifest, odsContentPart);
    if (content != nullptr && content->firstDescendant(pkg::manifestEncryptionData) != nullptr) {
      throw passwordProtected(fileName);
    }
  }
  return PackageFormat{PackageKind::ods, {}};
}

}  // namespace vellor
