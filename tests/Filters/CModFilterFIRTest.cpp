// FIR filter module: convolution through the partitioned engine against direct convolution, latency, refusals and reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Processes/CFirConvolver.h"
#include "Sources/Audio/Processes/CModFilterFIR.h"
#include "tests/Filters/FilterModuleTestUtil.h"
#include "tests/Zefta/ZeftaFilterTestUtil.h"

namespace qel {
namespace cmodfilterfirtest {
namespace {

using namespace filtertest;

constexpr double kLength = 0.00068027210884353741;  // seconds
constexpr double kFreq = 12000.0;

struct FIRRig : ModuleRig<CModFilterFIRDef> {
    // "count" and "index" left to their fallbacks (1, 0) unless given.
    void build(double rate, double latency, double fixsr, bool hostCount = false, double count = 1, double index = 0,
               const char* genArray = "^arr", int32_t channels = 1, double length = kLength, double freq = kFreq) {
        make<CAudioFilterFIRLPGen>(defRoot.root, "firlp", {});
        auto* arr = make<CAudioFilterGenArray>(defRoot.root, "arr", {});
        make<CAudioFilterGenArrayItem>(arr, "i0", {{"fltgen", "^^firlp"}, {"index", "0"}});
        finish(arr);
        define({{"gen-array", genArray}, {"is-smooth-update", "true"}, {"xfade-length", "0.015"}});
        ModuleRig::build({{"count", count, hostCount},
                          {"index", index, hostCount},
                          {"latency", latency},
                          {"fixsr", fixsr},
                          {"length", length},
                          {"freq", freq},
                          {"power", 1}},
                         rate, channels);
    }
    CModFilterFIRModule* fir(int32_t slot = 0) { return module<CModFilterFIRModule>(slot); }
    int32_t reported() { return fir()->channels[0].latency; }
};

// The taps and delay the generator designs for a rate.
std::vector<double> designTaps(double rate, int32_t& delay, double length = kLength, double freq = kFreq) {
    CFIRLPPlan plan;
    EXPECT_TRUE(CAudioFilterFIRLPGen::plan(rate, length, freq, 1, plan));
    std::vector<double> work(static_cast<size_t>(plan.workCount));
    CAudioFilterFIRLPGen::design(plan, work.data());
    work.resize(static_cast<size_t>(plan.tapCount));
    delay = plan.delay;
    return work;
}

// y[n] = sum h[k] x[n - k - shift], x taken as 0 before the start.
std::vector<double> directConvolution(const std::vector<double>& x, const std::vector<double>& h, int32_t shift) {
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        long double sum = 0;
        for (size_t k = 0; k < h.size(); ++k) {
            const long long m = static_cast<long long>(n) - static_cast<long long>(k) - shift;
            if (m >= 0) sum += static_cast<long double>(h[k]) * x[static_cast<size_t>(m)];
        }
        y[n] = static_cast<double>(sum);
    }
    return y;
}

TEST(CModFilterFIR, ConvolvesThroughTheEngineDelayedByItsFirstPartition) {
    struct Case {
        double rate;
        int32_t exponent;
        double fixsr;
        std::vector<int32_t> blocks;
    };
    const Case cases[] = {{44100, 7, 1, {128, 128, 300, 1, 7, 500}},
                          {96000, 5, 0, {1, 1, 31, 33, 64, 200, 700}},
                          {96000, 7, 1, {257, 513, 300}}};
    for (const Case& c : cases) {
        FIRRig rig;
        rig.build(c.rate, c.exponent, c.fixsr);
        int32_t delay = 0;
        const std::vector<double> h = designTaps(c.fixsr >= 0.5 ? 44100.0 : c.rate, delay);
        // Starts from silence (the engine's priming takes the first sample as the past).
        std::vector<double> x;
        for (int32_t b : c.blocks) x.resize(x.size() + static_cast<size_t>(b), 0.0);
        for (size_t n = 5; n < x.size(); ++n) x[n] = std::sin(0.05 * n) + 0.3 * std::cos(0.9 * n);
        std::vector<double> y;
        size_t at = 0;
        for (int32_t b : c.blocks) {
            const auto part = rig.run(std::vector<double>(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + b)));
            y.insert(y.end(), part.begin(), part.end());
            at += static_cast<size_t>(b);
        }
        const std::vector<double> expected = directConvolution(x, h, 1 << c.exponent);
        ASSERT_EQ(y.size(), expected.size());
        for (size_t n = 0; n < y.size(); ++n) ASSERT_NEAR(y[n], expected[n], 1e-9) << c.rate << " frame " << n;
        EXPECT_EQ(rig.reported(), delay + (1 << c.exponent)) << c.rate;
    }
}

// The resampler's steep linear-phase design (518 taps at 44100 Hz, first partition 128): its
// last taps, whose magnitudes sum to far below 1e-10, are left off, so that it runs on four
// partitions rather than five; the output stays within 1e-10 of the whole design's, convolved
// directly in long double, for an input within full scale, with the latency of the whole design.
TEST(CModFilterFIR, NegligibleLastTapsOfTheResamplerDesignTakeNoPartition) {
    constexpr double kResamplerLength = 0.00573696145124716553, kResamplerFreq = 10788.0;
    FIRRig rig;
    rig.build(88200, 7, 1, false, 1, 0, "^arr", 1, kResamplerLength, kResamplerFreq);
    int32_t delay = 0;
    const std::vector<double> h = designTaps(44100.0, delay, kResamplerLength, kResamplerFreq);
    ASSERT_EQ(h.size(), 518u);
    std::vector<double> x(3000, 0.0);
    for (size_t n = 3; n < x.size(); ++n) x[n] = (n * 2654435761u % 2001) / 1000.0 - 1.0;  // full scale
    std::vector<double> y;
    for (size_t at = 0; at < x.size(); at += 500) {
        const auto part = rig.run(std::vector<double>(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + 500)));
        y.insert(y.end(), part.begin(), part.end());
    }
    const std::vector<double> expected = directConvolution(x, h, 128);
    ASSERT_EQ(y.size(), expected.size());
    double worst = 0.0;
    for (size_t n = 0; n < y.size(); ++n) worst = std::max(worst, std::fabs(y[n] - expected[n]));
    EXPECT_LT(worst, 1e-10);
    EXPECT_EQ(rig.reported(), delay + 128);
    ASSERT_NE(rig.fir(), nullptr);
    const CFirConvolver* conv = rig.fir()->holder != nullptr ? rig.fir()->holder->active : nullptr;
    ASSERT_NE(conv, nullptr);
    ASSERT_EQ(conv->segmentCount(), 1);
    EXPECT_EQ(conv->segment(0)->partitionSize(), 128);
    EXPECT_EQ(conv->segment(0)->partitionCount(), 4);
}

