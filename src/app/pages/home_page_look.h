// The home page's texts, sizes and colours, shared by the Qt and the Win32 window.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "core/diagnostics.h"

namespace vellor {

// The home page as both windows draw it, free of any toolkit: its texts, sizes and colours, and
// how their handlers report a failing step. The Qt page and the Win32 window take them from here.
struct HomePageLook {
  static constexpr const char* title = "Vellor - briefing generator";

  // Texts of the panels, top to bottom. The Win32 buttons put '&' before their first letter, so
  // Alt with that letter presses them.
  static constexpr const char* chooseLabel = "Kies de briefingen";
  static constexpr const char* chooseButton = "Kies";
  static constexpr const char* chosenLabel = "gekozen briefingen:";
  static constexpr const char* makeButton = "maak de upload files";
  // Under "Kies" after a run that wrote its briefings, until the next choice.
  static constexpr const char* folderLink = "open de map met de briefingen";

  // What a screen reader says of the texts and buttons whose own text does not say it.
  static constexpr const char* chooseButtonDescription = "Opent een venster om de briefingen te kiezen";
  static constexpr const char* chosenFilesName = "gekozen briefingen";
  static constexpr const char* makeButtonDescription = "Maakt de briefingbestanden van de gekozen briefingen";
  static constexpr const char* runErrorsName = "foutmeldingen";
  static constexpr const char* runProgressName = "voortgang";
  static constexpr const char* finishMessageName = "melding";
  static constexpr const char* finishDetailName = "toelichting";
  static constexpr const char* finishFolderName = "map van de briefingen";
  static constexpr const char* folderLinkDescription =
      "Opent de map met de briefingen in de bestandsbeheerder";

  // Sizes in logical pixels (96 to the inch). The window is large enough for the chosen-files
  // panel with a few long paths, and small enough for any screen.
  static constexpr int initialWidth = 800;
  static constexpr int initialHeight = 560;
  static constexpr int minimumWidth = 420;
  static constexpr int minimumHeight = 320;
  // A panel keeps its height unless its content needs more (a long list or many error lines).
  static constexpr int choosePanelHeight = 80;
  static constexpr int chosenPanelHeight = 200;
  static constexpr int finishPanelHeight = 200;
  static constexpr int contentMargin = 16;
  // Error lines wrap at this width, or at the window's when that is narrower.
  static constexpr int errorLinesWidth = 640;
  static constexpr int errorLinesMinimumWidth = 240;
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
