// Where each control of the home page goes, for a window that places its controls itself.
#pragma once

#include <array>
#include <optional>

#include "app/pages/home_page_description.h"

namespace vellor {

// Places the home page's controls as its description lays them out, in device pixels: the shown
// panels stacked and centred as a group below the title band, each at least its height and
// taller when its content needs more; inside a panel its items spread evenly, the controls of an
// item right under each other, each centred across the window. The Qt page gets the same from
// its layouts; the Win32 window measures its controls and moves them where this says.
class HomePageLayout {
 public:
  struct Size {
    int width = 0;
    int height = 0;
  };
  struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Box&) const = default;
  };
  // The window's area for the panels: from `top` (under the title band) to `bottom`, `width`
  // across, with `margin` kept free above and below the group.
  struct Area {
    int top = 0;
    int bottom = 0;
    int width = 0;
    int margin = 0;
  };
  // The least height of each shown panel; nothing for a hidden one.
  using PanelHeights = std::array<std::optional<int>, homePagePanelCount>;
  // The room each shown control takes; nothing for a hidden one.
  using ControlSizes = std::array<std::optional<Size>, homePageControlCount>;
  // Where each control of a shown panel goes; nothing for the others.
  using ControlBoxes = std::array<std::optional<Box>, homePageControlCount>;

  [[nodiscard]] static ControlBoxes place(const Area& area, const PanelHeights& panelHeights,
                                          const ControlSizes& sizes);
};

}  // namespace vellor
