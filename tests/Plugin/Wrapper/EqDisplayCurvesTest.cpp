// The equaliser display of the editor in-process on the headless screen, through the module: the
// band under the pointer, else the selected band, is the graph's current curve (cross-faded when
// it changes); the Hold button freezes the live spectra of the current and the underlay group
// until it is pressed again or the group changes; the secondary spectrum follows the spectrum
// editor's secondary switch and type; every internal channel of a group reaches the live
// spectrum. Spectrum data reaches the views as the audio side sends it, as "viz-data" packets
// read by the editor's visualisation exchange, or from the instance's own analyser.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Graphs/CFilterResponse.h"
#include "Sources/UI/Graphs/CGraph.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Graphs/CSpectrumContainer.h"
#include "Sources/UI/Meters/CVizExchange.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Params/CMinMax.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Params/CValueListAudio.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ModuleEditorFixture.h"
#include "tests/Plugin/Wrapper/ResponseBand.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/UI/Surface/SurfaceHarness.h"
#include "tests/Support/SineBlocks.h"

namespace eqdisplaycurvestest {
namespace {

using qel::CGraph;
using qel::CGraphRecord;
using qel::CSpectrum;
using qel::CString;
namespace platform = qel::platform;

constexpr char kDisplay[] = "ui.main-window.eq-display.main-container";
constexpr char kViz[] = "plugin.modMain.modSpectrumHolder.modSpectrum";
constexpr char kVizSecondary[] = "plugin.modMain.modSpectrumHolder.modSpectrum-sec";
constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;

class EqDisplayCurvesTest : public qel::test::ModuleEditorTest {
protected:
    void prepareInstance() override {
        ModuleEditorTest::prepareInstance();
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::SetBlockSize), 0, kBlock, nullptr, 0.0f);
        instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 1, nullptr, 0.0f);
    }
    void TearDown() override {
        if (instance != nullptr) instance->dispatcher(static_cast<int32_t>(vst::Opcode::MainsChanged), 0, 0, nullptr, 0.0f);
        ModuleEditorTest::TearDown();
    }
    void onEditorOpen() override {
        graph = at<CGraph>(std::string(kDisplay) + ".cs-container.graph");
        surface = at<qel::CControlSurface>(std::string(kDisplay) + ".cs-container.control-surface");
        container = at<qel::CSpectrumContainer>(std::string(kDisplay) + ".spectrum-container");
        exchange = at<qel::CVizExchange>("ui.viz-exchange");
        selector = at<qel::CParamGroupSelector>("ui.groupsel");
        ASSERT_NE(graph, nullptr);
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(container, nullptr);
        ASSERT_NE(exchange, nullptr);
        ASSERT_NE(selector, nullptr);
    }

    // Band k of the current group: type, frequency (Hz), gain (dB) and width (octaves).
    void band(int32_t k, double type, double freq, double gainDb, double bw) {
        qel::test::setResponseBand(editor->uiRoot(), k, type, freq, gainDb, bw);
    }
    // A spectrum parameter of the current group, as the spectrum editor's controls set it.
    void spectrumParam(const char* bridge, double value) {
        auto* b = at<qel::CParamBridge>(std::string("ui.") + bridge);
        ASSERT_NE(b, nullptr) << bridge;
        b->sendChange(selector->groupIndex, 0, 1, &value, false);
    }

    // A pointer message to the main window at window point (x, y), the screen's pointer there.
    void send(uint32_t msg, uint64_t flags, int32_t x, int32_t y) {
        auto* main = at<qel::CWindowRenderer>("ui.main-window.window-renderer");
        platform::headless::setPointerPosition(static_cast<int32_t>(main->actualX) + x, static_cast<int32_t>(main->actualY) + y);
        platform::headless::inject(window, msg, flags, platform::packPoint(x, y));
        platform::pump();
    }
    // Band b's drawn centre in window pixels.
    void bandAt(int32_t b, int32_t& x, int32_t& y) {
        double px = 0.0, py = 0.0;
        ASSERT_TRUE(qel::surfacetest::drawnPointAt(surface, 0, b, px, py)) << b;
        x = static_cast<int32_t>(std::lround(surface->area->totalRect.x + px));
        y = static_cast<int32_t>(std::lround(surface->area->totalRect.y + py));
    }
    void hoverBand(int32_t b) {
        int32_t x = 0, y = 0;
        bandAt(b, x, y);
        send(platform::kMsgMouseMove, 0, x, y);
        frames(2);
    }
    void clickBand(int32_t b) {
        int32_t x = 0, y = 0;
        bandAt(b, x, y);
        send(platform::kMsgMouseMove, 0, x, y);
        send(platform::kMsgLButtonDown, platform::kFlagButtonL, x, y);
        send(platform::kMsgLButtonUp, 0, x, y);
        frames(3);
    }
    // The pointer on the display's top left corner, away from every band.
    void hoverNothing() {
        const qel::CLayoutRect& r = surface->area->totalRect;
        send(platform::kMsgMouseMove, 0, static_cast<int32_t>(r.x + 8), static_cast<int32_t>(r.y + 8));
        frames(2);
    }

    // The pointer in the window, off the display (its read-outs hide).
    void leaveDisplay() {
        send(platform::kMsgMouseMove, 0, 200, 220);
        frames(2);
    }

    // The records the graph strokes for main-response band b (plain curves).
    const CGraphRecord* bandRecord(int32_t b) const {
        for (const CGraphRecord& r : graph->records) {
            if (r.kind == 0 && r.band == b) return &r;
        }
        return nullptr;
    }

    // One "viz-data" packet as the audio side writes it: per channel a spectrum item of the
    // group with a 30 dB peak at peakHz over a -60 dB floor, read by the editor's exchange.
    void deliver(const char* vizName, const std::vector<int32_t>& channels, int32_t group, double peakHz) {
        qel::CMemoryWriteBuffer out;
        ASSERT_EQ(out.writeDouble(0.0), nullptr);
        ASSERT_EQ(out.writeInt32(static_cast<int32_t>(channels.size())), nullptr);
        ASSERT_EQ(out.writeString(CString(vizName)), nullptr);
        for (int32_t channel : channels) {
            qel::CAudioVizDataSpectrum item;
            item.channel = channel;
            item.group = group;
            item.sampleRate = kRate;
            item.fftSize = 2048;
            ASSERT_TRUE(item.setCount(1025));
            for (int32_t b = 0; b < 1025; ++b) {
                const double f = b * kRate / 2048.0;
                item.values()[b] = std::pow(10.0, (-60.0 + 30.0 * std::exp(-std::pow((f - peakHz) / 50.0, 2.0))) / 10.0);
            }
            ASSERT_EQ(qel::writeVizItemRecord(out, item), nullptr);
        }
        ASSERT_EQ(out.writeInt32(0), nullptr);
        qel::CByteBuffer bytes;
        out.getData(bytes, true);
        qel::CMemoryReader reader(bytes.getData(), bytes.getLength());
        ASSERT_EQ(exchange->readVizData(reader), nullptr);
        frames(1);
    }

    // The frequency of the strongest bin of the spectrum the view draws (0 without one).
    static double peakOf(const CSpectrum* view) {
        const qel::CAudioVizDataSpectrum* combined = view->curve.combined;
        if (!view->isAnySlotActive() || combined == nullptr || combined->fftSize == 0) return 0.0;
        int32_t peak = 1;
        for (int32_t i = 1; i < combined->count(); ++i) {
            if (combined->values()[i] > combined->values()[peak]) peak = i;
        }
        return peak * combined->sampleRate / combined->fftSize;
    }
    // The row of the view's drawn curve at the column of hz (the bottom without a point there).
    static double rowAt(const CSpectrum* view, double hz) {
        const auto& c = view->curve;
        const double column = std::log(hz / c.minFreq) / std::log(c.maxFreq / c.minFreq) * (c.pointCount - 1);
        const int32_t i = static_cast<int32_t>(std::lround(column));
        return i >= 0 && i < c.points.count() ? c.points[i].y : c.bottomY;
    }

    // The instance's audio for about `seconds`: a sine of hz at -6 dBFS on every input, a
    // frame of the editor after every 34 ms of it, as a host's audio and idle calls interleave.
    void play(double hz, double seconds) {
        qel::test::SineBlocks blocks(*instance, kBlock, kRate);
        const int64_t end = sample + static_cast<int64_t>(seconds * kRate);
        int64_t nextFrame = sample;
        while (sample < end) {
            blocks.fillAll(sample, hz, std::pow(10.0, -6.0 / 20.0));
            blocks.process(*instance);
            sample += kBlock;
            if (sample >= nextFrame) {
                frames(1);
                nextFrame += static_cast<int64_t>(0.034 * kRate);
            }
        }
    }

    std::vector<CSpectrum*> liveViews() const {
        return {container->mainRecord.primary, container->mainRecord.secondary, container->underlayRecord.primary,
                container->underlayRecord.secondary};
    }

    CGraph* graph = nullptr;
    qel::CControlSurface* surface = nullptr;
    qel::CSpectrumContainer* container = nullptr;
    qel::CVizExchange* exchange = nullptr;
    qel::CParamGroupSelector* selector = nullptr;
    int64_t sample = 0;
};