// Taps left off the end: the longest run of last taps summing to at most the bound in
// magnitude, never the first tap, and none past one that is not a number.
TEST(CModFilterFIR, TrimmedTapCountLeavesOffOnlyANegligibleTail) {
    const double nan = std::nan("");
    struct Case {
        std::vector<double> taps;
        int32_t kept;
    };
    const Case cases[] = {
        {{0.5}, 1},
        {{0.0}, 1},
        {{1e-11, 1e-11}, 1},
        {{0.5, 0.25, 0.0, -0.0}, 2},
        {{0.5, 4e-11, -4e-11, 1e-11}, 1},
        {{0.5, 4e-11, -4e-11, 3e-11}, 2},
        {{0.5, 1e-10}, 1},
        {{0.5, 1.0000001e-10}, 2},
        {{0.5, nan, 1e-12}, 2},
        {{0.5, 0.5, 0.5}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CModFilterFIRModule::trimmedTapCount(c.taps.data(), static_cast<int32_t>(c.taps.size())), c.kept)
            << c.taps.size() << " taps, " << c.kept;
    }
}

TEST(CModFilterFIR, PassesThroughWithItsInputLatencyWhenItCannotFilter) {
    struct Case {
        double latency, count, index;
        const char* genArray;
        const char* message;
    };
    const Case cases[] = {
        {4, 1, 0, "^arr", "FIR latency exponent 4 outside 5..14 in 't'"},
        {15, 1, 0, "^arr", "FIR latency exponent 15 outside 5..14 in 't'"},
        {7, 0, 0, "^arr", nullptr},
        {7, 1, 1, "^arr", nullptr},
        {7, 1, 0, "^none", "The 'gen-array' '^none' not found in 't'."},
    };
    for (const Case& c : cases) {
        LogCapture log;
        FIRRig rig;
        rig.inputLatency = 40;
        rig.build(44100, c.latency, 1, true, c.count, c.index, c.genArray);
        const std::vector<double> x = {0.5, -1.0, 2.0, 0.25};
        EXPECT_EQ(rig.run(x), x) << c.latency << " " << c.count << " " << c.index;
        EXPECT_EQ(rig.fir()->holder, nullptr);
        EXPECT_EQ(rig.reported(), 40);
        if (c.message != nullptr) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        }
    }
}

