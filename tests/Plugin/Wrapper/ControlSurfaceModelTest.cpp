// The equaliser surface of the shipped description over a live instance, in-process on the
// headless screen: the bands stand where their parameters put them, and adding (switching on
// a band that is off), removing, moving and copying bands write the band parameters through the
// bridges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/ScopedUiScale.h"

namespace qel::test {
namespace controlsurfacemodeltest {
namespace {

uint64_t g_nowMs = 1000000;  // the message targets' clock, moved on by idle()

// Band gains are linear factors; the surface and its ranges work in decibels.
double decibels(double factor) { return 20.0 * std::log10(factor); }

class ControlSurfaceModelTest : public HeadlessEditorTest {
protected:
    void SetUp() override {
        platform::setClock([] { return g_nowMs; });
        HeadlessEditorTest::SetUp();
        idle();
        CObject* found = window->findObject(CString(".eq-display.main-container.cs-container.control-surface"));
        ASSERT_NE(found, nullptr);
        surface = dynamic_cast<CControlSurface*>(found);
        ASSERT_NE(surface, nullptr) << narrowText(found->tag);
        ASSERT_EQ(surface->layers.size(), 1u);
        layer = surface->layers[0].get();
        ASSERT_NE(layer->xParam, nullptr);
        ASSERT_NE(layer->yParam, nullptr);
        ASSERT_NE(layer->minMaxX.tryGet(), nullptr);
        ASSERT_NE(layer->minMaxY.tryGet(), nullptr);
    }
    void TearDown() override {
        HeadlessEditorTest::TearDown();
        platform::setClock({});
    }
    void idle() {
        for (int i = 0; i < 4; ++i) {
            g_nowMs += 34;
            editor->idle();
            while (platform::pump() > 0) {
            }
        }
    }
    static double value(CUIParam* param, int32_t element, int32_t group = -1) {
        return param->getValues(element, group).values[0];
    }
    int32_t bandCount(int32_t group = -1) { return static_cast<int32_t>(std::lround(value(layer->countParam, 0, group))); }
    // Plot fractions of the x range (logarithmic, Hz) and of the y range (linear, dB).
    double freqFraction(double hz) {
        const CMinMax* r = layer->minMaxX.tryGet();
        return std::log(hz / r->min) / std::log(r->max / r->min);
    }
    double gainFraction(double db) {
        const CMinMax* r = layer->minMaxY.tryGet();
        return (db - r->min) / (r->max - r->min);
    }

    // Group 0 gets band 0 switched on in the middle of the display with a gain factor of 2
    // (+6 dB).
    void changeGroupZero() {
        const CLayoutRect plot = surface->plotRect;
        ASSERT_EQ(surface->addPoint(0, plot.x + plot.width / 2, plot.y + plot.height / 4, false, -1), nullptr);
        CUIParamValues gain;
        gain.values[0] = 2.0;
        ASSERT_EQ(layer->yParam->setValues(0, gain, -1), nullptr);
        idle();
    }
    // Three bands with the second one current, the surface's rectangle compared with the image.
    void expectThreeBandsGolden(const std::string& name) {
        CUIParamValues v;
        v.values[0] = 3.0;
        ASSERT_EQ(layer->countParam->setValues(0, v, -1), nullptr);
        v.values[0] = 2.0;
        ASSERT_EQ(layer->selParam->setValues(0, v, -1), nullptr);
        for (int i = 0; i < 4; ++i) idle();
        ASSERT_EQ(surface->points.size(), 3u);
        ASSERT_EQ(surface->currentPoint, (CControlSurfacePointRef{0, 1}));
        EXPECT_EQ(surface->getAttrInt("curpos-band-sel"), 1);
        // The current band's curve is highlighted unless the band is switched off (type 0).
        const bool bandOn = std::lround(value(layer->filterModeParam, 1)) > 0;
        EXPECT_EQ(surface->getAttrInt("current-graph-point"), bandOn ? 1 : -1);
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        std::vector<uint32_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_TRUE(platform::headless::windowPixels(renderer->window, pixels, width, height));
        const CLayoutRect r = surface->area->totalRect;
        CLinearBitmap out;
        ASSERT_EQ(out.resize(static_cast<int32_t>(r.width), static_cast<int32_t>(r.height)), nullptr);
        copyBgrx(pixels, width, height, static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), out);
        expectGolden(out, name, 3);
    }

