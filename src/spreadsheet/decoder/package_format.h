// Which kind of workbook a file's bytes hold, told before any decoder reads them.
#pragma once

#include <string>
#include <string_view>

#include "core/zip/zip_archive.h"

namespace vellor {

// Throws LegacyWorkbookError naming `fileName` when the bytes are an OLE compound file (a legacy
// binary workbook), PasswordProtectedError when that file holds an encrypted Office package.
// Returns for any other bytes.
void refuseCompoundFile(std::string_view bytes, std::string_view fileName);

enum class PackageKind { xlsx, ods };

struct PackageFormat {
  PackageKind kind;
  std::string workbookPart;  // the member of the workbook part of an Office Open XML package
};

// The kind of a ZIP package: "mimetype" decides when the package has it, then the Office Open
// XML workbook part, then the OpenDocument manifest. Throws UnsupportedError("Spreadsheet format
// unsupported") for any other package and PasswordProtectedError naming `fileName` for an
// encrypted OpenDocument one.
[[nodiscard]] PackageFormat sniffPackage(const ZipArchive& archive, std::string_view fileName,
                                         std::string_view odsMediaType);

}  // namespace vellor
