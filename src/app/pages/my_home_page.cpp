#include "app/pages/my_home_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/file_filter.h"
#include "core/diagnostics.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

constexpr int choosePanelHeight = 80;
constexpr int chosenPanelHeight = 200;
constexpr int finishPanelHeight = 200;
constexpr int contentMargin = 16;
// Error lines wrap at this width, or at the window's when that is narrower.
constexpr int errorLinesWidth = 640;
constexpr int errorLinesMinimumWidth = 240;

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* makeLabel(const char* objectName, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(objectName));
  label->setTextFormat(Qt::PlainText);  // paths and error texts are shown as they are
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QPushButton* makeButton(const char* objectName, const QString& text, const QString& description,
                        QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setAccessibleName(text);
  button->setAccessibleDescription(description);
  button->setFocusPolicy(Qt::StrongFocus);
  // Enter and Return press a focused button, as Space does, also outside a dialog.
  button->setAutoDefault(true);
  return button;
}

// Labels stacked without room between them: one item of a panel, as one text of a few lines.
QWidget* makeStack(const char* objectName, QWidget* parent, std::initializer_list<QWidget*> items) {
  auto* stack = new QWidget(parent);
  stack->setObjectName(QString::fromLatin1(objectName));
  auto* layout = new QVBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* item : items) {
    item->setParent(stack);
    layout->addWidget(item, 0, Qt::AlignHCenter);
  }
  return stack;
}

// A panel whose items are spread evenly over its height: equal room above, between and below.
// It keeps its height unless its content needs more (a long list or many error lines).
QWidget* makePanel(const char* objectName, int height, QWidget* parent,
                   std::initializer_list<QWidget*> items) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(objectName));
  panel->setMinimumHeight(height);
  panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* item : items) {
    item->setParent(panel);
    layout->addStretch(1);
    layout->addWidget(item, 0, Qt::AlignHCenter);
  }
  layout->addStretch(1);
  return panel;
}

// The dropped local files with a supported extension, in the order of the drop.
std::vector<std::string> supportedDroppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (data == nullptr || !data->hasUrls()) return files;
  const std::vector<std::string> extensions = Spreadsheet::getSupportedFileExtensions();
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = QDir::toNativeSeparators(url.toLocalFile());
    std::string utf8 = path.toStdString();
    if (FileFilter::accepts(utf8, extensions) && QFileInfo(path).isFile()) files.push_back(std::move(utf8));
  }
  return files;
}

void reportFailure(const char* what, const std::exception* error) {
  Diagnostics::write(std::string(what) + ": " + (error != nullptr ? error->what() : "unknown error"));
}

}  // namespace

MyHomePage::MyHomePage(QString pageTitle, std::unique_ptr<FileChooser> chooser,
                       std::chrono::milliseconds finishDelay, QWidget* parent, BriefingRun run)
    : QWidget(parent),
      title(std::move(pageTitle)),
      _state(std::move(run)),
      _chooser(std::move(chooser)),
      _finishDelay(finishDelay) {
  setObjectName(QStringLiteral("homePage"));
  setWindowTitle(title);
  setAcceptDrops(true);
  _build();
  _render();
}

MyHomePage::~MyHomePage() { _stopRun(); }

