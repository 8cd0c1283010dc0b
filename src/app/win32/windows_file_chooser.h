// The Windows open-file dialog.
#pragma once

#ifdef _WIN32

#include <functional>
#include <string>
#include <vector>

#include "app/pages/file_chooser.h"

namespace vellor {

// Shows the Windows open-file dialog and waits for it: the chosen full paths in UTF-8, in the
// dialog's order, or none when it is cancelled. Throws Error when the dialog fails.
std::vector<std::string> showWindowsOpenDialog(const std::vector<std::string>& extensions);

// The Windows open-file dialog, each on a worker thread of its own so that the page keeps
// responding; results travel back through `post`, which runs a task on the user-interface thread.
class WindowsFileChooser : public FileChooser {
 public:
  using Post = std::function<void(std::function<void()> task)>;

  explicit WindowsFileChooser(Post post) : _post(std::move(post)) {}

  void chooseFiles(const std::vector<std::string>& extensions, Chosen chosen) override;

 private:
  Post _post;
};

}  // namespace vellor

#endif
