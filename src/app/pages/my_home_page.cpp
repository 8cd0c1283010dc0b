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
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/pages/home_page_look.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

using Look = HomePageLook;

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A colour of the look as a style sheet writes it: "#2e5c8a".
QString styleColour(std::uint32_t rgb) { return QColor(static_cast<QRgb>(rgb)).name(); }

QString latin1(const char* text) { return QString::fromLatin1(text); }

Qt::Alignment alignmentOf(ControlAlignment alignment) {
  return alignment == ControlAlignment::left ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
}

QLabel* makeLabel(const ControlDescription& control, QWidget* parent) {
  auto* label = new QLabel(control.text != nullptr ? fromUtf8(control.text) : QString(), parent);
  label->setObjectName(latin1(control.objectName));
  label->setTextFormat(Qt::PlainText);  // paths and error texts are shown as they are
  label->setAlignment(alignmentOf(control.alignment));
  if (control.accessibleName != nullptr) label->setAccessibleName(fromUtf8(control.accessibleName));
  if (control.selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (control.role == ControlRole::errorLines) {
    label->setWordWrap(true);  // a read failure's text can be long; the window stays its width
    label->setStyleSheet(
        QStringLiteral("QLabel#%1 { color: %2; }").arg(label->objectName(), styleColour(Look::errorText)));
  }
  return label;
}

QPushButton* makeButton(const ControlDescription& control, QWidget* parent) {
  const QString text = fromUtf8(control.text);
  auto* button = new QPushButton(text, parent);
  button->setObjectName(latin1(control.objectName));
  button->setAccessibleName(text);
  button->setAccessibleDescription(fromUtf8(control.accessibleDescription));
  button->setFocusPolicy(Qt::StrongFocus);
  // Enter and Return press a focused button, as Space does, also outside a dialog.
  button->setAutoDefault(control.role == ControlRole::button);
  if (control.role == ControlRole::link) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { border: none; color: palette(link); "
                                         "text-decoration: underline; padding: 2px; }")
                              .arg(button->objectName()));
  }
  return button;
}

// A vertical box without margins or room between its widgets.
QVBoxLayout* makeColumn(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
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
  QWidget* titleBar = _buildTitleBar();

  // The panels sit centred as a group; a hidden panel takes no room. Content larger than the
  // window (a very long list of files) scrolls instead of being cut off.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("content"));
  QVBoxLayout* contentLayout = makeColumn(content);
  const int margin = HomePageDescription::contentMargin;
  contentLayout->setContentsMargins(margin, margin, margin, margin);
  contentLayout->addStretch(1);
  for (const PanelDescription& panel : HomePageDescription::panels) {
    contentLayout->addWidget(_buildPanel(panel, content), 0, Qt::AlignHCenter);
  }
  contentLayout->addStretch(1);

  _progressTimer = new QTimer(this);
  _progressTimer->setSingleShot(true);
  connect(_progressTimer, &QTimer::timeout, this, [this] { _runTookLong(); });

  auto* body = new QScrollArea(this);
  body->setObjectName(QStringLiteral("body"));
  body->setFrameShape(QFrame::NoFrame);
  body->setFocusPolicy(Qt::NoFocus);  // Tab goes from button to button
  body->setWidgetResizable(true);
  body->setWidget(content);
  body->viewport()->setBackgroundRole(QPalette::Window);
  content->setBackgroundRole(QPalette::Window);

  QVBoxLayout* layout = makeColumn(this);
  layout->addWidget(titleBar);
  layout->addWidget(body, 1);

  QPushButton* chooseButton = _button(HomePageControl::chooseButton);
  QPushButton* folderLink = _button(HomePageControl::folderLink);
  QPushButton* makeButton = _button(HomePageControl::makeButton);
  setTabOrder(chooseButton, folderLink);
  setTabOrder(folderLink, makeButton);
  connect(chooseButton, &QPushButton::clicked, this, &MyHomePage::ON_SelectSpreadsheet);
  connect(folderLink, &QPushButton::clicked, this, &MyHomePage::ON_openBriefingFolder);
  connect(makeButton, &QPushButton::clicked, this, &MyHomePage::ON_makeBriefingFiles);
}

