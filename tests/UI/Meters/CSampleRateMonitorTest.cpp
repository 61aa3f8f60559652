// The sample-rate monitor: the oversampling factor, rounding, and "update" only on a change.
#include <gtest/gtest.h>

#include "Sources/UI/Meters/CSampleRateMonitor.h"
#include "tests/UI/Meters/MetersTestUtil.h"

namespace qel::metertest {
namespace csampleratemonitortest {
namespace {

// Checks how the monitor derives its processing rate from the interface client's sample rate and
// two quality parameters. MonitorTree builds the monitor inside an ExchangeTree, wires a counter
// to its "update" event and links two fake parameters under it. Tests write the fakes' value and
// activity directly, then register them or pass them to the monitor, because a fake announces
// nothing by itself when its fields change. The results are read from the monitor's two rate
// fields and from the counter.
class FakeParam : public CObject, public CUIParamSource {
public:
    CObject* bridgeObject() override { return nullptr; }
    CUIParamValues getValues(int32_t, int32_t) override {
        // Only slot 0 carries the value, and both arguments are ignored, so the monitor gets the
        // same number whichever element it asks for.
        CUIParamValues v;
        v.values[0] = value;
        return v;
    }
    bool updateActive() override { return active; }
    double value = 0.0;
    bool active = true;
};

class UpdateCounter : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<UpdateCounter>(table); }
    static void buildClassTable(CClassTable* table) {
        // The base entries go in first, then "count" is added; its handler is what a listened
        // event triggers on this object.
        CObject::buildClassTable(table);
        table->setEvent("count", [](CObject* o) -> CError* {
            ++static_cast<UpdateCounter*>(o)->updates;
            return nullptr;
        });
    }
    int32_t updates = 0;
};

class MonitorTree : public ExchangeTree {
public:
    MonitorTree() {
        // Runs once per process, so building a tree for each case does not register the same names
        // again.
        static const bool done = [] {
            const viewtest::CreatorRow rows[] = {
                {"ui:sample-rate-monitor", &CSampleRateMonitor::create, &CSampleRateMonitor::buildClassTable},
                {"test:update-counter", &UpdateCounter::create, &UpdateCounter::buildClassTable},
            };
            viewtest::registerCreatorRows(rows);
            return true;
        }();
        (void)done;
        CAttributeMap map;
        viewtest::fill(map, {{"interface-client", "ui.interface-client"}});
        viewtest::ViewTree::expectOk(tree.ui->createChild(monitor, CString("ui:sample-rate-monitor"),
                                                          CString("sample-rate-monitor"), false, nullptr, &map));
        viewtest::ViewTree::expectOk(
            tree.ui->createChild(counter, CString("test:update-counter"), CString("counter"), false));
        // Listening starts after the monitor exists, so events from its own creation are not
        // counted, and before the parameters are registered, so those changes are.
        counter->listenObject(monitor->fullName, CString("update"), CString("count"));
        quality = new FakeParam;
        hostQuality = new FakeParam;
        objtest::linkChild(monitor, "quality-param", quality);
        objtest::linkChild(monitor, "host-quality-param", hostQuality);
    }
    void registerBoth() {
        monitor->performRegisterUIParam(quality);
        monitor->performRegisterUIParam(hostQuality);
    }
    CSampleRateMonitor* monitor = nullptr;
    UpdateCounter* counter = nullptr;
    FakeParam* quality = nullptr;
    FakeParam* hostQuality = nullptr;
};

TEST(CSampleRateMonitor, ProcessingRateFollowsTheOversamplingChoice) {
    struct Case {
        double quality;
        double hostMode;
        // False switches off the host parameter alone; the other one stays active.
        bool bothActive;
        double processing;
    };
    // Quality is rounded first. Zero hands the choice to the host mode, giving 2^mode: mode 2 is
    // 4x, so 176400. From 1 up the factor is 2^(quality - 1) and the host mode is ignored: 4 gives
    // 8x, and {1, 3} stays at 1x. Negative choices mean 1x, and 1e300 stops at 65536x. With one
    // parameter inactive the factor is 1, even for quality 2.
    for (const Case& c : {Case{2, 0, true, 88200}, Case{0, 2, true, 176400}, Case{1, 3, true, 44100},
                          Case{4, 0, true, 352800}, Case{2, 0, false, 44100}, Case{1.5, 0, true, 88200},
                          Case{0.4, 1, true, 88200}, Case{0, -1, true, 44100}, Case{-0.5, 0, true, 44100},
                          Case{1e300, 0, true, 44100.0 * 65536}}) {
        MonitorTree t;
        EXPECT_EQ(t.monitor->hostSampleRate, 44100.0);
        t.quality->value = c.quality;
        t.hostQuality->value = c.hostMode;
        t.hostQuality->active = c.bothActive;
        t.registerBoth();
        EXPECT_EQ(t.monitor->hostSampleRate, 44100.0);
        EXPECT_EQ(t.monitor->processingSampleRate, c.processing) << c.quality << " " << c.hostMode;
    }
}

TEST(CSampleRateMonitor, UpdateGoesOutOnlyOnAChange) {
    MonitorTree t;
    t.quality->value = 3;  // 4x, but only once both parameters are registered
    t.monitor->performRegisterUIParam(t.quality);
    // One registered parameter is not enough: the rate stays at the host's and no "update" goes
    // out.
    EXPECT_EQ(t.monitor->processingSampleRate, 44100.0);
    EXPECT_EQ(t.counter->updates, 0);
    t.monitor->performRegisterUIParam(t.hostQuality);
    EXPECT_EQ(t.monitor->processingSampleRate, 176400.0);
    EXPECT_EQ(t.counter->updates, 1);
    viewtest::ViewTree::expectOk(t.client->sendEvent(CString("update-sample-rate")));  // same rate
    EXPECT_EQ(t.counter->updates, 1);
    // The factor of 4 is kept while the host rate moves, so 48000 becomes 192000. Both rates
    // change here, yet just one "update" is counted.
    t.client->sampleRate = 48000.0;
    viewtest::ViewTree::expectOk(t.client->sendEvent(CString("update-sample-rate")));
    EXPECT_EQ(t.monitor->hostSampleRate, 48000.0);
    EXPECT_EQ(t.monitor->processingSampleRate, 192000.0);
    EXPECT_EQ(t.counter->updates, 2);
    t.quality->value = 2;
    // Quality 2 means 2x, so 48000 gives 96000; handling the parameter is enough, without
    // registering it again.
    viewtest::ViewTree::expectOk(t.monitor->performHandleUIParam(t.quality, 0, 1));
    EXPECT_EQ(t.monitor->processingSampleRate, 96000.0);
    EXPECT_EQ(t.counter->updates, 3);
}

}  // namespace
}  // namespace csampleratemonitortest
}  // namespace qel::metertest
