// Points of the editor's windows at UI scale 1 (window pixels), for tests that click them from
// outside the process; the in-process test checks that each lies inside its button.
#pragma once

#include <cstdint>

namespace qel::test {

struct WindowPoint {
    int32_t x;
    int32_t y;
};

// The settings button of the main window, measured from its top-right corner: 56 x 24 pixels,
// 8 from the right edge and 4 from the top.
constexpr WindowPoint kSettingsButtonFromTopRight = {8 + 28, 4 + 12};
// The routing button of the main window, measured from its top-right corner: 52 x 24 pixels,
// 4 left of the settings button.
constexpr WindowPoint kRoutingButtonFromTopRight = {8 + 56 + 4 + 26, 4 + 12};
// A point of the main window that no control covers: the window's background.
constexpr WindowPoint kMainWindowBackground = {400, 16};

// In the settings window: the "125%" button of the scale row, the "Military" and "Red" icons
// of the palette row and the "Global Plug-In Settings..." button.
constexpr WindowPoint kScale125 = {312, 46};
constexpr WindowPoint kPaletteMilitary = {203, 73};
constexpr WindowPoint kPaletteRed = {247, 73};
constexpr WindowPoint kGlobalSettingsButton = {108, 188};

// In the routing window: channel B's button in the row of groups (whose popup list holds this
// many groups, one row each), and the "Show All Channels" box.
constexpr WindowPoint kRoutingGroupOfChannelB = {60 + 35 + 17, 195};
constexpr int32_t kRoutingGroupCount = 8;
constexpr WindowPoint kShowAllChannelsBox = {19, 310};

// In the global settings window: the knob of the "Drag Precision:" slider at the stored
// default 0.8, on a track of 240 pixels.
constexpr WindowPoint kDragPrecisionKnob = {251, 159};
constexpr int32_t kPrecisionTrackWidth = 240;

}  // namespace qel::test
