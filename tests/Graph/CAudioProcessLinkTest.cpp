// Plumbing of the process base: composite pass-through, time mismatches and alignment chunks, reset.
#include <gtest/gtest.h>

#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocesslinktest {
namespace {

using namespace graphtest;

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
    link->acquireSegment(44100.0)->addChannel(0, 0, 0);
    push(instance.kernel, link, 0, 16, 1.0);
    link->acquireSegment(44100.0)->addChannel(0, 0, 0);
    push(instance.kernel, link, 0, 16, 1.0);
    ASSERT_EQ(link->segments.count(), 3);
    CLinkSegment* newest = link->segments[2];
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
