// How the parts of an Office Open XML package are found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/zip/zip_archive.h"

namespace vellor {

// How the parts of an Office Open XML package are found: relationship types, targets and part
// names as the Open Packaging Conventions define them.
class OpcPackage {
 public:
  // The conventional name of the workbook part.
  static constexpr std::string_view defaultWorkbookPart = "xl/workbook.xml";

  // The workbook part of a package that has no "xl/workbook.xml": the target of the package's
  // officeDocument relationship, when "[Content_Types].xml" gives it a SpreadsheetML workbook type.
  // Nothing for any other package.
  [[nodiscard]] static std::optional<std::string> findWorkbookPart(const ZipArchive& archive);

  // The last segment of a relationship type of ECMA-376 (transitional or Strict) or of the
  // Microsoft Office extensions: "worksheet", "styles", "chartsheet", "xlMacrosheet"; the empty
  // text for any other type.
  [[nodiscard]] static std::string_view relationshipKind(std::string_view type);

  // The package path of a relationship target of the part `source`: an absolute target ("/x")
  // is taken from the package root, any other from the folder of `source`; "." and ".." segments
  // are resolved.
  [[nodiscard]] static std::string resolveTarget(std::string_view source, std::string_view target);

  // The relationships part of a part: "xl/workbook.xml" has "xl/_rels/workbook.xml.rels".
  [[nodiscard]] static std::string relationshipsPart(std::string_view part);

  // The archive member that holds a part: the member of exactly that name, else one whose name
  // equals it ignoring ASCII case (part names are case-insensitive); nothing when there is none.
  [[nodiscard]] static std::optional<std::string> memberName(const ZipArchive& archive,
                                                             std::string_view part);
};

}  // namespace vellor
