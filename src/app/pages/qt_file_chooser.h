// The Qt window's open-file dialog.
#pragma once

#include <memory>

#include "app/pages/file_chooser.h"

namespace vellor {

// The Qt window's open-file dialog: a parentless, non-modal QFileDialog per request; dialogs still
// open go with the chooser.
std::unique_ptr<FileChooser> makeQtFileChooser();

}  // namespace vellor