// The graph draws the hovered band's own curve, else the selected band's, and only the summed
// curve when neither is on; a change of band cross-fades the two curves over the fade time.
TEST_F(EqDisplayCurvesTest, HoveredOrSelectedBandIsTheGraphsCurrentCurve) {
    band(0, 1.0, 150.0, 6.0, 1.5);
    band(1, 1.0, 3000.0, -9.0, 1.0);
    frames(10);
    const qel::CFilterResponse* response = at<qel::CFilterResponse>(std::string(kDisplay) + ".cs-container.filter-response");
    ASSERT_NE(response, nullptr);

    hoverBand(1);
    EXPECT_EQ(graph->currentBand, 1);
    const CGraphRecord* current = bandRecord(1);
    ASSERT_NE(current, nullptr);
    ASSERT_FALSE(current->points.empty());
    EXPECT_FALSE(current->isFlat);
    EXPECT_TRUE(current->isCurrent);
    // Its curve dips to -9 dB: the lowest point stands on the gain range's -9 dB row.
    double lowest = current->points.front().y;
    for (const auto& p : current->points) lowest = std::max(lowest, p.y);
    const qel::CLayoutRect& t = graph->area->totalRect;
    const auto* gain = at<qel::CMinMax>("ui.min-max-gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_NEAR(lowest, t.y + (gain->max + 9.0) / (gain->max - gain->min) * t.height, 1.0);

    // Another band under the pointer: the curves cross-fade, the new one rising from nothing.
    hoverBand(0);
    EXPECT_EQ(graph->currentBand, 0);
    EXPECT_EQ(graph->previousBand, 1);
    EXPECT_TRUE(graph->isFading);
    EXPECT_LT(graph->fadePosition, 1.0);
    ASSERT_NE(bandRecord(0), nullptr);
    ASSERT_NE(bandRecord(1), nullptr);
    frames(6);
    EXPECT_FALSE(graph->isFading);
    EXPECT_EQ(graph->fadePosition, 1.0);

    // Off every band, with none selected: only the summed curve (the last band's fades out).
    hoverNothing();
    EXPECT_EQ(graph->currentBand, -1);
    frames(6);
    for (const CGraphRecord& r : graph->records) {
        if (r.kind == 0) {
            EXPECT_EQ(graph->recordOpacity(r), 0.0) << "band " << r.band;
        }
    }

    // A band clicked stays the current curve once the pointer has left it; a band that is off
    // has no curve of its own to show.
    clickBand(1);
    hoverNothing();
    EXPECT_EQ(graph->currentBand, 1);
    hoverBand(4);
    EXPECT_EQ(graph->currentBand, -1);
}

// The display with two bands on, the second selected and its own curve highlighted.
TEST_F(EqDisplayCurvesTest, SelectedBandMatchesTheGoldenImage) {
    band(0, 1.0, 150.0, 6.0, 1.5);
    band(1, 1.0, 3000.0, -9.0, 1.0);
    frames(10);
    clickBand(1);
    leaveDisplay();
    frames(10);
    ASSERT_EQ(graph->currentBand, 1);
    qel::CLinearBitmap out;
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "display-band-selected-1.0", 3);
}

