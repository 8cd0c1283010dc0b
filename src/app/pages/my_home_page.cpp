// The Qt home page: draws the page state and passes the operator's actions to it.
#include "app/pages/my_home_page.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/pages/home_page_look.h"
#include "app/pages/home_page_texts.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

using Look = HomePageLook;
using Texts = HomePageTexts;

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A colour of the look as a style sheet writes it: "#2e5c8a".
QString styleColour(std::uint32_t rgb) { return QColor(static_cast<QRgb>(rgb)).name(); }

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
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
  }
  return MyHomePageState::supportedFiles(std::move(paths));
}

}  // namespace

MyHomePage::MyHomePage(QString pageTitle, std::unique_ptr<FileChooser> chooser,
                       std::chrono::milliseconds finishDelay, QWidget* parent, BriefingRun run,
                       FileCheck check)
    : QWidget(parent),
      title(std::move(pageTitle)),
      _state(std::move(run), std::move(check)),
      _chooser(std::move(chooser)),
      _finishDelay(finishDelay) {
  setObjectName(QStringLiteral("homePage"));
  setWindowTitle(title);
  setAcceptDrops(true);
  _build();
  _render();
}

MyHomePage::~MyHomePage() {
  _stopRun();
  _state.stopChecks();
}

void MyHomePage::_build() {
  auto* titleBar = makeLabel("titleBar", title, this);
  titleBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titleBar->setAccessibleName(title);
  titleBar->setAutoFillBackground(true);
  titleBar->setStyleSheet(
      QStringLiteral("QLabel#titleBar { background-color: %1; color: %2; font-size: %3pt; "
                     "padding: %4px %5px; }")
          .arg(styleColour(Look::titleBackground), styleColour(Look::titleText))
          .arg(Look::titlePoints)
          .arg(Look::titlePaddingY)
          .arg(Look::titlePaddingX));

  auto* chooseLabel = makeLabel("chooseLabel", fromUtf8(Texts::chooseLabel), this);
  _chooseButton = makeButton("chooseButton", fromUtf8(Texts::chooseButton),
                             fromUtf8(Texts::chooseButtonDescription), this);
  // After a run that wrote its briefings, a link under the button opens their folder.
  _folderLink =
      makeButton("folderLink", fromUtf8(Texts::folderLink), fromUtf8(Texts::folderLinkDescription), this);
  _folderLink->setAutoDefault(false);
  _folderLink->setFlat(true);
  _folderLink->setCursor(Qt::PointingHandCursor);
  _folderLink->setStyleSheet(QStringLiteral(
      "QPushButton#folderLink { border: none; color: palette(link); text-decoration: underline; "
      "padding: 2px; }"));
  auto* chooseActions = makeStack("chooseActions", this, {_chooseButton, _folderLink});
  _choosePanel = makePanel("choosePanel", Look::choosePanelHeight, this, {chooseLabel, chooseActions});

  auto* chosenLabel = makeLabel("chosenLabel", fromUtf8(Texts::chosenLabel), this);
  _chosenFiles = makeLabel("chosenFiles", QString(), this);
  _chosenFiles->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);  // the paths line up under each other
  _chosenFiles->setAccessibleName(fromUtf8(Texts::chosenFilesName));
  _chosenFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _makeButton =
      makeButton("makeButton", fromUtf8(Texts::makeButton), fromUtf8(Texts::makeButtonDescription), this);
  _runErrors = makeLabel("runErrors", QString(), this);
  _runErrors->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _runErrors->setWordWrap(true);  // a read failure's text can be long; the window stays its width
  _runErrors->setAccessibleName(fromUtf8(Texts::runErrorsName));
  _runErrors->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _runErrors->setStyleSheet(
      QStringLiteral("QLabel#runErrors { color: %1; }").arg(styleColour(Look::errorText)));
  // While a run goes on, its progress shows where a failed run's error lines show.
  _runProgress = makeLabel("runProgress", QString(), this);
  _runProgress->setAccessibleName(fromUtf8(Texts::runProgressName));
  auto* runStatus = makeStack("runStatus", this, {_runErrors, _runProgress});
  _chosenPanel = makePanel("chosenPanel", Look::chosenPanelHeight, this,
                           {chosenLabel, _chosenFiles, _makeButton, runStatus});

  _finishMessage = makeLabel("finishMessage", QString(), this);
  _finishMessage->setAccessibleName(fromUtf8(Texts::finishMessageName));
  _finishDetail = makeLabel("finishDetail", QString(), this);
  _finishDetail->setAccessibleName(fromUtf8(Texts::finishDetailName));
  _finishFolder = makeLabel("finishFolder", QString(), this);
  _finishFolder->setAccessibleName(fromUtf8(Texts::finishFolderName));
  _finishFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* finishTexts = makeStack("finishTexts", this, {_finishMessage, _finishDetail, _finishFolder});
  _finishPanel = makePanel("finishPanel", Look::finishPanelHeight, this, {finishTexts});

  _progressTimer = new QTimer(this);
  _progressTimer->setSingleShot(true);
  connect(_progressTimer, &QTimer::timeout, this, [this] { _runTookLong(); });

  // The panels sit centred as a group; a hidden panel takes no room. Content larger than the
  // window (a very long list of files) scrolls instead of being cut off.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("content"));
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(Look::contentMargin, Look::contentMargin, Look::contentMargin,
                                    Look::contentMargin);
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

  setTabOrder(_chooseButton, _folderLink);
  setTabOrder(_folderLink, _makeButton);
  connect(_chooseButton, &QPushButton::clicked, this, &MyHomePage::ON_SelectSpreadsheet);
  connect(_folderLink, &QPushButton::clicked, this, &MyHomePage::ON_openBriefingFolder);
  connect(_makeButton, &QPushButton::clicked, this, &MyHomePage::ON_makeBriefingFiles);
}