TEST(CModFilterFIR, ConstantInputIsSteadyFromTheFirstSampleAlsoAfterReset) {
    FIRRig rig;
    rig.inputLatency = 3;
    rig.build(44100, 7, 1);
    int32_t delay = 0;
    const std::vector<double> h = designTaps(44100, delay);
    long double dc = 0;
    for (double v : h) dc += v;
    for (double level : {0.75, -0.5}) {
        rig.t->reset();
        const std::vector<double> y = rig.runConstant(700, level);
        for (size_t n = 0; n < y.size(); ++n) ASSERT_NEAR(y[n], static_cast<double>(dc) * level, 1e-9) << level << " " << n;
    }
    EXPECT_EQ(rig.reported(), 3 + delay + 128);
}

// A module asked again for the design it has (a recycled module, a reconfiguration at the same
// rate) keeps its convolver and starts it again as a new one would; another rate designs anew.
TEST(CModFilterFIR, SameDesignAgainKeepsTheConvolverAndStartsItAfresh) {
    FIRRig rig;
    rig.build(44100, 7, 0);
    int32_t delay = 0;
    const std::vector<double> h = designTaps(44100, delay);
    std::vector<double> x(600, 0.0);
    for (size_t n = 5; n < x.size(); ++n) x[n] = std::sin(0.07 * n) - 0.4 * std::cos(1.3 * n);
    const std::vector<double> expected = directConvolution(x, h, 128);
    CModFilterFIRModule* m = nullptr;
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass > 0) {
            m = rig.fir();
            const CFirConvolverHolder* holder = m->holder;
            m->allChanged = true;
            m->applyParams();
            m->allChanged = false;
            EXPECT_EQ(m->holder, holder);
        }
        const std::vector<double> y = rig.run(x);
        ASSERT_EQ(y.size(), expected.size());
        for (size_t n = 0; n < y.size(); ++n) ASSERT_NEAR(y[n], expected[n], 1e-9) << pass << " frame " << n;
        EXPECT_EQ(rig.reported(), delay + 128);
    }
    m->sampleRate = 96000.0;
    m->allChanged = true;
    m->applyParams();
    int32_t delay96 = 0;
    designTaps(96000, delay96);
    ASSERT_NE(delay96, delay);
    EXPECT_EQ(rig.reported(), delay96 + 128);
}

TEST(CModFilterFIR, ParameterChangeCrossFadesToANewInstanceWithItsNewLatency) {
    FIRRig rig;
    rig.build(44100, 7, 1);
    rig.runConstant(256, 1.0);
    CModFilterFIRModule* old = rig.fir();
    rig.set("latency", 8);
    rig.runConstant(64, 1.0);
    EXPECT_NE(rig.fir(), old);
    int32_t delay = 0;
    designTaps(44100, delay);
    EXPECT_EQ(rig.fir()->channels[0].latency, delay + 256);
    EXPECT_EQ(old->channels[0].latency, delay + 128);
}

// The two channels' modules through processPair give what process() on each gives, up to the
// rounding of the paired transforms; modules of another context are declined untouched.
TEST(CModFilterFIR, PairedRoundsEqualEachModulesOwnRounds) {
    FIRRig paired, single;
    for (FIRRig* r : {&paired, &single}) {
        r->build(96000, 7, 1, false, 1, 0, "^arr", 2);
        r->runConstant(16, 0.25);
    }
    uint32_t seed = 5;
    for (int32_t frames : {512, 100, 1, 300, 611}) {
        const std::vector<double> x[2] = {test::noise(frames, seed++), test::noise(frames, seed++)};
        const auto got = directRound<CModFilterFIRModule>(paired, true, x);
        const auto expected = directRound<CModFilterFIRModule>(single, false, x);
        for (int32_t c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < frames; ++i) ASSERT_NEAR(got[c][i], expected[c][i], 1e-13) << frames << " " << c;
        }
    }
    EXPECT_FALSE(paired.fir(0)->processPair(*single.fir(1)));
    EXPECT_FALSE(paired.fir(0)->processPair(*paired.fir(0)));
    EXPECT_EQ(paired.fir(0)->channels[0].handle, kZEFTANoBuffer);
}

std::string objstr(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out += static_cast<char>(s.charAt(i));
    return out;
}

// What the point generator was last given.
struct PointCall {
    std::vector<double> values;
    std::map<std::string, int32_t> names;
    std::vector<double> points;  // element-size x all element counts doubles
    bool pointsNull = true;
};
PointCall g_pointCall;

