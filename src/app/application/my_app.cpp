// The application root of the Qt window: its name and its one window.
#include "app/application/my_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <utility>

#include "app/pages/home_page_look.h"
#include "app/pages/home_page_texts.h"

namespace vellor {

MyApp::MyApp(std::unique_ptr<FileChooser> chooser, BriefingRun run) {
  const QString appTitle = QString::fromLatin1(HomePageTexts::title);
  QApplication::setApplicationName(QStringLiteral("vellor-briefing"));
  QApplication::setApplicationDisplayName(appTitle);
  QApplication::setDesktopFileName(QStringLiteral("vellor-briefing"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vellor-briefing")));
  // The page speaks Dutch, so Qt's own texts do too, and so does the default locale Qt's widgets
  // format with. Without Qt's translations installed its texts stay English.
  QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
  if (_qtTexts.load(QStringLiteral("qtbase_nl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&_qtTexts);
  }

  _homePage = std::make_unique<MyHomePage>(appTitle, std::move(chooser), HomePageLook::messageDuration,
                                           nullptr, std::move(run));
  _homePage->setMinimumSize(HomePageLook::minimumWidth, HomePageLook::minimumHeight);
  _homePage->resize(HomePageLook::initialWidth, HomePageLook::initialHeight);
}

std::vector<std::string> MyApp::fileArguments(const QStringList& arguments) {
  std::vector<std::string> files;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    files.push_back(QDir::toNativeSeparators(arguments[i]).toStdString());
  }
  return files;
}

void MyApp::openFiles(const QStringList& arguments) { _homePage->openFiles(fileArguments(arguments)); }

void MyApp::show() { _homePage->show(); }

}  // namespace vellor
