// How the parts of an Office Open XML package are found.
#include "spreadsheet/decoder/package/opc_package.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/errors.h"
#include "core/text/ascii.h"
#include "core/xml/xml_document.h"
#include "spreadsheet/decoder/package/package_names.h"

namespace vellor {

namespace {

// The package-level relationships part, read first to find the officeDocument target; a package
// without it yields no workbook part.
constexpr std::string_view packageRelationshipsPart = "_rels/.rels";
constexpr std::string_view contentTypesPart = "[Content_Types].xml";

// Relationship types are these bases followed by the kind.
constexpr std::array<std::string_view, 3> relationshipTypeBases = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/",
    "http://schemas.microsoft.com/office/2006/relationships/",
};

// The content types of a workbook part: workbook, macro-enabled workbook, and their templates.
constexpr std::array<std::string_view, 4> workbookContentTypes = {
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
};

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Nothing when no member matches the part or the read gives nothing; a parse failure propagates as
// an Error, which findWorkbookPart catches.
std::optional<XmlDocument> readPart(const ZipArchive& archive, std::string_view part) {
  const std::optional<std::string> member = OpcPackage::memberName(archive, part);
  if (!member) return std::nullopt;
  std::optional<std::string> bytes = archive.read(*member, maxWholePartSize);
  if (!bytes) return std::nullopt;
  return XmlDocument::parse(*bytes, *member, packageVocabulary);
}

// The content type "[Content_Types].xml" gives a part: its override, else the default of its
// extension. Part names and extensions compare ignoring ASCII case.
std::optional<std::string> contentTypeOf(const XmlDocument& types, std::string_view part) {
  // Override PartName values start with "/" while package paths here do not, so "xl/book.xml" is
  // compared as "/xl/book.xml".
  const std::string partName = "/" + std::string(part);
  for (const XmlNode* override : types.document().descendants(pkg::override)) {
    const auto name = override->attribute(pkg::attr::partName);
    // The first matching override decides: one without a ContentType gives nothing rather than
    // falling back to the extension's default.
    if (name && equalsIgnoringAsciiCase(*name, partName)) {
      const auto type = override->attribute(pkg::attr::contentType);
      return type ? std::optional<std::string>(*type) : std::nullopt;
    }
  }
  // The extension must follow the last dot within the last segment: "xl/book.xml" gives "xml",
  // while "a.b/c" has a slash after its dot and so has no extension.
  const std::size_t dot = part.rfind('.');
  if (dot == std::string_view::npos || part.find('/', dot) != std::string_view::npos) return std::nullopt;
  const std::string_view extension = part.substr(dot + 1);
  for (const XmlNode* fallback : types.document().descendants(pkg::defaultType)) {
    const auto name = fallback->attribute(pkg::attr::extension);
    if (name && equalsIgnoringAsciiCase(*name, extension)) {
      const auto type = fallback->attribute(pkg::attr::contentType);
      return type ? std::optional<std::string>(*type) : std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OpcPackage::findWorkbookPart(const ZipArchive& archive) {
  try {
    const std::optional<XmlDocument> relationships = readPart(archive, packageRelationshipsPart);
    if (!relationships) return std::nullopt;
    std::optional<std::string> part;
    for (const XmlNode* relationship : relationships->document().descendants(pkg::relationship)) {
      const auto type = relationship->attribute(pkg::attr::type);
      const auto target = relationship->attribute(pkg::attr::target);
      // Only the first officeDocument relationship is taken; types under an unknown base give an
      // empty kind and never match.
      if (type && target && relationshipKind(*type) == "officeDocument") {
        // An empty source resolves from the package root: "xl/book.xml" stays as it is and
        // "/xl/book.xml" loses its slash.
        part = resolveTarget("", *target);
        break;
      }
    }
    if (!part) return std::nullopt;
    const std::optional<XmlDocument> types = readPart(archive, contentTypesPart);
    if (!types) return std::nullopt;
    const std::optional<std::string> contentType = contentTypeOf(*types, *part);
    // The type must equal one of the four workbook types, ignoring ASCII case; a part without a
    // type, or with any other type, yields nothing.
    if (!contentType ||
        std::none_of(workbookContentTypes.begin(), workbookContentTypes.end(),
                     [&](std::string_view t) { return equalsIgnoringAsciiCase(*contentType, t); })) {
      return std::nullopt;
    }
    // Maps the resolved part name to the member name the archive actually stores, whose case may
    // differ.
    return memberName(archive, *part);
  } catch (const Error&) {
    // A package whose relationships or content types cannot be read is not recognised as a
    // workbook; detection goes on as for any other package.
    return std::nullopt;
  }
}

std::string_view OpcPackage::relationshipKind(std::string_view type) {
  for (std::string_view base : relationshipTypeBases) {
    // Bases are tried in order and the first prefix wins, e.g.
    // ".../officeDocument/2006/relationships/worksheet" gives "worksheet".
    if (startsWithIgnoringAsciiCase(type, base)) return type.substr(base.size());
  }
  return {};
}

std::string OpcPackage::resolveTarget(std::string_view source, std::string_view target) {
  std::string path;
  // An absolute target ignores the source; a relative one keeps the source's folder with its
  // trailing slash, so "xl/workbook.xml" plus "worksheets/s.xml" gives "xl/worksheets/s.xml".
  if (!target.empty() && target.front() == '/') {
    target.remove_prefix(1);
  } else {
    const std::size_t slash = source.rfind('/');
    if (slash != std::string_view::npos) path = std::string(source.substr(0, slash + 1));
  }
  path += target;
  // With no "./" anywhere and no trailing "." or ".." segment, the path can hold no dot segment
  // and is returned unchanged.
  if (path.find("./") == std::string::npos && !path.ends_with("/.") && !path.ends_with("/..") &&
      path != "." && path != "..") {
    return path;
  }
  // A segment "." goes, a segment ".." takes the one before it along.
  std::vector<std::string_view> segments;
  const std::string_view whole = path;
  for (std::size_t start = 0;;) {
    // min turns npos into the path's end, so the last segment runs to the end of the text and the
    // loop stops after it.
    const std::size_t end = std::min(whole.find('/', start), whole.size());
    const std::string_view segment = whole.substr(start, end - start);
    if (segment == "..") {
      // A ".." with nothing before it is dropped, so "../a" gives "a" and
      // "xl/sheets/../media/p.png" gives "xl/media/p.png"; empty segments, as in "a//b", are kept.
      if (!segments.empty()) segments.pop_back();
    } else if (segment != ".") {
      segments.push_back(segment);
    }
    if (end == whole.size()) break;
    start = end + 1;
  }
  std::string resolved;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) resolved.push_back('/');
    resolved.append(segments[i]);
  }
  return resolved;
}

// A part with no folder gets "_rels/" at the root: "workbook.xml" gives "_rels/workbook.xml.rels".
std::string OpcPackage::relationshipsPart(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

std::optional<std::string> OpcPackage::memberName(const ZipArchive& archive, std::string_view part) {
  return archive.findIgnoringCase(part);
}

}  // namespace vellor
