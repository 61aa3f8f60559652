// Tests of the recursive kernels after a NaN or an infinity reached their state: every one
// starts again from rest, so that the next block is what a fresh state gives, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "Zefta/ZeftaBiquad.h"
#include "Zefta/ZeftaDynamics.h"
#include "Zefta/ZeftaGlowrine.h"
#include "Zefta/ZeftaHalfBand.h"
#include "Zefta/ZeftaMeter.h"
#include "ZeftaFilterTestUtil.h"

namespace qel {
namespace zeftastaterecoverytest {
namespace {

using test::noise;
using test::runKernel;

// A fresh state of one kernel family, in a buffer of doubles as its module keeps it.
using StateMaker = std::function<std::vector<double>()>;

template <class T>
std::vector<double> stateMemory() {
    return std::vector<double>((sizeof(T) + 7) / 8 + 1, 0.0);
}

std::vector<double> biquadState(double fill = 0.0) {
    auto mem = stateMemory<ZEFTABiquadState>();
    std::fill(mem.begin(), mem.end(), fill);
    // A resonance at 1 kHz (poles at radius 0.999): it rings long after an impulse.
    const double theta = 2.0 * std::numbers::pi * 1000.0 / 44100.0;
    double c[5] = {0.01, 0.0, -0.01, -2.0 * 0.999 * std::cos(theta), 0.999 * 0.999};
    runKernel(ZEFTA_fltbiqi, 5, 44100.0, {mem.data(), c});
    return mem;
}

std::vector<double> onePoleState() {
    auto mem = stateMemory<ZEFTAOnePoleState>();
    double c[3] = {0.02, 0.0, -0.98};
    runKernel(ZEFTA_fltlphp1i, 3, 44100.0, {mem.data(), c});
    return mem;
}

std::vector<double> halfBandState() {
    auto mem = std::vector<double>(zeftaHalfBandStateBytes(8) / 8 + 1, 0.0);
    double c[8] = {0.03, 0.25, 0.5, 0.8, 0.12, 0.38, 0.66, 0.93};
    runKernel(ZEFTA_flthbf8i, 8, 0.0, {mem.data(), c});
    return mem;
}

std::vector<double> rmsState() {
    auto mem = stateMemory<ZEFTARmsState>();
    reinterpret_cast<ZEFTARmsState*>(mem.data())->frequency = 20.0;
    runKernel(ZEFTA_rmsi, 0, 44100.0, {mem.data()});
    return mem;
}

StateMaker envelopeState(bool high, bool feedback) {
    return [=] {
        auto mem = stateMemory<ZEFTAEnvelopeState>();
        auto* st = reinterpret_cast<ZEFTAEnvelopeState*>(mem.data());
        st->attackTime = 0.005;
        st->releaseTime = 0.2;
        st->attackMode = 1;
        st->releaseMode = 2;
        st->startHigh = high ? 1 : 0;
        st->minimumRate = 0.2;
        st->punch = 0.4;
        st->feedback = feedback ? 1 : 0;
        runKernel(ZEFTA_alphaenvi, 0, 44100.0, {mem.data()});
        return mem;
    };
}

StateMaker glowrineState(double feedFrequency) {
    return [=] {
        auto mem = stateMemory<ZEFTAGlowrineState>();
        auto* st = reinterpret_cast<ZEFTAGlowrineState*>(mem.data());
        // The nine caller fields from slopeA to autoGainPoint, in their order: slopes 1 / 1.05 and
        // 1 / 3, knees 3.5 and 4.8, bias -1.8, blend base 0.5, input gain 1, blend slope 0.15,
        // auto-gain point 1.009.
        const double fields[] = {1 / 1.05, 1 / 3.0, 3.5, 4.8, -1.8, 0.5, 1.0, 0.15, 1.009};
        std::copy_n(fields, 9, &st->slopeA);
        st->feedFrequency = feedFrequency;
        st->outputGain = 1.2;
        runKernel(ZEFTA_glowrinei, 0, 44100.0, {mem.data()});
        return mem;
    };
}

// One recursive kernel: its one-channel form, its paired form, how a fresh state is made, and
// whether it takes a second input (the tube stage's control, the follower's hold level).
struct RecursiveKernel {
    const char* name;
    ZEFTAKernelFn single;
    ZEFTAKernelFn pair;
    StateMaker fresh;
    bool secondInput;
    double inputScale;  // the signal's amplitude (levels are positive for the followers)
};

const RecursiveKernel kKernels[] = {
    {"biquad", ZEFTA_fltbiqcommon, ZEFTA_fltbiqcommonx2, [] { return biquadState(); }, false, 1.0},
    {"biquad bp", ZEFTA_fltbiqbp, ZEFTA_fltbiqbpx2, [] { return biquadState(); }, false, 1.0},
    {"one-pole", ZEFTA_flthp1, ZEFTA_flthp1x2, onePoleState, false, 1.0},
    {"half-band", ZEFTA_flthbf8, nullptr, halfBandState, false, 1.0},
    {"rms", ZEFTA_rms, ZEFTA_rmsx2, rmsState, false, 1.0},
    {"rms2", ZEFTA_rms2, ZEFTA_rms2x2, rmsState, false, 1.0},
    {"follower", ZEFTA_alphaenv, ZEFTA_alphaenvx2, envelopeState(false, false), false, -1.0},
    {"follower, feedback", ZEFTA_alphaenv, ZEFTA_alphaenvx2, envelopeState(false, true), false, -1.0},
    {"falling follower", ZEFTA_alphaenvinv, ZEFTA_alphaenvinvx2, envelopeState(true, false), false, -1.0},
    {"falling follower, hold", ZEFTA_alphaenvinv2, ZEFTA_alphaenvinv2x2, envelopeState(true, false), true, -1.0},
    {"tube stage", ZEFTA_glowrine, ZEFTA_glowrinex2, glowrineState(50.0), true, 3.0},
    {"tube stage, make-up", ZEFTA_glowrine2, ZEFTA_glowrine2x2, glowrineState(6.0), true, 3.0},
};

// The signal of one lane: noise (levels in (0, 1] where the scale is negative).
std::vector<double> signal(int32_t n, uint32_t seed, double scale) {
    std::vector<double> x = noise(n, seed, std::fabs(scale));
    if (scale < 0) {
        for (double& v : x) v = 0.05 + std::fabs(v);
    }
    return x;
}

// Runs one block through the kernel: single (one lane) or paired (two lanes).
void runBlock(const RecursiveKernel& k, bool paired, std::vector<double>* states, std::vector<double>* out,
              std::vector<double>* in, std::vector<double>* second, int32_t n) {
    if (!paired) {
        if (k.secondInput) {
            runKernel(k.single, n, 0.0, {out[0].data(), states[0].data(), in[0].data(), second[0].data()});
        } else {
            runKernel(k.single, n, 0.0, {out[0].data(), states[0].data(), in[0].data()});
        }
        return;
    }
    if (k.secondInput) {
        runKernel(k.pair, n, 0.0,
                  {out[0].data(), states[0].data(), in[0].data(), second[0].data(), out[1].data(),
                   states[1].data(), in[1].data(), second[1].data()});
    } else {
        runKernel(k.pair, n, 0.0,
                  {out[0].data(), states[0].data(), in[0].data(), out[1].data(), states[1].data(),
                   in[1].data()});
    }
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A block with a NaN, +inf or -inf in the input (or a NaN in the control of the tube stages)
// leaves each kernel's state at rest or untouched: the next block gives bit for bit what a fresh
// state gives, or what the state of the same block without the bad sample gives (a state the
// bad sample never reached), in the one-channel and the paired forms; the other lane of a pair
// runs on as if nothing happened.
TEST(ZeftaStateRecovery, NonFiniteStateStartsAgainFromRest) {
    constexpr int32_t kBad = 64, kNext = 301;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Special {
        double value;
        bool inControl;
    };
    const Special specials[] = {{kNaN, false}, {kInf, false}, {-kInf, false}, {kNaN, true}};
    for (const RecursiveKernel& k : kKernels) {
        for (bool paired : {false, true}) {
            if (paired && k.pair == nullptr) continue;
            for (const Special& special : specials) {
                if (special.inControl && k.single != ZEFTA_glowrine && k.single != ZEFTA_glowrine2) continue;
                SCOPED_TRACE(testing::Message() << k.name << (paired ? ", paired" : "") << ", " << special.value
                                                << (special.inControl ? " in the control" : ""));
                // Lane 0 takes the bad sample; lane 1 (of a pair) and the clean reference run the
                // same blocks without it.
                std::vector<double> states[2] = {k.fresh(), k.fresh()};
                std::vector<double> fresh = k.fresh(), cleanState = k.fresh();
                std::vector<double> in[2], second[2], out[2], next[2], nextSecond[2], nextOut[2];
                for (int32_t l = 0; l < 2; ++l) {
                    in[l] = signal(kBad, 3u + l, k.inputScale);
                    second[l] = signal(kBad, 7u + l, -1.0);
                    out[l].assign(kBad, 0.0);
                    next[l] = signal(kNext, 11u + l, k.inputScale);
                    nextSecond[l] = signal(kNext, 13u + l, -1.0);
                    nextOut[l].assign(kNext, 0.0);
                }
                std::vector<double> cleanOut(kBad), lane1State = k.fresh(), lane1Out(kBad);
                runBlock(k, false, &cleanState, &cleanOut, &in[0], &second[0], kBad);
                runBlock(k, false, &lane1State, &lane1Out, &in[1], &second[1], kBad);
                (special.inControl ? second[0] : in[0])[kBad / 2] = special.value;
                runBlock(k, paired, states, out, in, second, kBad);
                runBlock(k, paired, states, nextOut, next, nextSecond, kNext);

                std::vector<double> fromFresh(kNext), fromClean(kNext), lane1Next(kNext);
                runBlock(k, false, &fresh, &fromFresh, &next[0], &nextSecond[0], kNext);
                runBlock(k, false, &cleanState, &fromClean, &next[0], &nextSecond[0], kNext);
                EXPECT_TRUE(std::all_of(nextOut[0].begin(), nextOut[0].end(), [](double v) { return std::isfinite(v); }));
                EXPECT_TRUE(sameBits(nextOut[0], fromFresh) || sameBits(nextOut[0], fromClean));
                if (paired) {
                    runBlock(k, false, &lane1State, &lane1Next, &next[1], &nextSecond[1], kNext);
                    EXPECT_TRUE(sameBits(out[1], lane1Out));
                    EXPECT_TRUE(sameBits(nextOut[1], lane1Next));
                }
            }
        }
    }
}

// State buffers come from a pool uninitialised: what an init leaves unwritten (a biquad's glide
// copy, which only a glide reads) is no bad state, and the filter runs as from zeroed memory.
TEST(ZeftaStateRecovery, UnwrittenGlideCopyIsNoBadState) {
    for (ZEFTAKernelFn process : {ZEFTA_fltbiqcommon, ZEFTA_fltbiqbp}) {
        std::vector<double> zeroed = biquadState(0.0);
        std::vector<double> garbage = biquadState(std::numeric_limits<double>::quiet_NaN());
        // Two blocks: a state wrongly taken as bad is cleared after the first.
        for (uint32_t block = 0; block < 2; ++block) {
            std::vector<double> in = signal(256, 5u + block, 1.0), a(256), b(256);
            runKernel(process, 256, 0.0, {a.data(), zeroed.data(), in.data()});
            runKernel(process, 256, 0.0, {b.data(), garbage.data(), in.data()});
            EXPECT_TRUE(sameBits(a, b)) << "block " << block;
        }
    }
}

}  // namespace
}  // namespace zeftastaterecoverytest
}  // namespace qel
