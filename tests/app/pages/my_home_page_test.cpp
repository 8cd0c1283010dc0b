#include "app/pages/my_home_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "spreadsheet/spreadsheet.h"
#include "support/blocking_run.h"
#include "support/package_builder.h"

namespace vellor {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""h;
using testing::ElementsAre;
using testing::IsEmpty;

// Stands in for the open-file dialog: remembers every request; the test answers it or not.
class FakeChooser : public FileChooser {
 public:
  struct Request {
    std::vector<std::string> extensions;
    Chosen chosen;
  };

  explicit FakeChooser(std::vector<Request>& requests) : _requests(requests) {}

  void chooseFiles(const std::vector<std::string>& extensions, Chosen chosen) override {
    _requests.push_back({extensions, std::move(chosen)});
  }

 private:
  std::vector<Request>& _requests;
};

// A table with the given number of header columns and one data row.
std::string csvWithColumns(int columns) {
  std::string header;
  std::string row;
  for (int i = 1; i <= columns; ++i) {
    if (i > 1) {
      header += ',';
      row += ',';
    }
    header.append("h").append(std::to_string(i));
    row.append("v").append(std::to_string(i));
  }
  return header + "\n" + row + "\n";
}

// The message with which reading the file fails; the run reports it as an unhandled error.
std::string readFailureOf(const std::string& path) {
  Spreadsheet spreadsheet(path);
  ReadResult result = spreadsheet.read();
  const std::exception_ptr failure = result.failure();
  if (!failure) return "(the read did not fail)";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

const std::vector<std::string> chooseScreen = {"Kies de briefingen", "Kies"};
const std::vector<std::string> chooseScreenWithFolderLink = {"Kies de briefingen", "Kies",
                                                             "open de map met de briefingen"};

// Stands in for the file manager: takes the file URLs the page asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

class HomePage : public testing::Test {
 protected:
  std::vector<FakeChooser::Request> requests;
  std::unique_ptr<MyHomePage> page;
  test::TempDir dir;

  // Unless a test is about the checks of the chosen files, they find nothing to say: the lines
  // show their paths alone.
  void open(std::chrono::milliseconds finishDelay = 1h, BriefingRun run = nullptr,
            FileCheck check = test::noVerdict) {
    page = std::make_unique<MyHomePage>(QStringLiteral("Vellor - briefing generator"),
                                        std::make_unique<FakeChooser>(requests), finishDelay, nullptr,
                                        std::move(run), std::move(check));
    page->resize(800, 560);
    page->show();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }

  template <class Widget>
  Widget* find(const char* name) const {
    auto* widget = page->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) ADD_FAILURE() << "no widget named " << name;
    return widget;
  }

  void click(const char* button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }

  // The run goes on its own thread: waits until the page has taken its outcome.
  void waitForTheRun() const {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state().running(); }));
  }
  // Presses "maak de upload files" and waits for the run.
  void make() const {
    click("makeButton");
    waitForTheRun();
  }

  // Presses "Kies" and lets its dialog return the files.
  void choose(std::vector<std::string> files) {
    click("chooseButton");
    ASSERT_FALSE(requests.empty());
    requests.back().chosen(std::move(files));
  }

  std::string file(const std::string& name, const std::string& content) const {
    const std::string path = dir.file(name);
    test::writeFile(path, content);
    return path;
  }

  // The texts of the shown labels and buttons, top to bottom, as the operator reads them.
  std::vector<std::string> screen() const {
    struct Item {
      int top;
      std::string text;
    };
    std::vector<Item> items;
    for (QWidget* widget : find<QWidget>("content")->findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      QString text;
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
      } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        text = button->text();
      } else {
        continue;
      }
      items.push_back({widget->mapTo(page.get(), QPoint(0, 0)).y(), text.toStdString()});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.top < b.top; });
    std::vector<std::string> texts;
    for (const Item& item : items) texts.push_back(item.text);
    return texts;
  }

  // Every shown text gets the room it needs inside its panel: nothing is cut off.
  void expectNothingCutOff() const {
    for (QWidget* widget : find<QWidget>("content")->findChildren<QWidget*>()) {
      if (!widget->isVisible() ||
          (qobject_cast<QLabel*>(widget) == nullptr && qobject_cast<QPushButton*>(widget) == nullptr)) {
        continue;
      }
      const std::string name = widget->objectName().toStdString();
      const QWidget* panel = widget->parentWidget();
      EXPECT_TRUE(panel->rect().contains(widget->geometry())) << name;
      const int needed =
          widget->hasHeightForWidth() ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
      EXPECT_GE(widget->height(), needed) << name;
    }
  }

  // The shown panels form one group in the middle of the area below the title bar.
  void expectPanelsCentred() const {
    const QWidget* viewport = find<QScrollArea>("body")->viewport();
    QRect group;
    for (const char* name : {"choosePanel", "chosenPanel", "finishPanel"}) {
      const QWidget* panel = find<QWidget>(name);
      if (!panel->isVisible()) continue;
      const QRect rect(panel->mapTo(viewport, QPoint(0, 0)), panel->size());
      EXPECT_NEAR(rect.center().x(), viewport->rect().center().x(), 1) << name;
      group = group.united(rect);
    }
    ASSERT_FALSE(group.isNull());
    EXPECT_NEAR(group.top(), viewport->height() - 1 - group.bottom(), 1);
  }
};

