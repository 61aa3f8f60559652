// The visualisation exchange: rates, dispatch selectors, held items, idle resets, export slot names.
#include <gtest/gtest.h>

#include "tests/UI/Meters/MetersTestUtil.h"

namespace qel::metertest {
namespace cvizexchangetest {
namespace {

// Drives a visualisation exchange with hand-written packets and direct timer ticks, and checks
// what its receivers are told. A packet carries an end time and named items; the exchange delivers
// the items that are due to receivers whose selectors match and holds later ones for a following
// packet. Probes log each delivery and reset as text, and take() empties that log between steps,
// so each expectation covers only what happened since the last one. The remaining tests cover the
// rate settings, registration bookkeeping and the export slot names.
constexpr const char* kName = "plugin.modMain.modMeterOut";

TEST(CVizExchange, RateAndIdleLimitFollowVizFps) {
    struct Case {
        const char* fps;
        double rate;
        int32_t idleLimit;
    };
    // The rate never falls below 1, so "0.2" and an absent attribute both give 1. The expected
    // limits equal a quarter of the rate, rounded: 7.5 to 8, 2.5 to 3 and 0.25 to 0.
    for (const Case& c : {Case{"30.0", 30.0, 8}, Case{"10", 10.0, 3}, Case{nullptr, 1.0, 0}, Case{"0.2", 1.0, 0}}) {
        ExchangeTree t(c.fps);
        EXPECT_DOUBLE_EQ(t.exchange->getVizRate(), c.rate) << (c.fps ? c.fps : "absent");
        EXPECT_EQ(t.exchange->idleLimit, c.idleLimit) << (c.fps ? c.fps : "absent");
        EXPECT_EQ(t.client->vizProcessor, t.exchange);
        EXPECT_TRUE(t.exchange->isVizActive());
    }
}

TEST(CVizExchange, DispatchMatchesExportSlotGroupAndChannel) {
    ExchangeTree t;
    std::vector<std::string> log;
    Probe any(&log, "any:"), g1(&log, "g1:"), g2(&log, "g2:"), slot3g1(&log, "slot3g1:"), ch1(&log, "ch1:");
    // The three numbers select export slot, group and channel, in that order; -1 leaves a selector
    // open.
    t.exchange->addListener(&any, CString(kName), -1, -1, -1);
    t.exchange->addListener(&g1, CString(kName), -1, 1, -1);
    t.exchange->addListener(&g2, CString(kName), -1, 2, -1);
    t.exchange->addListener(&slot3g1, CString(kName), 3, 1, -1);
    t.exchange->addListener(&ch1, CString(kName), -1, -1, 1);
    // Channel 0 in group 2 without an export slot: it reaches "any" and "g2" but not "ch1", which
    // wants channel 1.
    const CAudioVizDataMeter liveG2 = meter(0, 2, 0, 1.0, 0.5, 0.5);
    // An item from export slot 3 goes only to the receiver that asked for slot 3. Its group 5 does
    // not matter there although that receiver names group 1, and "any" does not get it, so an open
    // slot selector means items without a slot.
    const CAudioVizDataMeter slotG5 = meter(0, 5, 0, 0.0, 0.5, 0.5, 3);
    // An item with channel -1 passes a channel selector, which is why "ch1" receives this one.
    const CAudioVizDataMeter noChannel = meter(-1, 2, 0, 1.0, 0.5, 0.5);
    const CAudioVizDataMeter other = meter(0, 2, 0, 1.0, 0.5, 0.5);
    // The end time 5 lies after the item times 0 and 1, so nothing is held back and only the
    // selectors decide.
    Packet p(5.0);
    p.entry(kName, {&liveG2, &slotG5, &noChannel}).entry("plugin.other", {&other});
    t.deliver(p);
    // Sorting keeps the order in which receivers are served out of the expectation.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{
                       "any:plugin.modMain.modMeterOut t=1 c=-1", "any:plugin.modMain.modMeterOut t=1 c=0",
                       "ch1:plugin.modMain.modMeterOut t=1 c=-1", "g2:plugin.modMain.modMeterOut t=1 c=-1",
                       "g2:plugin.modMain.modMeterOut t=1 c=0", "slot3g1:plugin.modMain.modMeterOut t=0 c=0"}));
}

