// The home page described once: its panels, their items and controls in order, with their texts,
// roles and room. The Qt page and the Win32 window make their controls and their layout from it.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "app/pages/home_page_texts.h"

namespace vellor {

// The page's panels, top to bottom.
enum class HomePagePanel { choose, chosen, finish };
inline constexpr std::size_t homePagePanelCount = 3;

// The page's controls, in the order in which the windows make them; Tab goes from button to button
// in this order.
enum class HomePageControl {
  chooseLabel,
  chooseButton,
  folderLink,
  chosenLabel,
  chosenFiles,
  makeButton,
  runErrors,
  runProgress,
  finishMessage,
  finishDetail,
  finishFolder,
};
inline constexpr std::size_t homePageControlCount = 11;

constexpr std::size_t indexOf(HomePagePanel panel) { return static_cast<std::size_t>(panel); }
constexpr std::size_t indexOf(HomePageControl control) { return static_cast<std::size_t>(control); }

// What a control is to the operator and to a screen reader; a window makes and measures each
// control by its role.
enum class ControlRole {
  label,       // a fixed text
  text,        // a text that the page state fills
  errorLines,  // the lines of a failed run: wrapped at the page's width, in the error colour
  // A push button; Enter and Return press the focused one. The Win32 window marks its first letter
  // as its access key: Alt with that letter presses it.
  button,
  // A button drawn as a link, without a frame; Enter and Return leave it alone.
  link,
};

// Buttons and links are pressed; the other roles show text.
constexpr bool isButton(ControlRole role) { return role == ControlRole::button || role == ControlRole::link; }

enum class ControlAlignment { centre, left };

// One control of the page.
struct ControlDescription {
  HomePageControl control;
  const char* objectName;  // the name by which tests and tools find it: "chooseButton"
  ControlRole role;
  const char* text = nullptr;  // its fixed text; none for a text that the page state fills
  // What a screen reader names it by when its text does not say it, and what it says it does.
  const char* accessibleName = nullptr;
  const char* accessibleDescription = nullptr;
  ControlAlignment alignment = ControlAlignment::centre;
  bool selectable = false;  // the mouse selects its text, to copy a path or an error
};

// A short list fixed when the program is built, for the nested tables of the description.
template <class T, std::size_t capacity>
class ShortList {
 public:
  constexpr ShortList() = default;
  constexpr ShortList(std::initializer_list<T> items) {
    for (const T& item : items) _items[_size++] = item;  // more than `capacity` does not compile
  }
  constexpr const T* begin() const { return _items.data(); }
  constexpr const T* end() const { return _items.data() + _size; }
  constexpr std::size_t size() const { return _size; }

 private:
  std::array<T, capacity> _items{};
  std::size_t _size = 0;
};

// One item of a panel: its controls stacked right under each other without room between them, as
// one text of a few lines. A hidden control takes no room.
struct ItemDescription {
  const char* objectName = nullptr;  // the stack's name, when it holds more than one control
  ShortList<HomePageControl, 3> controls;
};

// One panel: its items spread evenly over its height, with equal room above, between and below
// them. A hidden item keeps its share of that room.
struct PanelDescription {
  HomePagePanel panel;
  const char* objectName;
  int height;  // logical pixels (96 to the inch); the panel grows when its content needs more
  ShortList<ItemDescription, 4> items;
};

// The home page: under the title band the three panels, stacked top to bottom and centred as a
// group across and down the rest of the window; a hidden panel takes no room.
struct HomePageDescription {
  // Room around the group of panels, in logical pixels.
  static constexpr int contentMargin = 16;
  // A failed run's lines wrap at this width, or at the window's when that is narrower, but never
  // below the least one.
  static constexpr int errorLinesWidth = 640;
  static constexpr int errorLinesMinimumWidth = 240;

