/*
 * Checks the Qt file chooser against the real QFileDialog widgets found among the application's
 * visible top-level windows. It covers how each dialog is set up, that every chooseFiles call
 * opens a dialog of its own and reports only the files of a dialog that was accepted, and that
 * closed or leftover dialogs are destroyed. The tests flush deferred deletions before they check
 * that a closed dialog's QPointer went null.
 */
#include "app/pages/qt_file_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace vellor {
namespace {

const std::vector<std::string> supported = {"xlsx", "xlsm", "ods", "csv", "tsv"};

std::vector<QFileDialog*> openDialogs() {
  std::vector<QFileDialog*> dialogs;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Hidden dialogs are skipped, so a dialog that is closed but not yet deleted is not counted.
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
      dialogs.push_back(dialog);
    }
  }
  return dialogs;
}

// Runs pending deleteLater deletions at once; without it a rejected dialog would still exist when
// it is checked.
void deleteClosedDialogs() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(QtFileChooser, opensAParentlessNonModalDialogForExistingFiles) {
  std::unique_ptr<FileChooser> chooser = makeQtFileChooser();
  chooser->chooseFiles(supported, [](std::vector<std::string>) {});

  const std::vector<QFileDialog*> dialogs = openDialogs();
  ASSERT_EQ(dialogs.size(), 1U);
  QFileDialog* dialog = dialogs[0];
  EXPECT_EQ(dialog->parent(), nullptr);
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
  // The label lists the extensions with commas, and the space-separated group in the last
  // parentheses is the pattern the dialog filters by.
  EXPECT_EQ(dialog->nameFilters(),
            QStringList{
                QStringLiteral("Files (*.xlsx,*.xlsm,*.ods,*.csv,*.tsv) (*.xlsx *.xlsm *.ods *.csv *.tsv)")});
  // Closing the dialog then does not count toward quitting the application.
  EXPECT_FALSE(dialog->testAttribute(Qt::WA_QuitOnClose));
}

TEST(QtFileChooser, everyRequestOpensItsOwnDialogAndOnlyChosenFilesComeBack) {
  std::unique_ptr<FileChooser> chooser = makeQtFileChooser();
  std::vector<std::vector<std::string>> answers;
  // Both callbacks append to the same list, so the outcome does not depend on which dialog
  // topLevelWidgets lists first.
  chooser->chooseFiles(supported, [&](std::vector<std::string> files) { answers.push_back(files); });
  chooser->chooseFiles(supported, [&](std::vector<std::string> files) { answers.push_back(files); });
  std::vector<QFileDialog*> dialogs = openDialogs();
  ASSERT_EQ(dialogs.size(), 2U);

  QPointer<QFileDialog> cancelled = dialogs[0];
  cancelled->reject();
  emit dialogs[1]->filesSelected({QStringLiteral("/data/a.csv"), QStringLiteral("/data/b.ods")});
  deleteClosedDialogs();

  EXPECT_TRUE(cancelled.isNull());  // a closed dialog goes
  EXPECT_EQ(answers, (std::vector<std::vector<std::string>>{{"/data/a.csv", "/data/b.ods"}}));
}

TEST(QtFileChooser, dialogsStillOpenGoWithTheChooser) {
  std::unique_ptr<FileChooser> chooser = makeQtFileChooser();
  chooser->chooseFiles(supported, [](std::vector<std::string>) {});
  ASSERT_EQ(openDialogs().size(), 1U);
  QPointer<QFileDialog> dialog = openDialogs()[0];

  chooser.reset();
  EXPECT_TRUE(dialog.isNull());
}

}  // namespace
}  // namespace vellor
