#include "app/pages/my_home_page.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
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

// What a screen reader names the widget by.
std::string accessibleName(QWidget* widget) {
  const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible != nullptr ? accessible->text(QAccessible::Name).toStdString() : "(no interface)";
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

  // The texts of the shown labels and buttons, top to bottom, as the operator reads them: a
  // button's without the mark of its access key, the lines of a text read line by line as one.
  std::vector<std::string> screen() const {
    struct Item {
      int top;
      std::string text;
    };
    std::vector<Item> items;
    for (QWidget* widget : find<QWidget>("content")->findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      QString text;
      if (isLines(widget)) {
        text = QString::fromStdString(linesOf(widget));
      } else if (auto* label = qobject_cast<QLabel*>(widget); label && !isLines(label->parentWidget())) {
        text = label->text();
      } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        text = visibleText(button->text());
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

  // The holder of a text's lines: the chosen files, the error lines.
  static bool isLines(const QWidget* widget) {
    return widget != nullptr &&
           (widget->objectName() == "chosenFiles" || widget->objectName() == "runErrors");
  }
  // The shown lines of a text read line by line, one label each, joined as one text.
  static std::string linesOf(const QWidget* holder) {
    std::string text;
    for (const QLabel* line : holder->findChildren<QLabel*>()) {
      if (line->isHidden()) continue;
      text += (text.empty() ? "" : "\n") + line->text().toStdString();
    }
    return text;
  }
  std::string lines(const char* name) const { return linesOf(find<QWidget>(name)); }

  // A button's text as it shows: "&Kies" shows as "Kies", its K underlined.
  static QString visibleText(QString text) {
    text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return text;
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

  // A screen reader names every shown text by what it shows, and every button by its visible text.
  void expectNamedByWhatTheyShow() const {
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      EXPECT_EQ(accessibleName(label), label->text().toStdString()) << label->objectName().toStdString();
    }
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
      if (!button->isVisible()) continue;
      EXPECT_EQ(accessibleName(button), visibleText(button->text()).toStdString());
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
  expectNamedByWhatTheyShow();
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
    expectNamedByWhatTheyShow();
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
      expectNamedByWhatTheyShow();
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
  expectNamedByWhatTheyShow();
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
    EXPECT_EQ(accessibleName(chooseButton), "Kies");

    QTest::keyClick(chooseButton, c.key);
    ASSERT_EQ(requests.size(), 1U);
    requests[0].chosen({file("week.csv", csvWithColumns(14))});

    auto* makeButton = find<QPushButton>("makeButton");
    EXPECT_EQ(QApplication::focusWidget(), makeButton);
    EXPECT_EQ(accessibleName(makeButton), "maak de upload files");
    QTest::keyClick(makeButton, c.key);
    waitForTheRun();
    EXPECT_EQ(screen(), (std::vector<std::string>{"Briefingen zijn aangemaakt",
                                                  "De briefingen staan in " + dir.path()}));
    // No button shows with the message: the focus rests on the message, which a screen reader reads.
    EXPECT_EQ(QApplication::focusWidget(), find<QLabel>("finishMessage"));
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
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines("chosenFiles").find("wordt") != std::string::npos; }));
  EXPECT_EQ(screen(), (std::vector<std::string>{
                          "gekozen briefingen:",
                          "File: '" + large + "' \u2014 wordt gecontroleerd\u2026\nFile: '" + small + "'",
                          "maak de upload files"}));
  EXPECT_TRUE(find<QPushButton>("makeButton")->isEnabled());

  check.releaseAll();
  const std::string checked = "File: '" + large + "' \u2014 14 kolommen, 1.203 rijen\nFile: '" + small +
                              "' \u2014 13 kolommen; 14 verwacht";
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines("chosenFiles") == checked; }));
  expectNothingCutOff();
  expectNamedByWhatTheyShow();
}

// The real check, whichever way the files came: the dialog, a drop or the command line.
TEST_F(HomePage, filesFromTheDialogADropAndTheCommandLineAreChecked) {
  open(1h, nullptr, &SpreadsheetHandler::checkFile);
  const std::string good = file("week-12.csv", csvWithColumns(14));
  const std::string wrong = file("week-13.csv", csvWithColumns(13));
  const std::string locked = std::string(VELLOR_FIXTURES_DIR) + "/xlsx/password_protected.xlsx";
  // The chosen panel's text once it is `text`, or as it stands when it does not become that.
  const auto shows = [&](const std::string& text) {
    (void)QTest::qWaitFor([&] { return lines("chosenFiles") == text; });
    return lines("chosenFiles");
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

  expectNamedByWhatTheyShow();

  click("folderLink");
  // From the keyboard: Return and Enter press it, as Space does.
  QTest::keyClick(find<QPushButton>("folderLink"), Qt::Key_Return);
  QTest::keyClick(find<QPushButton>("folderLink"), Qt::Key_Enter);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(dir.path()));
  EXPECT_THAT(fileManager.opened, ElementsAre(folder, folder, folder));

  // The next choice ends it; a run that stops at a wrong column count names no folder.
  choose({file("week-12.csv", csvWithColumns(13))});
  make();
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("choosePanel")->isVisible(); }));
  EXPECT_EQ(screen(), chooseScreen);
}

