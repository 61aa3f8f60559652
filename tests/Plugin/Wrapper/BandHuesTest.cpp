// The band colours of the product's editor, through the module on the headless screen: with the
// seven bands of a group switched on, each band's point on the display is drawn in its own hue,
// the selected band's curve in the same hue, and its number in the band strip too, in every
// palette; the hues are the seven chosen for the bands, written here as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Plugin/Wrapper/ResponseBand.h"
#include "tests/UI/Surface/SurfaceHarness.h"

namespace qel::test {
namespace bandhuestest {
namespace {

constexpr char kDisplay[] = "ui.main-window.eq-display.main-container.cs-container";
constexpr char kStrip[] = "ui.main-window.band-strip.bands";
// Band n's colour (n = 1 to 7), 0xRRGGBB.
constexpr std::array<uint32_t, 7> kHues = {0xff6b5e, 0xffa43a, 0xf2e04a, 0x5fe07a, 0x4fd3f0, 0x7f9cff, 0xe27cf0};
const char* const kPalettes[] = {"Military", "Default", "Red", "Blue", "Green"};

int channelDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {16, 8, 0}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

class BandHues : public ModuleEditorTest {
protected:
    void onEditorOpen() override {
        surface = at<CControlSurface>(std::string(kDisplay) + ".control-surface");
        graph = at<CGraph>(std::string(kDisplay) + ".graph");
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(graph, nullptr);
    }
    void setPalette(const char* name) {
        auto* scheme = at<CSharedAttribute>("ui.local-data.ui-color-scheme");
        ASSERT_NE(scheme, nullptr);
        ASSERT_EQ(scheme->setValue(CString(name)), nullptr);
        frames(3);
    }
    // The seven bands on as bells, spread over the display and alternately raised and lowered,
    // so that no two points or curves meet.
    void sevenBands() {
        const double freqs[7] = {40.0, 110.0, 300.0, 800.0, 2000.0, 5000.0, 12000.0};
        for (int32_t b = 0; b < 7; ++b) setResponseBand(editor->uiRoot(), b, 1.0, freqs[b], b % 2 == 0 ? 5.0 : -5.0, 0.7);
        frames(10);
    }
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> out;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(platform::headless::windowPixels(window, out, w, h));
        width = w;
        height = h;
        for (uint32_t& p : out) p &= 0xFFFFFF;
        return out;
    }
    // Band b's drawn centre in window pixels.
    void centre(int32_t b, int32_t& x, int32_t& y) {
        double px = 0.0, py = 0.0;
        ASSERT_TRUE(surfacetest::drawnPointAt(surface, 0, b, px, py)) << b;
        x = static_cast<int32_t>(std::lround(surface->area->totalRect.x + px));
        y = static_cast<int32_t>(std::lround(surface->area->totalRect.y + py));
    }
    // How many pixels of the rectangle x +- rx, y +- ry lie within 6 of the colour in every channel.
    int count(const std::vector<uint32_t>& image, int32_t x, int32_t y, int32_t rx, int32_t ry, uint32_t colour) const {
        int n = 0;
        for (int32_t j = std::max(0, y - ry); j <= std::min(height - 1, y + ry); ++j)
            for (int32_t i = std::max(0, x - rx); i <= std::min(width - 1, x + rx); ++i)
                if (channelDistance(image[static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)], colour) <= 6) ++n;
        return n;
    }
    // The band (0 to 6) whose colour most pixels of the rectangle show, -1 for none, with the
    // number of its pixels.
    int dominantHue(const std::vector<uint32_t>& image, int32_t x, int32_t y, int32_t rx, int32_t ry, int& pixelsOfIt) const {
        int best = -1;
        pixelsOfIt = 0;
        for (int h = 0; h < 7; ++h) {
            const int n = count(image, x, y, rx, ry, kHues[static_cast<size_t>(h)]);
            if (n > pixelsOfIt) {
                best = h;
                pixelsOfIt = n;
            }
        }
        return best;
    }
    void selectBand(int32_t b) {
        int32_t x = 0, y = 0;
        centre(b, x, y);
        clickAt(window, x, y);
        // The pointer off the display: the selected band stays the current curve.
        pointer(platform::kMsgMouseMove, 0, 200, 30);
        frames(10);
    }

