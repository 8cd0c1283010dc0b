// Where each control of the home page goes, for a window that places its controls itself.
#include "app/pages/home_page_layout.h"

#include <algorithm>

namespace vellor {

namespace {

// The height of an item: its shown controls right under each other.
int itemHeight(const ItemDescription& item, const HomePageLayout::ControlSizes& sizes) {
  int height = 0;
  for (const HomePageControl control : item.controls) {
    if (const std::optional<HomePageLayout::Size>& size = sizes[indexOf(control)]) height += size->height;
  }
  return height;
}

// Places the panel's items from `top` down, `gap` above, between and below them.
void placeItems(const PanelDescription& panel, int top, int gap, int width,
                const HomePageLayout::ControlSizes& sizes, HomePageLayout::ControlBoxes& boxes) {
  int itemTop = top + gap;
  for (const ItemDescription& item : panel.items) {
    for (const HomePageControl control : item.controls) {
      const std::optional<HomePageLayout::Size>& size = sizes[indexOf(control)];
      if (!size) continue;
      boxes[indexOf(control)] =
          HomePageLayout::Box{(width - size->width) / 2, itemTop, size->width, size->height};
      itemTop += size->height;
    }
    itemTop += gap;
  }
}

}  // namespace

HomePageLayout::ControlBoxes HomePageLayout::place(const Area& area, const PanelHeights& panelHeights,
                                                   const ControlSizes& sizes) {
  // Each shown panel's content and height, measured once.
  std::array<int, homePagePanelCount> contents{};
  std::array<int, homePagePanelCount> heights{};
  int total = 0;
  for (const PanelDescription& panel : HomePageDescription::panels) {
    const std::size_t at = indexOf(panel.panel);
    if (!panelHeights[at]) continue;
    for (const ItemDescription& item : panel.items) contents[at] += itemHeight(item, sizes);
    heights[at] = std::max(*panelHeights[at], contents[at]);
    total += heights[at];
  }

  ControlBoxes boxes{};
  const int room = area.bottom - area.top - 2 * area.margin;
  int top = area.top + area.margin + std::max(0, (room - total) / 2);
  for (const PanelDescription& panel : HomePageDescription::panels) {
    const std::size_t at = indexOf(panel.panel);
    if (!panelHeights[at]) continue;
    const int gap = (heights[at] - contents[at]) / (static_cast<int>(panel.items.size()) + 1);
    placeItems(panel, top, gap, area.width, sizes, boxes);
    top += heights[at];
  }
  return boxes;
}

}  // namespace vellor
