#pragma once

#include <string>
#include <vector>

namespace vellor {

// The home page's state and its transitions, free of the toolkit: the page draws itself from it.
class MyHomePageState {
 public:
  const std::vector<std::string>& spreadsheet() const { return _spreadsheet; }
  bool chooseVisible() const { return _chooseVisible; }
  bool chosenVisible() const { return _chosenVisible; }
  bool finishVisible() const { return _finishVisible; }
  const std::string& finishMsg() const { return _finishMsg; }
  // What the last failed run reported, each line beginning "Fout: "; empty after a choice or a
  // run that returned its message.
  const std::vector<std::string>& runErrors() const { return _runErrors; }

  // Files returned by a dialog, in its order. Nothing happens for an empty choice; otherwise the
  // list goes to the diagnostic output and replaces the previous one, and the chosen-files panel
  // takes the choose panel's place. Returns whether the state changed.
  bool takeChoice(std::vector<std::string> files);
  // Runs the briefing over the chosen files. When the run returns its message, the message panel
  // takes the chosen-files panel's place and this returns true: the caller then starts the timer
  // that calls finishTimedOut. When the run ends with an error, that error goes to the diagnostic
  // output, only the run's error lines change, and this returns false.
  bool makeBriefingFiles();
  // The message has been shown long enough: back to the choose panel.
  void finishTimedOut();

  // "File: '" + path + "'" for every chosen file, one per line.
  std::string chosenFilesText() const;
  // "[File: 'a', File: 'b']", the form in which a choice goes to the diagnostic output.
  static std::string choiceText(const std::vector<std::string>& files);

 private:
  std::vector<std::string> _spreadsheet;
  bool _chooseVisible = true;
  bool _chosenVisible = false;
  bool _finishVisible = false;
  std::string _finishMsg;
  std::vector<std::string> _runErrors;
};

}  // namespace vellor
