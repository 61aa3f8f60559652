// Plumbing of the process base: composite pass-through, time mismatches and alignment chunks, reset.
#include <gtest/gtest.h>

#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocesslinktest {
namespace {

using namespace graphtest;

// With producesOwnOutput off, the consumer is fed either from the composite's input, through an
// entry in mainInput's forwards, or by a child that provides the output. The two do not overlap:
// adding the provider empties the forwards and gives the provider the output link, and removing it
// puts a forward back.
TEST(Plumbing, CompositeForwardsUntilAProviderTakesOverAndAgainAfterIt) {
    Instance instance;
    CAudioProcessBase* composite = makeBase(instance, "c");
    composite->producesOwnOutput = false;
    CAudioProcessBase* provider = makeBase(instance, "p");
    CSink* consumer = makeSink(instance);
    composite->addOutputLink(consumer, 0, 0);
    ASSERT_EQ(composite->mainInput->forwards.count(), 1);
    CProcessLink* forwardLink = composite->mainInput->forwards[0].link;
    composite->addChildProcess(provider);
    EXPECT_EQ(composite->mainInput->forwards.count(), 0);
    EXPECT_FALSE(forwardLink->alive);
    ASSERT_EQ(provider->outputLinkCount, 1);
    EXPECT_TRUE(provider->outputLinks[0].link->alive);
    composite->removeChildProcess(provider);
    EXPECT_EQ(provider->outputLinkCount, 0);
    EXPECT_EQ(composite->mainInput->forwards.count(), 1);
    composite->removeOutputLink(consumer, 1, 0);  // another port: nothing happens
    EXPECT_EQ(composite->outputLinkCount, 1);
    composite->unlinkPorts();
    EXPECT_EQ(composite->outputLinkCount, 0);
    EXPECT_EQ(composite->mainInput->forwards.count(), 0);
    delete composite;
    delete provider;
    delete consumer;
}

// A composite fed directly that hands its input on through a forward (to a process it runs,
// or to its consumer while it has no provider): its rounds push each channel to that link,
// and once its ports are unlinked they push nothing there.
TEST(Plumbing, AnUnlinkedCompositeHandsNothingMoreOnThroughItsForwards) {
    // Both ways to get a forward are run: addInputForward names the target itself, while
    // addOutputLink makes the forward because the composite has no provider.
    for (const bool toChild : {true, false}) {
        Instance instance;
        CAudioProcessBase* composite = makeBase(instance, "c");
        composite->producesOwnOutput = false;
        CSink* target = makeSink(instance);
        if (toChild) {
            composite->addInputForward(0, target, 0);
        } else {
            composite->addOutputLink(target, 0, 0);
        }
        ASSERT_EQ(composite->mainInput->forwards.count(), 1);
        CProcessLink* forwardLink = composite->mainInput->forwards[0].link;
        CProcessLink* input = feed(composite, 0, 2);
        for (int32_t round = 0; round < 2; ++round) {
            // Unlinking falls between two finished rounds. The input link still takes chunks and
            // the second round still runs, so a count that stays at 32 instead of reaching 64
            // shows that only the handing on has stopped.
            if (round == 1) composite->unlinkPorts();
            for (int32_t key = 0; key < 2; ++key) push(instance.kernel, input, key, 32, key + 1.0);
            ASSERT_TRUE(composite->processAvailable());
            ASSERT_TRUE(composite->directInput);
            // processAvailable and advanceBlock are called here without process(), so the test
            // itself moves the clock by the length of the round, between the two calls.
            composite->time += composite->frames / composite->sampleRate;
            EXPECT_TRUE(composite->advanceBlock());
            for (int32_t key = 0; key < 2; ++key)
                EXPECT_EQ(forwardLink->pendingFramesOf(key), 32) << toChild << " round " << round;
        }
        EXPECT_FALSE(forwardLink->alive);
        delete composite;
        delete target;
        EXPECT_EQ(slotsInUse(instance.kernel), 0);
    }
}

// A forward whose target does not read: its rings fill up, and the rounds that follow hand it
// nothing more, each refused chunk's reference released, with few channels (the rounds' own
// pushes) as with many (the whole form's).
TEST(Plumbing, AForwardWithFullRingsRefusesFurtherChunks) {
    for (const int32_t channels : {1, 2, 5}) {
        Instance instance;
        CAudioProcessBase* composite = makeBase(instance, "c");
        composite->producesOwnOutput = false;
        CSink* target = makeSink(instance);
        composite->addInputForward(0, target, 0);
        CProcessLink* forwardLink = composite->mainInput->forwards[0].link;
        CProcessLink* input = feed(composite, 0, channels);
        // A ring holds one chunk fewer than it has records, so the last three rounds meet a full
        // ring. With 16 records, 18 rounds run, 15 chunks stay and 3 are refused, which leaves 15
        // * 8 = 120 frames per channel.
        for (int32_t round = 0; round < CChunkRing::kRecordCount + 2; ++round) {
            for (int32_t key = 0; key < channels; ++key) push(instance.kernel, input, key, 8, key + 1.0);
            ASSERT_TRUE(composite->processAvailable());
            composite->time += composite->frames / composite->sampleRate;
            EXPECT_TRUE(composite->advanceBlock());
        }
        for (int32_t key = 0; key < channels; ++key) {
            EXPECT_EQ(forwardLink->pendingFramesOf(key), (CChunkRing::kRecordCount - 1) * 8) << channels;
            EXPECT_DOUBLE_EQ(instance.kernel->resolve(forwardLink->current->ringOf(key)->head->handle)[0], key + 1.0);
        }
        // The ring's chunks and nothing else hold buffers.
        EXPECT_EQ(slotsInUse(instance.kernel), (CChunkRing::kRecordCount - 1) * channels) << channels;
        delete composite;
        delete target;
        EXPECT_EQ(slotsInUse(instance.kernel), 0) << channels;
    }
}

// 2^-52 is about 2.2e-16, so a gap of 1e-17 seconds counts as equal times and one of 1e-15 as a
// mismatch. The times are compared on each addOutputLink call, so the count of 1 comes from the
// second call alone.
TEST(Plumbing, TimesDifferFromTwoToTheMinus52Seconds) {
    Instance instance;
    CAudioProcessBase* producer = makeBase(instance, "p");
    CSink* consumer = makeSink(instance);
    producer->time = 1e-17;
    producer->addOutputLink(consumer, 0, 0);
    EXPECT_EQ(consumer->timeMismatchCount, 0);
    producer->time = 1e-15;
    producer->addOutputLink(consumer, 0, 0);
    EXPECT_EQ(consumer->timeMismatchCount, 1);
    producer->unlinkPorts();
    delete producer;
    delete consumer;
}

// The gap becomes whole frames by rounding to the nearest: 1.5 periods give 2 frames and 2.4 also
// give 2, where cutting off would give 1 for the first and rounding up 3 for the second. A
// producer that is behind, at -0.5, gets no extra frames.
TEST(Plumbing, ProducerAheadInTimeGetsAnAlignmentChunk) {
    struct Case {
        double periods;
        int32_t frames;
    };
    for (const Case& c : {Case{1.5, 2}, Case{2.4, 2}, Case{-0.5, 0}}) {
        Instance instance;
        CSink* p = makeSink(instance);
        CProcessLink* link = p->addInputFeed(0, 0, c.periods / 44100.0);
        link->current->addChannel(0, 0, 0);
        link->current->pushChunk(0, constant(instance.kernel, 8, 5.0), 8);
        p->process();
        ASSERT_EQ(p->received.size(), 1u);
        EXPECT_EQ(static_cast<int32_t>(p->received[0].size()), 8 + c.frames) << c.periods;
        EXPECT_DOUBLE_EQ(p->received[0][0], 5.0);  // the link's first sample repeated
        delete p;
    }
}

// The link that is ahead starts 100 frames late and is padded by as many. The other link holds 40
// frames for that stretch, so the first 40 are zeros and the remaining 60 repeat the link's first
// sample, 7.0.
TEST(Plumbing, AlignmentChunkStartsWithZerosWhereAnotherLinkHoldsFrames) {
    Instance instance;
    CSink* p = makeSink(instance);
    CProcessLink* other = feed(p, 0, 1);
    push(instance.kernel, other, 0, 40, 0.0);
    CProcessLink* ahead = p->addInputFeed(0, 0, 100 / 44100.0);
    ahead->current->addChannel(0, 0, 0);
    ahead->current->pushChunk(0, constant(instance.kernel, 100, 7.0), 100);
    ASSERT_TRUE(p->processAvailable());
    CChunkRing* ring = ahead->segments[0]->rings[0];
    EXPECT_EQ(ring->head->frames, 100);
    // The pushed chunk is also 100 frames long, so the length does not tell the two apart; the
    // zero at index 39 does.
    const double* chunk = instance.kernel->resolve(ring->head->handle);
    EXPECT_DOUBLE_EQ(chunk[39], 0.0);
    EXPECT_DOUBLE_EQ(chunk[40], 7.0);
    EXPECT_DOUBLE_EQ(chunk[99], 7.0);
    p->advanceBlock();
    delete p;
}

TEST(Plumbing, ResetKeepsTheNewestSegmentAndEmptiesIt) {
    Instance instance;
    CSink* p = makeSink(instance);
    CProcessLink* link = feed(p, 0, 1);
    push(instance.kernel, link, 0, 16, 1.0);
    // acquireSegment replaces a current segment that is empty, so the push before each call is
    // what lets the list grow to three. The new segment needs its channel added before key 0 can
    // be pushed again.
    link->acquireSegment(44100.0)->addChannel(0, 0, 0);
    push(instance.kernel, link, 0, 16, 1.0);
    link->acquireSegment(44100.0)->addChannel(0, 0, 0);
    push(instance.kernel, link, 0, 16, 1.0);
    ASSERT_EQ(link->segments.count(), 3);
    CLinkSegment* newest = link->segments[2];
    // Cleared by hand so that the true found below can only come from reset.
    link->segmentSwitched = false;
    p->reset();
    ASSERT_EQ(link->segments.count(), 1);
    EXPECT_EQ(link->segments[0], newest);
    EXPECT_TRUE(link->segmentSwitched);
    EXPECT_TRUE(newest->rings[0]->isEmpty());
    EXPECT_EQ(slotsInUse(instance.kernel), 0);
    delete p;
}

}  // namespace
}  // namespace caudioprocesslinktest
}  // namespace qel
