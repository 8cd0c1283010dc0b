// Entry point of the Linux window: it opens with the files of its command line chosen; the screenshot
// scripts preset its files through the environment.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/application/my_app.h"
#include "app/pages/preset_file_chooser.h"
#include "app/pages/qt_file_chooser.h"
#include "app/pages/slowed_run.h"

namespace vellor {

namespace {

// The screenshots' files, separated like PATH (see PresetFileChooser).
std::vector<std::string> presetFiles() {
  // The entries are split at the platform's list separator, as QDir::listSeparator gives it: ':'
  // on Linux, as in PATH.
  return PresetFileChooser::split(qEnvironmentVariable("VELLOR_SCREENSHOT_FILES").toStdString(),
                                  QDir::listSeparator().toLatin1());
}

// Does nothing when the page holds no button of that object name, since findChild then returns
// null.
void press(MyHomePage& page, const char* buttonName) {
  if (auto* button = page.findChild<QPushButton*>(QString::fromLatin1(buttonName))) button->click();
}

int run(int argc, char** argv) {
  QApplication application(argc, argv);
  std::vector<std::string> preset = presetFiles();
  const bool screenshot = !preset.empty();
  const QString screenshotRun = qEnvironmentVariable("VELLOR_SCREENSHOT_RUN");
  // Slow runs happen only in screenshot mode, with VELLOR_SCREENSHOT_RUN set to "slow".
  const bool slow = screenshot && screenshotRun == QLatin1String("slow");
  MyApp app(screenshot ? std::make_unique<PresetFileChooser>(std::move(preset)) : makeQtFileChooser(),
            slow ? slowedBriefingRun(std::chrono::seconds(10)) : BriefingRun());
  app.openFiles(QCoreApplication::arguments());
  app.show();
  if (screenshot) {
    // A zero-delay timer fires once the event loop has started, after the window is shown; the
    // home page as context drops the call if the page is gone first.
    QTimer::singleShot(0, &app.homePage(), [&app, screenshotRun] {
      press(app.homePage(), "chooseButton");
      // With "1" or "slow" the run is started right after the files are chosen; any other value
      // only chooses them.
      if (screenshotRun == QLatin1String("1") || screenshotRun == QLatin1String("slow"))
        press(app.homePage(), "makeButton");
    });
  }
  return QApplication::exec();
}

}  // namespace

}  // namespace vellor

int main(int argc, char** argv) {
  // A std::exception that escapes the run is printed to standard error and ends the program with
  // exit code 1.
  try {
    return vellor::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
  }
}
