// Decimator and interpolator: frame selection across rounds, zero stuffing, rates and latencies.
#include <gtest/gtest.h>

#include <vector>

#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Audio/Processes/CModInterpolator.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace cmodratesteptest {
namespace {

using namespace graphtest;

// A rate step fed by one host-style link (its channels at the given rate and latency), with a
// sink behind it unless `withSink` is false.
template <class P>
struct RateStep {
    explicit RateStep(int32_t channels = 1, int32_t latency = 0, double rate = 44100.0, bool withSink = true)
        : channelCount(channels) {
        p = makeProcess<P>(instance, "step");
        CError::destroy(p->init());
        if (withSink) {
            sink = makeSink(instance);
            p->addOutputLink(sink, 0, 0);
        }
        in = p->addInputFeed(0, 0, 0.0);
        in->current->sampleRate = rate;
        for (int32_t k = 0; k < channels; ++k) in->current->addChannel(k, 0, latency);
    }
    ~RateStep() {
        p->unlinkPorts();
        delete p;
        delete sink;
    }
    // One round: the samples on every channel (channel k gets samples + 100 k).
    void round(const std::vector<double>& samples) {
        for (int32_t k = 0; k < channelCount; ++k) {
            std::vector<double> s = samples;
            for (double& v : s) v += 100.0 * k;
            EXPECT_TRUE(in->current->pushChunk(k, buffer(instance.kernel, s), static_cast<int32_t>(s.size())));
        }
        p->process();
        if (sink != nullptr) sink->process();
    }
    std::vector<double> out(int32_t key = 0) const {
        return key < static_cast<int32_t>(sink->received.size()) ? sink->received[key] : std::vector<double>{};
    }
    int32_t channelCount;
    Instance instance;
    P* p = nullptr;
    CSink* sink = nullptr;
    CProcessLink* in = nullptr;
};

std::vector<double> ramp(double from, int32_t n) {
    std::vector<double> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(from + i);
    return v;
}

TEST(CModDecimator, HalvesTheAnnouncedRate) {
    RateStep<CModDecimator> d(2, 0, 88200.0);
    d.round(ramp(0, 4));
    EXPECT_DOUBLE_EQ(d.p->outputSampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(d.sink->sampleRate, 44100.0);
    EXPECT_EQ(d.out(1), (std::vector<double>{100, 102}));
}

TEST(CModDecimator, PhaseCarriesAcrossRounds) {
    RateStep<CModDecimator> d;
    d.round(ramp(0, 5));
    EXPECT_EQ(d.out(), (std::vector<double>{0, 2, 4}));
    EXPECT_EQ(d.p->phase, 1);
    d.round(ramp(5, 5));
    EXPECT_EQ(d.p->phase, 0);
    EXPECT_EQ(d.out(), (std::vector<double>{0, 2, 4, 6, 8}));
    // One frame in phase 1 keeps nothing but still moves the stream on.
    d.round(ramp(10, 3));
    d.round(ramp(13, 1));
    EXPECT_EQ(d.p->phase, 0);
    const double before = d.p->time;
    d.round(ramp(14, 2));
    EXPECT_EQ(d.out(), (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_NEAR(before, 14 / 44100.0, 1e-12);
}

TEST(CModDecimator, AnyBlockDivisionKeepsTheEvenFramesOfTheStream) {
    const std::vector<int32_t> divisions[] = {{1, 1, 1, 1, 1, 1, 1}, {3, 1, 2, 5, 1}, {7, 2, 3}, {1, 4, 1, 4, 2}};
    for (const auto& blocks : divisions) {
        RateStep<CModDecimator> d;
        int32_t at = 0;
        for (int32_t n : blocks) {
            d.round(ramp(at, n));
            at += n;
        }
        std::vector<double> expected;
        for (int32_t i = 0; i < at; i += 2) expected.push_back(i);
        EXPECT_EQ(d.out(), expected);
    }
}

TEST(CModDecimator, ResetStartsAgainWithTheNextRoundsFirstFrame) {
    RateStep<CModDecimator> d;
    d.round(ramp(0, 5));
    ASSERT_EQ(d.p->phase, 1);
    d.p->reset();
    EXPECT_EQ(d.p->phase, 0);
    d.round(ramp(20, 3));
    EXPECT_EQ(d.out(), (std::vector<double>{0, 2, 4, 20, 22}));
}

TEST(CModDecimator, LatencyIsHalvedAndAnOddLatencyDelaysByOneFrame) {
    struct Case {
        int32_t in;
        int32_t out;
        int32_t lines;
        std::vector<double> expected;  // output of the rounds 1..5 and 6..9
    };
    const Case cases[] = {
        {0, 0, 0, {1, 3, 5, 7, 9}},
        {4, 2, 0, {1, 3, 5, 7, 9}},
        {5, 3, 2, {1, 2, 4, 6, 8}},  // the held first frame, then frames 2, 4, ... of the input
        {1, 1, 2, {1, 2, 4, 6, 8}},
    };
    for (const Case& c : cases) {
        RateStep<CModDecimator> d(2, c.in);
        d.round(ramp(1, 5));
        d.round(ramp(6, 4));
        ASSERT_EQ(d.p->outputChannelCount, 2);
        EXPECT_EQ(d.p->outputChannels[0].latency, c.out) << c.in;
        EXPECT_EQ(d.sink->inputLatency, c.out) << c.in;
        EXPECT_EQ(d.p->delayLines.count(), c.lines) << c.in;
        EXPECT_EQ(d.out(0), c.expected) << c.in;
        std::vector<double> second = c.expected;
        for (double& v : second) v += 100.0;
        EXPECT_EQ(d.out(1), second) << c.in;
    }
}

// A round of one frame in phase 1 keeps nothing; behind an odd latency's delay the frame still
// enters the line: the input 1 ... 6 delayed by one (the held first frame first) is 1 1 2 3 4 5,
// of which the even frames come out.
TEST(CModDecimator, ARoundThatKeepsNothingStillMovesTheDelayOn) {
    RateStep<CModDecimator> d(1, 3);
    d.round(ramp(1, 3));
    d.round(ramp(4, 1));
    d.round(ramp(5, 2));
    EXPECT_EQ(d.out(), (std::vector<double>{1, 2, 4}));
}

TEST(CModDecimator, ResetMakesTheDelayLinesFresh) {
    RateStep<CModDecimator> d(1, 3);
    d.round(ramp(1, 4));
    EXPECT_EQ(d.out(), (std::vector<double>{1, 2}));
    d.p->reset();
    d.round(ramp(50, 4));
    EXPECT_EQ(d.out(), (std::vector<double>{1, 2, 50, 51}));
}

// keptParity, read before a round, names the parity of the round's input frames that come
// out (the stage in front makes only those): every frame of an even latency's phase, the other
// ones behind an odd latency's delay, and none while a delay line is fresh (its held first
// frame comes out too).
TEST(CModDecimator, KeptParityNamesTheFramesOfTheNextRoundThatComeOut) {
    for (int32_t latency : {0, 4, 3}) {
        RateStep<CModDecimator> d(1, latency);
        d.round(ramp(0, 3));  // the first round sets the step up
        int32_t at = 3;
        for (int32_t n : {5, 4, 3, 1, 2, 7, 6}) {
            const int32_t kept = d.p->keptParity;
            ASSERT_GE(kept, 0) << latency;
            const size_t before = d.out().size();
            d.round(ramp(at, n));
            const std::vector<double> out = d.out();
            for (size_t i = before; i < out.size(); ++i)
                EXPECT_EQ((static_cast<int32_t>(out[i]) - at) & 1, kept) << latency << " at " << at;
            at += n;
        }
        d.p->reset();
        EXPECT_EQ(d.p->keptParity, latency & 1 ? -1 : 0) << latency;
    }
}

TEST(CModDecimator, WithoutConsumerEveryBufferIsReleased) {
    RateStep<CModDecimator> d(2, 3, 44100.0, false);
    d.round(ramp(0, 7));
    d.round(ramp(7, 6));
    d.p->reset();
    d.p->unlinkPorts();
    delete d.p;
    d.p = makeProcess<CModDecimator>(d.instance, "again");  // the fixture's destructor needs one
    EXPECT_EQ(slotsInUse(d.instance.kernel), 0);
}

TEST(CModInterpolator, DoublesRateAndStuffsZeros) {
    RateStep<CModInterpolator> u(2);
    u.round({0.5, -1.0, 3.0});
    EXPECT_DOUBLE_EQ(u.sink->sampleRate, 88200.0);
    EXPECT_EQ(u.out(0), (std::vector<double>{1.0, 0.0, -2.0, 0.0, 6.0, 0.0}));
    u.round({0.25});
    EXPECT_EQ(u.sink->rounds.back(), 2);
    EXPECT_EQ(u.out(1), (std::vector<double>{201.0, 0.0, 198.0, 0.0, 206.0, 0.0, 200.5, 0.0}));
}

TEST(CModInterpolator, LatencyIsDoubled) {
    for (const auto& [in, out] : {std::pair{3, 6}, std::pair{0, 0}, std::pair{129, 258}}) {
        RateStep<CModInterpolator> u(1, in);
        u.round({1.0});
        EXPECT_EQ(u.p->outputChannels[0].latency, out);
        EXPECT_EQ(u.sink->inputLatency, out);
    }
}

TEST(CModInterpolator, WithoutConsumerEveryBufferIsReleased) {
    RateStep<CModInterpolator> u(2, 0, 44100.0, false);
    u.round(ramp(0, 9));
    u.p->unlinkPorts();
    delete u.p;
    u.p = makeProcess<CModInterpolator>(u.instance, "again");
    EXPECT_EQ(slotsInUse(u.instance.kernel), 0);
}

}  // namespace
}  // namespace cmodratesteptest
}  // namespace qel