TEST_F(HomePage, startsWithOnlyTheChoosePanelUnderTheTitle) {
  open();

  EXPECT_EQ(page->title.toStdString(), "Vellor - briefing generator");
  EXPECT_EQ(page->windowTitle().toStdString(), "Vellor - briefing generator");
  EXPECT_EQ(find<QLabel>("titleBar")->text().toStdString(), "Vellor - briefing generator");
  EXPECT_TRUE(find<QLabel>("titleBar")->isVisible());
  EXPECT_EQ(screen(), chooseScreen);
  EXPECT_EQ(find<QWidget>("choosePanel")->height(), 80);
  expectPanelsCentred();
  EXPECT_TRUE(find<QPushButton>("chooseButton")->isEnabled());
}

TEST_F(HomePage, chooseAsksForTheSupportedExtensionsAndCancelChangesNothing) {
  open();
  const DiagnosticCapture diagnostics;

  click("chooseButton");
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].extensions, (std::vector<std::string>{"xlsx", "xlsm", "ods", "csv", "tsv"}));
  EXPECT_EQ(screen(), chooseScreen);

  requests[0].chosen({});  // a dialog that returns nothing counts as cancelled
  EXPECT_EQ(screen(), chooseScreen);
  EXPECT_THAT(page->state().spreadsheet(), IsEmpty());
  EXPECT_THAT(diagnostics.lines(), IsEmpty());
}

TEST_F(HomePage, choosingTwoFilesShowsTheListAndTheMakeButton) {
  open();
  const DiagnosticCapture diagnostics;

  choose({"/data/week 12.xlsx", "/data/plan.csv"});

  EXPECT_EQ(screen(), (std::vector<std::string>{
                          "gekozen briefingen:", "File: '/data/week 12.xlsx'\nFile: '/data/plan.csv'",
                          "maak de upload files"}));
  EXPECT_THAT(diagnostics.lines(), ElementsAre("[File: '/data/week 12.xlsx', File: '/data/plan.csv']"));
  EXPECT_EQ(find<QWidget>("chosenPanel")->height(), 200);
  expectPanelsCentred();
  expectNothingCutOff();
}

TEST_F(HomePage, aLongListMakesTheChosenPanelGrowInsteadOfCuttingItOff) {
  open();
  std::vector<std::string> files;
  for (int i = 1; i <= 20; ++i) files.push_back("/data/week-" + std::to_string(i) + ".csv");

  choose(files);

  EXPECT_GT(find<QWidget>("chosenPanel")->height(), 200);
  expectNothingCutOff();
}

