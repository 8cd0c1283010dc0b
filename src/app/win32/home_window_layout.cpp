// The Windows home window's layout: how much room each control's text takes, and where
// HomePageLayout puts it.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/pages/home_page_description.h"
#include "app/pages/home_page_layout.h"
#include "app/win32/home_window.h"

namespace vellor {

namespace {

// Sizes in logical pixels (96 to the inch) that only this window needs: Qt's style gives its own.
constexpr int scrollBarRoom = 17;
constexpr int buttonPaddingX = 12;
constexpr int buttonPaddingY = 6;
constexpr int buttonMinimumWidth = 75;
constexpr int labelSlack = 8;

std::wstring windowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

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

}  // namespace

// The room a control takes: a button its text with room around it, a failed run's lines wrapped at
// `errorsWidth`, any other text a little more than its measured text.
HomePageLayout::Size HomeWindow::_measure(HomePageControl control, int errorsWidth) const {
  const ControlRole role = HomePageDescription::control(control).role;
  const HomePageLayout::Size text =
      textSize(_control(control), _font, role == ControlRole::errorLines ? errorsWidth : 0);
  switch (role) {
    case ControlRole::button:
    case ControlRole::link:
      return HomePageLayout::Size{
          std::max(text.width + 2 * _scale(buttonPaddingX), _scale(buttonMinimumWidth)),
          text.height + 2 * _scale(buttonPaddingY)};
    case ControlRole::errorLines:
      return HomePageLayout::Size{errorsWidth, text.height};
    case ControlRole::label:
    case ControlRole::text:
      break;
  }
  // A character that the font lacks is drawn from another font, which can be a few pixels wider
  // than measured (the dash under Wine): without a little room the label would clip the line's end.
  return HomePageLayout::Size{text.width + _scale(labelSlack), text.height};
}

// The panels sit centred as a group below the title band; a hidden panel takes no room. Inside a
// panel its items are spread evenly: equal room above, between and below them, as in the Qt page.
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
  for (const PanelDescription& panel : HomePageDescription::panels) {
    if (!_state.shows(panel.panel)) continue;
    heights[indexOf(panel.panel)] = _scale(panel.height);
    for (const ItemDescription& item : panel.items) {
      for (const HomePageControl control : item.controls) {
        if (_state.shows(control)) sizes[indexOf(control)] = _measure(control, errorsWidth);
      }
    }
  }
  const HomePageLayout::Area area{_titleHeight(), static_cast<int>(client.bottom), width,
                                  _scale(HomePageDescription::contentMargin)};
  const HomePageLayout::ControlBoxes boxes = HomePageLayout::place(area, heights, sizes);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (const std::optional<HomePageLayout::Box>& box = boxes[i]) {
      MoveWindow(_controls[i], box->x, box->y, box->width, box->height, TRUE);
    }
  }
  InvalidateRect(_window, nullptr, TRUE);
}

}  // namespace vellor

#endif
