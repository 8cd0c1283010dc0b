// The application root of the Qt window: its name and its one window.
#pragma once

#include <QStringList>
#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/file_chooser.h"
#include "app/pages/my_home_page.h"
#include "app/pages/qt_file_chooser.h"

namespace vellor {

// The application root: names the application, speaks Dutch in Qt's own texts too (the open-file
// dialog's labels and buttons, whatever the machine's language) and shows the home page as its
// only window.
class MyApp {
 public:
  // Needs the QApplication to exist; the home page opens its dialogs through `chooser`.
  // `run` stands in for the briefing run (screenshots of a run in progress); without it the page
  // runs SpreadsheetHandler's.
  explicit MyApp(std::unique_ptr<FileChooser> chooser = makeQtFileChooser(), BriefingRun run = nullptr);

  MyHomePage& homePage() { return *_homePage; }
  // The file paths of a command line as QCoreApplication::arguments gives it, the program's own
  // name (the first) left out.
  static std::vector<std::string> fileArguments(const QStringList& arguments);
  // The page opens with the files of its command line chosen; files of other kinds are left out,
  // as from a drop.
  void openFiles(const QStringList& arguments);
  void show();

 private:
  // Qt's own texts in Dutch (qtbase_nl); it leaves the application when the root goes.
  QTranslator _qtTexts;
  std::unique_ptr<MyHomePage> _homePage;
};

}  // namespace vellor