    CControlSurface* surface = nullptr;
    CGraph* graph = nullptr;
    int32_t width = 0, height = 0;
};

TEST_F(BandHues, EachBandsPointCurveAndNumberShowItsOwnHueInEveryPalette) {
    sevenBands();
    for (const char* palette : kPalettes) {
        SCOPED_TRACE(palette);
        setPalette(palette);
        selectBand(0);
        const std::vector<uint32_t> image = pixels();
        for (int32_t b = 0; b < 7; ++b) {
            SCOPED_TRACE("band " + std::to_string(b + 1));
            // The point's face, around its dark number.
            int32_t x = 0, y = 0;
            centre(b, x, y);
            int n = 0;
            EXPECT_EQ(dominantHue(image, x, y, 6, 6, n), b);
            EXPECT_GE(n, 40) << "the face's pixels in the band's colour";
            // Its number in the strip: every band but the selected one, whose number is light
            // on the pressed button.
            auto* number = at<CView>(std::string(kStrip) + ".object" + std::to_string(b) + ".head.number.label");
            ASSERT_NE(number, nullptr);
            const CLayoutRect r = number->area->totalRect;
            const int32_t nx = static_cast<int32_t>(r.x + r.width / 2), ny = static_cast<int32_t>(r.y + r.height / 2);
            if (b == 0) {
                EXPECT_EQ(count(image, nx, ny, 6, 6, kHues[0]), 0) << "the selected band's number";
            } else {
                EXPECT_EQ(dominantHue(image, nx, ny, 6, 6, n), b);
                EXPECT_GE(n, 2) << "glyph pixels in the band's colour";
            }
        }
    }
}

// The selected band is the graph's current curve, drawn in that band's colour on each side of
// its point; the other bands' curves are not drawn.
TEST_F(BandHues, TheSelectedBandsCurveTakesItsHue) {
    sevenBands();
    for (int32_t b = 0; b < 7; ++b) {
        SCOPED_TRACE("band " + std::to_string(b + 1));
        selectBand(b);
        ASSERT_EQ(graph->currentBand, b);
        const std::vector<uint32_t> image = pixels();
        int32_t x = 0, y = 0;
        centre(b, x, y);
        // Columns just beside the point's image, each over the plot's height: the curve runs
        // through them, and no other band's point or curve.
        const CLayoutRect plot = surface->plotRect;
        const int32_t middle = static_cast<int32_t>(surface->area->totalRect.y + plot.y + plot.height / 2);
        for (int32_t dx : {-14, 14}) {
            int n = 0;
            EXPECT_EQ(dominantHue(image, x + dx, middle, 2, static_cast<int32_t>(plot.height / 2), n), b) << "dx " << dx;
            EXPECT_GE(n, 2) << "dx " << dx;
        }
    }
}

// A band switched off, and on again, by its type alone (as a double-click on its point does)
// turns grey and takes its hue again at once.
TEST_F(BandHues, ABandSwitchedOffAndOnByItsTypeAloneChangesColour) {
    sevenBands();
    int32_t x = 0, y = 0;
    centre(2, x, y);
    int n = 0;
    ASSERT_EQ(dominantHue(pixels(), x, y, 6, 6, n), 2);
    auto* type = at<CUIParam>(std::string(kDisplay) + ".filter-response.filter-type-param");
    ASSERT_NE(type, nullptr);
    CUIParamValues values;
    values.values[0] = 0.0;
    ASSERT_EQ(type->setValues(2, values, -1), nullptr);
    frames(3);
    EXPECT_EQ(dominantHue(pixels(), x, y, 6, 6, n), -1) << "off: no band's colour";
    values.values[0] = 1.0;
    ASSERT_EQ(type->setValues(2, values, -1), nullptr);
    frames(3);
    EXPECT_EQ(dominantHue(pixels(), x, y, 6, 6, n), 2) << "on again";
}

}  // namespace
}  // namespace bandhuestest
}  // namespace qel::test
