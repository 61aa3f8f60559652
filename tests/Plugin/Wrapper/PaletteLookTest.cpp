// The palettes as a user sees them, through the module on the headless screen: the main window
// rendered in each palette, its colours compared in CIELAB (CIE76 distance, sRGB with a D65
// white), and the spectrum's colour against the display's background it is drawn on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ios>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Graphics/CColor.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Lists/CColorSwatch.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"

namespace qel::test {
namespace palettelooktest {
namespace {

const char* const kPalettes[] = {"Military", "Default", "Red", "Blue", "Green"};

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
// WCAG's ratio of relative luminances.
double contrast(uint32_t p, uint32_t q) {
    auto luminance = [](uint32_t c) { return 0.2126 * linear(c >> 16) + 0.7152 * linear(c >> 8) + 0.0722 * linear(c); };
    const double a = luminance(p), b = luminance(q);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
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
    // The median (by lightness) of the image's pixels inside the view's rectangle.
    uint32_t medianIn(const std::vector<uint32_t>& image, const CView* view) const {
        const CLayoutRect r = view->area->totalRect;
        std::vector<uint32_t> inside;
        for (int32_t y = std::max(0, static_cast<int32_t>(r.y)); y < std::min(height, static_cast<int32_t>(r.y + r.height)); ++y)
            for (int32_t x = std::max(0, static_cast<int32_t>(r.x)); x < std::min(width, static_cast<int32_t>(r.x + r.width)); ++x)
                inside.push_back(image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
        if (inside.empty()) return 0;
        const auto middle = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2);
        std::nth_element(inside.begin(), middle, inside.end(), [](uint32_t a, uint32_t b) { return toLab(a).l < toLab(b).l; });
        return *middle;
    }

    int32_t width = 0, height = 0;
};

// Every two palettes differ at a glance: over the whole main window, pixel by pixel, the mean
// CIE76 distance is at least 9, about four just noticeable differences (2.3) everywhere on
// average; the panels, the display and the buttons make up most of the window and are mostly
// dark, the band hues and the texts are the same in all.
TEST_F(PaletteLook, EveryTwoPalettesDifferAtAGlance) {
    std::vector<std::vector<uint32_t>> looks;
    for (const char* palette : kPalettes) {
        setPalette(palette);
        looks.push_back(pixels());
        ASSERT_FALSE(looks.back().empty());
        ASSERT_EQ(looks.back().size(), looks.front().size());
    }
    for (size_t i = 0; i < looks.size(); ++i)
        for (size_t j = i + 1; j < looks.size(); ++j) {
            double sum = 0.0;
            for (size_t k = 0; k < looks[i].size(); ++k) sum += deltaE(looks[i][k], looks[j][k]);
            EXPECT_GE(sum / static_cast<double>(looks[i].size()), 9.0) << kPalettes[i] << " and " << kPalettes[j];
        }
}

// Every spectrum colour a group can take stands out from the display's background in every
// palette: at least 3 : 1 in luminance (what a graphic needs to be seen) and a CIE76 distance of
// at least 40. The background is the median of the display's pixels without a spectrum; the
// line is drawn in the light end of the colour the spectrum view resolves in that palette.
TEST_F(PaletteLook, EverySpectrumColourStandsOutFromTheDisplayInEveryPalette) {
    auto* container = at<CSpectrumContainer>("ui.main-window.eq-display.main-container.spectrum-container");
    ASSERT_NE(container, nullptr);
    CSpectrum* spectrum = container->mainRecord.primary;
    ASSERT_NE(spectrum, nullptr);
    auto* swatch = at<CColorSwatch>("ui.color-swatch-spectrum");
    ASSERT_NE(swatch, nullptr);
    ASSERT_EQ(swatch->colors.size(), 16u);
    const int32_t shown = spectrum->getAttrInt("color-index");
    for (const char* palette : kPalettes) {
        SCOPED_TRACE(palette);
        setPalette(palette);
        const uint32_t background = medianIn(pixels(), container);
        for (const auto& [index, name] : swatch->colors) {
            SCOPED_TRACE(narrowText(name));
            ASSERT_EQ(spectrum->setAttrInt(CString("color-index"), index, true), nullptr);
            const CColor* colour = spectrum->getSlotColor(0);
            ASSERT_NE(colour, nullptr);
            ASSERT_NE(colour->ramp(), nullptr);
            const uint32_t line = static_cast<uint32_t>(colour->red(255)) << 16 | static_cast<uint32_t>(colour->green(255)) << 8 |
                                  colour->blue(255);
            EXPECT_GE(contrast(line, background), 3.0) << std::hex << line << " on " << background;
            EXPECT_GE(deltaE(line, background), 40.0) << std::hex << line << " on " << background;
        }
        ASSERT_EQ(spectrum->setAttrInt(CString("color-index"), shown, true), nullptr);
    }
}

}  // namespace
}  // namespace palettelooktest
}  // namespace qel::test
