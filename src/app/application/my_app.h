// The application root of the Qt window: its name and its one window.
#pragma once

#include <memory>

#include "app/pages/file_chooser.h"
#include "app/pages/my_home_page.h"
#include "app/pages/qt_file_chooser.h"

namespace vellor {

// The application root: names the application and shows the home page as its only window.
class MyApp {
 public:
  // Needs the QApplication to exist; the home page opens its dialogs through `chooser`.
  // `run` stands in for the briefing run (screenshots of a run in progress); without it the page
  // runs SpreadsheetHandler's.
  explicit MyApp(std::unique_ptr<FileChooser> chooser = makeQtFileChooser(), BriefingRun run = nullptr);

  MyHomePage& homePage() { return *_homePage; }
  void show();

 private:
  std::unique_ptr<MyHomePage> _homePage;
};

}  // namespace vellor
