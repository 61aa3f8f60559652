// The palettes as a user sees them, through the module on the headless screen: the main window
// rendered in each palette, its colours compared in CIELAB (CIE76 distance, sRGB with a D65
// white).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/Core/CSharedAttribute.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"

namespace qel::test {
namespace {

struct Lab {
    double l, a, b;
};

double linear(uint32_t c) {
    const double s = static_cast<double>(c & 0xFF) / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
Lab toLab(uint32_t rgb) {
    const double r = linear(rgb >> 16), g = linear(rgb >> 8), b = linear(rgb);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}
double deltaE(uint32_t p, uint32_t q) {
    const Lab a = toLab(p), b = toLab(q);
    return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}
class PaletteLook : public ModuleEditorTest {
protected:
    void setPalette(const char* name) {
        auto* scheme = at<CSharedAttribute>("ui.local-data.ui-color-scheme");
        ASSERT_NE(scheme, nullptr);
        ASSERT_EQ(scheme->setValue(CString(name)), nullptr);
        frames(3);
    }
    // The main window's pixels, 0xRRGGBB.
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> out;
        EXPECT_TRUE(platform::headless::windowPixels(window, out, width, height));
        for (uint32_t& p : out) p &= 0xFFFFFF;
        return out;
    }

    int32_t width = 0, height = 0;
};

// "Default" (neutral grey) and "Blue" differ at a glance: over the whole main window, pixel by
// pixel, the mean CIE76 distance is at least 12 (a just noticeable difference is about 2.3; the
// panels, the display and the buttons make up most of the window, the band hues and the texts
// are the same in both).
TEST_F(PaletteLook, DefaultAndBlueDifferAtAGlance) {
    setPalette("Default");
    const std::vector<uint32_t> grey = pixels();
    setPalette("Blue");
    const std::vector<uint32_t> blue = pixels();
    ASSERT_EQ(grey.size(), blue.size());
    ASSERT_FALSE(grey.empty());
    double sum = 0.0;
    for (size_t k = 0; k < grey.size(); ++k) sum += deltaE(grey[k], blue[k]);
    EXPECT_GE(sum / static_cast<double>(grey.size()), 12.0);
}

}  // namespace
}  // namespace qel::test