    CControlSurface* surface = nullptr;
    CControlSurfaceLayerInfo* layer = nullptr;
};

TEST_F(ControlSurfaceModelTest, TheSurfaceScrollsTheDisplaysZoomContainers) {
    // Auto-scroll and the pan gesture move the containers that the zoom bars move.
    EXPECT_EQ(surface->scrollerBaseViewX.tryGet(), window->findObject(CString(".eq-display.main-container")));
    EXPECT_EQ(surface->scrollerBaseViewY.tryGet(),
              window->findObject(CString(".eq-display.main-container.cs-container")));
}

TEST_F(ControlSurfaceModelTest, TheBandsStandWhereTheirParametersPutThem) {
    int32_t count = 0;
    int32_t maxCount = 0;
    ASSERT_EQ(surface->getPointCount(0, count, maxCount, -1), nullptr);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(maxCount, 32);
    ASSERT_EQ(layer->pointCount, 7);
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(layer->pointInfos[static_cast<size_t>(i)].x, freqFraction(value(layer->xParam, i)), 2e-3);
        EXPECT_NEAR(layer->pointInfos[static_cast<size_t>(i)].y, gainFraction(decibels(value(layer->yParam, i))), 2e-3);
        CString label;
        surface->getPointLabelText(label, {0, i});
        EXPECT_EQ(narrowText(label), std::string(1, static_cast<char>('1' + i)));
    }
    EXPECT_EQ(surface->points.size(), 7u);
}

// The group's bands are a fixed set of host parameters: an added band is the first band that is
// off, placed and switched on where asked, and the count stays; with every band on nothing is
// added and the status line says why.
TEST_F(ControlSurfaceModelTest, AnAddedBandIsTheFirstBandThatIsOffPlacedThere) {
    const CLayoutRect plot = surface->plotRect;
    const double x = plot.x + freqFraction(1000.0) * plot.width;
    const double y = plot.y + (1.0 - gainFraction(6.0)) * plot.height;
    CUIParamValues on;
    on.values[0] = 2.0;
    ASSERT_EQ(layer->filterModeParam->setValues(0, on, -1), nullptr);
    idle();
    ASSERT_EQ(surface->addPoint(0, x, y, false, -1), nullptr);
    idle();
    EXPECT_EQ(surface->addedPoint, (CControlSurfacePointRef{0, 1}));
    EXPECT_EQ(bandCount(), 7);
    EXPECT_NEAR(value(layer->xParam, 1), 1000.0, 10.0);
    EXPECT_NEAR(decibels(value(layer->yParam, 1)), 6.0, 0.05);
    EXPECT_EQ(std::lround(value(layer->filterModeParam, 1)), 1);  // 100 Hz to 7 kHz: peaking
    EXPECT_EQ(std::lround(value(layer->selParam, 0)), 2);
    EXPECT_EQ(surface->points.size(), 7u);

    for (int32_t band = 2; band < 7; ++band) ASSERT_EQ(layer->filterModeParam->setValues(band, on, -1), nullptr);
    idle();
    const double before = value(layer->xParam, 3);
    ASSERT_EQ(surface->addPoint(0, x, y, false, -1), nullptr);
    idle();
    EXPECT_FALSE(surface->addedPoint.isValid());
    EXPECT_EQ(bandCount(), 7);
    EXPECT_EQ(value(layer->xParam, 3), before);
    CObject* status = window->findObject(CString(".status-bar.window-status"));
    ASSERT_NE(status, nullptr);
    EXPECT_NE(narrowText(status->getAttrString("title")).find("All bands are on"), std::string::npos)
        << narrowText(status->getAttrString("title"));
}

TEST_F(ControlSurfaceModelTest, RemovingABandMovesTheLastIntoItsSlot) {
    const double lastFreq = value(layer->xParam, 6);
    const double lastGain = value(layer->yParam, 6);
    ASSERT_EQ(surface->removePoint({0, 2}, false, -1), nullptr);
    idle();
    EXPECT_EQ(bandCount(), 6);
    EXPECT_DOUBLE_EQ(value(layer->xParam, 2), lastFreq);
    EXPECT_DOUBLE_EQ(value(layer->yParam, 2), lastGain);
    EXPECT_TRUE(surface->selection.empty());
    EXPECT_EQ(layer->pointCount, 6);
}

TEST_F(ControlSurfaceModelTest, MovesOfSeveralBandsChangeOnlyThoseBands) {
    double before[7];
    for (int32_t i = 0; i < 7; ++i) before[i] = decibels(value(layer->yParam, i));
    for (int32_t band : {2, 3, 5}) {
        CControlSurfacePointMove move;
        move.dy = 0.1;
        move.moveY = true;
        move.layer = 0;
        move.point = band;
        surface->pendingMoves.push_back(move);
    }
    ASSERT_EQ(surface->commitPointChanges(), nullptr);
    idle();
    EXPECT_TRUE(surface->pendingMoves.empty());
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const bool moved = i == 2 || i == 3 || i == 5;
        // A move is in the parameter's normalised units: the gain parameter spans -30 to +30 dB.
        EXPECT_NEAR(decibels(value(layer->yParam, i)), before[i] + (moved ? 6.0 : 0.0), 0.01);
    }
}

TEST_F(ControlSurfaceModelTest, CopyGroupTakesEveryRoleOfTheBands) {
    // Group 1 differs from group 0 in band 0's type, frequency and gain.
    changeGroupZero();
    ASSERT_NE(value(layer->filterModeParam, 0, 0), value(layer->filterModeParam, 0, 1));
    CAttributeMap parameters;
    parameters.getOrInsertCStr("text").setFromText("2");
    ASSERT_EQ(surface->runEventParams(CString("copy-group"), &parameters), nullptr);
    idle();
    EXPECT_EQ(bandCount(1), 7);
    for (int32_t band = 0; band < 7; ++band) {
        SCOPED_TRACE(band);
        for (CUIParam* param : {layer->xParam, layer->yParam, layer->bwParam, layer->filterModeParam}) {
            EXPECT_DOUBLE_EQ(value(param, band, 1), value(param, band, 0)) << narrowText(param->fullName);
        }
    }
}

