// The Qt window's open-file dialog.
#include "app/pages/qt_file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/file_filter.h"
#include "app/pages/home_page_look.h"

namespace vellor {

namespace {

// Qt reads the patterns only from the last bracketed group of a filter, split at spaces, so the
// label goes first and a group Qt understands follows; the dialog hides that group from view.
QString qtNameFilter(const std::vector<std::string>& extensions) {
  return QString::fromStdString(FileFilter::label(extensions) + " (" + FileFilter::pattern(extensions, " ") +
                                ")");
}

std::vector<std::string> toPaths(const QStringList& files) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(files.size()));
  for (const QString& file : files) paths.push_back(QDir::toNativeSeparators(file).toStdString());
  return paths;
}

// One parentless, non-modal QFileDialog per request, so the page stays usable and a second press
// of the button opens a second dialog.
class QtFileChooser : public FileChooser {
 public:
  QtFileChooser() = default;
  QtFileChooser(const QtFileChooser&) = delete;
  QtFileChooser& operator=(const QtFileChooser&) = delete;

  ~QtFileChooser() override {
    for (const QPointer<QFileDialog>& dialog : _dialogs) delete dialog.data();
  }

  void chooseFiles(const std::vector<std::string>& extensions, Chosen chosen) override {
    _dialogs.erase(std::remove_if(_dialogs.begin(), _dialogs.end(),
                                  [](const QPointer<QFileDialog>& dialog) { return dialog.isNull(); }),
                   _dialogs.end());

    auto* dialog = new QFileDialog(nullptr, QString(), QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // An open dialog does not keep the program running once the page is closed.
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setModal(false);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(qtNameFilter(extensions));
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen = std::move(chosen)](const QStringList& files) {
                       if (files.isEmpty()) return;
                       try {
                         chosen(toPaths(files));
                       } catch (const std::exception& error) {
                         HomePageLook::reportFailure(HomePageLook::chooseFailed, error.what());
                       }
                     });
    _dialogs.emplace_back(dialog);
    dialog->show();
  }

 private:
  std::vector<QPointer<QFileDialog>> _dialogs;
};

}  // namespace

std::unique_ptr<FileChooser> makeQtFileChooser() { return std::make_unique<QtFileChooser>(); }

}  // namespace vellor
