#include "app/pages/my_home_page.h"

#include <QApplication>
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

// The synchronous run holds the window; the cursor says so until the run is over.
class BusyCursor {
 public:
  BusyCursor() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The run does not return to the event loop, so the new cursor is sent to the screen now.
    QApplication::sync();
  }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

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
                       std::chrono::milliseconds finishDelay, QWidget* parent)
    : QWidget(parent), title(std::move(pageTitle)), _chooser(std::move(chooser)), _finishDelay(finishDelay) {
  setObjectName(QStringLiteral("homePage"));
  setWindowTitle(title);
  setAcceptDrops(true);
  _build();
  _render();
}

MyHomePage::~MyHomePage() = default;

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
  _chosenPanel =
      makePanel("chosenPanel", chosenPanelHeight, this, {chosenLabel, _chosenFiles, _makeButton, _runErrors});

  _finishMessage = makeLabel("finishMessage", QString(), this);
  _finishMessage->setAccessibleName(QStringLiteral("melding"));
  _finishPanel = makePanel("finishPanel", finishPanelHeight, this, {_finishMessage});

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

void MyHomePage::ON_makeBriefingFiles() {
  try {
    bool finished = false;
    {
      const BusyCursor busy;
      finished = _state.makeBriefingFiles();
    }
    if (finished) QTimer::singleShot(_finishDelay, this, [this] { _finishTimedOut(); });
    _render();
  } catch (const std::exception& error) {
    reportFailure("The briefing run failed", &error);
  } catch (...) {
    reportFailure("The briefing run failed", nullptr);
  }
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
  _finishMessage->setText(fromUtf8(_state.finishMsg()));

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
