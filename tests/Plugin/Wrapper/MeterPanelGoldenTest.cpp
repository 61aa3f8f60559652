// Golden images of the main window's meter panel (tests/Skin/golden/meter-panel-<scale>.png):
// the gain-reduction and output meters, each beside its scale, the output meter's channel axis
// and the output/input difference, at UI scales 0.8, 1.0 and 1.25, and at 1.0 before any reading
// (meter-panel-unlit-1.0.png). Each meter gets one reading per channel through its own
// listener, on the test's clock, so the picture holds still. At every scale no tick mark of the
// two scales touches a label, and every label stays within its scale's column; at the
// smallest window size no two labels of a scale overlap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CRuler.h"
#include "Sources/UI/Meters/CLevelMeter.h"
#include "Sources/UI/Meters/CLevelMeterBase.h"
#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowResizer.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/MainWindowControls.h"
#include "tests/Plugin/Wrapper/WindowCrop.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Support/ScopedUiScale.h"

namespace qel::test {
namespace meterpanelgoldentest {
namespace {

uint64_t g_nowMs = 5000000;

class MeterPanelGoldenTest : public HeadlessEditorTest {
protected:
    void SetUp() override {
        platform::setClock([] { return g_nowMs; });
        platform::headless::resetScreen();
        HeadlessEditorTest::SetUp();
    }
    void TearDown() override {
        HeadlessEditorTest::TearDown();
        platform::setClock({});
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            g_nowMs += 34;
            editor->idle();
            platform::pump();
        }
    }
    // One reading (level and peak in dB) per channel for the meter at `path`.
    void feed(const char* path, const char* vizName, std::initializer_list<std::pair<double, double>> channels) {
        auto* meter = dynamic_cast<CLevelMeterBase*>(window->findObject(CString(path)));
        ASSERT_NE(meter, nullptr) << path;
        ASSERT_FALSE(meter->listeners.empty()) << path;
        int32_t channel = 0;
        for (const auto& [level, peak] : channels) {
            CAudioVizDataMeter item;
            item.channel = channel++;
            item.value1 = std::pow(10.0, level / 20.0);
            item.value2 = std::pow(10.0, peak / 20.0);
            meter->listeners.front()->onVizData(CString(vizName), &item);
        }
    }
    // A running instance: the channel axes show the group's active channels.
    void run() {
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetSampleRate), 0, 0, nullptr, 48000.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, 512, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
        frames(4);
    }
    CView* panel() { return dynamic_cast<CView*>(window->findObject(CString(".right-column.meter-panel"))); }
    void cropPanel(CLinearBitmap& out) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        cropView(out, renderer->window, panel());
    }
    void expectPanelGolden(const std::string& name) {
        run();
        feed(".right-column.meter-panel.gr.level-meter", "plugin.modMain.modCorvantis.modCompanderGR", {{-7.0, -7.0}});
        feed(".right-column.meter-panel.level-meter", "plugin.modMain.modMeterOut", {{-8.0, -3.0}, {-13.0, 2.0}});
        feed(".right-column.meter-panel.diff.level-meter", "plugin.modMain.modMeterIODiff", {{4.0, 4.0}, {4.0, 4.0}});
        frames(4);
        auto* renderer = dynamic_cast<CWindowRenderer*>(window->findObject(CString(".window-renderer")));
        ASSERT_NE(renderer, nullptr);
        CLinearBitmap out;
        cropPanel(out);
        expectGolden(out, name, 3);
        expectLabelsWithinTheirScales();
        expectTicksClearOfLabels(renderer->window, panel(), out);
    }
    // Each scale's labels stand within the scale's own column: none reaches over the next
    // meter's bar or past the window's right edge.
    void expectLabelsWithinTheirScales() {
        for (const char* path : {".right-column.meter-panel.gr.ruler-scale", ".right-column.meter-panel.ruler-scale"}) {
            auto* ruler = dynamic_cast<CRuler*>(window->findObject(CString(path)));
            ASSERT_NE(ruler, nullptr) << path;
            const CLayoutRect r = ruler->area->totalRect;
            ASSERT_FALSE(ruler->labelViews.empty()) << path;
            for (CView* label : ruler->labelViews) {
                const CLayoutRect l = label->area->totalRect;
                EXPECT_GE(l.x, std::floor(r.x)) << path << " " << narrowText(label->getAttrString("title"));
                EXPECT_LE(l.x + l.width, std::ceil(r.x + r.width)) << path << " " << narrowText(label->getAttrString("title"));
            }
        }
    }
    // No label of the two scales touches a tick mark: the labels' pixels (the panel with
    // labels against the panel without them) keep a clear column from the ticks' pixels
    // (without labels against without the scales at all) within three rows above and below,
    // where a label's minus sign beside a tick would read as "=".
    void expectTicksClearOfLabels(platform::WindowHandle handle, CView* panel, const CLinearBitmap& full) {
        std::vector<CRuler*> rulers;
        for (const char* path : {".right-column.meter-panel.gr.ruler-scale", ".right-column.meter-panel.ruler-scale"}) {
            auto* ruler = dynamic_cast<CRuler*>(window->findObject(CString(path)));
            ASSERT_NE(ruler, nullptr) << path;
            rulers.push_back(ruler);
        }
        for (CRuler* ruler : rulers) {
            for (CView* label : ruler->labelViews) ASSERT_EQ(label->setAttrInt(CString("is-hidden"), 1, true), nullptr);
        }
        frames(2);
        CLinearBitmap ticks, bare;
        cropView(ticks, handle, panel);
        for (CRuler* ruler : rulers) ASSERT_EQ(ruler->setAttrInt(CString("opacity"), 0, true), nullptr);
        frames(2);
        cropView(bare, handle, panel);
        auto differs = [](const CLinearBitmap& a, const CLinearBitmap& b, int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= a.width || y >= a.height) return false;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > 8) return true;
            }
            return false;
        };
        int32_t tickPixels = 0, labelPixels = 0, touching = 0;
        for (int32_t y = 0; y < full.height; ++y) {
            for (int32_t x = 0; x < full.width; ++x) {
                if (differs(full, ticks, x, y)) ++labelPixels;
                if (!differs(ticks, bare, x, y)) continue;
                ++tickPixels;
                for (int32_t dy = -3; dy <= 3; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        if (differs(full, ticks, x + dx, y + dy)) ++touching;
                    }
                }
            }
        }
        EXPECT_GT(tickPixels, 100);
        EXPECT_GT(labelPixels, 500);
        EXPECT_EQ(touching, 0);
    }
};