TEST_F(HomePage, aRunShowsItsMessageAlone) {
  struct Case {
    const char* rule;
    int columns;
    std::vector<std::string> message;
  };
  const Case cases[] = {
      {"fourteen columns are written, in the folder named under the message",
       14,
       {"Briefingen zijn aangemaakt", "De briefingen staan in " + dir.path()}},
      {"thirteen columns are refused with a message and the file's line",
       13,
       {"Check of het aantal kollommen kloppen!", "week.csv heeft 13 kolommen; 14 verwacht"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    open();
    choose({file("week.csv", csvWithColumns(c.columns))});

    make();

    EXPECT_EQ(screen(), c.message);
    EXPECT_EQ(find<QWidget>("finishPanel")->height(), 200);
    expectPanelsCentred();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy cursor is gone again
  }
}

TEST_F(HomePage, theTimerBringsBackTheChoosePanelAndNotTheChosenFiles) {
  open(10ms);
  const std::string week = file("week.csv", csvWithColumns(14));
  choose({week});
  make();

  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("choosePanel")->isVisible(); }));
  EXPECT_EQ(screen(), chooseScreenWithFolderLink);
  EXPECT_EQ(page->state().spreadsheet(), std::vector<std::string>{week});  // kept until the next choice
  EXPECT_EQ(page->state().finishMsg(), "Briefingen zijn aangemaakt");
}

