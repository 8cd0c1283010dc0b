// The open dialog's filter of supported extensions, and the check of a chosen file against it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/ascii.h"

namespace vellor {

// The open dialog's one filter entry, built from the supported extensions in their order.
struct FileFilter {
  // "Files (*.xlsx,*.xlsm,*.ods,*.csv,*.tsv)" for the five supported extensions.
  static std::string label(const std::vector<std::string>& extensions) {
    return "Files (*." + join(extensions, ",*.") + ")";
  }

  // "*.xlsx;*.xlsm;*.ods;*.csv;*.tsv" with ";" as the separator.
  static std::string pattern(const std::vector<std::string>& extensions, std::string_view separator) {
    return "*." + join(extensions, std::string(separator) + "*.");
  }

  // True when the file's extension is one of the extensions, letters compared without case.
  static bool accepts(std::string_view path, const std::vector<std::string>& extensions) {
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::string_view name = nameStart == std::string_view::npos ? path : path.substr(nameStart + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(), [extension](const std::string& candidate) {
      return equalsIgnoringAsciiCase(extension, candidate);
    });
  }

 private:
  static std::string join(const std::vector<std::string>& pieces, const std::string& separator) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) joined += separator;
      joined += pieces[i];
    }
    return joined;
  }
};

}  // namespace vellor