TEST_F(MeterPanelGoldenTest, MetersAndScalesMatchTheGoldenImagesAtThreeScales) {
    for (const auto& [scale, suffix] : {std::pair<double, const char*>{0.8, "0.8"}, {1.0, "1.0"}, {1.25, "1.25"}}) {
        SCOPED_TRACE(suffix);
        qel::test::ScopedUiScale setting;
        std::string error;
        ASSERT_TRUE(setting.apply(scale, error)) << error;
        reopenModule();
        expectPanelGolden(std::string("meter-panel-") + suffix);
    }
    reopenModule();
}

// At the smallest window size the meters are short and the top of a scale (6) lies a few pixels
// from its zero: the scales show no two labels over each other, at every UI scale.
TEST_F(MeterPanelGoldenTest, AtTheSmallestSizeNoTwoLabelsOfAScaleOverlap) {
    for (double scale : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scale);
        qel::test::ScopedUiScale setting;
        std::string error;
        ASSERT_TRUE(setting.apply(scale, error)) << error;
        reopenModule();
        run();
        auto* resizer = dynamic_cast<CWindowResizer*>(window->findObject(CString(".window-renderer.window-resizer")));
        ASSERT_NE(resizer, nullptr);
        resizer->requestWindowSize(std::round(800 * scale), std::round(500 * scale));
        frames(8);
        for (const char* path : {".right-column.meter-panel.gr.ruler-scale", ".right-column.meter-panel.ruler-scale"}) {
            auto* ruler = dynamic_cast<CRuler*>(window->findObject(CString(path)));
            ASSERT_NE(ruler, nullptr) << path;
            std::vector<CView*> shown;
            for (CView* label : ruler->labelViews) {
                if (label->area->visible && label->ownOpacity > 0.0) shown.push_back(label);
            }
            EXPECT_GE(shown.size(), 2u) << path;
            for (size_t i = 0; i < shown.size(); ++i) {
                for (size_t j = i + 1; j < shown.size(); ++j) {
                    const CLayoutRect a = shown[i]->area->totalRect, b = shown[j]->area->totalRect;
                    EXPECT_FALSE(rectsOverlap(a, b)) << path << ": \"" << narrowText(shown[i]->getAttrString("title")) << "\" at "
                                                     << a.y << "+" << a.height << " and \"" << narrowText(shown[j]->getAttrString("title"))
                                                     << "\" at " << b.y << "+" << b.height;
                }
            }
        }
    }
    reopenModule();
}

// Before any reading has come (the instance not yet running) the gain-reduction and output
// meters each show their unlit well, also the gain reduction that has no channel yet.
TEST_F(MeterPanelGoldenTest, BeforeAnyReadingEveryMeterShowsItsUnlitWell) {
    frames(4);
    auto* gr = dynamic_cast<CLevelMeterBase*>(window->findObject(CString(".right-column.meter-panel.gr.level-meter")));
    ASSERT_NE(gr, nullptr);
    ASSERT_FALSE(gr->listeners.empty());
    EXPECT_EQ(gr->listeners.front()->channelCount(), 0);
    for (const char* path : {".right-column.meter-panel.gr.level-meter", ".right-column.meter-panel.level-meter"}) {
        auto* meter = dynamic_cast<CLevelMeter*>(window->findObject(CString(path)));
        ASSERT_NE(meter, nullptr) << path;
        EXPECT_FALSE(meter->drawList.empty()) << path;
    }
    CLinearBitmap out;
    cropPanel(out);
    expectGolden(out, "meter-panel-unlit-1.0", 3);
}

}  // namespace
}  // namespace meterpanelgoldentest
}  // namespace qel::test
