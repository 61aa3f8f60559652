// Test support: where a frequency and a gain lie on the main window's equaliser surface at UI
// scale 1, in editor-window pixels.
#pragma once

#include <cmath>
#include <cstdint>

namespace qel::test {

// The surface in the editor window at UI scale 1: at (51, 66), 592 x 398 inside the display's
// zoom containers, its plot the whole view; frequency runs logarithmically from 20 Hz to 38 kHz
// over the pixels between the first and last point centres, gain linearly over the displayed
// -9 .. +9 dB (the default gain range), top down.
inline int32_t pixelOfHz(double hz) {
    constexpr double kLeft = 51.0;
    constexpr double kWidth = 592.0;
    return static_cast<int32_t>(std::lround(kLeft + std::log(hz / 20.0) / std::log(38000.0 / 20.0) * (kWidth - 1.0)));
}
inline int32_t pixelOfDb(double db) {
    constexpr double kTop = 66.0;
    constexpr double kHeight = 398.0;
    constexpr double kGainSpan = 9.0;
    return static_cast<int32_t>(std::lround(kTop + (1.0 - (db + kGainSpan) / (2.0 * kGainSpan)) * kHeight));
}

}  // namespace qel::test
