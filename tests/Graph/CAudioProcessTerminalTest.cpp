// Terminal module framework: slots per channel, routing of changes by group, smooth replacement with its cross-fade.
#include <gtest/gtest.h>

#include <cmath>

#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocessterminaltest {
namespace {

using namespace graphtest;

// Runs one terminal process on constant input and compares what reaches its sink with the gain in
// force. build() makes the gain definition, the process, its feed on port 0 and the sink. After
// that, a round is run(), which pushes 1.0 on the channels, processes the terminal and drains the
// sink, so each output frame equals the gain applied to it. change() sets a new host value between
// rounds, and the tests then look at the slots, their current and previous modules and the spares
// to see how it was taken up.
struct TerminalRig {
    // Channels without an entry in groups fall into group 0. The ASSERT returns from build() on
    // failure, which leaves the sink null.
    void build(std::initializer_list<std::pair<const char*, const char*>> attrs, double rate, int32_t channels,
               std::vector<int32_t> groups = {}) {
        def = make<CTestGainDef>(defRoot.root, "d", attrs);
        make<CAudioParamAllocDef>(def, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        // The remap ties the module's "gain" to the host parameter, so change() reaches the
        // modules through "host.gain". Its start value of 1.0 makes the output equal the input
        // until a test changes it.
        finish(make<CAudioParamRemapDef>(def, "remap", {{"orig", "gain"}, {"new", "/host.gain"}}));
        finish(def);
        gain = instance.inst.collector->acquireParam(CString("host.gain"));
        gain->setDef(paramtest::numericInfo("host.gain", {{1.0}}), nullptr, paramtest::kImmediate);
        ASSERT_EQ(def->createProcessTree(t, CString("t"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        t->addOutputLink(sink, 0, 0);
        in = t->addInputFeed(0, 0, 0.0);
        // The segment carries the sample rate, so it is opened before the channels go into it.
        in->acquireSegment(rate);
        for (int32_t k = 0; k < channels; ++k)
            in->current->addChannel(k, k < static_cast<int32_t>(groups.size()) ? groups[k] : 0, 0);
        channelCount = channels;
    }
    // t is null when a test leaves the fixture's own rig unbuilt, as the cross-fade length test
    // does. Links are cut before either end is deleted, and the instance outlives both because
    // members are destroyed after this body.
    ~TerminalRig() {
        if (t != nullptr) t->unlinkPorts();
        delete t;
        delete sink;
    }
    // Applies the change at the terminal's current time; the tests call run() afterwards to see
    // its effect in the output.
    void change(double value, int32_t group = 0) {
        paramtest::Change c(group, 0, {value});
        gain->setValues(c.of(gain), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(t->time);
    }
    // Feeds keys 0 to channelCount - 1 without gaps. Draining the sink in the same round keeps the
    // terminal's output ring from filling up.
    void run(int32_t n) {
        for (int32_t k = 0; k < channelCount; ++k) push(instance.kernel, in, k, n, 1.0);
        t->process();
        sink->process();
    }
    CAudioProcessTerminalBase* terminal() { return static_cast<CAudioProcessTerminalBase*>(t); }
    // The argument is a position in the slot list, not a channel key, and during a fade the result
    // is the incoming module.
    CTestGainModule* module(int32_t slot) {
        return static_cast<CTestGainModule*>(terminal()->slots[slot]->current);
    }

    Instance instance;
    paramtest::Root defRoot;
    CTestGainDef* def = nullptr;
    CAudioParam* gain = nullptr;
    CAudioProcessBase* t = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
    int32_t channelCount = 0;
};

// The rig is separate from the fixture so that a test can also make several rigs of its own in a
// loop.
struct TerminalFixture : ::testing::Test, TerminalRig {};

TEST_F(TerminalFixture, CrossFadeLengthFollowsTheSampleRate) {
    struct Case {
        const char* length;
        double rate;
        int32_t frames;
    };
    // 0.015 s at 44100 Hz is 661.5 frames and counts as 662; at 48000 Hz it is exactly 720. The
    // null entry leaves the attribute out and expects the default.
    const Case cases[] = {{"0.015", 44100.0, 662}, {"0.015", 48000.0, 720}, {"0.015", 96000.0, 1440}, {nullptr, 44100.0, 4}};
    for (const Case& c : cases) {
        TerminalRig f;
        if (c.length != nullptr) {
            f.build({{"xfade-length", c.length}}, c.rate, 1);
        } else {
            f.build({}, c.rate, 1);
        }
        // One round takes the segment's rate to the terminal before the frame count is read.
        f.run(64);
        EXPECT_EQ(f.terminal()->crossfadeFrames, c.frames) << c.rate;
    }
}

TEST_F(TerminalFixture, SmoothChangeCrossFadesAlongARaisedCosine) {
    build({{"xfade-length", "0.015"}, {"is-smooth-update", "true"}}, 44100.0, 1);
    run(100);
    // Taken before the change, because the replacement moves this module out of current.
    CAudioModule* old = terminal()->slots[0]->current;
    change(2.0);
    for (int32_t i = 0; i < 4; ++i) run(256);  // the fade spans several rounds
    const std::vector<double>& out = sink->received[0];
    // 100 + 4 * 256 frames: the fade overlays old and new output and adds no frames of its own.
    ASSERT_EQ(out.size(), 1124u);
    const int32_t n = 662;
    for (int32_t i : {0, 1, 100, 331, 500, 661}) {
        // The new module's weight: 0 at i = 0, so the fade starts at exactly 1.0, and 0.5 at i =
        // 331, where the mix is 1.5.
        const double w = 0.5 - 0.5 * std::cos(M_PI * i / n);
        EXPECT_NEAR(out[100 + i], (1.0 - w) * 1.0 + w * 2.0, 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(out[100 + n], 2.0);
    EXPECT_DOUBLE_EQ(out.back(), 2.0);
    // The fade has ended: the old instance is a spare, the slot steady.
    EXPECT_FALSE(terminal()->slots[0]->fading);
    EXPECT_EQ(terminal()->slots[0]->previous, nullptr);
    ASSERT_EQ(terminal()->spareModules.count(), 1);
    EXPECT_EQ(terminal()->spareModules[0], old);
}

TEST_F(TerminalFixture, ChangesDuringAFadeCauseOneFurtherReplacementWithTheLatestValue) {
    build({{"xfade-length", "0.015"}, {"is-smooth-update", "true"}}, 44100.0, 1);
    // The fade to 2.0 starts at frame 64 and lasts 662 frames, so the changes to 3.0 and 4.0
    // arrive 64 and 128 frames into it.
    run(64);
    change(2.0);
    run(64);
    change(3.0);
    run(64);
    change(4.0);
    run(64);
    EXPECT_TRUE(terminal()->slots[0]->replaceAgain);
    // 2048 frames cover the 470 left of the first fade and the whole 662 of the second.
    for (int32_t i = 0; i < 8; ++i) run(256);
    EXPECT_DOUBLE_EQ(sink->received[0].back(), 4.0);
    EXPECT_FALSE(terminal()->slots[0]->fading);
    // Two instances ever made: the further replacement reuses the first one from the spares.
    EXPECT_EQ(terminal()->spareModules.count() + terminal()->slots.count(), 2);
}

TEST_F(TerminalFixture, PlainChangeReachesOnlyTheSlotsOfItsGroup) {
    build({}, 44100.0, 2, {0, 1});
    run(32);
    ASSERT_EQ(terminal()->slots.count(), 2);
    // The counts are compared with a baseline because modules may already have applied values
    // while being set up.
    const int32_t before0 = module(0)->applyCount;
    const int32_t before1 = module(1)->applyCount;
    change(2.0, 1);
    run(32);
    EXPECT_EQ(module(0)->applyCount, before0);
    EXPECT_EQ(module(1)->applyCount, before1 + 1);
    EXPECT_DOUBLE_EQ(sink->received[0].back(), 1.0);
    EXPECT_DOUBLE_EQ(sink->received[1].back(), 2.0);
}

TEST_F(TerminalFixture, SmoothChangeOfOneGroupReplacesOnlyThatSlot) {
    build({{"xfade-length", "0.015"}, {"is-smooth-update", "true"}}, 44100.0, 2, {0, 1});
    run(32);
    CAudioModule* slot0 = terminal()->slots[0]->current;
    change(2.0, 1);
    // 32 frames are far less than the fade, so slot 1 must still be fading when it is checked.
    run(32);
    EXPECT_EQ(terminal()->slots[0]->current, slot0);
    EXPECT_FALSE(terminal()->slots[0]->fading);
    EXPECT_TRUE(terminal()->slots[1]->fading);
}

TEST_F(TerminalFixture, ResetEndsAFadeAndSparesThePreviousInstanceWithItsSlotPointerCleared) {
    build({{"xfade-length", "0.015"}, {"is-smooth-update", "true"}}, 44100.0, 1);
    run(32);
    CAudioModule* old = terminal()->slots[0]->current;
    change(2.0);
    run(32);
    ASSERT_TRUE(terminal()->slots[0]->fading);
    t->reset();
    EXPECT_FALSE(terminal()->slots[0]->fading);
    EXPECT_EQ(terminal()->slots[0]->previous, nullptr);
    ASSERT_EQ(terminal()->spareModules.count(), 1);
    EXPECT_EQ(terminal()->spareModules[0], old);
    run(32);
    // Reset keeps the incoming module, so the output is at 2.0 at once instead of part-way through
    // the curve.
    EXPECT_DOUBLE_EQ(sink->received[0].back(), 2.0);
}

TEST_F(TerminalFixture, ChannelRemovedAndAddedBackReusesTheSpareInstance) {
    build({}, 44100.0, 3);
    run(32);
    ASSERT_EQ(terminal()->slots.count(), 3);
    CAudioModule* second = terminal()->slots[1]->current;
    // The new segment lists keys 0 and 2, which is how key 1 leaves. From here the test pushes by
    // hand, since run() cannot skip a key.
    CLinkSegment* s = in->acquireSegment(44100.0);
    s->addChannel(0, 0, 0);
    s->addChannel(2, 0, 0);
    channelCount = 0;
    push(instance.kernel, in, 0, 32, 1.0);
    push(instance.kernel, in, 2, 32, 1.0);
    t->process();
    ASSERT_EQ(terminal()->slots.count(), 2);
    EXPECT_EQ(terminal()->slots[0]->current->channelKey, 0);
    // Key 2 moved down from slot 2 to slot 1 when the slot of key 1 was removed.
    EXPECT_EQ(terminal()->slots[1]->current->channelKey, 2);
    ASSERT_EQ(terminal()->spareModules.count(), 1);
    EXPECT_EQ(terminal()->spareModules[0], second);
    s = in->acquireSegment(44100.0);
    for (int32_t k = 0; k < 3; ++k) s->addChannel(k, 0, 0);
    for (int32_t k = 0; k < 3; ++k) push(instance.kernel, in, k, 32, 1.0);
    t->process();
    // Slot order is therefore not key order once a channel has come back: the slots now hold keys
    // 0, 2 and 1.
    ASSERT_EQ(terminal()->slots.count(), 3);
    EXPECT_EQ(terminal()->slots[2]->current->channelKey, 1);  // appended at the end
    EXPECT_EQ(terminal()->slots[2]->current, second);
}

TEST_F(TerminalFixture, FullConsumerRingHoldsTheRoundBackInsteadOfOverwriting) {
    build({}, 44100.0, 1);
    // Each chunk carries its own number as its value, and 15 chunks fill the consumer's ring.
    for (int32_t i = 0; i < 15; ++i) push(instance.kernel, in, 0, 8, i);
    t->process();
    CChunkRing* consumerRing = t->outputSegments[0]->rings[0];
    ASSERT_TRUE(consumerRing->isFull());
    push(instance.kernel, in, 0, 8, 15.0);
    t->process();  // no room downstream: the round is not produced, the input stays queued
    EXPECT_EQ(in->segments[0]->rings[0]->pendingFrames(), 8);
    sink->process();
    t->process();
    sink->process();
    ASSERT_EQ(sink->received[0].size(), 16u * 8u);
    // The first frame of each 8-frame chunk shows its number, so a lost, repeated or overwritten
    // chunk would show up here.
    for (int32_t i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(sink->received[0][i * 8], i) << i;
}

// A terminal that has run a while gains or loses a consumer between two rounds: each round
// reaches the consumers linked at its time and no other, and nothing it made stays held.
TEST(TerminalOutputsTest, ARoundReachesTheConsumersLinkedAtItsTime) {
    enum class Step { AddConsumer, RemoveConsumer, Unlink };
    for (const Step step : {Step::AddConsumer, Step::RemoveConsumer, Step::Unlink}) {
        TerminalRig f;
        f.build({}, 44100.0, 2);
        // Four rounds leave 4 * 32 = 128 frames in the first sink and the output already set up
        // before the links change.
        for (int32_t i = 0; i < 4; ++i) f.run(32);
        CSink* second = makeSink(f.instance, "second");
        if (step == Step::AddConsumer) f.t->addOutputLink(second, 0, 0);
        if (step == Step::RemoveConsumer) f.t->removeOutputLink(f.sink, 0, 0);
        if (step == Step::Unlink) f.t->unlinkPorts();
        f.run(32);
        second->process();
        // The first sink gets the fifth round just when it is still linked: 160 frames, otherwise
        // it stays at 128.
        const size_t first = step == Step::AddConsumer ? 5u * 32u : 4u * 32u;
        ASSERT_EQ(second->received.size(), step == Step::AddConsumer ? 2u : 0u) << static_cast<int>(step);
        for (int32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(f.sink->received[k].size(), first) << static_cast<int>(step) << " " << k;
            if (step != Step::AddConsumer) continue;
            // The new consumer's stream starts at its own time: the round comes last.
            const std::vector<double>& got = second->received[k];
            ASSERT_GE(got.size(), 32u) << k;
            for (size_t i = got.size() - 32; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], 1.0) << k << " " << i;
        }
        // The second sink is deleted before the rig's destructor unlinks the terminal, so its link
        // has to go first.
        if (step == Step::AddConsumer) f.t->removeOutputLink(second, 0, 0);
        // Both sinks process once more to let go of anything they still hold before the kernel's
        // slots are counted.
        f.sink->process();
        second->process();
        EXPECT_EQ(slotsInUse(f.instance.kernel), 0) << static_cast<int>(step);
        delete second;
    }
}

}  // namespace
}  // namespace caudioprocessterminaltest
}  // namespace qel