TEST_F(HomePage, aFailedRunKeepsTheChosenFilesAndShowsWhatWentWrong) {
  struct Case {
    const char* rule;
    std::string path;
    std::vector<std::string> errorLines;
    std::vector<std::string> diagnostics;  // the technical lines, as before the Dutch ones
  };
  const std::string missing = dir.file("missing.csv");
  const std::string garbage = file("garbage.xlsx", "these bytes are no ZIP archive");
  const std::string legacy = file("plan.xls", "");
  const std::string pdf = file("notes.pdf", "%PDF");
  const Case cases[] = {
      {"a file that is gone",
       missing,
       {"Fout: missing.csv: het bestand bestaat niet (meer)"},
       {"Unhandled error: " + readFailureOf(missing), "error: No element"}},
      {"a workbook that is no ZIP archive",
       garbage,
       {"Fout: garbage.xlsx: het bestand is beschadigd of geen spreadsheet"},
       {"Unhandled error: " + readFailureOf(garbage), "error: No element"}},
      {"an old Excel file",
       legacy,
       {"Fout: plan.xls: dit is een oud Excel-bestand (xls); sla het op als xlsx en kies het opnieuw"},
       {"error: Unhandled format '.xls'."}},
      {"an extension that is not supported",
       pdf,
       {"Fout: notes.pdf: dit soort bestand wordt niet ondersteund"},
       {"error: Unhandled format '.pdf'."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    open(10ms);
    page->resize(420, 480);  // narrow: long error lines wrap
    choose({c.path});
    const std::vector<std::string> chosenScreen = screen();
    std::string errors;
    for (const std::string& line : c.errorLines) errors += (errors.empty() ? "" : "\n") + line;

    for (int press = 1; press <= 2; ++press) {  // pressing again repeats the whole run
      SCOPED_TRACE(press);
      const DiagnosticCapture diagnostics;
      make();

      std::vector<std::string> expected = chosenScreen;
      expected.push_back(errors);
      EXPECT_EQ(screen(), expected);
      expectNothingCutOff();
      EXPECT_EQ(page->state().runErrors(), c.errorLines);
      EXPECT_EQ(page->state().finishMsg(), "");
      EXPECT_EQ(diagnostics.lines(), c.diagnostics);
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    QTest::qWait(50);  // no timer was started: the chosen files stay
    EXPECT_TRUE(find<QWidget>("chosenPanel")->isVisible());
    EXPECT_FALSE(find<QWidget>("choosePanel")->isVisible());
  }
}

TEST_F(HomePage, errorLinesGoWithANewChoiceOrARunThatReturnsItsMessage) {
  open();
  const std::string late = dir.file("late.csv");
  click("chooseButton");
  click("chooseButton");
  ASSERT_EQ(requests.size(), 2U);
  const std::vector<std::string> chosenScreen = {"gekozen briefingen:", "File: '" + late + "'",
                                                 "maak de upload files"};

  requests[0].chosen({late});
  make();
  ASSERT_EQ(page->state().runErrors().size(), 1U);
  requests[1].chosen({late});  // the second dialog returns: a new choice
  EXPECT_EQ(screen(), chosenScreen);

  make();
  ASSERT_EQ(page->state().runErrors().size(), 1U);
  test::writeFile(late, csvWithColumns(14));  // the file turns up; the same list runs again
  make();
  EXPECT_EQ(screen(),
            (std::vector<std::string>{"Briefingen zijn aangemaakt", "De briefingen staan in " + dir.path()}));
  EXPECT_THAT(page->state().runErrors(), IsEmpty());
}

TEST_F(HomePage, aWrongColumnCountNamesTheFileUnderTheMessage) {
  open();
  choose({file("week-11.csv", csvWithColumns(14)), file("week-12.csv", csvWithColumns(13))});
  make();
  EXPECT_EQ(screen(), (std::vector<std::string>{"Check of het aantal kollommen kloppen!",
                                                "week-12.csv heeft 13 kolommen; 14 verwacht"}));
  EXPECT_EQ(find<QWidget>("finishPanel")->height(), 200);
  expectPanelsCentred();
  expectNothingCutOff();
}

// A slow run: the window stays alive, the make button is disabled, and after a moment the
// progress and a busy cursor show; the run ends as a quick one does.
TEST_F(HomePage, aSlowRunShowsItsProgressWithADisabledButton) {
  const test::BlockingRun slow;
  open(1h, slow.run());
  choose({"/data/week-11.xlsx", "/data/week-12.xlsx", "/data/week-13.xlsx"});
  const std::vector<std::string> chosenScreen = screen();
  auto* makeButton = find<QPushButton>("makeButton");

  click("makeButton");
  slow.waitAtFile(1);
  EXPECT_TRUE(page->state().running());
  EXPECT_FALSE(makeButton->isEnabled());
  EXPECT_EQ(screen(), chosenScreen);  // nothing more in the first moment
  click("makeButton");                // a disabled button starts nothing

  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("runProgress")->isVisible(); }));
  slow.release(1);
  slow.waitAtFile(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("runProgress")->text().startsWith("Bezig: 2"); }));
  std::vector<std::string> progressScreen = chosenScreen;
  progressScreen.push_back("Bezig: 2 van 3 \u2014 week-12.xlsx");
  EXPECT_EQ(screen(), progressScreen);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  expectNothingCutOff();
  // The window still handles its events: it repaints and can be moved.
  page->move(page->pos() + QPoint(5, 5));
  page->repaint();

  slow.releaseAll();
  waitForTheRun();
  EXPECT_EQ(screen(),
            (std::vector<std::string>{"Briefingen zijn aangemaakt", "De briefingen staan in /data"}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_THAT(slow.done(), ElementsAre("/data/week-11.xlsx", "/data/week-12.xlsx", "/data/week-13.xlsx"));
  EXPECT_TRUE(makeButton->isEnabled());
}

// Closing the window during a run: the file under way finishes, no further file is read.
TEST_F(HomePage, closingDuringARunFinishesTheCurrentFileOnly) {
  const test::BlockingRun slow;
  open(1h, slow.run());
  choose({"/data/a.csv", "/data/b.csv", "/data/c.csv"});
  click("makeButton");
  slow.release(1);
  slow.waitAtFile(2);

  page->close();
  EXPECT_FALSE(page->state().running());
  EXPECT_THAT(slow.done(), ElementsAre("/data/a.csv", "/data/b.csv"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::qWait(20);  // the run's last call reaches a page that has nothing left to take
  page.reset();
}

TEST_F(HomePage, everyDialogThatReturnsFilesReplacesTheList) {
  open();
  click("chooseButton");
  click("chooseButton");  // a second dialog while the first is still open
  ASSERT_EQ(requests.size(), 2U);

  requests[1].chosen({"/data/b.csv"});
  EXPECT_EQ(page->state().spreadsheet(), std::vector<std::string>{"/data/b.csv"});
  requests[0].chosen({"/data/a.ods", "/data/c.tsv"});
  EXPECT_EQ(screen(),
            (std::vector<std::string>{"gekozen briefingen:", "File: '/data/a.ods'\nFile: '/data/c.tsv'",
                                      "maak de upload files"}));
}

TEST_F(HomePage, aNewChoiceAfterAFinishedRunReplacesTheOldList) {
  open(10ms);
  const std::string first = file("first.csv", csvWithColumns(14));
  const std::string second = file("second.csv", csvWithColumns(13));
  choose({first});
  make();
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("choosePanel")->isVisible(); }));

  choose({second});
  EXPECT_EQ(screen(), (std::vector<std::string>{"gekozen briefingen:", "File: '" + second + "'",
                                                "maak de upload files"}));
  make();
  EXPECT_EQ(screen(), (std::vector<std::string>{"Check of het aantal kollommen kloppen!",
                                                "second.csv heeft 13 kolommen; 14 verwacht"}));
}

