// Golden renders of the equaliser surface of the shipped description over a live instance,
// in-process on the headless screen, in the states a gesture leaves it in: a band selected with
// its type popup open, a sweep holding its temporary band (drawn as its curve, the point itself
// hidden; the read-out's unit labels say "Hz" and "dB"), and bands redrawn by a free-form
// right-button stroke; each at the UI scales 1.0 and 1.25. The picture is the screen as the
// user sees it (every shown window of ours composed bottom to top) cut to the surface's
// rectangle, grown to hold the popup where one is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/Platform.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/UI/Surface/SurfaceHarness.h"
#include "tests/Support/ScopedUiScale.h"

namespace qel::test {
namespace controlsurfacegoldentest {
namespace {

namespace hl = platform::headless;

enum class SurfaceState { PopupOpen, Sweep, FreeformStroke };

class ControlSurfaceGoldenTest : public HeadlessEditorTest {
protected:
    void SetUp() override {
        HeadlessEditorTest::SetUp();
        idle(4);
        surface = dynamic_cast<CControlSurface*>(window->findObject(CString(".eq-display.main-container.cs-container.control-surface")));
        ASSERT_NE(surface, nullptr);
        renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        ASSERT_EQ(surface->layers.size(), 1u);
        layer = surface->layers[0].get();
        pointer = surfacetest::PointerScript(renderer, surface);
    }
    void idle(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(34);
            editor->idle();
            while (platform::pump() > 0) {
            }
        }
    }
    // Closes the instance, restarts the module (which reads the stored UI scale again) and opens
    // a new instance with its editor.
    // Three bands, every one switched on as a bell, band 1 current.
    void threeBands() {
        CUIParamValues v;
        v.values[0] = 3.0;
        ASSERT_EQ(layer->countParam->setValues(0, v, -1), nullptr);
        for (int32_t band = 0; band < 3; ++band) {
            v.values[0] = 1.0;
            ASSERT_EQ(layer->filterModeParam->setValues(band, v, -1), nullptr);
        }
        v.values[0] = 2.0;
        ASSERT_EQ(layer->selParam->setValues(0, v, -1), nullptr);
        idle(4);
        ASSERT_EQ(surface->points.size(), 3u);
    }
    bool bandAt(int32_t band, double& x, double& y) { return surfacetest::drawnPointAt(surface, 0, band, x, y); }

    void enter(SurfaceState state) {
        threeBands();
        const CLayoutRect plot = surface->plotRect;
        double x = 0.0, y = 0.0;
        switch (state) {
        case SurfaceState::PopupOpen:
            ASSERT_TRUE(bandAt(1, x, y));
            ASSERT_EQ(pointer.moveTo(x, y), nullptr);
            ASSERT_EQ(pointer.press('R', x, y), nullptr);
            ASSERT_EQ(pointer.release('R', x, y), nullptr);
            idle(4);
            ASSERT_EQ(surface->selection.size(), 1u);
            EXPECT_EQ(surface->selection.front().point, 1);
            break;
        case SurfaceState::Sweep: {
            // Away from every band at the plot's right, held with Ctrl, moved a little left.
            x = plot.x + 0.85 * plot.width;
            y = plot.y + 0.5 * plot.height + 7.0;
            const int32_t before = layer->pointCount;
            ASSERT_EQ(pointer.moveTo(x, y), nullptr);
            idle(1);
            const double unitWidths = unitLabelWidths();
            ASSERT_EQ(objtest::takeMessage(pointer.press('L', x, y, {.ctrl = true})), "<no error>");
            for (int d = 5; d <= 20; d += 5) {
                idle(1);
                ASSERT_EQ(objtest::takeMessage(pointer.moveTo(x - d, y, {.ctrl = true})), "<no error>");
            }
            idle(10);
            ASSERT_EQ(layer->pointCount, before + 1) << "the temporary band";
            ASSERT_TRUE(surface->tempPoint.pointRef.isValid());
            EXPECT_EQ(unitLabelWidths(), unitWidths) << "the sweep's unit labels keep their room";
            expectReadoutPartsApart();
            break;
        }
        case SurfaceState::FreeformStroke: {
            // The shipped surface leaves the free-form stroke off; the picture shows what it
            // draws once allowed: the bands caught by a stroke along the upper quarter.
            surface->isFreehandModeAllowed = true;
            double x0 = 0.0, y0 = 0.0, x2 = 0.0, y2 = 0.0;
            ASSERT_TRUE(bandAt(0, x0, y0));
            ASSERT_TRUE(bandAt(2, x2, y2));
            const double top = plot.y + plot.height / 4.0;
            ASSERT_EQ(pointer.moveTo(x0 - 10, top), nullptr);
            ASSERT_EQ(pointer.press('R', x0 - 10, top), nullptr);
            for (double sx = x0 - 10; sx <= x2 + 2; sx += 4) {
                ASSERT_EQ(pointer.moveTo(sx, top + (sx - x0) * 0.1), nullptr);
                idle(1);
            }
            ASSERT_EQ(pointer.release('R', x2 + 2, top), nullptr);
            idle(6);
            for (int32_t band : {0, 1, 2})
                EXPECT_GT(layer->pointInfos[static_cast<size_t>(band)].y, 0.6) << "band " << band << " raised";
            break;
        }
        }
        idle(4);
    }

