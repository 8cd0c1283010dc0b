#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

#include "app/pages/file_chooser.h"
#include "app/pages/my_home_page_state.h"

class QDragEnterEvent;
class QDropEvent;
class QResizeEvent;
class QLabel;
class QPushButton;

namespace vellor {

// The one page of the tool: choose files, run the briefing, read the run's message.
class MyHomePage : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds messageDuration{4000};

  // `chooser` opens the open-file dialogs; the message stays on the screen for `finishDelay`.
  MyHomePage(QString title, std::unique_ptr<FileChooser> chooser,
             std::chrono::milliseconds finishDelay = messageDuration, QWidget* parent = nullptr);
  ~MyHomePage() override;

  const MyHomePageState& state() const { return _state; }

  const QString title;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void ON_SelectSpreadsheet();
  void ON_makeBriefingFiles();

 private:
  MyHomePageState _state;
  std::unique_ptr<FileChooser> _chooser;
  std::chrono::milliseconds _finishDelay;

  QWidget* _choosePanel = nullptr;
  QPushButton* _chooseButton = nullptr;
  QWidget* _chosenPanel = nullptr;
  QLabel* _chosenFiles = nullptr;
  QPushButton* _makeButton = nullptr;
  QLabel* _runErrors = nullptr;
  QWidget* _finishPanel = nullptr;
  QLabel* _finishMessage = nullptr;

  void _build();
  void _takeChoice(std::vector<std::string> files);
  void _finishTimedOut();
  void _render();
};

}  // namespace vellor