void MyHomePage::_build() {
  auto* titleBar = makeLabel("titleBar", title, this);
  titleBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titleBar->setAccessibleName(title);
  titleBar->setAutoFillBackground(true);
  titleBar->setStyleSheet(QStringLiteral(
      "QLabel#titleBar { background-color: #2e5c8a; color: white; font-size: 15pt; padding: 14px 20px; }"));

  auto* chooseLabel = makeLabel("chooseLabel", QStringLiteral("Kies de briefingen"), this);
  _chooseButton = makeButton("chooseButton", QStringLiteral("Kies"),
                             QStringLiteral("Opent een venster om de briefingen te kiezen"), this);
  _choosePanel = makePanel("choosePanel", choosePanelHeight, this, {chooseLabel, _chooseButton});

  auto* chosenLabel = makeLabel("chosenLabel", QStringLiteral("gekozen briefingen:"), this);
  _chosenFiles = makeLabel("chosenFiles", QString(), this);
  _chosenFiles->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // the paths line up under each other
  _chosenFiles->setAccessibleName(QStringLiteral("gekozen briefingen"));
  _chosenFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _makeButton = makeButton("makeButton", QStringLiteral("maak de upload files"),
                           QStringLiteral("Maakt de briefingbestanden van de gekozen briefingen"), this);
  _runErrors = makeLabel("runErrors", QString(), this);
  _runErrors->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _runErrors->setWordWrap(true);  // a read failure's text can be long; the window stays its width
  _runErrors->setAccessibleName(QStringLiteral("foutmeldingen"));
  _runErrors->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _runErrors->setStyleSheet(QStringLiteral("QLabel#runErrors { color: #b00020; }"));
  // While a run goes on, its progress shows where a failed run's error lines show.
  _runProgress = makeLabel("runProgress", QString(), this);
  _runProgress->setAccessibleName(QStringLiteral("voortgang"));
  auto* runStatus = makeStack("runStatus", this, {_runErrors, _runProgress});
  _chosenPanel =
      makePanel("chosenPanel", chosenPanelHeight, this, {chosenLabel, _chosenFiles, _makeButton, runStatus});

  _finishMessage = makeLabel("finishMessage", QString(), this);
  _finishMessage->setAccessibleName(QStringLiteral("melding"));
  _finishDetail = makeLabel("finishDetail", QString(), this);
  _finishDetail->setAccessibleName(QStringLiteral("toelichting"));
  auto* finishTexts = makeStack("finishTexts", this, {_finishMessage, _finishDetail});
  _finishPanel = makePanel("finishPanel", finishPanelHeight, this, {finishTexts});

  _progressTimer = new QTimer(this);
  _progressTimer->setSingleShot(true);
  connect(_progressTimer, &QTimer::timeout, this, [this] { _runTookLong(); });

  // The panels sit centred as a group; a hidden panel takes no room. Content larger than the
  // window (a very long list of files) scrolls instead of being cut off.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("content"));
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
  contentLayout->setSpacing(0);
  contentLayout->addStretch(1);
  for (QWidget* panel : {_choosePanel, _chosenPanel, _finishPanel}) {
    panel->setParent(content);
    contentLayout->addWidget(panel, 0, Qt::AlignHCenter);
  }
  contentLayout->addStretch(1);

  auto* body = new QScrollArea(this);
  body->setObjectName(QStringLiteral("body"));
  body->setFrameShape(QFrame::NoFrame);
  body->setFocusPolicy(Qt::NoFocus);  // Tab goes from button to button
  body->setWidgetResizable(true);
  body->setWidget(content);
  body->viewport()->setBackgroundRole(QPalette::Window);
  content->setBackgroundRole(QPalette::Window);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(titleBar);
  layout->addWidget(body, 1);

  setTabOrder(_chooseButton, _makeButton);
  connect(_chooseButton, &QPushButton::clicked, this, &MyHomePage::ON_SelectSpreadsheet);
  connect(_makeButton, &QPushButton::clicked, this, &MyHomePage::ON_makeBriefingFiles);
}

// Nothing may leave a handler into the event loop: failures go to the diagnostic output.
void MyHomePage::ON_SelectSpreadsheet() {
  try {
    _chooser->chooseFiles(Spreadsheet::getSupportedFileExtensions(),
                          [page = QPointer<MyHomePage>(this)](std::vector<std::string> files) {
                            // A dialog may outlive the page; its files then have nowhere to go.
                            if (page) page->_takeChoice(std::move(files));
                          });
  } catch (const std::exception& error) {
    reportFailure("The open-file dialog failed", &error);
  } catch (...) {
    reportFailure("The open-file dialog failed", nullptr);
  }
}

// The run goes on a worker thread; the window stays responsive and hears of the run's progress
// and end through its event loop.
void MyHomePage::ON_makeBriefingFiles() {
  try {
    // The page waits for the run before it goes, so the run never calls a page that is gone.
    const bool started = _state.startBriefingRun([this] {
      QMetaObject::invokeMethod(
          this, [this] { _runChanged(); }, Qt::QueuedConnection);
    });
    if (!started) return;
    _progressTimer->start(std::chrono::milliseconds(progressDelay));
    _render();
  } catch (const std::exception& error) {
    reportFailure("The briefing run failed", &error);
  } catch (...) {
    reportFailure("The briefing run failed", nullptr);
  }
}