TEST(CVizExchange, LaterItemsWaitForAPacketThatReachesThem) {
    ExchangeTree t;
    Probe probe;
    t.exchange->addListener(&probe, CString(kName), -1, -1, -1);
    const CAudioVizDataMeter now = meter(0, 0, 0, 10.0, 0.1, 0.1);
    const CAudioVizDataMeter laterA = meter(1, 0, 0, 12.0, 0.1, 0.1);
    const CAudioVizDataMeter laterB = meter(2, 0, 0, 12.0, 0.1, 0.1);
    const CAudioVizDataMeter latest = meter(3, 0, 0, 20.0, 0.1, 0.1);
    // The packet ends at 10, so the items at 12, 12 and 20 are held although one of them comes
    // first in the entry.
    Packet first(10.0);
    first.entry(kName, {&laterA, &now, &laterB, &latest});
    t.deliver(first);
    EXPECT_EQ(probe.take(), (std::vector<std::string>{"plugin.modMain.modMeterOut t=10 c=0"}));
    // A packet holding only its end still delivers what became due, in arrival order, before its own items.
    const CAudioVizDataMeter own = meter(4, 0, 0, 12.0, 0.1, 0.1);
    // An end of 12 releases the two held items at 12, since an item due exactly at the end counts
    // as reached; the one at 20 stays held.
    Packet second(12.0);
    second.entry(kName, {&own});
    t.deliver(second);
    EXPECT_EQ(probe.take(), (std::vector<std::string>{"plugin.modMain.modMeterOut t=12 c=1",
                                                      "plugin.modMain.modMeterOut t=12 c=2",
                                                      "plugin.modMain.modMeterOut t=12 c=4"}));
    // "clear-client" drops the held item and resets every receiver.
    t.exchange->resetListeners();
    EXPECT_EQ(probe.take(), (std::vector<std::string>{"reset"}));
    EXPECT_TRUE(t.exchange->pending.empty());
    // This packet reaches past time 20, so the dropped item would show up here if it were still
    // held.
    Packet third(30.0);
    t.deliver(third);
    EXPECT_TRUE(probe.take().empty());
}

TEST(CVizExchange, IdleReceiversAreResetOnceWhileActive) {
    ExchangeTree t;  // idle limit 8
    Probe fed, never;
    t.exchange->addListener(&fed, CString(kName), -1, -1, -1);
    t.exchange->addListener(&never, CString("plugin.silent"), -1, -1, -1);
    const CAudioVizDataMeter item = meter(0, 0, 0, 1.0, 0.1, 0.1);
    Packet p(1.0);
    p.entry(kName, {&item});
    t.deliver(p);
    // Throws away the delivery line, so that the next take() shows resets alone.
    fed.take();
    // With a limit of 8, eight ticks without data are still tolerated and the ninth causes the
    // reset.
    t.ticks(8);
    EXPECT_TRUE(fed.take().empty());
    t.ticks(1);
    EXPECT_EQ(fed.take(), (std::vector<std::string>{"reset"}));
    // No second reset follows until new data has arrived, and a receiver that never got data is
    // not reset at all.
    t.ticks(20);
    EXPECT_TRUE(fed.take().empty());
    EXPECT_TRUE(never.take().empty());
    // Stopped: no idle reset until started again.
    Packet again(2.0);
    again.entry(kName, {&item});
    t.deliver(again);
    fed.take();
    // New data came just before the stop, so a reset would be due after nine ticks; twenty ticks
    // while stopped must not produce it.
    t.exchange->stopViz();
    t.ticks(20);
    EXPECT_TRUE(fed.take().empty());
    t.exchange->startViz();
    t.ticks(9);
    EXPECT_EQ(fed.take(), (std::vector<std::string>{"reset"}));
}

