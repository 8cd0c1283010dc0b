#include "app/application/my_app.h"

#include <QApplication>
#include <QIcon>
#include <QString>
#include <utility>

namespace vellor {

namespace {

// Large enough for the chosen-files panel with a few long paths, small enough for any screen.
constexpr int initialWidth = 800;
constexpr int initialHeight = 560;
constexpr int minimumWidth = 420;
constexpr int minimumHeight = 320;

}  // namespace

MyApp::MyApp(std::unique_ptr<FileChooser> chooser, BriefingRun run) {
  const QString appTitle = QString::fromLatin1(title);
  QApplication::setApplicationName(QStringLiteral("vellor-briefing"));
  QApplication::setApplicationDisplayName(appTitle);
  QApplication::setDesktopFileName(QStringLiteral("vellor-briefing"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vellor-briefing")));

  _homePage = std::make_unique<MyHomePage>(appTitle, std::move(chooser), MyHomePage::messageDuration, nullptr,
                                           std::move(run));
  _homePage->setMinimumSize(minimumWidth, minimumHeight);
  _homePage->resize(initialWidth, initialHeight);
}

void MyApp::show() { _homePage->show(); }

}  // namespace vellor
