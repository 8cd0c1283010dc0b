// The Qt home page: draws the page state and passes the operator's actions to it.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/pages/file_chooser.h"
#include "app/pages/home_page_description.h"
#include "app/pages/home_page_look.h"
#include "app/pages/my_home_page_state.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QTimer;
class QResizeEvent;
class QLabel;
class QPushButton;

namespace vellor {

// The one page of the tool: choose files, run the briefing, read the run's message. Its widgets
// are made from HomePageDescription.
class MyHomePage : public QWidget {
  Q_OBJECT

 public:
  // `chooser` opens the open-file dialogs; the message stays on the screen for `finishDelay`.
  // `run` stands in for the briefing run and `check` for the check of each chosen file (tests);
  // without them the page uses SpreadsheetHandler's.
  MyHomePage(QString title, std::unique_ptr<FileChooser> chooser,
             std::chrono::milliseconds finishDelay = HomePageLook::messageDuration, QWidget* parent = nullptr,
             BriefingRun run = nullptr, FileCheck check = nullptr);
  // A run under way finishes its current file first, and so does the check under way.
  ~MyHomePage() override;

  const MyHomePageState& state() const { return _state; }
  // The files the window was started with count as a choice; files of other kinds are left out,
  // as from a drop.
  void openFiles(const std::vector<std::string>& arguments);

  const QString title;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void ON_SelectSpreadsheet();
  void ON_makeBriefingFiles();
  void ON_openBriefingFolder();

 private:
  MyHomePageState _state;
  std::unique_ptr<FileChooser> _chooser;
  std::chrono::milliseconds _finishDelay;

  std::array<QWidget*, homePagePanelCount> _panels{};
  // Each control's widget: a label, a button, or for a text read line by line the holder of its
  // lines' labels.
  std::array<QWidget*, homePageControlCount> _controls{};
  std::array<std::vector<QLabel*>, homePageControlCount> _lines{};
  // What each announced label said when it last appeared or changed; empty while it is hidden.
  QHash<const QLabel*, QString> _heard;
  QTimer* _progressTimer = nullptr;
  bool _busyCursor = false;

  void _build();
  QWidget* _buildTitleBar();
  QWidget* _buildPanel(const PanelDescription& description, QWidget* parent);
  QWidget* _buildItem(const ItemDescription& item, QWidget* parent);
  QWidget* _buildControl(HomePageControl control, QWidget* parent);
  QPushButton* _button(HomePageControl control) const;
  QLabel* _label(HomePageControl control) const;
  void _takeChoice(std::vector<std::string> files);
  void _finishTimedOut();
  void _runChanged();
  void _runTookLong();
  void _stopRun();
  void _setBusyCursor(bool busy);
  void _orderTabs();
  void _showLines(HomePageControl control, const std::vector<std::string>& lines);
  void _render();
  bool _focusGoes() const;
  void _moveFocus();
  void _announce();
};

}  // namespace vellor