TEST(CVizExchange, RegistrationsAreOncePerReceiverAndName) {
    ExchangeTree t;
    Probe probe;
    t.exchange->addListener(&probe, CString(kName), -1, -1, -1);
    // A second registration under the same name is ignored, selectors included: the group stays -1
    // instead of becoming 2.
    t.exchange->addListener(&probe, CString(kName), 2, 2, 2);
    EXPECT_EQ(t.client->vizListeners.count(), 1);
    EXPECT_EQ(t.exchange->listeners.at(CString(kName)).at(&probe).group, -1);
    // Removing the last receiver of a name also removes the name's entry and the registration kept
    // by the client.
    t.exchange->removeListener(&probe, CString(kName));
    EXPECT_EQ(t.client->vizListeners.count(), 0);
    EXPECT_TRUE(t.exchange->listeners.empty());
    t.exchange->removeListener(&probe, CString(kName));  // unknown: nothing
    const CAudioVizDataMeter item = meter(0, 0, 0, 1.0, 0.1, 0.1);
    Packet p(1.0);
    p.entry(kName, {&item});
    t.deliver(p);
    EXPECT_TRUE(probe.take().empty());
}

// A receiver that removes itself and another one while an item is being delivered.
class Remover : public Probe {
public:
    // Logs first and then removes both receivers, so whichever is served first silences the other.
    // The two pointers are used unchecked and must be set before a delivery.
    void onVizData(const CString& name, CAudioVizData* item) override {
        Probe::onVizData(name, item);
        exchange->removeListener(this, name);
        exchange->removeListener(other, name);
    }
    CVizExchange* exchange = nullptr;
    CVizListener* other = nullptr;
};

TEST(CVizExchange, ReceiversMayUnregisterDuringDelivery) {
    ExchangeTree t;
    std::vector<std::string> log;
    Remover a;
    Remover b;
    a.exchange = b.exchange = t.exchange;
    a.other = &b;
    b.other = &a;
    t.exchange->addListener(&a, CString(kName), -1, -1, -1);
    t.exchange->addListener(&b, CString(kName), -1, -1, -1);
    const CAudioVizDataMeter item = meter(0, 0, 0, 1.0, 0.1, 0.1);
    Packet p(1.0);
    // The same item twice tests two things: the other receiver must be skipped within the first
    // item, and the second item must find nobody.
    p.entry(kName, {&item, &item});
    t.deliver(p);
    // Which of the two is served first is left open, so only the sum is checked.
    EXPECT_EQ(a.take().size() + b.take().size(), 1u);
    EXPECT_TRUE(t.exchange->listeners.empty());
}

TEST(CVizExchange, ExportSlotNamesReplaceTheOldOnes) {
    ExchangeTree t;
    CMemoryWriteBuffer out;
    ASSERT_EQ(out.writeInt32(3), nullptr);
    // Three pairs follow the count. Slot 0 occurs twice and the later name wins, so two slots
    // remain: 0 with "Bus" and 5 with "Mix".
    for (auto [slot, name] : {std::pair{0, "Ref"}, std::pair{5, "Mix"}, std::pair{0, "Bus"}}) {
        ASSERT_EQ(out.writeInt32(slot), nullptr);
        ASSERT_EQ(out.writeString(CString(name)), nullptr);
    }
    CByteBuffer bytes;
    out.getData(bytes, true);
    CMemoryReader reader(bytes.getData(), bytes.getLength());
    // Slot 7 is not in the data; a final size of 2 shows that reading replaces the map instead of
    // merging into it.
    t.exchange->exportSlotNames[7] = CString("Old");
    EXPECT_EQ(t.exchange->readExportSlotNames(reader), nullptr);
    ASSERT_EQ(t.exchange->exportSlotNames.size(), 2u);
    EXPECT_EQ(str(t.exchange->exportSlotNames[0]), "Bus");
    EXPECT_EQ(str(t.exchange->exportSlotNames[5]), "Mix");
    // A truncated count keeps the names.
    CMemoryReader empty(bytes.getData(), 2);
    // Two bytes cannot hold the four-byte count, so reading fails before the old names are
    // touched.
    CError* err = t.exchange->readExportSlotNames(empty);
    EXPECT_NE(err, nullptr);
    // The returned error belongs to the caller, so the test has to destroy it.
    CError::destroy(err);
    EXPECT_EQ(t.exchange->exportSlotNames.size(), 2u);
}

}  // namespace
}  // namespace cvizexchangetest
}  // namespace qel::metertest
