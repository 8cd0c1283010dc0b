// The interface through which a page asks the operator for files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vellor {

// Asks the operator for files in a dialog that leaves the page usable while it is open.
class FileChooser {
 public:
  using Chosen = std::function<void(std::vector<std::string> files)>;

  virtual ~FileChooser() = default;

  // Opens one dialog filtered to the extensions and returns at once; every call opens another
  // dialog. `chosen` runs later on the user-interface thread with the chosen full paths in the
  // dialog's order. It does not run when the dialog is cancelled; a failing dialog is reported on
  // the diagnostic output instead.
  virtual void chooseFiles(const std::vector<std::string>& extensions, Chosen chosen) = 0;
};

}  // namespace vellor
