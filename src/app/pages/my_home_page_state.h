// The home page's state, free of any toolkit: the chosen files, the run and its message.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/handlers/briefing_worker.h"
#include "app/handlers/file_checks.h"
#include "app/handlers/spreadsheet_handler.h"
#include "app/pages/home_page_description.h"

namespace vellor {

// The home page's state and its transitions, free of the toolkit: the page draws itself from it.
class MyHomePageState {
 public:
  MyHomePageState();
  // Without a run (an empty function) the page runs SpreadsheetHandler's; without a check it checks
  // the chosen files with SpreadsheetHandler::checkFile.
  explicit MyHomePageState(BriefingRun run, FileCheck check = nullptr);
  // A run still under way is stopped between two files and waited for, and so is the check of the
  // file under way.
  ~MyHomePageState();
  MyHomePageState(const MyHomePageState&) = delete;
  MyHomePageState& operator=(const MyHomePageState&) = delete;

  const std::vector<std::string>& spreadsheet() const { return _spreadsheet; }
  bool chooseVisible() const { return _chooseVisible; }
  bool chosenVisible() const { return _chosenVisible; }
  bool finishVisible() const { return _finishVisible; }
  const std::string& finishMsg() const { return _finishMsg; }
  // The line under the message: which file had another number of headers; empty otherwise.
  const std::string& finishDetail() const { return _finishDetail; }
  // What the last failed run reported, each line beginning "Fout: "; empty after a choice, at the
  // start of a run and after a run that returned its message.
  const std::vector<std::string>& runErrors() const { return _runErrors; }
  // The line under the message of a run that wrote every briefing: "De briefingen staan in " + the
  // folder; empty otherwise.
  std::string finishFolderText() const;
  // The folder the last run that wrote every briefing wrote into; empty before such a run and
  // after a new choice.
  const std::string& briefingFolder() const { return _briefingFolder; }
  // The choose panel offers to open that folder, from the end of that run until the next choice.
  bool folderLinkVisible() const { return _chooseVisible && !_briefingFolder.empty(); }

  // A run is under way on its worker thread: the make button is disabled meanwhile.
  bool running() const { return _worker.running(); }
  // The run has gone on long enough to show its progress (and a busy cursor).
  bool progressVisible() const { return running() && _progressVisible; }
  // "Bezig: 3 van 10 — week-12.xlsx" while the progress shows, else empty.
  std::string progressText() const;

  // Whether the panel shows.
  bool shows(HomePagePanel panel) const;
  // Whether the control shows in its panel; the panel itself may be hidden.
  bool shows(HomePageControl control) const;
  // What the control shows: its fixed text, or what the state puts in it. Its lines are joined
  // with `lineBreak`.
  std::string text(HomePageControl control, std::string_view lineBreak = "\n") const;
  // What the control shows, line by line: a line for each chosen file, each of a failed run's
  // lines (none when it has none); any other control's text as its one line.
  std::vector<std::string> lines(HomePageControl control) const;

  // Files returned by a dialog, in its order. Nothing happens for an empty choice; otherwise the
  // list goes to the diagnostic output and replaces the previous one, and the chosen-files panel
  // takes the choose panel's place. Returns whether the state changed. A run under way goes on
  // with the files it was started with.
  bool takeChoice(std::vector<std::string> files);
  // Checks the chosen files one after the other on a worker thread, as the run would read them:
  // each line of chosenFilesText then ends in what its check found. `changed` is called on the
  // worker thread whenever a line changes; the window passes it on to its own thread and redraws.
  // The checks of an earlier choice are cancelled; those of a file under way end with that file.
  // A run waits for the file under way before it reads, so no file is read twice at once.
  void startChecks(std::function<void()> changed);
  // Cancels the checks: the one under way is waited for, the others never happen, and their lines
  // lose their "wordt gecontroleerd…". Verdicts already shown stay.
  void stopChecks();
  // Runs the briefing over the chosen files within the call. When the run returns its message,
  // the message panel takes the chosen-files panel's place and this returns true: the caller then
  // starts the timer that calls finishTimedOut. When the run ends with an error, that error goes
  // to the diagnostic output, only the run's error lines change, and this returns false.
  bool makeBriefingFiles();
  // Starts the same run on a worker thread; false when nothing is chosen or a run is under way.
  // `changed` is called on the worker thread whenever the run moves to the next file and once when
  // it is over; the window passes it on to its own thread, redraws and calls finishRun there.
  bool startBriefingRun(std::function<void()> changed);
  // The run has taken long enough (about half a second): its progress shows from now on.
  void runTookLong();
  // Takes the outcome of a run started by startBriefingRun once it is over, as makeBriefingFiles
  // does: true when the message panel now shows, false when the run ended with an error. Nothing
  // while the run goes on or when none was started.
  std::optional<bool> finishRun();
  // The window closes: the run finishes its current file, reads no further file and is waited
  // for; its outcome is dropped.
  void stopRun();
  // The message has been shown long enough: back to the choose panel.
  void finishTimedOut();

  // "File: '" + path + "'" for every chosen file, one per line, each followed by " — " and what
  // its check found once it has found something ("14 kolommen, 1.203 rijen", "13 kolommen; 14
  // verwacht", or the failed run's sentence without its advice: "het bestand is beveiligd met een
  // wachtwoord"), or "wordt gecontroleerd…" while a large file is checked.
  std::string chosenFilesText() const;
  // The same lines, one for each chosen file.
  std::vector<std::string> chosenFileLines() const;
  // What a check found, as the chosen panel shows it after the path.
  static std::string verdictText(const FileVerdict& verdict);
  // "[File: 'a', File: 'b']", the form in which a choice goes to the diagnostic output.
  static std::string choiceText(const std::vector<std::string>& files);
  // The dropped paths that count as a choice: files (not folders) that a spreadsheet admits by
  // their extension (Spreadsheet::isSupportedFile), in the order of the drop.
  static std::vector<std::string> supportedFiles(std::vector<std::string> paths);
  // The files the window was started with (the file manager's "Open with" or "Send to"): each
  // made absolute against the working folder, then kept as a drop's paths are.
  static std::vector<std::string> openedFiles(const std::vector<std::string>& arguments);

 private:
  MyHomePageState(BriefingRun run, FileCheck check, const std::shared_ptr<std::mutex>& reading);

  std::vector<std::string> _spreadsheet;
  bool _chooseVisible = true;
  bool _chosenVisible = false;
  bool _finishVisible = false;
  std::string _finishMsg;
  std::string _finishDetail;
  std::vector<std::string> _runErrors;
  std::string _briefingFolder;
  bool _progressVisible = false;

  BriefingWorker _worker;
  FileChecks _checks;

  // Applies what a run gave: its message, or the error that ended it.
  bool _takeOutcome(const std::vector<std::string>& files, BriefingOutcome outcome);
  bool _showOutcome(const std::vector<std::string>& files, BriefingOutcome outcome);
};

}  // namespace vellor
