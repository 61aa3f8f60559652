// Golden images of the frequency display in the product's editor (tests/Skin/golden): two
// bands (one current, one shown beside it), their summed curve and a spectrum, at UI scales 1.0
// and 1.25. The bands are set through the response calculator's own UI params, the spectrum is
// one item handed to the main spectrum view, and the clock is the test's, so the fade is over.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Graphs/CFilterResponse.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Plugin/Wrapper/ResponseBand.h"
#include "tests/Skin/GoldenImage.h"

namespace graphgoldentest {
namespace {

constexpr char kDisplay[] = "ui.main-window.eq-display.main-container";

class GraphGoldenTest : public qel::test::ModuleEditorTest {
protected:
    // Band k of the current group: type, frequency (Hz), gain (dB) and width (octaves).
    void band(int32_t k, double type, double freq, double gainDb, double bw) {
        qel::test::setResponseBand(editor->uiRoot(), k, type, freq, gainDb, bw);
    }
    // A pink-ish spectrum with a peak at 1 kHz on the main spectrum view's first channel.
    void spectrum() {
        auto* container = at<qel::CSpectrumContainer>(std::string(kDisplay) + ".spectrum-container");
        ASSERT_NE(container, nullptr);
        qel::CSpectrum* view = container->mainRecord.primary;
        ASSERT_NE(view, nullptr);
        auto* selector = at<qel::CParamGroupSelector>("ui.groupsel");
        ASSERT_NE(selector, nullptr);
        qel::CAudioVizDataSpectrum item;
        item.channel = 0;
        item.group = selector->groupIndex;
        item.sampleRate = 48000.0;
        item.fftSize = 2048;
        ASSERT_TRUE(item.setCount(1025));
        for (int32_t b = 0; b < 1025; ++b) {
            const double f = std::max(b, 1) * 48000.0 / 2048.0;
            const double db = -40.0 - 4.5 * std::log2(f / 1000.0) + 30.0 * std::exp(-std::pow((f - 1000.0) / 60.0, 2.0));
            item.values()[b] = std::pow(10.0, db / 10.0);
        }
        view->onVizData(view->vizName, &item);
    }
    // The display: two bands, band 1 current with both drawn, and the spectrum.
    void scene() {
        band(0, 1.0, 150.0, 6.0, 1.5);
        band(1, 1.0, 3000.0, -9.0, 1.0);
        frames(4);
        auto* graph = at<qel::CGraph>(std::string(kDisplay) + ".cs-container.graph");
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->setAttribute("is-show-all-graphs", "true", true), nullptr);
        ASSERT_EQ(graph->setAttribute("current-graph", "1", true), nullptr);
        spectrum();
        frames(10);
    }
};

TEST_F(GraphGoldenTest, DisplayMatchesTheGoldenImages) {
    auto* response = at<qel::CFilterResponse>(std::string(kDisplay) + ".cs-container.filter-response");
    ASSERT_NE(response, nullptr);
    scene();
    ASSERT_GE(response->getBandCount(), 2);
    qel::CLinearBitmap out;
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "graph-1.0", 3);
    // 1.25 is stored as the settings window's scale row stores it, and taken at the next run.
    auto* scale = at<qel::CSharedAttribute>("ui.local-data.ui-scale");
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(scale->setValue(qel::CString("1.2500")), nullptr);
    restart();
    scene();
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "graph-1.25", 3);
}

}  // namespace
}  // namespace graphgoldentest