// Records its arguments and emits a tap set of the first component of every point (none
// without points).
class CPointTapsGen : public CAudioFilterGen {
public:
    static CObject* create(CClassTable* t) { return createObject<CPointTapsGen>(t); }
    void generate(CGenArrayOutput& output, double, const double* values, int32_t count,
                  const CFilterValueNames& names, CZEFTAContext*, const double* points) const override {
        PointCall call;
        call.values.assign(values, values + count);
        for (const auto& node : names) call.names[objstr(node.key)] = node.value;
        call.pointsNull = points == nullptr;
        double size = 0, elements = 0, more = 0;
        findValue(names, values, count, "element-size", size);
        findValue(names, values, count, "element-count", elements);
        for (const char* name : {"element-count2", "element-count3"}) {
            if (findValue(names, values, count, name, more)) elements += more;
        }
        if (points != nullptr) call.points.assign(points, points + static_cast<size_t>(size * elements));
        g_pointCall = call;
        if (points == nullptr || size < 1) return;
        CGenArrayElement* stage = appendStage(output);
        for (int32_t e = 0; e < static_cast<int32_t>(elements); ++e) stage->numerator.add(points[e * static_cast<int32_t>(size)]);
    }
};

// The point arrays reach the generator concatenated in the order points, points2, points3, with
// their sizes in the values behind the generator values (a generator value of a size's name
// carries the size); the module then convolves with what the generator made of them.
TEST(CModFilterFIR, PointArraysReachTheGeneratorWithTheirSizes) {
    using Alloc = ModuleRig<CModFilterFIRDef>::Alloc;
    struct Case {
        const char* what;
        std::vector<Alloc> values;  // after count, index, latency, fixsr
        std::vector<std::pair<std::string, int32_t>> names;
        std::vector<double> expectedValues;  // from position 0
        std::vector<double> points;
    };
    const Case cases[] = {
        {"points",
         {{"gain", 2.0}, {"points", 0, true, 2, {0.5, 9, -0.25, 8, 0.125, 7}}},
         {{"gain", 0}, {"points", 1}, {"element-size", 2}, {"element-count", 3}},
         {2.0, 0.5, 2, 3},
         {0.5, 9, -0.25, 8, 0.125, 7}},
        {"three arrays",
         {{"points3", 0, true, 2, {}}, {"points", 0, true, 2, {1, 2, 3, 4}}, {"points2", 0, true, 2, {-0.5, 6}}},
         {{"points3", 0}, {"points", 1}, {"points2", 2}, {"element-size", 3}, {"element-count", 4},
          {"element-count2", 5}, {"element-count3", 6}},
         {0.0, 1, -0.5, 2, 2, 1, 0},
         {1, 2, 3, 4, -0.5, 6}},
        {"a size parameter",
         {{"element-size", 5.0}, {"points", 0, true, 1, {0.75, 0.25}}},
         {{"element-size", 0}, {"points", 1}, {"element-count", 2}},
         {1, 0.75, 2},
         {0.75, 0.25}},
        {"no elements", {{"points", 0, true, 3, {}}}, {{"points", 0}, {"element-size", 1}, {"element-count", 2}},
         {0.0, 3, 0}, {}},
    };
    for (const Case& c : cases) {
        ModuleRig<CModFilterFIRDef> rig;
        make<CPointTapsGen>(rig.defRoot.root, "pts", {});
        auto* arr = make<CAudioFilterGenArray>(rig.defRoot.root, "arr", {});
        make<CAudioFilterGenArrayItem>(arr, "i0", {{"fltgen", "^^pts"}, {"index", "0"}});
        finish(arr);
        rig.define({{"gen-array", "^arr"}, {"xfade-length", "0.015"}});
        std::vector<Alloc> allocs = {{"count", 1, false}, {"index", 0, false}, {"latency", 5}, {"fixsr", 1}};
        allocs.insert(allocs.end(), c.values.begin(), c.values.end());
        g_pointCall = PointCall();
        rig.build(allocs, 44100);
        std::vector<double> x = test::noise(300, 3);
        x[0] = 0.0;  // the engine primes with the first sample as the past: silence before
        const std::vector<double> y = rig.run(x);
        EXPECT_EQ(g_pointCall.names, (std::map<std::string, int32_t>(c.names.begin(), c.names.end()))) << c.what;
        ASSERT_GE(g_pointCall.values.size(), c.expectedValues.size()) << c.what;
        EXPECT_EQ(g_pointCall.values, c.expectedValues) << c.what;
        EXPECT_EQ(g_pointCall.pointsNull, c.points.empty()) << c.what;
        EXPECT_EQ(g_pointCall.points, c.points) << c.what;
        if (c.points.empty()) {
            EXPECT_EQ(y, x) << c.what;
            continue;
        }
        std::vector<double> taps;
        const size_t size = static_cast<size_t>(c.expectedValues[static_cast<size_t>(g_pointCall.names["element-size"])]);
        for (size_t i = 0; i < c.points.size(); i += size) taps.push_back(c.points[i]);
        const std::vector<double> expected = directConvolution(x, taps, 32);
        for (size_t n = 0; n < y.size(); ++n) ASSERT_NEAR(y[n], expected[n], 1e-12) << c.what << " frame " << n;
    }
}

}  // namespace
}  // namespace cmodfilterfirtest
}  // namespace qel
