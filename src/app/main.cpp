#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/application/my_app.h"
#include "app/pages/file_chooser.h"
#include "app/pages/slowed_run.h"

namespace vellor {

namespace {

// For the screenshots of the documentation: VELLOR_SCREENSHOT_FILES (paths separated like PATH)
// stands in for the dialog's answer and the page presses "Kies" by itself; with
// VELLOR_SCREENSHOT_RUN=1 it then presses "maak de upload files" as well, and with
// VELLOR_SCREENSHOT_RUN=slow it does so with a run that waits ten seconds at every file.
class PresetFileChooser : public FileChooser {
 public:
  explicit PresetFileChooser(std::vector<std::string> files) : _files(std::move(files)) {}

  void chooseFiles(const std::vector<std::string>&, Chosen chosen) override { chosen(_files); }

 private:
  std::vector<std::string> _files;
};

std::vector<std::string> presetFiles() {
  std::vector<std::string> files;
  const QStringList paths =
      qEnvironmentVariable("VELLOR_SCREENSHOT_FILES").split(QDir::listSeparator(), Qt::SkipEmptyParts);
  for (const QString& path : paths) files.push_back(QDir::toNativeSeparators(path).toStdString());
  return files;
}

void press(MyHomePage& page, const char* buttonName) {
  if (auto* button = page.findChild<QPushButton*>(QString::fromLatin1(buttonName))) button->click();
}

int run(int argc, char** argv) {
  QApplication application(argc, argv);
  std::vector<std::string> preset = presetFiles();
  const bool screenshot = !preset.empty();
  const QString screenshotRun = qEnvironmentVariable("VELLOR_SCREENSHOT_RUN");
  const bool slow = screenshot && screenshotRun == QLatin1String("slow");
  MyApp app(screenshot ? std::make_unique<PresetFileChooser>(std::move(preset)) : makeNativeFileChooser(),
            slow ? slowedBriefingRun(std::chrono::seconds(10)) : BriefingRun());
  app.show();
  if (screenshot) {
    QTimer::singleShot(0, &app.homePage(), [&app, screenshotRun] {
      press(app.homePage(), "chooseButton");
      if (screenshotRun == QLatin1String("1") || screenshotRun == QLatin1String("slow"))
        press(app.homePage(), "makeButton");
    });
  }
  return QApplication::exec();
}

}  // namespace

}  // namespace vellor

int main(int argc, char** argv) {
  try {
    return vellor::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "error: " << error.what() << '\n';
    return 1;
  }
}