// Hold freezes the live spectra of the current and the underlay group; the second press, and
// a change of group, release them (the button pops out on a group change).
TEST_F(EqDisplayCurvesTest, HoldFreezesTheLiveSpectraUntilReleased) {
    auto* hold = at<qel::CButton>("ui.main-window.group-row.spectrum.hold");
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(qel::test::narrowText(hold->hint), "Current group's and underlay group's spectrum hold.");
    CSpectrum* view = container->mainRecord.primary;
    ASSERT_NE(view, nullptr);
    const int32_t group = selector->groupIndex;

    deliver(kViz, {0}, group, 1000.0);
    EXPECT_NEAR(peakOf(view), 1000.0, 30.0);

    click(hold);
    EXPECT_EQ(hold->getAttrInt("is-active"), 1);
    for (CSpectrum* v : liveViews()) {
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->isFrozen);
    }
    deliver(kViz, {0}, group, 4000.0);
    frames(30);  // a second without data: a running view would have gone blank
    EXPECT_NEAR(peakOf(view), 1000.0, 30.0) << "held";

    click(hold);
    EXPECT_EQ(hold->getAttrInt("is-active"), 0);
    for (CSpectrum* v : liveViews()) EXPECT_FALSE(v->isFrozen);
    deliver(kViz, {0}, group, 4000.0);
    EXPECT_NEAR(peakOf(view), 4000.0, 30.0) << "released";

    click(hold);
    ASSERT_EQ(hold->getAttrInt("is-active"), 1);
    ASSERT_EQ(selector->setGroupIndex(group + 1), nullptr);
    frames(3);
    EXPECT_EQ(hold->getAttrInt("is-active"), 0);
    EXPECT_FALSE(view->isFrozen);
}