// The message holds the focus while it shows: the focused make button went with its panel, and a
// screen reader reads what has focus. Then "Kies" takes it back, as before.
TEST_F(HomePage, theMessageHoldsTheFocusUntilKiesTakesItBack) {
  open(300ms);
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  choose({file("week.csv", csvWithColumns(14))});
  ASSERT_EQ(QApplication::focusWidget(), find<QPushButton>("makeButton"));

  QTest::keyClick(find<QPushButton>("makeButton"), Qt::Key_Return);
  waitForTheRun();
  auto* message = find<QLabel>("finishMessage");
  EXPECT_EQ(QApplication::focusWidget(), message);
  const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(message);
  EXPECT_TRUE(accessible->state().focused);
  EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), "Briefingen zijn aangemaakt");

  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("choosePanel")->isVisible(); }));
  EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>("chooseButton"));
}

// A screen reader meets each text in its role: the chosen files as a list of lines, the message and
// what went wrong as alerts, the progress as a status line.
TEST_F(HomePage, eachTextHasItsRoleForAScreenReader) {
  struct Case {
    const char* rule;
    const char* name;
    QAccessible::Role role;
  };
  const Case cases[] = {
      {"a fixed text", "chooseLabel", QAccessible::StaticText},
      {"a button", "chooseButton", QAccessible::Button},
      {"the link to the folder is a button too", "folderLink", QAccessible::Button},
      {"the chosen files are a list", "chosenFiles", QAccessible::List},
      {"with a line for each file", "chosenFilesLine", QAccessible::ListItem},
      {"what went wrong is a list of alerts", "runErrors", QAccessible::List},
      {"each error line an alert", "runErrorsLine", QAccessible::AlertMessage},
      {"the progress is a status line", "runProgress", QAccessible::StatusBar},
      {"the message is an alert", "finishMessage", QAccessible::AlertMessage},
      {"so is the line that names the file with the wrong column count", "finishDetail",
       QAccessible::AlertMessage},
      {"the folder line is a text", "finishFolder", QAccessible::StaticText},
  };
  open();
  choose({dir.file("gone.csv")});
  make();  // fails: its error line is made
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(find<QWidget>(c.name));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), c.role);
  }
}

// Each chosen file's line is a text of its own: a screen reader reads the list line by line, and
// Tab goes from line to line between "Kies" and "maak de upload files".
TEST_F(HomePage, theChosenFilesAreReadLineByLineAndTabReachesEach) {
  open(1h, nullptr, &SpreadsheetHandler::checkFile);
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  const std::string good = file("week-12.csv", csvWithColumns(14));
  const std::string wrong = file("week-13.csv", csvWithColumns(13));
  const std::vector<std::string> checked = {"File: '" + good + "' \u2014 14 kolommen, 2 rijen",
                                            "File: '" + wrong + "' \u2014 13 kolommen; 14 verwacht"};
  choose({good, wrong});
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines("chosenFiles") == checked[0] + "\n" + checked[1]; }));

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(find<QWidget>("chosenFiles"));
  std::vector<std::string> read;
  for (int i = 0; i < list->childCount(); ++i)
    read.push_back(list->child(i)->text(QAccessible::Name).toStdString());
  EXPECT_EQ(read, checked);

  // The focus starts on the make button; Tab goes round through the lines, Shift+Tab back.
  const auto focused = [] { return accessibleName(QApplication::focusWidget()); };
  std::vector<std::string> tabbed;
  for (int press = 0; press < 3; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    tabbed.push_back(focused());
  }
  EXPECT_THAT(tabbed, ElementsAre(checked[0], checked[1], "maak de upload files"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(focused(), checked[1]);
}

// Alt with the underlined letter presses a button, as in the Windows window: Alt+K, Alt+M and Alt+O.
// The texts show as before, and a screen reader offers each key with the button's name.
TEST_F(HomePage, altWithTheUnderlinedLetterPressesTheButton) {
  struct Case {
    const char* rule;
    const char* button;
    const char* text;
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"Kies", "chooseButton", "&Kies", "Kies", "Alt+K"},
      {"maak", "makeButton", "&maak de upload files", "maak de upload files", "Alt+M"},
      {"the link to the folder", "folderLink", "&open de map met de briefingen",
       "open de map met de briefingen", "Alt+O"},
  };
  UrlCatcher fileManager;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &fileManager, "open");
  open(10ms);
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    auto* button = find<QPushButton>(c.button);
    EXPECT_EQ(button->text().toStdString(), c.text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_EQ(accessible->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{QString::fromLatin1(c.key)});
  }

  // A key presses its button as a click would, after the button has shown itself pressed.
  QTest::keyClick(page.get(), Qt::Key_K, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }));
  requests[0].chosen({file("week.csv", csvWithColumns(14))});
  QTest::keyClick(page.get(), Qt::Key_M, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->state().finishVisible(); }));
  EXPECT_EQ(page->state().finishMsg(), "Briefingen zijn aangemaakt");
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("folderLink")->isVisible(); }));
  QTest::keyClick(page.get(), Qt::Key_O, Qt::AltModifier);
  (void)QTest::qWaitFor([&] { return !fileManager.opened.empty(); });
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_THAT(fileManager.opened, ElementsAre(QUrl::fromLocalFile(QString::fromStdString(dir.path()))));
}

