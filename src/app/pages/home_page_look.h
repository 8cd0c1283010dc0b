// The home page's window sizes, title band, colours and timings, shared by the Qt and the Win32
// window.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "core/diagnostics.h"

namespace vellor {

// The home page's look as both windows draw it, free of any toolkit: the window's sizes, the title
// band, the colours and the timings, and how their handlers report a failing step. Its panels and
// texts are in HomePageDescription and HomePageTexts.
struct HomePageLook {
  // Sizes in logical pixels (96 to the inch). The window is large enough for the chosen-files
  // panel with a few long paths, and small enough for any screen.
  static constexpr int initialWidth = 800;
  static constexpr int initialHeight = 560;
  static constexpr int minimumWidth = 420;
  static constexpr int minimumHeight = 320;
  // The title band: the title in this many points, with this room around it.
  static constexpr int titlePoints = 15;
  static constexpr int titlePaddingX = 20;
  static constexpr int titlePaddingY = 14;

  // Colours as 0xRRGGBB.
  static constexpr std::uint32_t titleBackground = 0x2e5c8a;
  static constexpr std::uint32_t titleText = 0xffffff;
  static constexpr std::uint32_t errorText = 0xb00020;

  // How long the run's message stays on the screen.
  static constexpr std::chrono::milliseconds messageDuration{4000};
  // A run that takes longer than this shows its progress and a busy cursor.
  static constexpr std::chrono::milliseconds progressDelay{500};

  // The handlers' steps; a failing step goes to the diagnostic output as "<step>: <error>".
  static constexpr const char* chooseFailed = "The open-file dialog failed";
  static constexpr const char* runFailed = "The briefing run failed";
  static constexpr const char* dropFailed = "Reading the dropped files failed";
  static constexpr const char* choiceFailed = "Taking the chosen files failed";
  static constexpr const char* openFailed = "Reading the files the window was started with failed";
  static constexpr const char* finishFailed = "Showing the choose panel again failed";
  static constexpr const char* openFolderFailed = "Opening the briefings' folder failed";

  // Runs one step of a window's handler. Nothing may leave a handler into the event loop, so a
  // failure is written to the diagnostic output instead.
  template <class Step>
  static void guarded(const char* step, Step&& run) noexcept {
    try {
      std::forward<Step>(run)();
    } catch (const std::exception& error) {
      reportFailure(step, error.what());
    } catch (...) {
      reportFailure(step, "unknown error");
    }
  }

  static void reportFailure(const char* step, const char* error) noexcept {
    try {
      Diagnostics::write(std::string(step) + ": " + error);
    } catch (...) {  // nothing more can be told
    }
  }
};

}  // namespace vellor