TEST_F(ControlSurfaceModelTest, ResetPutsEveryBandBackToItsDefault) {
    const double defaultGain = value(layer->yParam, 0);
    changeGroupZero();
    ASSERT_NE(std::lround(value(layer->filterModeParam, 0)), 0);
    CAttributeMap parameters;
    ASSERT_EQ(surface->runEventParams(CString("reset"), &parameters), nullptr);
    idle();
    EXPECT_EQ(bandCount(), 7);
    EXPECT_EQ(std::lround(value(layer->filterModeParam, 0)), 0);
    EXPECT_DOUBLE_EQ(value(layer->yParam, 0), defaultGain);
    EXPECT_EQ(layer->pointCount, 7);
}

TEST_F(ControlSurfaceModelTest, TheReadOutsNameTheHoveredBandOrThePointersFrequency) {
    auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
    CWindowSharedData* shared = surface->windowSharedData.tryGet();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(shared, nullptr);
    const CLayoutRect plot = surface->plotRect;
    const CLayoutRect total = surface->area->totalRect;
    auto pointAt = [&](double x, double y) {
        shared->hidInfo.x = renderer->actualX + total.x + x;
        shared->hidInfo.y = renderer->actualY + total.y + y;
    };
    auto hertz = [&]() {
        std::string text = narrowText(surface->getAttrString("curpos-x"));
        const bool kilo = !text.empty() && (text.back() == 'k' || text.back() == 'K');
        if (kilo) text.pop_back();
        return std::stod(text) * (kilo ? 1000.0 : 1.0);
    };
    surface->isPointerOutside = false;
    pointAt(plot.x + plot.width / 2, plot.y + plot.height / 2);
    surface->hoverPoint = {0, 2};
    ASSERT_EQ(surface->updateCursorReadouts(), nullptr);
    EXPECT_EQ(surface->getAttrInt("curpos-hide-labels"), 0);
    const double bandHz = value(layer->xParam, 2);
    EXPECT_NEAR(hertz(), bandHz, bandHz * 0.01);
    // No band under the pointer: the read-out follows the pointer, here at 440 Hz.
    surface->hoverPoint = {};
    pointAt(plot.x + freqFraction(440.0) * (plot.width - 1.0), plot.y + plot.height / 2);
    ASSERT_EQ(surface->updateCursorReadouts(), nullptr);
    EXPECT_NEAR(hertz(), 440.0, 5.0);
    EXPECT_EQ(narrowText(surface->getAttrString("curpos-note")), "A4");
}

TEST_F(ControlSurfaceModelTest, TheReadOutLabelsShowTheSurfacesReadOutAttributes) {
    CObject* readouts = window->findObject(CString(".eq-display.control-surface-readouts"));
    ASSERT_NE(readouts, nullptr);
    // The cursor labels hide, not the whole layer: the values box beside them stays.
    CObject* labels = readouts->findObject(CString(".holder.labels"));
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->getAttrInt("is-hidden"), 1);  // the pointer is not over the surface
    EXPECT_EQ(readouts->getAttrInt("is-hidden"), 0);
    ASSERT_EQ(surface->setAttrInt(CString("curpos-hide-labels"), 0, true), nullptr);
    ASSERT_EQ(surface->setAttribute("curpos-x", "1.00k", true), nullptr);
    ASSERT_EQ(surface->setAttribute("curpos-note", "B5", true), nullptr);
    idle();
    EXPECT_EQ(labels->getAttrInt("is-hidden"), 0);
    EXPECT_EQ(narrowText(readouts->findObject(CString(".holder.labels.x"))->getAttrString("title")), "1.00k");
    EXPECT_EQ(narrowText(readouts->findObject(CString(".holder.labels.note"))->getAttrString("title")), "B5");
}

// Three bands with the second one current, as the main window shows them over the graph, at
// the UI scales 1.0 and 1.25. The module reads its scale at start-up, so the instance is opened
// again under a module started with the other stored "ui-scale".
TEST_F(ControlSurfaceModelTest, ThreeBandsWithTheCurrentOneMatchTheGoldenImages) {
    for (const auto& [scale, name] : {std::pair{1.0, "surface-bands-1.0"}, std::pair{1.25, "surface-bands-1.25"}}) {
        SCOPED_TRACE(name);
        qel::test::ScopedUiScale setting;
        if (scale != 1.0) {
            std::string error;
            ASSERT_TRUE(setting.apply(scale, error)) << error;
            reopenModule();
        }
        expectThreeBandsGolden(name);
    }
    reopenModule();
}

}  // namespace
}  // namespace controlsurfacemodeltest
}  // namespace qel::test