// The held spectrum stays on screen while the signal moves on, the live one follows it, and the
// secondary spectrum stands beside the live one.
TEST_F(EqDisplayCurvesTest, HeldAndLiveSpectrumMatchTheGoldenImages) {
    auto* hold = at<qel::CButton>("ui.main-window.group-row.spectrum.hold");
    ASSERT_NE(hold, nullptr);
    const int32_t group = selector->groupIndex;
    deliver(kViz, {0}, group, 1000.0);
    click(hold);
    deliver(kViz, {0}, group, 4000.0);
    frames(5);
    qel::CLinearBitmap out;
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "display-spectrum-held-1.0", 3);
    click(hold);
    deliver(kViz, {0}, group, 4000.0);
    frames(5);
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "display-spectrum-live-1.0", 3);
    // The secondary spectrum beside it, fainter: a tone that has stopped, kept by its type.
    deliver(kVizSecondary, {0}, group, 1000.0);
    deliver(kViz, {0}, group, 4000.0);
    frames(5);
    crop(out, "ui.main-window.eq-display");
    qel::test::expectGolden(out, "display-spectrum-secondary-1.0", 3);
}

// The container makes the secondary views; the spectrum editor's secondary switch and type
// decide what they draw: off, nothing; on with the maximum type, the peak of a tone that has
// stopped stays beside the live spectrum's new one.
TEST_F(EqDisplayCurvesTest, SecondarySpectrumFollowsItsSwitchAndType) {
    CSpectrum* primary = container->mainRecord.primary;
    CSpectrum* secondary = container->mainRecord.secondary;
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    ASSERT_NE(container->underlayRecord.secondary, nullptr);
    EXPECT_EQ(qel::test::narrowText(secondary->vizName), kVizSecondary);

    play(1000.0, 1.5);
    EXPECT_NEAR(peakOf(primary), 1000.0, 30.0);
    EXPECT_FALSE(secondary->isAnySlotActive()) << "the secondary spectrum is off by default";

    spectrumParam("spectrum-sectype-bridge", 1.0);  // maximum
    spectrumParam("spectrum-secenable-bridge", 1.0);
    play(1000.0, 1.5);
    play(4000.0, 1.5);
    EXPECT_NEAR(peakOf(primary), 4000.0, 30.0);
    ASSERT_TRUE(secondary->isAnySlotActive());
    // On screen: the secondary curve stands far above the live one at 1 kHz, and peaks at
    // 4 kHz as well.
    const double h = secondary->area->totalRect.height;
    EXPECT_LT(rowAt(secondary, 1000.0), rowAt(primary, 1000.0) - 0.25 * h);
    EXPECT_LT(rowAt(secondary, 4000.0), rowAt(secondary, 2000.0) - 0.25 * h);

    spectrumParam("spectrum-secenable-bridge", 0.0);
    play(4000.0, 1.5);
    EXPECT_FALSE(secondary->isAnySlotActive()) << "switched off";
    EXPECT_TRUE(primary->isAnySlotActive());
}

// Every internal channel of a group has its slot in the live spectrum, those past "Z" too.
TEST_F(EqDisplayCurvesTest, LiveSpectrumTakesAllThirtyTwoChannels) {
    CSpectrum* view = container->mainRecord.primary;
    ASSERT_NE(view, nullptr);
    auto* list = dynamic_cast<qel::CValueList*>(view->findObject(CString(".audio-channel-list")));
    ASSERT_NE(list, nullptr);
    qel::CStringArray letters;
    std::vector<int32_t> channels;
    for (int32_t c = 0; c < 32; ++c) {
        letters.add(qel::CValueListAudio::channelLetter(c));
        channels.push_back(c);
    }
    ASSERT_EQ(list->setEntries(letters), nullptr);
    deliver(kViz, channels, selector->groupIndex, 1000.0);
    ASSERT_EQ(view->curve.slotCount(), 32);
    for (int32_t c = 0; c < 32; ++c) EXPECT_NE(view->curve.slotActive[c], 0) << "channel " << c;
}

}  // namespace
}  // namespace eqdisplaycurvestest
