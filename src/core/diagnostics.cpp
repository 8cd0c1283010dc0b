// The diagnostic output and the named loggers.
#include "core/diagnostics.h"

#include <iostream>
#include <utility>

namespace vellor {

namespace {

// Function-local statics, so each sink exists on first use whatever the order of static
// initialisation; both start empty.
Diagnostics::OutputSink& outputSink() {
  static Diagnostics::OutputSink sink;
  return sink;
}

Diagnostics::LogSink& logSink() {
  static Diagnostics::LogSink sink;
  return sink;
}

}  // namespace

void Diagnostics::write(std::string_view line) {
  if (outputSink()) {
    outputSink()(line);
    return;
  }
  std::cerr << line << '\n' << std::flush;
}

Diagnostics::OutputSink Diagnostics::setOutput(OutputSink sink) {
  return std::exchange(outputSink(), std::move(sink));
}

void Diagnostics::log(std::string_view logger, LogLevel level, std::string_view message) {
  // Without an attached sink the record is dropped.
  if (logSink()) logSink()(logger, level, message);
}

Diagnostics::LogSink Diagnostics::setLogSink(LogSink sink) {
  return std::exchange(logSink(), std::move(sink));
}

bool Diagnostics::hasLogSink() { return static_cast<bool>(logSink()); }

DiagnosticCapture::DiagnosticCapture() {
  // The new sink keeps each line, then passes it to the sink it replaced, or to stderr when that
  // was empty, so output still appears while captured.
  _previous = Diagnostics::setOutput([this](std::string_view line) {
    _lines.emplace_back(line);
    if (_previous) {
      _previous(line);
    } else {
      std::cerr << line << '\n' << std::flush;
    }
  });
}

// Puts back the replaced sink; nested captures unwind correctly only when ended in reverse order
// of creation.
DiagnosticCapture::~DiagnosticCapture() { Diagnostics::setOutput(std::move(_previous)); }

}  // namespace vellor
