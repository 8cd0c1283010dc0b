// The application root of the Qt window: its name and its one window.
#include "app/application/my_app.h"

#include <QApplication>
#include <QIcon>
#include <QString>
#include <utility>

#include "app/pages/home_page_look.h"

namespace vellor {

MyApp::MyApp(std::unique_ptr<FileChooser> chooser, BriefingRun run) {
  const QString appTitle = QString::fromLatin1(HomePageLook::title);
  QApplication::setApplicationName(QStringLiteral("vellor-briefing"));
  QApplication::setApplicationDisplayName(appTitle);
  QApplication::setDesktopFileName(QStringLiteral("vellor-briefing"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vellor-briefing")));

  _homePage = std::make_unique<MyHomePage>(appTitle, std::move(chooser), HomePageLook::messageDuration,
                                           nullptr, std::move(run));
  _homePage->setMinimumSize(HomePageLook::minimumWidth, HomePageLook::minimumHeight);
  _homePage->resize(HomePageLook::initialWidth, HomePageLook::initialHeight);
}

void MyApp::show() { _homePage->show(); }

}  // namespace vellor
