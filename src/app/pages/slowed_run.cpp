// A briefing run slowed down per file, for the screenshots of a run in progress.
#include "app/pages/slowed_run.h"

#include <thread>

namespace vellor {

namespace {

// Passes everything on to the page's listener and waits after each announced file.
class SlowingListener : public BriefingRunListener {
 public:
  SlowingListener(BriefingRunListener& inner, std::chrono::milliseconds perFile)
      : _inner(inner), _perFile(perFile) {}

  void fileStarted(std::size_t index, std::size_t count, const std::string& file) override {
    _inner.fileStarted(index, count, file);
    constexpr std::chrono::milliseconds step{50};
    for (std::chrono::milliseconds waited{0}; waited < _perFile && !_inner.stopRequested(); waited += step) {
      std::this_thread::sleep_for(step);
    }
  }
  bool stopRequested() override { return _inner.stopRequested(); }

 private:
  BriefingRunListener& _inner;
  std::chrono::milliseconds _perFile;
};

}  // namespace

BriefingRun slowedBriefingRun(std::chrono::milliseconds perFile) {
  return [perFile](const std::vector<std::string>& files, BriefingReport& report,
                   BriefingRunListener& listener) {
    SlowingListener slowing(listener, perFile);
    return SpreadsheetHandler(files.front()).makeBriefingFiles(files, report, &slowing);
  };
}

}  // namespace vellor