void MyHomePage::ON_SelectSpreadsheet() {
  Look::guarded(Look::chooseFailed, [this] {
    _chooser->chooseFiles(Spreadsheet::getSupportedFileExtensions(),
                          [page = QPointer<MyHomePage>(this)](std::vector<std::string> files) {
                            // A dialog may outlive the page; its files then have nowhere to go.
                            if (page) page->_takeChoice(std::move(files));
                          });
  });
}

// The run goes on a worker thread; the window stays responsive and hears of the run's progress
// and end through its event loop.
void MyHomePage::ON_makeBriefingFiles() {
  Look::guarded(Look::runFailed, [this] {
    // The page waits for the run before it goes, so the run never calls a page that is gone.
    const bool started = _state.startBriefingRun([this] {
      QMetaObject::invokeMethod(
          this, [this] { _runChanged(); }, Qt::QueuedConnection);
    });
    if (!started) return;
    _progressTimer->start(std::chrono::milliseconds(Look::progressDelay));
    _render();
  });
}

void MyHomePage::ON_openBriefingFolder() {
  Look::guarded(Look::openFolderFailed, [this] {
    if (!_state.folderLinkVisible()) return;
    const QString folder = fromUtf8(_state.briefingFolder());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
      Look::reportFailure(Look::openFolderFailed, folder.toStdString().c_str());
    }
  });
}

void MyHomePage::_runChanged() {
  Look::guarded(Look::runFailed, [this] {
    const std::optional<bool> finished = _state.finishRun();
    if (finished) {
      _progressTimer->stop();
      _setBusyCursor(false);
      if (*finished) QTimer::singleShot(_finishDelay, this, [this] { _finishTimedOut(); });
    }
    _render();
    // The make button comes back after a failed run, and with it the keyboard's focus.
    if (finished && _state.chosenVisible() && isActiveWindow()) _makeButton->setFocus(Qt::OtherFocusReason);
  });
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
  Look::guarded(Look::dropFailed, [event] {
    if (!supportedDroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
  });
}

// Dropped files count as a choice made in the dialog; files of other kinds are left out.
void MyHomePage::dropEvent(QDropEvent* event) {
  Look::guarded(Look::dropFailed, [this, event] {
    std::vector<std::string> files = supportedDroppedFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    _takeChoice(std::move(files));
  });
}

void MyHomePage::openFiles(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  Look::guarded(Look::openFailed, [&arguments, &files] { files = MyHomePageState::openedFiles(arguments); });
  if (!files.empty()) _takeChoice(std::move(files));
}

void MyHomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Room for a vertical scroll bar stays free, so that wrapping never needs a horizontal one.
  const int available = width() - 2 * Look::contentMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  _runErrors->setFixedWidth(std::clamp(available, Look::errorLinesMinimumWidth, Look::errorLinesWidth));
}

void MyHomePage::_takeChoice(std::vector<std::string> files) {
  Look::guarded(Look::choiceFailed, [this, &files] {
    if (!_state.takeChoice(std::move(files))) return;
    // Each file is checked right away; its line shows what was found once the check is done.
    _state.startChecks([this] {
      QMetaObject::invokeMethod(
          this, [this] { Look::guarded(Look::choiceFailed, [this] { _render(); }); }, Qt::QueuedConnection);
    });
    _render();
  });
}

void MyHomePage::_finishTimedOut() {
  Look::guarded(Look::finishFailed, [this] {
    _state.finishTimedOut();
    _render();
  });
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
  const std::string folder = _state.finishFolderText();
  _finishFolder->setText(fromUtf8(folder));
  _finishFolder->setVisible(!folder.empty());
  _folderLink->setVisible(_state.folderLinkVisible());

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