// Catches what the page tells a screen reader while it lives: each alert and each change of a name,
// as "alert finishMessage: Briefingen zijn aangemaakt". Qt passes these on only while an assistive
// tool listens, so the platform's accessibility is switched on meanwhile, as Qt's own tests do.
class AccessibilityEvents {
 public:
  AccessibilityEvents() {
    caught().clear();
    _previous = QAccessible::installUpdateHandler(&take);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  }
  ~AccessibilityEvents() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(_previous);
  }
  AccessibilityEvents(const AccessibilityEvents&) = delete;
  AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

  std::vector<std::string> events() const { return caught(); }
  void clear() { caught().clear(); }

 private:
  QAccessible::UpdateHandler _previous = nullptr;

  static std::vector<std::string>& caught() {
    static std::vector<std::string> events;
    return events;
  }
  static void take(QAccessibleEvent* event) {
    const char* kind = event->type() == QAccessible::Alert         ? "alert"
                       : event->type() == QAccessible::NameChanged ? "name"
                                                                   : nullptr;
    if (kind == nullptr || event->object() == nullptr) return;
    const QAccessibleInterface* accessible = event->accessibleInterface();
    caught().push_back(std::string(kind) + " " + event->object()->objectName().toStdString() + ": " +
                       (accessible != nullptr ? accessible->text(QAccessible::Name).toStdString() : ""));
  }
};

// What a run has to tell is said when it appears or changes: the message and the line under it as
// alerts, each error line as an alert, the progress as a change of its text.
TEST_F(HomePage, whatARunTellsIsAnnouncedWhenItAppearsOrChanges) {
  AccessibilityEvents events;
  const test::BlockingRun slow;
  open(20ms, slow.run());
  choose({"/data/a.csv", "/data/b.csv"});

  click("makeButton");
  slow.waitAtFile(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("runProgress")->isVisible(); }));
  slow.release(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QLabel>("runProgress")->text().startsWith("Bezig: 2"); }));
  slow.releaseAll();
  waitForTheRun();
  EXPECT_THAT(events.events(), testing::IsSupersetOf({"name runProgress: Bezig: 1 van 2 \u2014 a.csv",
                                                      "name runProgress: Bezig: 2 van 2 \u2014 b.csv",
                                                      "name finishMessage: Briefingen zijn aangemaakt",
                                                      "alert finishMessage: Briefingen zijn aangemaakt"}));

  // The same message once more, after the timer: its text has not changed, and still it is said.
  ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("choosePanel")->isVisible(); }));
  events.clear();
  choose({"/data/a.csv"});
  click("makeButton");
  slow.releaseAll();
  waitForTheRun();
  EXPECT_THAT(events.events(), testing::Contains("alert finishMessage: Briefingen zijn aangemaakt"));
}

TEST_F(HomePage, errorLinesAndTheWrongColumnsLineAreSaidAtOnce) {
  const AccessibilityEvents events;
  open();
  choose({dir.file("gone.csv"), file("week-12.csv", csvWithColumns(13))});
  make();
  EXPECT_THAT(events.events(), testing::IsSupersetOf(
                                   {"name runErrorsLine: Fout: gone.csv: het bestand bestaat niet (meer)",
                                    "alert runErrorsLine: Fout: gone.csv: het bestand bestaat niet (meer)"}));

  choose({file("week-12.csv", csvWithColumns(13))});
  make();
  EXPECT_THAT(events.events(),
              testing::IsSupersetOf({"alert finishMessage: Check of het aantal kollommen kloppen!",
                                     "alert finishDetail: week-12.csv heeft 13 kolommen; 14 verwacht"}));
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
