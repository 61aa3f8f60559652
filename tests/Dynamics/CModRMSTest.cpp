// RMS detector: coefficients, floor, one- and two-stage step responses, reset and re-initialisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Sources/Audio/Processes/CModRMS.h"
#include "Zefta/ZeftaMeter.h"
#include "tests/Dynamics/DynamicsTestUtil.h"

namespace qel {
namespace cmodrmstest {
namespace {

using namespace dyntest;

// Reads the module's raw state storage as the kernel's state struct, so the module must hold a
// state when this is called.
const ZEFTARmsState& stateOf(const CModRMSModule& m) {
    return *reinterpret_cast<const ZEFTARmsState*>(m.state.data());
}

TEST(CModRMSTest, Coefficients) {
    struct Case {
        bool freqSet;
        double rate;
        double coef;
    };
    // The values satisfy a = sqrt(c^2 + 2c) - c with c = 1 - cos(2 pi f / rate). For 8000 Hz at
    // 48000 the angle is 60 degrees, so c = 0.5 and a = sqrt(1.25) - 0.5 = 0.618.
    const Case cases[] = {{true, 44100.0, 0.6439232446112042},
                          {true, 48000.0, 0.6180339887498949},
                          {true, 96000.0, 0.4007200688618502},
                          {false, 44100.0, 0.014146331598634543}};  // unset: 100 Hz
    for (const Case& c : cases) {
        ModuleBench bench;
        CModRMSModule m;
        bench.adopt(m, c.rate);
        // Leaving the key without a storage is what makes the last case fall back to 100 Hz.
        if (c.freqSet) bench.set(m, CModRMSModule::kFreq, {8000.0});
        m.allChanged = true;
        m.applyParams();
        EXPECT_NEAR(stateOf(m).coef, c.coef, 1e-15) << c.rate;
        EXPECT_EQ(m.rmsKernel, &kZEFTA_rms);  // unset type: one stage
    }
}

TEST(CModRMSTest, StepResponsesOfOneAndTwoStagesAndTheFloor) {
    for (double type : {0.0, 1.0}) {
        ModuleBench bench;
        CModRMSModule m;
        bench.adopt(m);
        bench.set(m, CModRMSModule::kFreq, {1000.0});
        bench.set(m, CModRMSModule::kType, {type});
        m.allChanged = true;
        m.applyParams();
        const double a = stateOf(m).coef;
        // Silence yields only the 1e-15 that is added after the root. It also leaves the mean
        // square at zero, so the step that follows starts from rest.
        EXPECT_EQ(bench.run(m, std::vector<double>(16, 0.0)), std::vector<double>(16, 1e-15));
        // The step is negative to show that only the square counts: the level rises towards
        // sqrt(0.25) = 0.5.
        const std::vector<double> out = bench.run(m, std::vector<double>(64, -0.5));
        for (int32_t i : {0, 1, 10, 63}) {
            // One stage: m(i) = A^2 (1 - (1-a)^(i+1)). Two stages: the cascade's step response.
            const double q = 1.0 - a;
            // The first output already contains one update, so sample i has seen i + 1 inputs.
            const int32_t k = i + 1;
            const double one = 1.0 - std::pow(q, k);
            // Two equal one-pole stages in series. For k = 1 this is 1 - q - a q = a^2, the input
            // passed through the coefficient twice.
            const double two = 1.0 - std::pow(q, k) - k * a * std::pow(q, k);
            EXPECT_NEAR(out[i], std::sqrt(0.25 * (type > 0.5 ? two : one)) + 1e-15, 1e-14) << type << " " << i;
        }
        std::vector<double> last;
        // 20 rounds of 512 frames carry the state on from call to call, long enough for the
        // remaining error to vanish beside the 1e-15 tolerance.
        for (int32_t r = 0; r < 20; ++r) last = bench.run(m, std::vector<double>(512, -0.5));
        EXPECT_NEAR(last.back(), 0.5 + 1e-15, 1e-15);
        // Clearing restarts the level at the floor, keeping the coefficient.
        m.resetState();
        EXPECT_EQ(stateOf(m).coef, a);
        EXPECT_EQ(bench.run(m, {0.0})[0], 1e-15);
    }
}

TEST(CModRMSTest, OnlyFreqOrTypeChangesReinitialise) {
    ModuleBench bench;
    CModRMSModule m;
    bench.adopt(m);
    bench.set(m, CModRMSModule::kType, {0.0});
    m.allChanged = true;
    m.applyParams();
    // The flag is cleared by hand; while it is set, applyParams() would treat every parameter as
    // changed and the next check would prove nothing.
    m.allChanged = false;
    bench.run(m, std::vector<double>(64, 1.0));
    const double level = stateOf(m).meanSquare1;
    m.applyParams();  // nothing flagged: kept
    EXPECT_EQ(stateOf(m).meanSquare1, level);
    bench.set(m, CModRMSModule::kType, {1.0});
    // bench.set() only swaps the storage. The module learns of the new type through this flag.
    m.changed[CModRMSModule::kType] = 1;
    m.applyParams();
    EXPECT_EQ(m.rmsKernel, &kZEFTA_rms2);
    // Moving to the two-stage kernel also starts the level again from zero.
    EXPECT_EQ(stateOf(m).meanSquare1, 0.0);
}

// One input channel of a module, in a context shared with other modules (processPair needs
// both modules in one context).
struct OneChannelFeed {
    // Must be set before into() is called, since both filling and releasing the chunk go through
    // it.
    CZEFTAContext* context = nullptr;
    CChannelChunk chunk;
    // The module receives the address of this pointer, which points into the same object. The feed
    // must therefore stay in place until the module has processed, and a copy would still point at
    // the original chunk.
    CChannelChunk* ptr = &chunk;
    ~OneChannelFeed() { release(); }
    void release() {
        // Resetting the handle after the release makes a second call harmless, which into() and
        // the destructor rely on.
        if (chunk.handle != kZEFTANoBuffer) context->releaseBuffer(chunk.handle);
        chunk.handle = kZEFTANoBuffer;
    }
    // Drops the previous round's input, then presents one new chunk and one output channel that
    // has no buffer yet. Output buffers are not released here: the caller has to take() them
    // first.
    void into(CAudioModule& m, const std::vector<double>& samples) {
        release();
        chunk.key = 0;
        chunk.handle = buffer(context, samples);
        chunk.frames = static_cast<int32_t>(samples.size());
        m.inputCount = m.channelCount = 1;
        m.inputs[0] = &ptr;
        m.channels[0].key = 0;
        m.channels[0].handle = kZEFTANoBuffer;
        m.frames = chunk.frames;
    }
};

void setUp(ModuleBench& bench, CModRMSModule& m, double type, double freq) {
    bench.adopt(m, 48000.0);
    bench.set(m, CModRMSModule::kFreq, {freq});
    bench.set(m, CModRMSModule::kType, {type});
    m.allChanged = true;
    m.applyParams();
}

// The argument at is the running sample position, so consecutive rounds join into one signal. Lane
// 1 switches every 40 samples: t = 0 to 39 gives 1e-160, whose square is a subnormal double, and t
// = 40 to 79 gives -0.25.
std::vector<double> laneSignal(int32_t n, int32_t at, int32_t lane) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t t = at + i;
        x[i] = lane == 0 ? 0.7 * std::sin(0.37 * t) * std::sin(0.001 * t) : ((t / 40) % 2 ? -0.25 : 1e-160);
    }
    return x;
}

TEST(CModRMSTest, PairedRoundEqualsTwoProcessCalls) {
    for (double type : {0.0, 1.0}) {
        ModuleBench bench;
        CModRMSModule single[2], paired[2];
        // Different frequencies give the two lanes different coefficients, so mixing up the lanes
        // would show.
        const double freq[2] = {8000.0, 300.0};
        // Declared after bench, so the feeds are destroyed first and release their buffers while
        // the context still exists.
        OneChannelFeed feeds[4];
        for (int32_t k = 0; k < 2; ++k) {
            setUp(bench, single[k], type, freq[k]);
            setUp(bench, paired[k], type, freq[k]);
        }
        for (OneChannelFeed& f : feeds) f.context = bench.kernel;
        int32_t at = 0;
        // Lengths of 1 and 7 cover very short and odd rounds; the state carries over, so an error
        // in one round also shows in later ones.
        for (int32_t n : {1, 7, 512, 64}) {
            std::vector<double> expected[2];
            for (int32_t k = 0; k < 2; ++k) {
                feeds[k].into(single[k], laneSignal(n, at, k));
                single[k].process();
                expected[k] = bench.take(single[k], 0);
                feeds[2 + k].into(paired[k], laneSignal(n, at, k));
            }
            ASSERT_TRUE(paired[0].processPair(paired[1]));
            for (int32_t k = 0; k < 2; ++k) {
                const std::vector<double> out = bench.take(paired[k], 0);
                ASSERT_EQ(out.size(), expected[k].size());
                // Bytes are compared rather than values, so even a differing last bit or zero sign
                // fails.
                EXPECT_EQ(std::memcmp(out.data(), expected[k].data(), out.size() * sizeof(double)), 0)
                    << type << " " << n << " " << k;
                EXPECT_EQ(std::memcmp(&stateOf(single[k]), &stateOf(paired[k]), sizeof(ZEFTARmsState)), 0);
            }
            at += n;
        }
    }
}

struct NotAnRmsModule : CAudioModule {};

TEST(CModRMSTest, PairIsDeclinedUntouchedWhenTheModulesCannotShareAPass) {
    enum Other { kOtherClass, kOtherKernel, kTwoChannels, kNoState, kItself };
    for (Other other : {kOtherClass, kOtherKernel, kTwoChannels, kNoState, kItself}) {
        ModuleBench bench;
        CModRMSModule m, o;
        NotAnRmsModule foreign;
        setUp(bench, m, 1.0, 1000.0);
        // Type 0 selects the one-stage kernel while m runs the two-stage one.
        setUp(bench, o, other == kOtherKernel ? 0.0 : 1.0, 1000.0);
        bench.adopt(foreign, 48000.0);
        OneChannelFeed feeds[3];
        for (OneChannelFeed& f : feeds) f.context = bench.kernel;
        feeds[0].into(m, std::vector<double>(16, 0.5));
        feeds[1].into(o, std::vector<double>(16, 0.5));
        feeds[2].into(foreign, std::vector<double>(16, 0.5));
        // Must follow into(), which sets the channel count to 1.
        if (other == kTwoChannels) o.channelCount = 2;
        if (other == kNoState) o.state.reset();
        CAudioModule& partner = other == kOtherClass ? static_cast<CAudioModule&>(foreign)
                                : other == kItself   ? static_cast<CAudioModule&>(m)
                                                     : static_cast<CAudioModule&>(o);
        EXPECT_FALSE(m.processPair(partner)) << other;
        // A declined pair must leave no output buffer and no advanced level behind, so that each
        // module can still be processed on its own.
        EXPECT_EQ(m.channels[0].handle, kZEFTANoBuffer) << other;
        EXPECT_EQ(partner.channels[0].handle, kZEFTANoBuffer) << other;
        EXPECT_EQ(stateOf(m).meanSquare1, 0.0) << other;
        // In the kNoState case the state of o has been reset, so there is none to read.
        if (other != kNoState) {
            EXPECT_EQ(stateOf(o).meanSquare1, 0.0) << other;
        }
    }
}

}  // namespace
}  // namespace cmodrmstest
}  // namespace qel
