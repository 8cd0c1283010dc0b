// The Qt home page: draws the page state and passes the operator's actions to it.
#include "app/pages/my_home_page.h"

#include <QAccessible>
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

#include "app/pages/accessible_text.h"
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

// A vertical box without margins or room between its widgets.
QVBoxLayout* makeColumn(QWidget* owner) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// The role in which a screen reader meets a text that the page state fills, or one of its lines.
QAccessible::Role accessibleRole(const ControlDescription& control) {
  switch (control.announcement) {
    case Announcement::alert:
      return QAccessible::AlertMessage;
    case Announcement::status:
      return QAccessible::StatusBar;
    case Announcement::none:
      break;
  }
  return control.lineByLine ? QAccessible::ListItem : QAccessible::StaticText;
}

// A label, or one line of a text read line by line. Its name for a screen reader is what it shows.
QLabel* makeLabel(const ControlDescription& control, QWidget* parent) {
  auto* label = new QLabel(parent);
  // The role comes first: Qt makes a widget's interface once, at the first event it sends.
  if (control.text == nullptr) AccessibleText::setRole(label, accessibleRole(control));
  label->setObjectName(latin1(control.objectName) +
                       (control.lineByLine ? QStringLiteral("Line") : QString()));
  label->setTextFormat(Qt::PlainText);  // paths and error texts are shown as they are
  label->setAlignment(alignmentOf(control.alignment));
  if (control.text != nullptr) label->setText(fromUtf8(control.text));
  if (control.selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Tab reaches it; a panel's focus rests on it. Set after the selection, which changes it.
  if (HomePageDescription::takesFocus(control.control)) label->setFocusPolicy(Qt::TabFocus);
  // A read failure's text can be long; the window stays its width.
  if (control.role == ControlRole::errorLines) label->setWordWrap(true);
  return label;
}

// The holder of a text's lines, one label each below the other, made as the lines come. A focused
// line shows in the selection's colours: Tab goes from line to line.
QWidget* makeLines(const ControlDescription& control, QWidget* parent) {
  auto* lines = new QWidget(parent);
  AccessibleText::setRole(lines, QAccessible::List);
  lines->setObjectName(latin1(control.objectName));
  QString style = QStringLiteral(
      "QLabel:focus { background-color: palette(highlight); color: "
      "palette(highlighted-text); }");
  if (control.role == ControlRole::errorLines) {
    style.prepend(QStringLiteral("QLabel { color: %1; } ").arg(styleColour(Look::errorText)));
  }
  lines->setStyleSheet(style);
  makeColumn(lines);
  return lines;
}

QPushButton* makeButton(const ControlDescription& control, QWidget* parent) {
  // "&Kies": Alt+K presses it, and a screen reader offers the key with the name "Kies".
  auto* button = new QPushButton(fromUtf8(markedText(control)), parent);
  button->setObjectName(latin1(control.objectName));
  button->setAccessibleDescription(fromUtf8(control.accessibleDescription));
  button->setFocusPolicy(Qt::StrongFocus);
  // Enter and Return press a focused button, as Space does, also outside a dialog.
  button->setAutoDefault(true);
  if (control.role == ControlRole::link) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { border: none; color: palette(link); "
                                         "text-decoration: underline; padding: 2px; }")
                              .arg(button->objectName()));
  }
  return button;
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
  AccessibleText::installFactory();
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

  _orderTabs();
  connect(_button(HomePageControl::chooseButton), &QPushButton::clicked, this,
          &MyHomePage::ON_SelectSpreadsheet);
  connect(_button(HomePageControl::folderLink), &QPushButton::clicked, this,
          &MyHomePage::ON_openBriefingFolder);
  connect(_button(HomePageControl::makeButton), &QPushButton::clicked, this,
          &MyHomePage::ON_makeBriefingFiles);
}

QWidget* MyHomePage::_buildTitleBar() {
  auto* titleBar = new QLabel(title, this);
  titleBar->setObjectName(QStringLiteral("titleBar"));
  titleBar->setTextFormat(Qt::PlainText);
  titleBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
  QWidget* widget = nullptr;
  if (isButton(description.role)) {
    widget = makeButton(description, parent);
  } else if (description.lineByLine) {
    widget = makeLines(description, parent);
  } else {
    widget = makeLabel(description, parent);
  }
  _controls[indexOf(control)] = widget;
  return widget;
}

