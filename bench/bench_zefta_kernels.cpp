// Benchmarks of the filter, rate-change, tube-stage and gain-computer kernels, per sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Zefta/ZeftaBiquad.h"
#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaDynamics.h"
#include "Zefta/ZeftaGlowrine.h"
#include "Zefta/ZeftaHalfBand.h"
#include "Zefta/ZeftaMeter.h"

namespace {

using namespace qel;

std::vector<double> noise(size_t n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = d(rng);
    return v;
}

void run(ZEFTAKernelFn fn, int32_t length, double param, std::initializer_list<double*> ops) {
    CZEFTACall call;
    call.length = length;
    call.param = param;
    int k = 0;
    for (double* op : ops) call.opData[k++] = op;
    fn(&call);
}

// b0 b1 b2 a1 a2 of a resonant low-pass.
double kBiquad[5] = {0.0201, 0.0402, 0.0201, -1.561, 0.6414};

void Biquad_Ours(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> in = noise(n), out(n);
    std::vector<double> st(26, 0.0);
    run(ZEFTA_fltbiqi, 5, 44100.0, {st.data(), kBiquad});
    for (auto _ : state) {
        run(ZEFTA_fltbiqcommon, n, 0.0, {out.data(), st.data(), in.data()});
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A plain scalar direct-form II loop with its state in a small record.
void Biquad_Reference(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> in = noise(n), out(n);
    double s[2] = {0.0, 0.0};
    const double b0 = kBiquad[0], b1 = kBiquad[1], b2 = kBiquad[2];
    const double a1 = kBiquad[3], a2 = kBiquad[4];
    for (auto _ : state) {
        double w1 = s[0], w2 = s[1];
        const double* x = in.data();
        double* y = out.data();
        for (int32_t i = 0; i < n; ++i) {
            const double w0 = x[i] - a1 * w1 - a2 * w2;
            y[i] = b0 * w0 + b1 * w1 + b2 * w2;
            w2 = w1;
            w1 = w0;
        }
        s[0] = w1;
        s[1] = w2;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(Biquad_Ours)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(Biquad_Reference)->Arg(64)->Arg(512)->Arg(4096);

// Two channels of the general biquad: one paired call against two one-channel calls. Items
// are samples per channel.
template <bool Paired>
void BiquadTwoChannels(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> in0 = noise(n), in1 = noise(n), out0(n), out1(n);
    std::vector<double> st0(26, 0.0), st1(26, 0.0);
    run(ZEFTA_fltbiqi, 5, 44100.0, {st0.data(), kBiquad});
    run(ZEFTA_fltbiqi, 5, 44100.0, {st1.data(), kBiquad});
    for (auto _ : state) {
        if constexpr (Paired) {
            run(ZEFTA_fltbiqcommonx2, n, 0.0,
                {out0.data(), st0.data(), in0.data(), out1.data(), st1.data(), in1.data()});
        } else {
            run(ZEFTA_fltbiqcommon, n, 0.0, {out0.data(), st0.data(), in0.data()});
            run(ZEFTA_fltbiqcommon, n, 0.0, {out1.data(), st1.data(), in1.data()});
        }
        benchmark::DoNotOptimize(out0.data());
        benchmark::DoNotOptimize(out1.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BiquadTwoChannels<true>)->Name("BiquadTwoChannels_Paired")->Arg(64)->Arg(512);
BENCHMARK(BiquadTwoChannels<false>)->Name("BiquadTwoChannels_TwoCalls")->Arg(512);

// The steep default half-band set (8 coefficients).
double kHalfBand[8] = {0.035832788431062100, 0.272040143396457710, 0.572057197235700250,
                       0.827124761997323770, 0.134090141943066930, 0.424324871271868350,
                       0.706292142138639220, 0.941503094173755220};

// Up-sampling by 2: zero stuffing, then the half-band filter at the high rate. Items are
// input samples.
void HalfBandInterpolate(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> in = noise(n), up(2 * n);
    std::vector<double> st(zeftaHalfBandStateBytes(8) / 8, 0.0);
    run(ZEFTA_flthbf8i, 8, 0.0, {st.data(), kHalfBand});
    for (auto _ : state) {
        run(ZEFTA_interp2, n, 0.0, {up.data(), in.data()});
        run(ZEFTA_flthbf8, 2 * n, 0.0, {up.data(), st.data(), up.data()});
        benchmark::DoNotOptimize(up.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Down-sampling by 2: the half-band filter, then dropping every second sample. Items are
// output samples.
void HalfBandDecimate(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> in = noise(2 * n), filtered(2 * n), out(n);
    std::vector<double> st(zeftaHalfBandStateBytes(8) / 8, 0.0);
    run(ZEFTA_flthbf8i, 8, 0.0, {st.data(), kHalfBand});
    for (auto _ : state) {
        run(ZEFTA_flthbf8, 2 * n, 0.0, {filtered.data(), st.data(), in.data()});
        run(ZEFTA_decim2, n, 0.0, {out.data(), filtered.data()});
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(HalfBandInterpolate)->Arg(512);
BENCHMARK(HalfBandDecimate)->Arg(512);

// A tube-stage state with the product's default parameters, initialised.
std::vector<double> glowrineStage() {
    std::vector<double> mem(28, 0.0);
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(mem.data());
    st->slopeA = 1 / 1.05;
    st->slopeB = 1 / 3.0;
    st->kneeA = 3.5;
    st->kneeB = 4.8;
    st->inputBias = -1.8;
    st->blendBase = 0.5;
    st->inputGain = 1.0;
    st->blendSlope = 0.15;
    st->autoGainPoint = 1.009;
    st->feedFrequency = 50.0;
    st->outputGain = 1.0;
    run(ZEFTA_glowrinei, 0, 44100.0, {mem.data()});
    return mem;
}

// The product's tube stage (second form) with its default parameters.
void Glowrine(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> in = noise(n), control = noise(n), out(n);
    std::vector<double> mem = glowrineStage();
    for (auto _ : state) {
        run(ZEFTA_glowrine2, n, 0.0, {out.data(), mem.data(), in.data(), control.data()});
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(Glowrine)->Arg(512);

// The same on the AVX2 form where the processor has AVX-512 as well: the form the speed goals
// are set for.
void Glowrine_Avx2(benchmark::State& state) {
    gZeftaCpuHideAvx512ForTests = true;
    Glowrine(state);
    gZeftaCpuHideAvx512ForTests = false;
}

BENCHMARK(Glowrine_Avx2)->Arg(512);

// Two channels of one form: the paired kernel against one call per channel (items are samples
// per channel).
void GlowrinePair(benchmark::State& state, ZEFTAKernelFn single, ZEFTAKernelFn pair) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> in0 = noise(n), in1 = noise(n), control0 = noise(n), control1 = noise(n);
    for (double& x : in1) x *= 3.0;
    std::vector<double> out0(n), out1(n), mem0 = glowrineStage(), mem1 = glowrineStage();
    for (auto _ : state) {
        if (pair != nullptr) {
            run(pair, n, 0.0,
                {out0.data(), mem0.data(), in0.data(), control0.data(), out1.data(), mem1.data(), in1.data(),
                 control1.data()});
        } else {
            run(single, n, 0.0, {out0.data(), mem0.data(), in0.data(), control0.data()});
            run(single, n, 0.0, {out1.data(), mem1.data(), in1.data(), control1.data()});
        }
        benchmark::DoNotOptimize(out0.data());
        benchmark::DoNotOptimize(out1.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void GlowrinePair_Paired(benchmark::State& state) { GlowrinePair(state, ZEFTA_glowrine2, ZEFTA_glowrine2x2); }
void GlowrinePair_Singles(benchmark::State& state) { GlowrinePair(state, ZEFTA_glowrine2, nullptr); }
void GlowrineSelfFedPair_Paired(benchmark::State& state) { GlowrinePair(state, ZEFTA_glowrine, ZEFTA_glowrinex2); }
void GlowrineSelfFedPair_Singles(benchmark::State& state) { GlowrinePair(state, ZEFTA_glowrine, nullptr); }

// The paired make-up form on AVX2 where the processor has AVX-512 as well. 64 samples are a
// 32-frame block at twice the rate, where the per-call set-up counts.
void GlowrinePair_Paired_Avx2(benchmark::State& state) {
    gZeftaCpuHideAvx512ForTests = true;
    GlowrinePair_Paired(state);
    gZeftaCpuHideAvx512ForTests = false;
}

BENCHMARK(GlowrinePair_Paired)->Arg(64)->Arg(512);
BENCHMARK(GlowrinePair_Paired_Avx2)->Arg(64)->Arg(512);
BENCHMARK(GlowrinePair_Singles)->Arg(512);
BENCHMARK(GlowrineSelfFedPair_Paired)->Arg(512);
BENCHMARK(GlowrineSelfFedPair_Singles)->Arg(512);

// Gain computer over levels spread across the knee.
void GainComputer(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<double> level(n), gain(n);
    for (int32_t i = 0; i < n; ++i) level[i] = std::pow(10.0, (-60.0 + 60.0 * i / n) / 20.0);
    std::vector<double> mem(9, 0.0);
    auto* curve = reinterpret_cast<ZEFTAGainCurve*>(mem.data());
    curve->threshold = -20.0;
    curve->slope = 0.25;
    curve->knee = 6.0;
    run(ZEFTA_alphacompi, 0, 0.0, {mem.data()});
    zeftaPrepareVectorMath();  // the vector forms a kernel context gives the kernels
    for (auto _ : state) {
        run(ZEFTA_alphacomp, n, 0.0, {gain.data(), mem.data(), level.data()});
        benchmark::DoNotOptimize(gain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(GainComputer)->Arg(512);

// Two-stage RMS detectors of two channels (items: samples of both channels): two single calls,
// one after the other, against one paired call.
struct RmsChannels {
    std::vector<double> in[2], out[2];
    std::vector<double> st[2];
    explicit RmsChannels(int32_t n) {
        for (int32_t k = 0; k < 2; ++k) {
            in[k] = noise(static_cast<size_t>(n) + k);
            in[k].resize(static_cast<size_t>(n));
            out[k].assign(static_cast<size_t>(n), 0.0);
            st[k].assign(4, 0.0);
            st[k][0] = 8000.0;  // frequency
            run(ZEFTA_rmsi, 0, 96000.0, {st[k].data()});
        }
    }
};

void Rms2_TwoSingleCalls(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    RmsChannels c(n);
    for (auto _ : state) {
        for (int32_t k = 0; k < 2; ++k) run(ZEFTA_rms2, n, 0.0, {c.out[k].data(), c.st[k].data(), c.in[k].data()});
        benchmark::DoNotOptimize(c.out[1].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

void Rms2_Paired(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    RmsChannels c(n);
    for (auto _ : state) {
        run(ZEFTA_rms2x2, n, 0.0,
            {c.out[0].data(), c.st[0].data(), c.in[0].data(), c.out[1].data(), c.st[1].data(), c.in[1].data()});
        benchmark::DoNotOptimize(c.out[1].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

// The paired detectors on AVX2 where the processor has AVX-512 as well.
void Rms2_Paired_Avx2(benchmark::State& state) {
    gZeftaCpuHideAvx512ForTests = true;
    Rms2_Paired(state);
    gZeftaCpuHideAvx512ForTests = false;
}

BENCHMARK(Rms2_TwoSingleCalls)->Arg(512);
BENCHMARK(Rms2_Paired)->Arg(512);
BENCHMARK(Rms2_Paired_Avx2)->Arg(512);

// Two channels' inverse envelope followers (the compander's defaults: ratio modes, minimum
// rate 0.2, full punch) over rounds of `n` frames: one paired call against one call per channel.
struct EnvelopeChannels {
    explicit EnvelopeChannels(int32_t n) : out(2, std::vector<double>(n)) {
        std::vector<double> x = noise(2 * static_cast<size_t>(n));
        for (int j = 0; j < 2; ++j) {
            in.emplace_back(n);
            for (int32_t i = 0; i < n; ++i) in[j][i] = std::fabs(x[2 * i + j]);
            mem.emplace_back(sizeof(ZEFTAEnvelopeState) / 8, 0.0);
            auto* st = reinterpret_cast<ZEFTAEnvelopeState*>(mem[j].data());
            st->attackTime = 0.02;
            st->releaseTime = 0.15;
            st->attackMode = 1;
            st->releaseMode = 1;
            st->startHigh = 1;
            st->minimumRate = 0.2;
            st->punch = 1.0;
            st->feedback = 0;
            run(ZEFTA_alphaenvi, 0, 48000.0, {mem[j].data()});
        }
    }
    std::vector<std::vector<double>> in, out, mem;
};

void EnvelopeTwoChannels_Single(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    EnvelopeChannels c(n);
    for (auto _ : state) {
        for (int j = 0; j < 2; ++j) run(ZEFTA_alphaenvinv, n, 0.0, {c.out[j].data(), c.mem[j].data(), c.in[j].data()});
        benchmark::DoNotOptimize(c.out[1].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

void EnvelopeTwoChannels_Paired(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    EnvelopeChannels c(n);
    for (auto _ : state) {
        run(ZEFTA_alphaenvinvx2, n, 0.0,
            {c.out[0].data(), c.mem[0].data(), c.in[0].data(), c.out[1].data(), c.mem[1].data(), c.in[1].data()});
        benchmark::DoNotOptimize(c.out[1].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

// One channel's inverse envelope follower over a compander's gain rather than noise: dips
// that fall in 20 samples and rise in 400, so that most steps release and the stages seldom
// switch direction, as in the plug-in.
void EnvelopeGain_Single(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    EnvelopeChannels c(n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t phase = i % 420;
        c.in[0][i] = phase < 20 ? 1.0 - 0.6 * (phase + 1) / 20.0 : 1.0 - 0.6 * (419 - phase) / 400.0;
    }
    for (auto _ : state) {
        run(ZEFTA_alphaenvinv, n, 0.0, {c.out[0].data(), c.mem[0].data(), c.in[0].data()});
        benchmark::DoNotOptimize(c.out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// One channel's rising follower (a compressor's that is not inverse) over a detector's level
// that rises in 20 samples and falls in 400: the stages attack in the expanded step and release
// in the general step.
void EnvelopeLevelRising_Single(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    EnvelopeChannels c(n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t phase = i % 420;
        c.in[0][i] = phase < 20 ? 0.4 + 0.6 * (phase + 1) / 20.0 : 1.0 - 0.6 * (phase - 19) / 400.0;
    }
    for (auto _ : state) {
        run(ZEFTA_alphaenv, n, 0.0, {c.out[0].data(), c.mem[0].data(), c.in[0].data()});
        benchmark::DoNotOptimize(c.out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Two channels' followers over such gains (the second a little later) in one paired call (items
// are samples per channel).
void EnvelopeGain_Paired(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    EnvelopeChannels c(n);
    for (int j = 0; j < 2; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t phase = (i + 50 * j) % 420;
            c.in[j][i] = phase < 20 ? 1.0 - 0.6 * (phase + 1) / 20.0 : 1.0 - 0.6 * (419 - phase) / 400.0;
        }
    }
    for (auto _ : state) {
        run(ZEFTA_alphaenvinvx2, n, 0.0,
            {c.out[0].data(), c.mem[0].data(), c.in[0].data(), c.out[1].data(), c.mem[1].data(), c.in[1].data()});
        benchmark::DoNotOptimize(c.out[1].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(EnvelopeTwoChannels_Single)->Arg(512);
BENCHMARK(EnvelopeTwoChannels_Paired)->Arg(512);
// 32 frames: a host's small block, where the follower's fixed cost per call shows.
BENCHMARK(EnvelopeGain_Single)->Arg(32)->Arg(420 * 4);
BENCHMARK(EnvelopeGain_Paired)->Arg(32)->Arg(420 * 4);
BENCHMARK(EnvelopeLevelRising_Single)->Arg(32)->Arg(420 * 4);

// One channel's inverse follower in one direction only, its levels set again before each call:
// every stage releasing (levels 0.5 under a gain of 1), or every stage attacking (levels 1 over
// a gain of 0.3).
void envelopeOneWay(benchmark::State& state, double from, double to) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    EnvelopeChannels c(n);
    std::fill(c.in[0].begin(), c.in[0].end(), to);
    auto* st = reinterpret_cast<ZEFTAEnvelopeState*>(c.mem[0].data());
    for (auto _ : state) {
        std::fill_n(st->level, 4, from);
        run(ZEFTA_alphaenvinv, n, 0.0, {c.out[0].data(), c.mem[0].data(), c.in[0].data()});
        benchmark::DoNotOptimize(c.out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void EnvelopeReleasing_Single(benchmark::State& state) { envelopeOneWay(state, 0.5, 1.0); }
void EnvelopeAttacking_Single(benchmark::State& state) { envelopeOneWay(state, 1.0, 0.3); }
BENCHMARK(EnvelopeReleasing_Single)->Arg(1024);
BENCHMARK(EnvelopeAttacking_Single)->Arg(1024);

// The follower's AVX2 form where the processor has FMA as well (the form of processors without
// it): over a compander's gain, and with every stage releasing.
void withoutFma(benchmark::State& state, void (*bench)(benchmark::State&)) {
    gZeftaCpuHideFmaForTests = true;
    bench(state);
    gZeftaCpuHideFmaForTests = false;
}
void EnvelopeGain_Single_Avx2(benchmark::State& state) { withoutFma(state, EnvelopeGain_Single); }
void EnvelopeReleasing_Single_Avx2(benchmark::State& state) { withoutFma(state, EnvelopeReleasing_Single); }
BENCHMARK(EnvelopeGain_Single_Avx2)->Arg(420 * 4);
BENCHMARK(EnvelopeReleasing_Single_Avx2)->Arg(1024);

}  // namespace
