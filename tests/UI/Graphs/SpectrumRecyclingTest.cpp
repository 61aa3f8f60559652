// A running spectrum display allocates nothing per item once it has warmed up: on the audio
// side the collector hands written items back to the producer, on the editor side the exchange
// reads later items into the ones it delivered and the view copies into its slot's block.
#include <gtest/gtest.h>

#include <vector>

#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/UI/Graphs/CSpectrum.h"
#include "Sources/UI/Params/CMinMax.h"
#include "tests/Support/AllocationCounting.h"
#include "tests/UI/Meters/MetersTestUtil.h"

namespace qel {
namespace spectrumrecyclingtest {
namespace {

constexpr char kViz[] = "plugin.modMain.modSpectrumHolder.modSpectrum";
constexpr int32_t kBins = 1025;

// Takes every byte and keeps none.
class DiscardStream : public COutputStream {
public:
    CError* write(const void*, int32_t count) override {
        bytes += count;
        return nullptr;
    }
    int64_t bytes = 0;
};

TEST(SpectrumRecycling, CollectorReusesWrittenItems) {
    static CClassTable table;
    std::unique_ptr<CObject> owner(CAudioVizCollector::create(&table));
    auto* collector = static_cast<CAudioVizCollector*>(owner.get());
    CVizItem* item = collector->acquireItem(CString(kViz));
    DiscardStream out;
    collector->reserveSpectra(2, kBins);
    const auto round = [&] {
        for (int32_t channel = 0; channel < 2; ++channel) {
            CAudioVizDataSpectrum* data = collector->acquireSpectrum(kBins);
            ASSERT_NE(data, nullptr);
            ASSERT_TRUE(data->setCount(kBins));
            data->channel = channel;
            collector->queueData(item, data);
        }
        ASSERT_EQ(collector->writeVizData(out), nullptr);
    };
    round();
    round();
    test::beginAllocationCount();
    for (int i = 0; i < 10; ++i) round();
    EXPECT_EQ(test::endAllocationCount(), 0);
    // Every round wrote both items: nothing was dropped for the reuse.
    EXPECT_GT(out.bytes, 12 * 2 * kBins * 8);
    owner->release();
}

// The audio thread never makes a spectrum item: the first listener stocks them, a snapshot that
// finds none left (the editor has not taken the last packets) or only one too small for its
// bins is dropped and counted, and the next packet written on the GUI thread restocks.
TEST(SpectrumRecycling, SnapshotsBeyondTheStockAreDroppedWithoutAllocating) {
    static CClassTable table;
    std::unique_ptr<CObject> owner(CAudioVizCollector::create(&table));
    auto* collector = static_cast<CAudioVizCollector*>(owner.get());
    CVizItem* item = collector->acquireItem(CString(kViz));
    collector->addListener(item);
    std::vector<CAudioVizDataSpectrum*> taken;
    taken.reserve(64);
    test::beginAllocationCount();
    while (CAudioVizDataSpectrum* data = collector->acquireSpectrum(16385)) taken.push_back(data);
    EXPECT_EQ(collector->acquireSpectrum(kBins), nullptr);
    EXPECT_EQ(test::endAllocationCount(), 0);
    EXPECT_GE(taken.size(), 2u);
    EXPECT_EQ(collector->droppedCount(), 2u);
    for (CAudioVizDataSpectrum* data : taken) {
        ASSERT_TRUE(data->setCount(kBins));
        collector->queueData(item, data);
    }
    DiscardStream out;
    ASSERT_EQ(collector->writeVizData(out), nullptr);
    EXPECT_GT(out.bytes, static_cast<int64_t>(taken.size()) * kBins * 8);
    // Written items came back; one asked for more bins than it holds goes to be replaced.
    test::beginAllocationCount();
    EXPECT_EQ(collector->acquireSpectrum(16386), nullptr);
    CAudioVizDataSpectrum* again = collector->acquireSpectrum(kBins);
    EXPECT_EQ(test::endAllocationCount(), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(collector->droppedCount(), 3u);
    delete again;
    owner->release();
}

TEST(SpectrumRecycling, ExchangeAndViewReuseTheirItems) {
    metertest::ExchangeTree t;
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"ui:min-max", &CMinMax::create, &CMinMax::buildClassTable},
            {"ui:spectrum", &CSpectrum::create, &CSpectrum::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
    CAttributeMap map;
    viewtest::fill(map, {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"viz-name", kViz},
                         {"export-slot", "0"}, {"inactive-timeout", "0"}});
    CSpectrum* view = nullptr;
    viewtest::ViewTree::expectOk(t.tree.main->createChild(view, CString("ui:spectrum"), CString("spectrum"), false,
                                                          nullptr, &map));
    CAudioVizDataSpectrum items[2];
    for (int32_t channel = 0; channel < 2; ++channel) {
        items[channel].channel = channel;
        items[channel].exportSlot = 0;
        items[channel].sampleRate = 48000.0;
        items[channel].fftSize = 2048;
        ASSERT_TRUE(items[channel].setCount(kBins));
        for (int32_t b = 0; b < kBins; ++b) items[channel].values()[b] = 1e-6;
    }
    // Packets of two items and of eight items per entry cost the same: nothing per item. (The
    // entry's name is read into a text per packet.)
    const auto packetsOf = [&items](int perEntry) {
        std::vector<std::unique_ptr<metertest::Packet>> packets;
        for (int i = 0; i < 10; ++i) {
            packets.push_back(std::make_unique<metertest::Packet>(100.0 + i));
            if (perEntry == 2) {
                packets.back()->entry(kViz, {&items[0], &items[1]});
            } else {
                packets.back()->entry(kViz, {&items[0], &items[1], &items[0], &items[1], &items[0], &items[1],
                                             &items[0], &items[1]});
            }
            packets.back()->reader();  // the body is complete before anything is counted
        }
        return packets;
    };
    const auto count = [&t](std::vector<std::unique_ptr<metertest::Packet>>& packets) {
        int64_t allocations = 0;
        for (auto& packet : packets) {
            CMemoryReader& reader = packet->reader();
            test::beginAllocationCount();
            CError* err = t.exchange->readVizData(reader);
            allocations += test::endAllocationCount();
            viewtest::ViewTree::expectOk(err);
        }
        return allocations;
    };
    auto warm = packetsOf(8);
    count(warm);
    const double* block = view->curve.slotItems[1]->values();
    auto two = packetsOf(2);
    auto eight = packetsOf(8);
    EXPECT_EQ(count(eight), count(two));
    EXPECT_EQ(view->curve.slotItems[1]->values(), block);
    EXPECT_EQ(view->curve.slotActive[1], 1);
}

}  // namespace
}  // namespace spectrumrecyclingtest
}  // namespace qel
