// Rounds of a process: frame count over live links, input sums, consumption of chunks.
#include <gtest/gtest.h>

#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocessruntest {
namespace {

using namespace graphtest;

struct RunFixture : ::testing::Test {
    ~RunFixture() override { delete p; }
    Instance instance;
    CAudioProcessBase* p = makeBase(instance);
    CZEFTAContext* k() { return instance.kernel; }
};

TEST_F(RunFixture, RoundIsTheMinimumOverLiveLinksAndTheLongerChunkMovesOn) {
    CProcessLink* a = feed(p, 0, 1);
    CProcessLink* b = feed(p, 0, 1);
    push(k(), a, 0, 512, 1.0);
    push(k(), b, 0, 128, 2.0);
    const ZEFTAHandle aHandle = a->current->rings[0]->head->handle;
    ASSERT_TRUE(p->processAvailable());
    EXPECT_EQ(p->frames, 128);
    ASSERT_EQ(p->mainInput->channelCount, 1);
    // Two sources: a fresh sum (add2), not either input buffer.
    EXPECT_EQ(p->mainInput->channelChunks[0], &p->mainInput->mixed[0]);
    for (double v : channelSamples(p, p->mainInput, 0)) EXPECT_DOUBLE_EQ(v, 3.0);
    p->time += p->frames / p->sampleRate;
    EXPECT_FALSE(p->advanceBlock());
    CChunkRing* ringA = a->segments[0]->rings[0];
    ASSERT_FALSE(ringA->isEmpty());
    EXPECT_EQ(ringA->head->frames, 384);
    EXPECT_EQ(ringA->head->handle, aHandle + 128 * 0x8000);
    EXPECT_TRUE(b->segments[0]->rings[0]->isEmpty());
}

TEST_F(RunFixture, LiveEmptyLinkHoldsTheRoundUntilItHasData) {
    CProcessLink* a = feed(p, 0, 1);
    CProcessLink* b = feed(p, 0, 1);
    push(k(), b, 0, 512, 1.0);
    EXPECT_FALSE(p->processAvailable());
    EXPECT_EQ(b->segments[0]->rings[0]->head->frames, 512);
    push(k(), a, 0, 256, 1.0);
    ASSERT_TRUE(p->processAvailable());
    EXPECT_EQ(p->frames, 256);
    p->advanceBlock();
    EXPECT_EQ(b->segments[0]->rings[0]->head->frames, 256);
}

TEST_F(RunFixture, SourcesAreSummedFourAtATimeAndWeightedInputAverages) {
    struct Case {
        int32_t sources;
        bool weighted;
        double expected;  // sources carry 1, 2, 3, ...
    };
    const Case cases[] = {{2, false, 3.0}, {2, true, 1.5}, {3, false, 6.0}, {4, true, 2.5},
                          {5, false, 15.0}, {5, true, 3.0}, {7, false, 28.0}, {7, true, 4.0}};
    for (const Case& c : cases) {
        Instance inst;
        CAudioProcessBase* q = makeBase(inst);
        paramtest::Root defRoot;
        auto* def = make<CTestGainDef>(defRoot.root, "def",
                                      {{"is-weighted-input", c.weighted ? "true" : "false"}});
        finish(def);
        q->definition = def;
        for (int32_t i = 0; i < c.sources; ++i) push(inst.kernel, feed(q, 0, 1), 0, 64, i + 1.0);
        ASSERT_TRUE(q->processAvailable());
        for (double v : channelSamples(q, q->mainInput, 0))
            ASSERT_DOUBLE_EQ(v, c.expected) << c.sources << (c.weighted ? " weighted" : "");
        q->advanceBlock();
        // Every partial sum, the result and the inputs went back to the pool.
        EXPECT_EQ(slotsInUse(inst.kernel), 0) << c.sources;
        delete q;
    }
}

// A port's first channels' mixed records live in the port and the others in a block it takes
// when it first has more: every channel, up to the 16 a port can have, is summed from its own
// sources, in two rounds.
TEST_F(RunFixture, EveryChannelOfAWidePortIsSummedFromItsSources) {
    for (int32_t channels : {1, 4, 5, 16}) {
        Instance inst;
        CAudioProcessBase* q = makeBase(inst);
        CProcessLink* a = feed(q, 0, channels);
        CProcessLink* b = feed(q, 0, channels);
        for (int32_t round = 0; round < 2; ++round) {
            for (int32_t key = 0; key < channels; ++key) {
                push(inst.kernel, a, key, 64, key + 1.0);
                push(inst.kernel, b, key, 64, 10.0 * (key + 1) + round);
            }
            ASSERT_TRUE(q->processAvailable()) << channels;
            ASSERT_EQ(q->mainInput->channelCount, channels);
            for (int32_t k = 0; k < channels; ++k) {
                EXPECT_EQ(q->mainInput->channelChunks[k], &q->mainInput->mixed[k]) << channels << " " << k;
                EXPECT_EQ(q->mainInput->mixed[k].key, k) << channels;
                for (double v : channelSamples(q, q->mainInput, k))
                    ASSERT_DOUBLE_EQ(v, 11.0 * (k + 1) + round) << channels << " channel " << k;
            }
            q->time += q->frames / q->sampleRate;
            q->advanceBlock();
        }
        delete q;
    }
}

TEST_F(RunFixture, ProcessWithoutPortsOrDataDoesNotRun) {
    EXPECT_FALSE(p->processAvailable());
    EXPECT_TRUE(p->advanceBlock());
}

TEST_F(RunFixture, RemovedLinkDeliversItsDataThenIsDropped) {
    CProcessLink* a = feed(p, 0, 1);
    CProcessLink* b = feed(p, 0, 1);
    push(k(), a, 0, 300, 1.0);
    push(k(), b, 0, 300, 2.0);
    ASSERT_TRUE(p->processAvailable());
    p->advanceBlock();
    b->alive = false;
    push(k(), a, 0, 300, 1.0);
    ASSERT_TRUE(p->processAvailable());  // b is empty and dead: the reconfiguration drops it
    EXPECT_EQ(p->mainInput->links.count(), 1);
    EXPECT_EQ(p->mainInput->channelCount, 1);
    EXPECT_TRUE(p->directInput);
}

TEST_F(RunFixture, FullRingRefusesAChunkInsteadOfOverwritingItsHead) {
    CProcessLink* a = feed(p, 0, 1);
    for (int32_t i = 0; i < 15; ++i) push(k(), a, 0, 8, i);
    CChunkRing* ring = a->current->rings[0];
    EXPECT_TRUE(ring->isFull());
    const ZEFTAHandle extra = constant(k(), 8, 99.0);
    EXPECT_FALSE(a->current->pushChunk(0, extra, 8));
    EXPECT_EQ(k()->freeHead(), zeftaSlotOf(extra));  // its reference was released
    EXPECT_DOUBLE_EQ(k()->resolve(ring->head->handle)[0], 0.0);  // head untouched
    EXPECT_EQ(ring->pendingFrames(), 15 * 8);
}

// A chunk goes to the ring of its key however the keys were set up (in turn, with gaps, out
// of order, one key twice: its later ring), and a key without a ring refuses it.
TEST_F(RunFixture, AChunkGoesToTheRingOfItsKeyInAnySetUpOrder) {
    const std::vector<std::vector<int32_t>> setups = {
        {0, 1, 2}, {0, 2}, {1, 0}, {2}, {0, 1, 1}, {0, 0}, {3, 1, 0, 2}};
    for (const auto& keys : setups) {
        CLinkSegment segment(48000.0, k());
        for (int32_t key : keys) ASSERT_TRUE(segment.addChannel(key, 0, 0));
        for (int32_t key = -1; key <= 4; ++key) {
            // The ring the key was set up with last, by creation index.
            int32_t expected = -1;
            for (size_t i = 0; i < keys.size(); ++i) {
                if (keys[i] == key) expected = static_cast<int32_t>(i);
            }
            const ZEFTAHandle h = constant(k(), 4, key);
            const bool pushed = segment.pushChunk(key, h, 4);
            EXPECT_EQ(pushed, expected >= 0) << "key " << key << " of setup " << keys.size();
            if (expected < 0) continue;
            EXPECT_EQ(segment.ringOf(key), segment.rings[expected]);
            EXPECT_EQ(segment.rings[expected]->pendingFrames(), 4);
            EXPECT_EQ(segment.rings[expected]->head->key, key);
            segment.releaseAll();
        }
    }
}

TEST_F(RunFixture, CapacitiesAreRefusedAtSetUp) {
    CProcessLink* a = p->addInputFeed(0, 0, 0.0);
    CError* err = CAudioProcessBase::addFeedChannels(a, 17);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(objtest::takeMessage(err), "A port carries at most 16 channels; 17 were given.");
    EXPECT_EQ(a->current->ringCount, 0);
    EXPECT_FALSE(a->current->addChannel(32, 0, 0));
    EXPECT_FALSE(a->current->addChannel(-1, 0, 0));
    for (int32_t key = 0; key < 32; ++key) ASSERT_EQ(p->addOutputChannel(key, 0, 0), nullptr);
    EXPECT_NE(objtest::takeMessage(p->addOutputChannel(0, 0, 0)), "<no error>");
    EXPECT_EQ(objtest::takeMessage(p->addOutputChannel(40, 0, 0)), "Output channel key 40 is outside 0 to 31.");
}

TEST_F(RunFixture, SegmentAcquisitionKeepsDataAndReplacesEmptySegments) {
    CProcessLink* a = feed(p, 0, 1);
    push(k(), a, 0, 64, 1.0);
    CLinkSegment* first = a->current;
    a->acquireSegment(48000.0);
    EXPECT_EQ(a->segments.count(), 2);
    EXPECT_EQ(a->segments[0], first);
    a->acquireSegment(96000.0);  // the second, empty one is replaced
    EXPECT_EQ(a->segments.count(), 2);
    EXPECT_DOUBLE_EQ(a->segments[1]->sampleRate, 96000.0);
}

}  // namespace
}  // namespace caudioprocessruntest
}  // namespace qel