  // Every control, in the order of HomePageControl.
  static constexpr ControlDescription controls[] = {
      {.control = HomePageControl::chooseLabel,
       .objectName = "chooseLabel",
       .role = ControlRole::label,
       .text = HomePageTexts::chooseLabel},
      {.control = HomePageControl::chooseButton,
       .objectName = "chooseButton",
       .role = ControlRole::button,
       .text = HomePageTexts::chooseButton,
       .accessibleDescription = HomePageTexts::chooseButtonDescription},
      {.control = HomePageControl::folderLink,
       .objectName = "folderLink",
       .role = ControlRole::link,
       .text = HomePageTexts::folderLink,
       .accessibleDescription = HomePageTexts::folderLinkDescription},
      {.control = HomePageControl::chosenLabel,
       .objectName = "chosenLabel",
       .role = ControlRole::label,
       .text = HomePageTexts::chosenLabel},
      // The paths line up under each other.
      {.control = HomePageControl::chosenFiles,
       .objectName = "chosenFiles",
       .role = ControlRole::text,
       .accessibleName = HomePageTexts::chosenFilesName,
       .alignment = ControlAlignment::left,
       .selectable = true},
      {.control = HomePageControl::makeButton,
       .objectName = "makeButton",
       .role = ControlRole::button,
       .text = HomePageTexts::makeButton,
       .accessibleDescription = HomePageTexts::makeButtonDescription},
      {.control = HomePageControl::runErrors,
       .objectName = "runErrors",
       .role = ControlRole::errorLines,
       .accessibleName = HomePageTexts::runErrorsName,
       .alignment = ControlAlignment::left,
       .selectable = true},
      {.control = HomePageControl::runProgress,
       .objectName = "runProgress",
       .role = ControlRole::text,
       .accessibleName = HomePageTexts::runProgressName},
      {.control = HomePageControl::finishMessage,
       .objectName = "finishMessage",
       .role = ControlRole::text,
       .accessibleName = HomePageTexts::finishMessageName},
      {.control = HomePageControl::finishDetail,
       .objectName = "finishDetail",
       .role = ControlRole::text,
       .accessibleName = HomePageTexts::finishDetailName},
      {.control = HomePageControl::finishFolder,
       .objectName = "finishFolder",
       .role = ControlRole::text,
       .accessibleName = HomePageTexts::finishFolderName,
       .selectable = true},
  };

  // The panels, top to bottom, with their items top to bottom.
  static constexpr PanelDescription panels[] = {
      {HomePagePanel::choose,
       "choosePanel",
       80,
       {
           {.controls = {HomePageControl::chooseLabel}},
           // After a run that wrote its briefings, a link under "Kies" opens their folder.
           {.objectName = "chooseActions",
            .controls = {HomePageControl::chooseButton, HomePageControl::folderLink}},
       }},
      {HomePagePanel::chosen,
       "chosenPanel",
       200,
       {
           {.controls = {HomePageControl::chosenLabel}},
           {.controls = {HomePageControl::chosenFiles}},
           {.controls = {HomePageControl::makeButton}},
           // While a run goes on, its progress shows where a failed run's error lines show.
           {.objectName = "runStatus",
            .controls = {HomePageControl::runErrors, HomePageControl::runProgress}},
       }},
      {HomePagePanel::finish,
       "finishPanel",
       200,
       {
           {.objectName = "finishTexts",
            .controls = {HomePageControl::finishMessage, HomePageControl::finishDetail,
                         HomePageControl::finishFolder}},
       }},
  };

  static constexpr const ControlDescription& control(HomePageControl control) {
    return controls[indexOf(control)];
  }
  static constexpr const PanelDescription& panel(HomePagePanel panel) { return panels[indexOf(panel)]; }
  // The panel whose item holds the control.
  static constexpr HomePagePanel panelOf(HomePageControl control) {
    for (const PanelDescription& panel : panels) {
      for (const ItemDescription& item : panel.items) {
        for (const HomePageControl held : item.controls) {
          if (held == control) return panel.panel;
        }
      }
    }
    return HomePagePanel::choose;  // not reached: every control stands in one item
  }

  // The tables follow the order of their enumerations, and every control stands in exactly one
  // item; checked when the program is built.
  static constexpr bool wellFormed() {
    if (std::size(controls) != homePageControlCount || std::size(panels) != homePagePanelCount) return false;
    std::array<int, homePageControlCount> held{};
    for (std::size_t i = 0; i < homePagePanelCount; ++i) {
      if (indexOf(panels[i].panel) != i) return false;
      for (const ItemDescription& item : panels[i].items) {
        for (const HomePageControl control : item.controls) ++held[indexOf(control)];
      }
    }
    for (std::size_t i = 0; i < homePageControlCount; ++i) {
      if (indexOf(controls[i].control) != i || held[i] != 1) return false;
    }
    return true;
  }
};

static_assert(HomePageDescription::wellFormed());

}  // namespace vellor