    // The widths of the read-out's "Hz" and "dB" labels, padding included.
    double unitLabelWidths() {
        double sum = 0.0;
        for (const char* name : {".eq-display.control-surface-readouts.holder.labels.x-descr", ".eq-display.control-surface-readouts.holder.labels.y-descr"}) {
            auto* view = dynamic_cast<CView*>(window->findObject(CString(name)));
            if (view == nullptr) return -1.0;
            const CLayoutRect r = view->area->totalRect;
            sum += r.width;
        }
        return sum;
    }
    // The read-out's parts, left to right, each with text: the next starts at least 4 pixels
    // (at scale 1) after the previous one's text ends, so that "A8" and "10" never read "A810".
    void expectReadoutPartsApart() {
        const double gap = 4.0 * layoutUiScale() - 0.5;
        const CView* previous = nullptr;
        for (const char* name : {"x", "x-descr", "note", "detone", "detone-descr", "y", "y-descr", "bw", "bw-descr"}) {
            auto* view = dynamic_cast<CView*>(
                window->findObject(CString((std::string(".eq-display.control-surface-readouts.holder.labels.") + name).c_str())));
            ASSERT_NE(view, nullptr) << name;
            if (view->getAttrString("title").isEmpty()) continue;
            if (previous != nullptr) {
                const CLayoutRect& a = previous->area->totalRect;
                EXPECT_GE(view->area->totalRect.x - (a.x + a.width), gap) << name;
            }
            previous = view;
        }
    }
    // Releases the sweep's press: the temporary band goes and the read-out's unit labels are
    // what they were.
    void endSweepAndExpectTheReadoutBack() {
        const int32_t count = layer->pointCount;
        ASSERT_EQ(objtest::takeMessage(pointer.release('L', 0.0, 0.0, {.ctrl = true})), "<no error>");
        idle(4);
        EXPECT_EQ(layer->pointCount, count - 1);
        EXPECT_EQ(narrowText(window->findObject(CString(".eq-display.control-surface-readouts.holder.labels.x-descr"))->getAttrString("title")), "Hz");
        EXPECT_EQ(narrowText(window->findObject(CString(".eq-display.control-surface-readouts.holder.labels.y-descr"))->getAttrString("title")), "dB");
    }

    // The screen under the surface (and the popup, when one is shown) compared with the image.
    void expectScreenGolden(const std::string& name, bool withPopup) {
        constexpr int32_t kScreenW = 1920, kScreenH = 1080;
        std::vector<uint32_t> screen(static_cast<size_t>(kScreenW) * kScreenH, 0u);
        platform::Rect popup{};
        bool popupShown = false;
        for (platform::WindowHandle w : hl::zOrder()) {
            hl::WindowState state;
            if (!hl::windowState(static_cast<uint64_t>(w), state) || !state.shown || state.host) continue;
            std::vector<uint32_t> pixels;
            int32_t width = 0, height = 0;
            if (!hl::windowPixels(w, pixels, width, height)) continue;
            const platform::Rect& b = state.screenBounds;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const int32_t sx = b.left + x, sy = b.top + y;
                    if (sx >= 0 && sy >= 0 && sx < kScreenW && sy < kScreenH)
                        screen[static_cast<size_t>(sy) * kScreenW + static_cast<size_t>(sx)] =
                            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                }
            if (state.kind == platform::WindowKind::Popup) {
                popup = b;
                popupShown = true;
            }
        }
        EXPECT_EQ(popupShown, withPopup);
        const CLayoutRect r = surface->area->totalRect;
        int32_t left = static_cast<int32_t>(std::lround(renderer->actualX + r.x));
        int32_t top = static_cast<int32_t>(std::lround(renderer->actualY + r.y));
        int32_t right = left + static_cast<int32_t>(r.width);
        int32_t bottom = top + static_cast<int32_t>(r.height);
        if (popupShown) {
            left = std::min(left, popup.left);
            top = std::min(top, popup.top);
            right = std::max(right, popup.right);
            bottom = std::max(bottom, popup.bottom);
        }
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, kScreenW);
        bottom = std::min(bottom, kScreenH);
        CLinearBitmap out;
        ASSERT_EQ(out.resize(right - left, bottom - top), nullptr);
        copyBgrx(screen, kScreenW, kScreenH, left, top, out);
        expectGolden(out, name, 3);
    }

    surfacetest::ManualClock clock;
    CControlSurface* surface = nullptr;
    CControlSurfaceLayerInfo* layer = nullptr;
    CWindowRenderer* renderer = nullptr;
    surfacetest::PointerScript pointer;
};

// The module reads its scale at start-up, so the instance is opened again under a module
// started with the other stored "ui-scale".
TEST_F(ControlSurfaceGoldenTest, GestureStatesMatchTheGoldenImagesAtBothScales) {
    const struct {
        SurfaceState state;
        const char* name;
    } states[] = {{SurfaceState::PopupOpen, "surface-popup"},
                  {SurfaceState::Sweep, "surface-sweep"},
                  {SurfaceState::FreeformStroke, "surface-freeform"}};
    for (double scale : {1.0, 1.25}) {
        qel::test::ScopedUiScale setting;
        if (scale != 1.0) {
            std::string error;
            ASSERT_TRUE(setting.apply(scale, error)) << error;
        }
        for (const auto& s : states) {
            const std::string name = std::string(s.name) + (scale == 1.0 ? "-1.0" : "-1.25");
            SCOPED_TRACE(name);
            reopenModule();
            enter(s.state);
            expectScreenGolden(name, s.state == SurfaceState::PopupOpen);
            if (s.state == SurfaceState::Sweep) endSweepAndExpectTheReadoutBack();
        }
    }
    reopenModule();
}

}  // namespace
}  // namespace controlsurfacegoldentest
}  // namespace qel::test
