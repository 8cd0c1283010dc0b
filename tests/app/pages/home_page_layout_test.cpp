#include "app/pages/home_page_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellor {
namespace {

using Layout = HomePageLayout;
using testing::ElementsAre;

// The window of 800 by 560 pixels under a title band of 60, as the Win32 window lays it out.
constexpr Layout::Area area{.top = 60, .bottom = 560, .width = 800, .margin = 16};

Layout::PanelHeights shownPanels(std::initializer_list<std::pair<HomePagePanel, int>> panels) {
  Layout::PanelHeights heights{};
  for (const auto& [panel, height] : panels) heights[indexOf(panel)] = height;
  return heights;
}

Layout::ControlSizes shownControls(std::initializer_list<std::pair<HomePageControl, Layout::Size>> controls) {
  Layout::ControlSizes sizes{};
  for (const auto& [control, size] : controls) sizes[indexOf(control)] = size;
  return sizes;
}

// Each placed control, top to bottom: its name, left and top, width and height.
std::vector<std::string> placed(const Layout::ControlBoxes& boxes) {
  std::vector<std::string> lines;
  for (const ControlDescription& control : HomePageDescription::controls) {
    if (const std::optional<Layout::Box>& box = boxes[indexOf(control.control)]) {
      lines.push_back(std::string(control.objectName) + " " + std::to_string(box->x) + "," +
                      std::to_string(box->y) + " " + std::to_string(box->width) + "x" +
                      std::to_string(box->height));
    }
  }
  return lines;
}

// The choose panel alone: 80 high, its two items 30 pixels apart in 3 equal gaps of 10, the panel
// in the middle of the 468 pixels between the margins, each control centred across.
TEST(HomePageLayout, aPanelSpreadsItsItemsEvenlyAndTheGroupIsCentred) {
  const Layout::ControlBoxes boxes = Layout::place(
      area, shownPanels({{HomePagePanel::choose, 80}}),
      shownControls({{HomePageControl::chooseLabel, {120, 20}}, {HomePageControl::chooseButton, {60, 30}}}));
  EXPECT_THAT(placed(boxes), ElementsAre("chooseLabel 340,280 120x20", "chooseButton 370,310 60x30"));
}

// The link to the briefings' folder stands right under "Kies", in the same item; the gaps shrink.
TEST(HomePageLayout, theControlsOfAnItemStandRightUnderEachOther) {
  const Layout::ControlBoxes boxes = Layout::place(area, shownPanels({{HomePagePanel::choose, 80}}),
                                                   shownControls({{HomePageControl::chooseLabel, {120, 20}},
                                                                  {HomePageControl::chooseButton, {60, 30}},
                                                                  {HomePageControl::folderLink, {200, 24}}}));
  EXPECT_THAT(placed(boxes), ElementsAre("chooseLabel 340,272 120x20", "chooseButton 370,294 60x30",
                                         "folderLink 300,324 200x24"));
}

// The chosen-files panel beside the message (a choice made while the message shows): the hidden
// choose panel takes no room; the chosen panel's empty fourth item (no errors, no progress) keeps
// its share of the room, so its 110 free pixels make 5 gaps of 22; the finish panel's one item
// stands in the middle of its 200 pixels, its hidden detail line taking no room.
TEST(HomePageLayout, aHiddenPanelTakesNoRoomAndAnEmptyItemKeepsItsShare) {
  const Layout::ControlBoxes boxes =
      Layout::place(area, shownPanels({{HomePagePanel::chosen, 200}, {HomePagePanel::finish, 200}}),
                    shownControls({{HomePageControl::chooseLabel, {120, 20}},
                                   {HomePageControl::chosenLabel, {150, 20}},
                                   {HomePageControl::chosenFiles, {300, 40}},
                                   {HomePageControl::makeButton, {140, 30}},
                                   {HomePageControl::finishMessage, {200, 20}},
                                   {HomePageControl::finishFolder, {300, 20}}}));
  EXPECT_THAT(placed(boxes), ElementsAre("chosenLabel 325,132 150x20", "chosenFiles 250,174 300x40",
                                         "makeButton 330,236 140x30", "finishMessage 300,390 200x20",
                                         "finishFolder 250,410 300x20"));
}

// A list of files taller than the window: the panel grows to hold it, without room between its
// items, and the group starts right under the margin instead of above it.
TEST(HomePageLayout, aPanelGrowsWithItsContentAndATallGroupStartsUnderTheMargin) {
  const Layout::ControlBoxes boxes = Layout::place(area, shownPanels({{HomePagePanel::chosen, 200}}),
                                                   shownControls({{HomePageControl::chosenLabel, {150, 20}},
                                                                  {HomePageControl::chosenFiles, {300, 600}},
                                                                  {HomePageControl::makeButton, {140, 30}}}));
  EXPECT_THAT(placed(boxes), ElementsAre("chosenLabel 325,76 150x20", "chosenFiles 250,96 300x600",
                                         "makeButton 330,696 140x30"));
}

}  // namespace
}  // namespace vellor