// A call into the page that is gone would be a use after free: AddressSanitizer (the build's
// VELLOR_SANITIZE option) reports it. Without it, the choice must not reach any page state.
TEST_F(HomePage, aDialogThatAnswersAfterThePageIsGoneChangesNothing) {
  open();
  click("chooseButton");
  FileChooser::Chosen chosen = requests.back().chosen;
  page.reset();
  const DiagnosticCapture diagnostics;

  chosen({"/data/a.csv"});
  EXPECT_THAT(diagnostics.lines(), IsEmpty());  // a page state that took it would list the choice
}

TEST_F(HomePage, droppedFilesOfTheSupportedKindsAreTakenAsAChoice) {
  open();
  const std::string upper = file("PLAN.CSV", "a\n");
  const std::string notes = file("notes.txt", "a\n");
  const std::string book = file("book.xlsx", "a");
  std::filesystem::create_directory(dir.file("folder.csv"));
  const DiagnosticCapture diagnostics;

  const auto drop = [&](const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    urls.push_back(QUrl(QStringLiteral("https://example.org/remote.csv")));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &enter);
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page.get(), &dropEvent);
    EXPECT_EQ(enter.isAccepted(), dropEvent.isAccepted());
    return dropEvent.isAccepted();
  };

  EXPECT_FALSE(drop({notes, dir.file("folder.csv")}));
  EXPECT_EQ(screen(), chooseScreen);

  EXPECT_TRUE(drop({upper, notes, book}));
  EXPECT_EQ(screen(),
            (std::vector<std::string>{"gekozen briefingen:", "File: '" + upper + "'\nFile: '" + book + "'",
                                      "maak de upload files"}));
  EXPECT_THAT(diagnostics.lines(), ElementsAre("[File: '" + upper + "', File: '" + book + "']"));
}

TEST_F(HomePage, theKeyboardReachesAndPressesTheButtons) {
  struct Case {
    const char* rule;
    Qt::Key key;
  };
  const Case cases[] = {{"space", Qt::Key_Space}, {"return", Qt::Key_Return}, {"enter", Qt::Key_Enter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    requests.clear();
    open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto* chooseButton = find<QPushButton>("chooseButton");
    EXPECT_EQ(QApplication::focusWidget(), chooseButton);
    EXPECT_EQ(chooseButton->accessibleName().toStdString(), "Kies");

    QTest::keyClick(chooseButton, c.key);
    ASSERT_EQ(requests.size(), 1U);
    requests[0].chosen({file("week.csv", csvWithColumns(14))});

    auto* makeButton = find<QPushButton>("makeButton");
    EXPECT_EQ(QApplication::focusWidget(), makeButton);
    EXPECT_EQ(makeButton->accessibleName().toStdString(), "maak de upload files");
    QTest::keyClick(makeButton, c.key);
    waitForTheRun();
    EXPECT_EQ(screen(), (std::vector<std::string>{"Briefingen zijn aangemaakt",
                                                  "De briefingen staan in " + dir.path()}));
  }
}

// Each chosen file is checked right away; the line shows what was found, and a large file that it
// is being checked. The make button stays as it was meanwhile.
TEST_F(HomePage, eachChosenFileShowsWhatItsCheckFound) {
  test::BlockingCheck check;
  const std::string large = file("week-12.csv", "");
  std::filesystem::resize_file(large, 100'000'000);  // sparse: takes no room
  const std::string small = file("week-13.csv", "");
  check.setVerdict(large, FileVerdict{14, 1203, std::nullopt});
  check.setVerdict(small, FileVerdict{13, 2, std::nullopt});
  open(1h, nullptr, check.check());

  choose({large, small});
  check.waitAtFile(1);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return find<QLabel>("chosenFiles")->text().contains(QStringLiteral("wordt")); }));
  EXPECT_EQ(screen(), (std::vector<std::string>{
                          "gekozen briefingen:",
                          "File: '" + large + "' \u2014 wordt gecontroleerd\u2026\nFile: '" + small + "'",
                          "maak de upload files"}));
  EXPECT_TRUE(find<QPushButton>("makeButton")->isEnabled());

  check.releaseAll();
  const std::string checked = "File: '" + large + "' \u2014 14 kolommen, 1.203 rijen\nFile: '" + small +
                              "' \u2014 13 kolommen; 14 verwacht";
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("chosenFiles")->text().toStdString() == checked; }));
  expectNothingCutOff();
}