QWidget* MyHomePage::_buildTitleBar() {
  auto* titleBar = new QLabel(title, this);
  titleBar->setObjectName(QStringLiteral("titleBar"));
  titleBar->setTextFormat(Qt::PlainText);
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
  return titleBar;
}

// A panel whose items are spread evenly over its height: equal room above, between and below.
// It keeps its height unless its content needs more (a long list or many error lines).
QWidget* MyHomePage::_buildPanel(const PanelDescription& description, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(latin1(description.objectName));
  panel->setMinimumHeight(description.height);
  panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  QVBoxLayout* layout = makeColumn(panel);
  for (const ItemDescription& item : description.items) {
    layout->addStretch(1);
    layout->addWidget(_buildItem(item, panel), 0, Qt::AlignHCenter);
  }
  layout->addStretch(1);
  _panels[indexOf(description.panel)] = panel;
  return panel;
}

// One control, or controls stacked without room between them: one item of a panel, as one text
// of a few lines.
QWidget* MyHomePage::_buildItem(const ItemDescription& item, QWidget* parent) {
  if (item.controls.size() == 1) return _buildControl(*item.controls.begin(), parent);
  auto* stack = new QWidget(parent);
  stack->setObjectName(latin1(item.objectName));
  QVBoxLayout* layout = makeColumn(stack);
  for (const HomePageControl control : item.controls) {
    layout->addWidget(_buildControl(control, stack), 0, Qt::AlignHCenter);
  }
  return stack;
}

QWidget* MyHomePage::_buildControl(HomePageControl control, QWidget* parent) {
  const ControlDescription& description = HomePageDescription::control(control);
  QWidget* widget = isButton(description.role) ? static_cast<QWidget*>(makeButton(description, parent))
                                               : makeLabel(description, parent);
  _controls[indexOf(control)] = widget;
  return widget;
}

QPushButton* MyHomePage::_button(HomePageControl control) const {
  return static_cast<QPushButton*>(_controls[indexOf(control)]);
}

QLabel* MyHomePage::_label(HomePageControl control) const {
  return static_cast<QLabel*>(_controls[indexOf(control)]);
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
    if (finished && _state.chosenVisible() && isActiveWindow()) {
      _button(HomePageControl::makeButton)->setFocus(Qt::OtherFocusReason);
    }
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
  const int available =
      width() - 2 * HomePageDescription::contentMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  _label(HomePageControl::runErrors)
      ->setFixedWidth(std::clamp(available, HomePageDescription::errorLinesMinimumWidth,
                                 HomePageDescription::errorLinesWidth));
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
  for (const ControlDescription& control : HomePageDescription::controls) {
    QWidget* widget = _controls[indexOf(control.control)];
    if (control.text == nullptr) _label(control.control)->setText(fromUtf8(_state.text(control.control)));
    // Only a change is passed on, so a control is shown or hidden explicitly only once it has to.
    const bool shown = _state.shows(control.control);
    if (widget->isHidden() == shown) widget->setVisible(shown);
  }
  QPushButton* makeButton = _button(HomePageControl::makeButton);
  makeButton->setEnabled(!_state.running());

  // Keyboard use: when the focused button goes, the button shown in its place takes the focus.
  const QWidget* focused = focusWidget();
  const bool focusGoes = focused == nullptr ||
                         (focused == _button(HomePageControl::chooseButton) && !_state.chooseVisible()) ||
                         (focused == makeButton && !_state.chosenVisible());
  for (const PanelDescription& panel : HomePageDescription::panels) {
    _panels[indexOf(panel.panel)]->setVisible(_state.shows(panel.panel));
  }
  if (focusGoes) _moveFocus();
}

void MyHomePage::_moveFocus() {
  if (_state.chosenVisible()) {
    _button(HomePageControl::makeButton)->setFocus(Qt::OtherFocusReason);
  } else if (_state.chooseVisible()) {
    _button(HomePageControl::chooseButton)->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace vellor
