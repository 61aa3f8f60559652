// Points inside the setting selectors of the editor window at UI scale 1 (window pixels), for
// tests that click them from outside the process; the in-process test checks that each lies
// inside its button.
#pragma once

#include <cstdint>

namespace qel::test {

struct WindowPoint {
    int32_t x;
    int32_t y;
};

// The "125%" button of the scale row and the "Red" icon of the palette row.
constexpr WindowPoint kScale125 = {328, 175};
constexpr WindowPoint kPaletteRed = {262, 204};
// A point of the settings panel that no button covers.
constexpr WindowPoint kSettingsPanel = {26, 162};

}  // namespace qel::test
