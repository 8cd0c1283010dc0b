// The Windows home window's layout: where each control of the page state goes, and how much room
// its text takes.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/pages/home_page_look.h"
#include "app/win32/home_window.h"

namespace vellor {

namespace {

using Look = HomePageLook;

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

struct Extent {
  int width;
  int height;
};

// The room the text takes in the font, on one line per line, or wrapped at `wrapWidth`.
Extent textSize(HWND control, HFONT font, int wrapWidth = 0) {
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
  return Extent{static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

}  // namespace

// The panels sit centred as a group below the title band; a hidden panel takes no room. Inside a
// panel its items are spread evenly: equal room above, between and below them, as in the Qt page.
void HomeWindow::_layout() {
  if (_font == nullptr) return;
  RECT client;
  GetClientRect(_window, &client);
  const int width = client.right;
  const int top = _titleHeight();
  const int errorsWidth = std::clamp(width - _scale(2 * Look::contentMargin + scrollBarRoom),
                                     _scale(Look::errorLinesMinimumWidth), _scale(Look::errorLinesWidth));

  struct Below {
    HWND control;
    Extent size;
  };
  struct Item {
    HWND control;
    Extent size;
    std::vector<Below> below{};  // controls right under the first, as one item
    int height() const {
      int total = size.height;
      for (const Below& under : below) total += under.size.height;
      return total;
    }
  };
  // A label gets a little room beyond its measured text: a character that the font lacks is drawn
  // from another font, which can be a few pixels wider than measured (the dash under Wine), and the
  // label would clip the line's end.
  const auto labelItem = [this](HWND control) {
    const Extent text = textSize(control, _font);
    return Item{control, Extent{text.width + _scale(labelSlack), text.height}};
  };
  const auto buttonItem = [this](HWND control) {
    const Extent text = textSize(control, _font);
    return Item{control, Extent{std::max(text.width + 2 * _scale(buttonPaddingX), _scale(buttonMinimumWidth)),
                                text.height + 2 * _scale(buttonPaddingY)}};
  };
  struct Panel {
    bool visible;
    int height;
    std::vector<Item> items;
    int slots;  // items the panel lays out, hidden ones included: the room between them stays
  };
  std::vector<Panel> panels;
  Item choose = buttonItem(_chooseButton);
  // The link to the briefings' folder sits right under "Kies", taking no room while hidden.
  if (_state.folderLinkVisible()) {
    const Item link = buttonItem(_folderLink);
    choose.below.push_back(Below{_folderLink, link.size});
  }
  panels.push_back(Panel{_state.chooseVisible(), _scale(Look::choosePanelHeight),
                         std::vector<Item>{labelItem(_chooseLabel), choose}, 2});
  std::vector<Item> chosenItems{labelItem(_chosenLabel), labelItem(_chosenFiles), buttonItem(_makeButton)};
  // While a run goes on, its progress takes the place of a failed run's error lines.
  if (!_state.progressText().empty()) {
    chosenItems.push_back(labelItem(_runProgress));
  } else if (!_state.runErrors().empty()) {
    chosenItems.push_back(
        Item{_runErrors, Extent{errorsWidth, textSize(_runErrors, _font, errorsWidth).height}});
  }
  panels.push_back(Panel{_state.chosenVisible(), _scale(Look::chosenPanelHeight), chosenItems, 4});
  Item message = labelItem(_finishMessage);
  if (!_state.finishDetail().empty())
    message.below.push_back(Below{_finishDetail, textSize(_finishDetail, _font)});
  if (!_state.finishFolderText().empty()) {
    message.below.push_back(Below{_finishFolder, textSize(_finishFolder, _font)});
  }
  panels.push_back(
      Panel{_state.finishVisible(), _scale(Look::finishPanelHeight), std::vector<Item>{message}, 1});

  int total = 0;
  for (Panel& panel : panels) {
    if (!panel.visible) continue;
    int content = 0;
    for (const Item& item : panel.items) content += item.height();
    panel.height = std::max(panel.height, content);
    total += panel.height;
  }
  const int margin = _scale(Look::contentMargin);
  const int room = static_cast<int>(client.bottom) - top - 2 * margin;
  int y = top + margin + std::max(0, (room - total) / 2);
  for (const Panel& panel : panels) {
    if (!panel.visible) continue;
    int content = 0;
    for (const Item& item : panel.items) content += item.height();
    const int gap = (panel.height - content) / (panel.slots + 1);
    int itemTop = y + gap;
    for (const Item& item : panel.items) {
      MoveWindow(item.control, (width - item.size.width) / 2, itemTop, item.size.width, item.size.height,
                 TRUE);
      itemTop += item.size.height;
      for (const Below& below : item.below) {
        MoveWindow(below.control, (width - below.size.width) / 2, itemTop, below.size.width,
                   below.size.height, TRUE);
        itemTop += below.size.height;
      }
      itemTop += gap;
    }
    y += panel.height;
  }
  InvalidateRect(_window, nullptr, TRUE);
}

}  // namespace vellor

#endif