// The real check, whichever way the files came: the dialog, a drop or the command line.
TEST_F(HomePage, filesFromTheDialogADropAndTheCommandLineAreChecked) {
  open(1h, nullptr, &SpreadsheetHandler::checkFile);
  const std::string good = file("week-12.csv", csvWithColumns(14));
  const std::string wrong = file("week-13.csv", csvWithColumns(13));
  const std::string locked = std::string(VELLOR_FIXTURES_DIR) + "/xlsx/password_protected.xlsx";
  // The chosen panel's text once it is `text`, or as it stands when it does not become that.
  const auto shows = [&](const std::string& text) {
    (void)QTest::qWaitFor([&] { return find<QLabel>("chosenFiles")->text().toStdString() == text; });
    return find<QLabel>("chosenFiles")->text().toStdString();
  };

  choose({good});
  const std::string goodLine = "File: '" + good + "' \u2014 14 kolommen, 2 rijen";
  EXPECT_EQ(shows(goodLine), goodLine);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(wrong))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page.get(), &enter);
  QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(page.get(), &dropped);
  const std::string wrongLine = "File: '" + wrong + "' \u2014 13 kolommen; 14 verwacht";
  EXPECT_EQ(shows(wrongLine), wrongLine);

  page->openFiles({locked});
  const std::string lockedLine = "File: '" + locked + "' \u2014 het bestand is beveiligd met een wachtwoord";
  EXPECT_EQ(shows(lockedLine), lockedLine);
}

// Pressing make drops the checks still to come and lets the file under way finish before the run
// reads: the run's outcome is the same as without checks.
TEST_F(HomePage, makeCancelsTheChecksAndTheRunWaitsForTheFileUnderWay) {
  test::BlockingCheck check;
  const test::BlockingRun slow;
  open(1h, check.logged(slow.run()), check.check());
  choose({"/data/a.csv", "/data/b.csv"});
  check.waitAtFile(1);

  click("makeButton");
  EXPECT_TRUE(page->state().running());
  check.release(1);
  slow.releaseAll();
  waitForTheRun();
  EXPECT_EQ(screen(),
            (std::vector<std::string>{"Briefingen zijn aangemaakt", "De briefingen staan in /data"}));
  EXPECT_THAT(check.log(), ElementsAre("check /data/a.csv", "checked /data/a.csv", "run"));
  EXPECT_THAT(slow.done(), ElementsAre("/data/a.csv", "/data/b.csv"));
}

// After the message, the choose panel keeps a link to the briefings' folder until the next choice.
TEST_F(HomePage, theLinkUnderKiesOpensTheBriefingsFolderUntilTheNextChoice) {
  UrlCatcher fileManager;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &fileManager, "open");
  open(10ms);
  choose({file("week-11.csv", csvWithColumns(14))});
  make();
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("choosePanel")->isVisible(); }));
  EXPECT_EQ(screen(), chooseScreenWithFolderLink);
  QApplication::processEvents();  // the layout takes in the link
  expectNothingCutOff();

  click("folderLink");
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(fileManager.opened.size(), 1U);
  EXPECT_EQ(fileManager.opened[0], QUrl::fromLocalFile(QString::fromStdString(dir.path())));

  // The next choice ends it; a run that stops at a wrong column count names no folder.
  choose({file("week-12.csv", csvWithColumns(13))});
  make();
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("choosePanel")->isVisible(); }));
  EXPECT_EQ(screen(), chooseScreen);
}

}  // namespace
}  // namespace vellor

int main(int argc, char** argv) {
  // The tests draw into memory; no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "my_home_page_test.moc"