void MyHomePage::_runChanged() {
  try {
    const std::optional<bool> finished = _state.finishRun();
    if (finished) {
      _progressTimer->stop();
      _setBusyCursor(false);
      if (*finished) QTimer::singleShot(_finishDelay, this, [this] { _finishTimedOut(); });
    }
    _render();
    // The make button comes back after a failed run, and with it the keyboard's focus.
    if (finished && _state.chosenVisible() && isActiveWindow()) _makeButton->setFocus(Qt::OtherFocusReason);
  } catch (const std::exception& error) {
    reportFailure("The briefing run failed", &error);
  }
}

void MyHomePage::_runTookLong() {
  if (!_state.running()) return;
  _state.runTookLong();
  _setBusyCursor(true);
  _render();
}

void MyHomePage::_setBusyCursor(bool busy) {
  if (busy == _busyCursor) return;
  _busyCursor = busy;
  if (busy) {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MyHomePage::_stopRun() {
  _state.stopRun();
  _progressTimer->stop();
  _setBusyCursor(false);
}

// Closing during a run lets the file under way finish; no further file is read.
void MyHomePage::closeEvent(QCloseEvent* event) {
  if (_state.running()) {
    _setBusyCursor(true);
    _stopRun();
  }
  QWidget::closeEvent(event);
}

void MyHomePage::dragEnterEvent(QDragEnterEvent* event) {
  try {
    if (!supportedDroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
  } catch (const std::exception& error) {
    reportFailure("Reading the dropped files failed", &error);
  }
}

// Dropped files count as a choice made in the dialog; files of other kinds are left out.
void MyHomePage::dropEvent(QDropEvent* event) {
  try {
    std::vector<std::string> files = supportedDroppedFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    _takeChoice(std::move(files));
  } catch (const std::exception& error) {
    reportFailure("Reading the dropped files failed", &error);
  }
}

void MyHomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Room for a vertical scroll bar stays free, so that wrapping never needs a horizontal one.
  const int available = width() - 2 * contentMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  _runErrors->setFixedWidth(std::clamp(available, errorLinesMinimumWidth, errorLinesWidth));
}

void MyHomePage::_takeChoice(std::vector<std::string> files) {
  try {
    if (_state.takeChoice(std::move(files))) _render();
  } catch (const std::exception& error) {
    reportFailure("Taking the chosen files failed", &error);
  }
}

void MyHomePage::_finishTimedOut() {
  try {
    _state.finishTimedOut();
    _render();
  } catch (const std::exception& error) {
    reportFailure("Showing the choose panel again failed", &error);
  }
}

void MyHomePage::_render() {
  _chosenFiles->setText(fromUtf8(_state.chosenFilesText()));
  QString errors;
  for (const std::string& line : _state.runErrors()) {
    if (!errors.isEmpty()) errors += QLatin1Char('\n');
    errors += fromUtf8(line);
  }
  _runErrors->setText(errors);
  _runErrors->setVisible(!errors.isEmpty());
  const std::string progress = _state.progressText();
  _runProgress->setText(fromUtf8(progress));
  _runProgress->setVisible(!progress.empty());
  _makeButton->setEnabled(!_state.running());
  _finishMessage->setText(fromUtf8(_state.finishMsg()));
  _finishDetail->setText(fromUtf8(_state.finishDetail()));
  _finishDetail->setVisible(!_state.finishDetail().empty());

  // Keyboard use: when the focused button goes, the button shown in its place takes the focus.
  const QWidget* focused = focusWidget();
  const bool focusGoes = focused == nullptr || (focused == _chooseButton && !_state.chooseVisible()) ||
                         (focused == _makeButton && !_state.chosenVisible());

  _choosePanel->setVisible(_state.chooseVisible());
  _chosenPanel->setVisible(_state.chosenVisible());
  _finishPanel->setVisible(_state.finishVisible());

  if (focusGoes) {
    if (_state.chosenVisible()) {
      _makeButton->setFocus(Qt::OtherFocusReason);
    } else if (_state.chooseVisible()) {
      _chooseButton->setFocus(Qt::OtherFocusReason);
    }
  }
}

}  // namespace vellor
