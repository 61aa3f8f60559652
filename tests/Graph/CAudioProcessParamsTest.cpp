// Parameter binding and sample-accurate change application: round splitting, time shift, changed groups.
#include <gtest/gtest.h>

#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocessparamstest {
namespace {

using namespace graphtest;

// Turns frame positions into seconds for the change stamps, so it has to equal the rate the
// process runs at; otherwise a change meant for frame 100 would split the block at another frame.
constexpr double kRate = 44100.0;

// A gain terminal "t" whose key 0 ("gain") is remapped to the host parameter "host.gain",
// linked to a sink; fed by one channel.
struct ChangeFixture : ::testing::Test {
    // The host parameter starts at 1.0, so the output equals the input until a change applies. The
    // latency is set on the input channel, and use-time-shift decides whether changes are delayed
    // by it.
    void build(bool timeShift, int32_t latency) {
        def = make<CTestGainDef>(defRoot.root, "gaindef", {{"use-time-shift", timeShift ? "true" : "false"}});
        make<CAudioParamAllocDef>(def, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        auto* remap = make<CAudioParamRemapDef>(def, "remap", {{"orig", "gain"}, {"new", "/host.gain"}});
        finish(remap);
        finish(def);
        gain = instance.inst.collector->acquireParam(CString("host.gain"));
        gain->setDef(paramtest::numericInfo("host.gain", {{1.0}}), nullptr, paramtest::kImmediate);
        ASSERT_EQ(def->createProcessTree(t, CString("t"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        t->addOutputLink(sink, 0, 0);
        in = t->addInputFeed(0, 0, 0.0);
        in->current->addChannel(0, 0, latency);
    }
    ~ChangeFixture() override {
        if (t != nullptr) t->unlinkPorts();
        delete t;
        delete sink;
    }
    // A change of the gain for group g, stamped `at` frames into the block.
    void change(double at, double value, int32_t g = 0) {
        paramtest::Change c(g, 0, {value});
        gain->setValues(c.of(gain), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, at / kRate});
        // Changes are handed over at time 0.0, where t stands before its first run, even when
        // their stamp lies later in the block. It is then up to t to hold each one back to its
        // frame, so change is called before run.
        instance.inst.collector->applyPendingChanges(0.0);
    }
    // All n frames go in as one chunk, so more than one entry in sink->rounds comes from t
    // splitting the block and not from the input.
    void run(int32_t n, double v) {
        push(instance.kernel, in, 0, n, v);
        t->process();
        sink->process();
    }

    Instance instance;
    paramtest::Root defRoot;
    CTestGainDef* def = nullptr;
    CAudioParam* gain = nullptr;
    CAudioProcessBase* t = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
};

TEST_F(ChangeFixture, ChangeInsideARoundSplitsItAtItsFrame) {
    build(false, 0);
    change(100, 2.0);
    run(512, 1.0);
    EXPECT_EQ(sink->rounds, (std::vector<int32_t>{100, 412}));
    ASSERT_EQ(sink->received[0].size(), 512u);
    EXPECT_DOUBLE_EQ(sink->received[0][99], 1.0);
    EXPECT_DOUBLE_EQ(sink->received[0][100], 2.0);
}

// The 1.3 frames are cut to one whole frame: the first sample keeps the old gain and the change
// applies from frame 1, without waiting for frame 2.
TEST_F(ChangeFixture, ChangeOneToOneAndAHalfFramesAheadGivesAOneFrameRound) {
    build(false, 0);
    change(1.3, 2.0);
    run(512, 1.0);
    EXPECT_EQ(sink->rounds, (std::vector<int32_t>{1, 511}));
    EXPECT_DOUBLE_EQ(sink->received[0][0], 1.0);
    EXPECT_DOUBLE_EQ(sink->received[0][1], 2.0);
}

// At 0.4 of a frame no whole frame fits before the change, so the block stays in one piece and the
// new gain holds from the first sample.
TEST_F(ChangeFixture, ChangeLessThanAFrameAheadAppliesAtOnce) {
    build(false, 0);
    change(0.4, 2.0);
    run(512, 1.0);
    EXPECT_EQ(sink->rounds, (std::vector<int32_t>{512}));
    EXPECT_DOUBLE_EQ(sink->received[0][0], 2.0);
}

// The change moves from frame 100 to 100 + 64 = 164, which leaves 512 - 164 = 348 frames for the
// second round.
TEST_F(ChangeFixture, TimeShiftDelaysChangesByTheInputLatency) {
    build(true, 64);
    change(100, 2.0);
    run(512, 1.0);
    EXPECT_EQ(sink->rounds, (std::vector<int32_t>{164, 348}));
    EXPECT_DOUBLE_EQ(sink->received[0][163], 1.0);
    EXPECT_DOUBLE_EQ(sink->received[0][164], 2.0);
}

// The stamp is frame 0, so a change wrongly taken for the channel's own group would show as 3.0 in
// the very first sample.
TEST_F(ChangeFixture, ChangeForAnotherGroupLeavesTheChannelAlone) {
    build(false, 0);
    change(0, 3.0, 1);
    run(256, 1.0);
    EXPECT_DOUBLE_EQ(sink->received[0][0], 1.0);
}

// A process that records the changed groups its update sees.
class CWatch : public CAudioProcessBase {
public:
    // The mask is copied here because it is cleared after update and would read 0 once the round
    // is over.
    void update() override { seen.push_back(changed); }
    CProcessParamStorage* storage = nullptr;
    int32_t changed = 0;
    std::vector<int32_t> seen;
};

TEST(ChangedGroups, WholeSetMarksEveryGroupAndGroupsWrapAt32) {
    Instance instance;
    paramtest::Root defRoot;
    auto* def = make<CTestGainDef>(defRoot.root, "d", {});
    make<CAudioParamAllocDef>(def, "alloc", {{"param-name", "gain"}, {"index", "0"}});
    auto* remap = make<CAudioParamRemapDef>(def, "remap", {{"orig", "gain"}, {"new", "/host.gain"}});
    finish(remap);
    finish(def);
    CAudioParam* gain = instance.inst.collector->acquireParam(CString("host.gain"));
    gain->setDef(paramtest::numericInfo("host.gain", {{1.0}}), nullptr, paramtest::kImmediate);
    auto* w = makeProcess<CWatch>(instance, "w");
    w->definition = def;
    instance.inst.collector->setRemap(CString("w.gain"), CString("host.gain"));
    // The process hands out the addresses of its own members: the binding fills storage, and later
    // changes set their group bits in changed.
    w->bindParam(0, &w->storage, &w->changed);
    ASSERT_NE(w->storage, nullptr);
    w->bindParam(7, &w->storage, &w->changed);  // no allocation: nothing happens
    CProcessLink* in = feed(w, 0, 1);
    // Runs one full round with a change for group g and returns the mask that update saw last, or
    // 0 if update was not called. seen is emptied first so that no mask from an earlier round is
    // returned.
    auto round = [&](int32_t g) {
        w->seen.clear();
        paramtest::Change c(g, 0, {2.0});
        gain->setValues(c.of(gain), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(w->time);
        push(instance.kernel, in, 0, 16, 1.0);
        EXPECT_TRUE(w->processAvailable());
        w->time += w->frames / w->sampleRate;
        w->advanceBlock();
        return w->seen.empty() ? 0 : w->seen.back();
    };
    round(0);  // first round: reconfiguration marks everything
    // Group 33 shares a bit with group 1, as 33 - 32 = 1, so the mask is 2.
    EXPECT_EQ(round(33), 1 << 1);
    // The mask is exactly 4: bit 1 from the round before is no longer set.
    EXPECT_EQ(round(2), 1 << 2);
    EXPECT_EQ(round(CAudioParamChange::kWholeSet), -1);  // all 32 bits
    EXPECT_EQ(w->changed, 0);  // cleared after update
    delete w;
}

}  // namespace
}  // namespace caudioprocessparamstest
}  // namespace qel
