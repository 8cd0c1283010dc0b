// The diagnostic output and the named loggers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {

enum class LogLevel { info, warning, severe };

// The diagnostic output (stderr unless replaced) and the named loggers.
// Loggers have no sink by default: records go nowhere until one is attached.
class Diagnostics {
 public:
  using OutputSink = std::function<void(std::string_view line)>;
  using LogSink = std::function<void(std::string_view logger, LogLevel level, std::string_view message)>;

  // Writes one line to the diagnostic output.
  static void write(std::string_view line);
  // Replaces the diagnostic output; an empty function restores stderr. Returns the previous sink.
  static OutputSink setOutput(OutputSink sink);

  static void log(std::string_view logger, LogLevel level, std::string_view message);
  // Attaches a sink to every logger; an empty function detaches it. Returns the previous sink.
  static LogSink setLogSink(LogSink sink);
  // Whether a sink is attached: without one, a record goes nowhere.
  static bool hasLogSink();
};

// A named logger, as in "Sheet".
class Logger {
 public:
  explicit Logger(std::string name) : _name(std::move(name)) {}
  const std::string& name() const { return _name; }
  void severe(std::string_view message) const { Diagnostics::log(_name, LogLevel::severe, message); }

 private:
  std::string _name;
};

// Collects the lines written to the diagnostic output while it lives, still passing them on.
class DiagnosticCapture {
 public:
  DiagnosticCapture();
  ~DiagnosticCapture();
  DiagnosticCapture(const DiagnosticCapture&) = delete;
  DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;
  const std::vector<std::string>& lines() const { return _lines; }

 private:
  std::vector<std::string> _lines;
  Diagnostics::OutputSink _previous;
};

}  // namespace vellor
