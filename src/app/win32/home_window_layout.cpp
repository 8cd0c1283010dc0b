// The Windows home window's layout: how much room each control's text takes, and where
// HomePageLayout puts it.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/home_page_description.h"
#include "app/pages/home_page_layout.h"
#include "app/win32/child_window.h"
#include "app/win32/home_window.h"

namespace vellor {

namespace {

// Sizes in logical pixels (96 to the inch) that only this window needs: Qt's style gives its own.
constexpr int scrollBarRoom = 17;
constexpr int buttonPaddingX = 12;
constexpr int buttonPaddingY = 6;
constexpr int buttonMinimumWidth = 75;
constexpr int labelSlack = 8;

// The room the text takes in the font, on one line per line, or wrapped at `wrapWidth`.
HomePageLayout::Size textSize(HWND control, HFONT font, int wrapWidth = 0) {
  const std::wstring text = windowText(control);
  RECT rect{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
  HDC dc = GetDC(control);
  const HGDIOBJ previous = SelectObject(dc, font);
  UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
  if (wrapWidth > 0) format |= DT_WORDBREAK;
  // An empty text still has the height of a line, as an empty label has.
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &rect, format);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return HomePageLayout::Size{static_cast<int>(rect.right - rect.left),
                              static_cast<int>(rect.bottom - rect.top)};
}

// The room of lines right under each other: the widest line's width, their heights together.
HomePageLayout::Size together(const std::vector<HomePageLayout::Size>& lines) {
  HomePageLayout::Size size;
  for (const HomePageLayout::Size& line : lines) {
    size.width = std::max(size.width, line.width);
    size.height += line.height;
  }
  return size;
}

// Moves the shown windows of a control into its box, each as wide as the box, right under each other.
void placeLines(const HomePageLayout::Box& box, const std::vector<HWND>& windows,
                const std::vector<HomePageLayout::Size>& lines) {
  int top = box.y;
  std::size_t line = 0;
  for (HWND window : windows) {
    if (!shownInWindow(window) || line == lines.size()) continue;
    MoveWindow(window, box.x, top, box.width, lines[line].height, TRUE);
    top += lines[line++].height;
  }
}

}  // namespace

// The room each shown window of a control takes, its lines top to bottom: a button its text with
// room around it, a failed run's lines wrapped at `errorsWidth`, any other text a little more than
// its measured text.
std::vector<HomePageLayout::Size> HomeWindow::_measureLines(HomePageControl control, int errorsWidth) const {
  const ControlRole role = HomePageDescription::control(control).role;
  std::vector<HomePageLayout::Size> sizes;
  for (HWND window : _controls[indexOf(control)]) {
    if (!shownInWindow(window)) continue;
    const HomePageLayout::Size text =
        textSize(window, _font, role == ControlRole::errorLines ? errorsWidth : 0);
    switch (role) {
      case ControlRole::button:
      case ControlRole::link:
        sizes.push_back({std::max(text.width + 2 * _scale(buttonPaddingX), _scale(buttonMinimumWidth)),
                         text.height + 2 * _scale(buttonPaddingY)});
        break;
      case ControlRole::errorLines:
        sizes.push_back({errorsWidth, text.height});
        break;
      case ControlRole::label:
      case ControlRole::text:
        // A character that the font lacks is drawn from another font, which can be a few pixels
        // wider than measured (the dash under Wine): without a little room the label would clip
        // the line's end.
        sizes.push_back({text.width + _scale(labelSlack), text.height});
        break;
    }
  }
  return sizes;
}

// The panels sit centred as a group below the title band; a hidden panel takes no room. Inside a
// panel its items are spread evenly: equal room above, between and below them, as in the Qt page.
// The lines of a text read line by line stand right under each other, as one text of a few lines.
void HomeWindow::_layout() {
  if (_font == nullptr) return;
  RECT client;
  GetClientRect(_window, &client);
  const int width = client.right;
  const int errorsWidth = std::clamp(width - _scale(2 * HomePageDescription::contentMargin + scrollBarRoom),
                                     _scale(HomePageDescription::errorLinesMinimumWidth),
                                     _scale(HomePageDescription::errorLinesWidth));

  HomePageLayout::PanelHeights heights{};
  HomePageLayout::ControlSizes sizes{};
  std::array<std::vector<HomePageLayout::Size>, homePageControlCount> lines{};
  for (const PanelDescription& panel : HomePageDescription::panels) {
    if (!_state.shows(panel.panel)) continue;
    heights[indexOf(panel.panel)] = _scale(panel.height);
    for (const ItemDescription& item : panel.items) {
      for (const HomePageControl control : item.controls) {
        if (!_state.shows(control)) continue;
        lines[indexOf(control)] = _measureLines(control, errorsWidth);
        sizes[indexOf(control)] = together(lines[indexOf(control)]);
      }
    }
  }
  const HomePageLayout::Area area{_titleHeight(), static_cast<int>(client.bottom), width,
                                  _scale(HomePageDescription::contentMargin)};
  const HomePageLayout::ControlBoxes boxes = HomePageLayout::place(area, heights, sizes);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (const std::optional<HomePageLayout::Box>& box = boxes[i]) placeLines(*box, _controls[i], lines[i]);
  }
  InvalidateRect(_window, nullptr, TRUE);
}

}  // namespace vellor

#endif