// Tab goes through the controls in the order of the description, and through a text's lines in
// their order.
void MyHomePage::_orderTabs() {
  QWidget* previous = nullptr;
  for (const ControlDescription& control : HomePageDescription::controls) {
    if (!HomePageDescription::takesFocus(control.control)) continue;
    std::vector<QWidget*> stops;
    if (control.lineByLine) {
      const std::vector<QLabel*>& lines = _lines[indexOf(control.control)];
      stops.assign(lines.begin(), lines.end());
    } else {
      stops.push_back(_controls[indexOf(control.control)]);
    }
    for (QWidget* stop : stops) {
      if (previous != nullptr) setTabOrder(previous, stop);
      previous = stop;
    }
  }
}

// Shows the text's lines, one label each; labels are made as more lines come and hidden when
// fewer do, their texts emptied, so that a line that comes again is a change a screen reader hears.
void MyHomePage::_showLines(HomePageControl control, const std::vector<std::string>& lines) {
  std::vector<QLabel*>& labels = _lines[indexOf(control)];
  QWidget* holder = _controls[indexOf(control)];
  const bool adding = labels.size() < lines.size();
  while (labels.size() < lines.size()) {
    labels.push_back(makeLabel(HomePageDescription::control(control), holder));
    holder->layout()->addWidget(labels.back());
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const bool shown = i < lines.size();
    labels[i]->setText(shown ? fromUtf8(lines[i]) : QString());
    if (labels[i]->isHidden() == shown) labels[i]->setVisible(shown);
  }
  if (!adding) return;
  _orderTabs();
  // New lines take their room now, as a label's new text does, not once the events are handled.
  holder->layout()->activate();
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
  _controls[indexOf(HomePageControl::runErrors)]->setFixedWidth(std::clamp(
      available, HomePageDescription::errorLinesMinimumWidth, HomePageDescription::errorLinesWidth));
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
    if (control.lineByLine) {
      _showLines(control.control, _state.lines(control.control));
    } else if (control.text == nullptr) {
      _label(control.control)->setText(fromUtf8(_state.text(control.control)));
    }
    // Only a change is passed on, so a control is shown or hidden explicitly only once it has to.
    const bool shown = _state.shows(control.control);
    if (widget->isHidden() == shown) widget->setVisible(shown);
  }
  QPushButton* makeButton = _button(HomePageControl::makeButton);
  // Disabling the focused button would leave the keyboard nowhere: the page keeps it meanwhile.
  if (_state.running() && focusWidget() == makeButton) setFocus(Qt::OtherFocusReason);
  makeButton->setEnabled(!_state.running());

  // Keyboard use: when the focused control goes with its panel, the panel shown in its place
  // takes the focus.
  const bool focusGoes = _focusGoes();
  for (const PanelDescription& panel : HomePageDescription::panels) {
    _panels[indexOf(panel.panel)]->setVisible(_state.shows(panel.panel));
  }
  if (focusGoes) _moveFocus();
  _announce();
}

// Whether the focus is nowhere, on the page itself, or on a control that the state hides.
bool MyHomePage::_focusGoes() const {
  const QWidget* focused = focusWidget();
  if (focused == nullptr) return true;
  for (const ControlDescription& control : HomePageDescription::controls) {
    const QWidget* widget = _controls[indexOf(control.control)];
    if (widget == focused || widget->isAncestorOf(focused)) {
      return !_state.shows(HomePageDescription::panelOf(control.control)) || !_state.shows(control.control);
    }
  }
  return true;
}

void MyHomePage::_moveFocus() {
  for (const PanelDescription& panel : HomePageDescription::panels) {
    if (_state.shows(panel.panel)) _controls[indexOf(panel.focus)]->setFocus(Qt::OtherFocusReason);
  }
}

// A screen reader says at once what a run has to tell, when it appears or changes: the message,
// the explanation under it and each error line. A status line (the progress) needs nothing more
// than the change of its text, which every label reports.
void MyHomePage::_announce() {
  for (const ControlDescription& control : HomePageDescription::controls) {
    if (control.announcement != Announcement::alert) continue;
    std::vector<QLabel*> labels = _lines[indexOf(control.control)];
    if (!control.lineByLine) labels.assign(1, _label(control.control));
    for (QLabel* label : labels) {
      const QString shown = label->isVisible() ? label->text() : QString();
      QString& heard = _heard[label];
      if (shown == heard) continue;
      heard = shown;
      if (!shown.isEmpty()) AccessibleText::alert(label);
    }
  }
}

}  // namespace vellor
