// The open dialog's filter of supported extensions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
