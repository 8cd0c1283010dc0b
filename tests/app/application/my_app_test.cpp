/*
 * Tests MyApp, the Qt application object. It covers the name shared by the application and its
 * home page, the Dutch texts Qt's own dialogs use while the app lives, the split of a command line
 * into file arguments, and opening the supported files of a command line. Each test builds MyApp
 * with NoDialog, so no real file dialog is ever shown. The last test waits for the chosen panel's
 * labels to show what a background check found.
 */
#include "app/application/my_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "support/package_builder.h"

namespace vellor {
namespace {

// Chooser that never opens a dialog and never calls its Chosen callback, so nothing is chosen
// through it and no test waits on a user.
class NoDialog : public FileChooser {
 public:
  void chooseFiles(const std::vector<std::string>&, Chosen) override {}
};

// The display name, the page's title field and its window title must be the same text. The page
// stays hidden until show() makes it a visible top-level window.
TEST(MyApp, namesTheApplicationAndItsOnlyPage) {
  MyApp app(std::make_unique<NoDialog>());

  EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), "Vellor - briefing generator");
  EXPECT_EQ(app.homePage().title.toStdString(), "Vellor - briefing generator");
  EXPECT_EQ(app.homePage().windowTitle().toStdString(), "Vellor - briefing generator");
  EXPECT_FALSE(app.homePage().isVisible());

  app.show();
  EXPECT_TRUE(app.homePage().isVisible());
  EXPECT_TRUE(app.homePage().isWindow());
  // Once shown, the page is at least its minimum size in both directions.
  EXPECT_GE(app.homePage().width(), app.homePage().minimumWidth());
  EXPECT_GE(app.homePage().height(), app.homePage().minimumHeight());
}

// Qt's own dialog texts (the open-file dialog's labels, its buttons) are Dutch whatever the
// machine's language, and English again once the application is gone.
TEST(MyApp, qtsOwnTextsAreDutch) {
  struct Case {
    const char* context;
    const char* english;
    const char* dutch;
  };
  // Each case pairs a Qt translation context and source text with the Dutch text expected back.
  const Case cases[] = {
      {"QFileDialog", "Look in:", "Zoeken in:"},
      {"QFileDialog", "File &name:", "Bestands&naam:"},
      {"QPlatformTheme", "Open", "Openen"},
      {"QPlatformTheme", "Cancel", "Annuleren"},
  };
  {
    // The inner block ends the app's life before the check after it.
    MyApp app(std::make_unique<NoDialog>());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.english);
      EXPECT_EQ(QCoreApplication::translate(c.context, c.english).toStdString(), c.dutch);
    }
    // While the app lives, the default QLocale is Dutch as well.
    EXPECT_EQ(QLocale().language(), QLocale::Dutch);
  }
  // With the app destroyed, translate gives the source text back, so the Dutch translation goes
  // with the application.
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Look in:");
}

TEST(MyApp, fileArgumentsAreThoseAfterTheProgramsName) {
  struct Case {
    const char* rule;
    QStringList arguments;
    std::vector<std::string> files;
  };
  // The first argument is taken as the program's name, even as a full path. An empty list gives no
  // files rather than failing. Non-ASCII paths made with fromUtf8 come back as the same UTF-8
  // bytes.
  const Case cases[] = {
      {"no file", {QStringLiteral("vellor-briefing")}, {}},
      {"nothing at all", {}, {}},
      {"files in their order, spaces and letters beyond ASCII kept",
       {QStringLiteral("/usr/bin/vellor-briefing"), QStringLiteral("/data/week 12.xlsx"),
        QString::fromUtf8("/data/\xC3\xA9t\xC3\xA9.csv"), QStringLiteral("notes.txt")},
       {"/data/week 12.xlsx", "/data/\xC3\xA9t\xC3\xA9.csv", "notes.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(MyApp::fileArguments(c.arguments), c.files);
  }
}

TEST(MyApp, opensWithTheSupportedFilesOfItsCommandLineChosen) {
  const test::TempDir dir;
  test::writeFile(dir.file("week.csv"), "a,b\n");
  test::writeFile(dir.file("notes.txt"), "a\n");
  test::writeFile(dir.file("plan.ods"), "a");
  MyApp app(std::make_unique<NoDialog>());

  // notes.txt alone is no supported file, so the page stays on its choose panel.
  app.openFiles({QStringLiteral("vellor-briefing"), QString::fromStdString(dir.file("notes.txt"))});
  EXPECT_TRUE(app.homePage().state().chooseVisible());

  // The supported files are kept in their command-line order, and notes.txt is dropped among them.
  app.openFiles({QStringLiteral("vellor-briefing"), QString::fromStdString(dir.file("week.csv")),
                 QString::fromStdString(dir.file("notes.txt")),
                 QString::fromStdString(dir.file("plan.ods"))});
  EXPECT_TRUE(app.homePage().state().chosenVisible());
  EXPECT_EQ(app.homePage().state().spreadsheet(),
            (std::vector<std::string>{dir.file("week.csv"), dir.file("plan.ods")}));
  const auto* chosen = app.homePage().findChild<QWidget*>(QStringLiteral("chosenFiles"));
  ASSERT_NE(chosen, nullptr);
  // A line for each file, one label each.
  const auto shown = [chosen] {
    std::string text;
    for (const QLabel* line : chosen->findChildren<QLabel*>()) {
      if (!line->isHidden()) text += (text.empty() ? "" : "\n") + line->text().toStdString();
    }
    return text;
  };
  // The files are checked as soon as they are chosen, on a worker that may be done before the page
  // is drawn: the lines are compared once each ends in what its check found.
  const std::string checked = "File: '" + dir.file("week.csv") + "' \u2014 2 kolommen; 14 verwacht\nFile: '" +
                              dir.file("plan.ods") + "' \u2014 het bestand is beschadigd of geen spreadsheet";
  // qWaitFor keeps processing events until the labels match or it times out. The week.csv line
  // reports its two columns ("a,b") against the 14 expected, and plan.ods, holding just "a", is
  // reported as no readable spreadsheet. On failure the text actually shown is printed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == checked; })) << shown();
}

}  // namespace
}  // namespace vellor
