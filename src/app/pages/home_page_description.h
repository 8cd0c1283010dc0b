// The home page described once: its panels, their items and controls in order, with their texts,
// roles and room. The Qt page and the Win32 window make their controls and their layout from it.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "app/pages/home_page_texts.h"

namespace vellor {

// The page's panels, top to bottom.
enum class HomePagePanel { choose, chosen, finish };
inline constexpr std::size_t homePagePanelCount = 3;

// The page's controls, in the order in which the windows make them; Tab goes through those that
// take the focus in this order.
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

// What a control is to the operator; a window makes and measures each control by its role.
enum class ControlRole {
  label,       // a fixed text
  text,        // a text that the page state fills
  errorLines,  // the lines of a failed run: wrapped at the page's width, in the error colour
  button,      // a push button; Enter and Return press the focused one, as Space does
  link,        // a button drawn as a link, without a frame; pressed as a button is
};

// Buttons and links are pressed; the other roles show text.
constexpr bool isButton(ControlRole role) { return role == ControlRole::button || role == ControlRole::link; }

// How a screen reader comes to hear a text that appears or changes while the operator does
// something else.
enum class Announcement {
  none,    // read when the operator comes to it
  alert,   // said at once: the run's message and what went wrong
  status,  // a status line, said when it changes: the progress of a long run
};

enum class ControlAlignment { centre, left };

// One control of the page.
struct ControlDescription {
  HomePageControl control;
  const char* objectName;  // the name by which tests and tools find it: "chooseButton"
  ControlRole role;
  const char* text = nullptr;  // its fixed text; none for a text that the page state fills
  // A button's access key: Alt with this letter of its text presses it, and the windows underline
  // the letter. A screen reader names the button by its text and offers the key.
  char accessKey = '\0';
  // What a screen reader says a button does; a text is named by what it shows.
  const char* accessibleDescription = nullptr;
  Announcement announcement = Announcement::none;
  // Each line is a text of its own, so that a screen reader reads the lines one by one and Tab
  // reaches each: the chosen files with what their checks found, a failed run's lines.
  bool lineByLine = false;
  ControlAlignment alignment = ControlAlignment::centre;
  bool selectable = false;  // the mouse selects its text, to copy a path or an error
};

// The text a toolkit shows for the button, with "&" before its access key ("&Kies"); an "&" of
// the text itself is doubled.
inline std::string markedText(const ControlDescription& control) {
  std::string marked;
  bool keyMarked = false;
  for (const char* at = control.text; at != nullptr && *at != '\0'; ++at) {
    if (*at == '&') marked += '&';
    if (*at == control.accessKey && !keyMarked) {
      marked += '&';
      keyMarked = true;
    }
    marked += *at;
  }
  return marked;
}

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
  // The control that takes the keyboard's focus when the panel comes, so that the focus never
  // stays behind on a hidden control.
  HomePageControl focus;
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
       .accessKey = 'K',
       .accessibleDescription = HomePageTexts::chooseButtonDescription},
      {.control = HomePageControl::folderLink,
       .objectName = "folderLink",
       .role = ControlRole::link,
       .text = HomePageTexts::folderLink,
       .accessKey = 'o',
       .accessibleDescription = HomePageTexts::folderLinkDescription},
      {.control = HomePageControl::chosenLabel,
       .objectName = "chosenLabel",
       .role = ControlRole::label,
       .text = HomePageTexts::chosenLabel},
      // The paths line up under each other.
      {.control = HomePageControl::chosenFiles,
       .objectName = "chosenFiles",
       .role = ControlRole::text,
       .lineByLine = true,
       .alignment = ControlAlignment::left,
       .selectable = true},
      {.control = HomePageControl::makeButton,
       .objectName = "makeButton",
       .role = ControlRole::button,
       .text = HomePageTexts::makeButton,
       .accessKey = 'm',
       .accessibleDescription = HomePageTexts::makeButtonDescription},
      {.control = HomePageControl::runErrors,
       .objectName = "runErrors",
       .role = ControlRole::errorLines,
       .announcement = Announcement::alert,
       .lineByLine = true,
       .alignment = ControlAlignment::left,
       .selectable = true},
      {.control = HomePageControl::runProgress,
       .objectName = "runProgress",
       .role = ControlRole::text,
       .announcement = Announcement::status},
      {.control = HomePageControl::finishMessage,
       .objectName = "finishMessage",
       .role = ControlRole::text,
       .announcement = Announcement::alert},
      // Which file had another number of headers.
      {.control = HomePageControl::finishDetail,
       .objectName = "finishDetail",
       .role = ControlRole::text,
       .announcement = Announcement::alert},
      {.control = HomePageControl::finishFolder,
       .objectName = "finishFolder",
       .role = ControlRole::text,
       .selectable = true},
  };

  // The panels, top to bottom, with their items top to bottom.
  static constexpr PanelDescription panels[] = {
      {HomePagePanel::choose,
       "choosePanel",
       80,
       HomePageControl::chooseButton,
       {
           {.controls = {HomePageControl::chooseLabel}},
           // After a run that wrote its briefings, a link under "Kies" opens their folder.
           {.objectName = "chooseActions",
            .controls = {HomePageControl::chooseButton, HomePageControl::folderLink}},
       }},
      {HomePagePanel::chosen,
       "chosenPanel",
       200,
       HomePageControl::makeButton,
       {
           {.controls = {HomePageControl::chosenLabel}},
           {.controls = {HomePageControl::chosenFiles}},
           {.controls = {HomePageControl::makeButton}},
           // While a run goes on, its progress shows where a failed run's error lines show.
           {.objectName = "runStatus",
            .controls = {HomePageControl::runErrors, HomePageControl::runProgress}},
       }},
      // No button shows with the message: the keyboard's focus rests on the message itself.
      {HomePagePanel::finish,
       "finishPanel",
       200,
       HomePageControl::finishMessage,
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

  // Whether Tab stops at the control, or at each of its lines: the buttons, the texts read line by
  // line, and the text on which a panel puts the focus.
  static constexpr bool takesFocus(HomePageControl control) {
    const ControlDescription& described = HomePageDescription::control(control);
    return isButton(described.role) || described.lineByLine || panel(panelOf(control)).focus == control;
  }

  // The tables follow the order of their enumerations, every control stands in exactly one item,
  // each panel puts the focus on one of its own controls, and the buttons have access keys of
  // their own; checked when the program is built.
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
    for (const PanelDescription& described : panels) {
      if (panelOf(described.focus) != described.panel) return false;
    }
    return accessKeysWellFormed();
  }

 private:
  static constexpr char lowerCase(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  }
  static constexpr bool holds(const char* text, char letter) {
    for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
      if (*at == letter) return true;
    }
    return false;
  }
  // Every button has a letter of its text as its access key, no two the same; other controls none.
  static constexpr bool accessKeysWellFormed() {
    for (const ControlDescription& described : controls) {
      if (!isButton(described.role)) {
        if (described.accessKey != '\0') return false;
        continue;
      }
      const char key = lowerCase(described.accessKey);
      if (key < 'a' || key > 'z' || !holds(described.text, described.accessKey)) return false;
      for (const ControlDescription& other : controls) {
        if (&other != &described && isButton(other.role) && lowerCase(other.accessKey) == key) return false;
      }
    }
    return true;
  }
};

static_assert(HomePageDescription::wellFormed());

}  // namespace vellor
