// Level meter, RMS detector, spectrum accumulator and Hann window kernels.
#include "Zefta/ZeftaMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

#include "Zefta/ZeftaAvx512.h"
#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaLanes.h"
#include "Zefta/ZeftaMultiplyAdd.h"

#if defined(QEL_ZEFTA_LANES)
#include <immintrin.h>
#endif

namespace qel {

namespace {

using std::numbers::pi;

double meterCoef(double fs, double seconds) {
    return onePoleCoef(2.0 * pi / (fs * kZEFTAMeterTimeScale * seconds));
}

// Largest ratio a meter carries. A slow average (bias) that has decayed to zero gives 1 for a
// zero numerator and this bound otherwise, so neither 0 / 0 nor x / 0 enters a running value
// (where a NaN or an infinity would stay for good); the bias recovers with the next signal.
constexpr double kMaxMeterRatio = 1e300;

double meterRatioOf(double numerator, double denominator) {
    if (denominator > 0.0) return std::min(numerator / denominator, kMaxMeterRatio);
    return numerator > 0.0 ? kMaxMeterRatio : 1.0;
}

// Levels that are no longer finite (see zeftaAllFinite) start again from the initial level,
// the history with them, as after the init.
void settleMeter(ZEFTAMeterState* st, double* history) {
    if (zeftaAllFinite(st->meanSquare, st->meanSquareB, st->follower, st->slowAverage, st->segmentExtreme,
                       st->windowExtreme, st->result)) {
        return;
    }
    const double level = st->reservedInitial;
    st->meanSquare = st->meanSquareB = level;
    st->follower = st->slowAverage = level;
    st->result = st->segmentExtreme = st->windowExtreme = level;
    std::fill_n(history, st->lastIndex + 1, level);
    st->writePosition = st->lastIndex;
    st->hold = st->lastIndex + 1;
}

// The running values of a meter block, copied from the state and stored back once.
struct MeterRun {
    ZEFTAMeterState* st;
    double* history;
    double m, mb, f, s, e, windowExtreme, result;
    double ic, rc, sc;
    int32_t left, hold, writePos, last, segment;

    MeterRun(ZEFTAMeterState* state, double* hist)
        : st(state), history(hist), m(state->meanSquare), mb(state->meanSquareB),
          f(state->follower), s(state->slowAverage), e(state->segmentExtreme),
          windowExtreme(state->windowExtreme), result(state->result),
          ic(state->integrationCoef), rc(state->releaseCoef), sc(state->slowCoef),
          left(state->samplesLeft), hold(state->hold), writePos(state->writePosition),
          last(state->lastIndex), segment(std::max(state->segmentLength, 1)) {
        // A segment length below 1 has no path (no sample would end a segment); it runs as 1
        // instead of spinning on the audio thread.
        if (left < 1) left = segment;
    }

    void store() const {
        st->meanSquare = m;
        st->meanSquareB = mb;
        st->follower = f;
        st->slowAverage = s;
        st->segmentExtreme = e;
        st->windowExtreme = windowExtreme;
        st->result = result;
        st->samplesLeft = left;
        st->hold = hold;
        st->writePosition = writePos;
        settleMeter(st, history);
    }

    // Segment end: e enters the history; the window extreme is replaced, held, or found again
    // by walking the ring from the oldest entry to the newest (a later entry wins ties).
    template <bool Minimum>
    void endSegment() {
        auto better = [](double a, double b) { return Minimum ? a <= b : a >= b; };
        history[writePos] = e;
        writePos = writePos == 0 ? last : writePos - 1;
        if (better(e, windowExtreme)) {
            windowExtreme = e;
            hold = last;
        } else if (hold > 0) {
            --hold;
        } else {
            int32_t index = writePos;
            double best = history[index];
            int32_t bestStep = 0;
            for (int32_t step = 1; step <= last; ++step) {
                index = index == 0 ? last : index - 1;
                if (better(history[index], best)) {
                    best = history[index];
                    bestStep = step;
                }
            }
            windowExtreme = best;
            hold = bestStep;
        }
        result = windowExtreme;
        e = f;
        left = segment;
    }

    // Runs `sample(i)` for every sample, ending segments on their boundaries.
    template <bool Minimum, class Sample>
    void run(int32_t n, Sample&& sample) {
        int32_t i = 0;
        while (i < n) {
            const int32_t end = i + std::min(left, n - i);
            left -= end - i;
            for (; i < end; ++i) sample(i);
            if (left == 0) endSegment<Minimum>();
        }
    }
};

// Peak meter: mean square, follower that rises at once and falls with the release.
void meterPeak(CZEFTACall* call, int32_t inOperand) {
    const int32_t n = call->length;
    const double* in = call->opData[inOperand];
    MeterRun r(reinterpret_cast<ZEFTAMeterState*>(call->opData[1]), call->opData[0]);
    r.run<false>(n, [&r, in](int32_t i) {
        const double x2 = in[i] * in[i];
        r.m = r.m + (x2 - r.m) * r.ic;
        r.f = r.m > r.f ? r.m : r.f + (r.m - r.f) * r.rc;
        r.e = std::max(r.f, std::max(x2, r.e));
    });
    r.store();
}

// Minimum meter: the follower falls at once and rises with the release; in ratio mode the
// input power is taken relative to its slow average (before the average moves).
void meterMinimum(CZEFTACall* call, int32_t inOperand) {
    const int32_t n = call->length;
    const double* in = call->opData[inOperand];
    MeterRun r(reinterpret_cast<ZEFTAMeterState*>(call->opData[1]), call->opData[0]);
    const bool ratio = r.st->mode != 0;
    r.run<true>(n, [&r, in, ratio](int32_t i) {
        const double x2 = in[i] * in[i];
        double o = x2;
        if (ratio) {
            o = meterRatioOf(x2, r.s);
            r.s = r.s + (x2 - r.s) * r.sc;
        }
        r.m = r.m + (o - r.m) * r.ic;
        r.f = r.m < r.f ? r.m : r.f + (r.m - r.f) * r.rc;
        r.e = std::min(r.f, std::min(o, r.e));
    });
    r.store();
}

// Ratio meter of two mean squares (inputs at operands a and a + 1).
void meterRatio(CZEFTACall* call, int32_t inOperand) {
    const int32_t n = call->length;
    const double* inA = call->opData[inOperand];
    const double* inB = call->opData[inOperand + 1];
    MeterRun r(reinterpret_cast<ZEFTAMeterState*>(call->opData[1]), call->opData[0]);
    if (r.st->mode == 0) {
        double ma = r.m, mb = r.mb;
        const double ic = r.ic;
        for (int32_t i = 0; i < n; ++i) {
            ma = ma + (inA[i] * inA[i] - ma) * ic;
            mb = mb + (inB[i] * inB[i] - mb) * ic;
        }
        r.st->meanSquare = ma;
        r.st->meanSquareB = mb;
        settleMeter(r.st, r.history);
        return;
    }
    r.run<true>(n, [&r, inA, inB](int32_t i) {
        r.m = r.m + (inA[i] * inA[i] - r.m) * r.ic;
        r.mb = r.mb + (inB[i] * inB[i] - r.mb) * r.ic;
        const double o = r.mb == 0.0 ? 1.0 : meterRatioOf(r.m, r.mb);
        r.s = r.s + (o - r.s) * r.sc;
        r.f = meterRatioOf(o, r.s);
        r.e = std::min(r.f, r.e);
    });
    r.store();
}

// Power of bin k of a packed real spectrum with n bins.
template <class Update>
void spectrumAccumulate(CZEFTACall* call, Update&& update) {
    const int32_t n = call->length;
    if (n < 2) return;
    double* acc = call->opData[0];
    const double* spectrum = call->opData[1];
    acc[0] = update(acc[0], spectrum[0] * spectrum[0]);
    for (int32_t k = 1; k < n - 1; ++k) {
        const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
        acc[k] = update(acc[k], re * re + im * im);
    }
    acc[n - 1] = update(acc[n - 1], spectrum[1] * spectrum[1]);
}

}  // namespace

void ZEFTA_meteri(CZEFTACall* call) {
    double* history = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAMeterState*>(call->opData[1]);
    const double fs = call->param;
    st->integrationCoef = meterCoef(fs, st->integrationTime);
    st->releaseCoef = st->releaseTime < 0.0001 ? 1.0 : meterCoef(fs, st->releaseTime);
    st->slowCoef = meterCoef(fs, st->slowTime);
    const double level = st->initialLevel;
    st->meanSquare = st->meanSquareB = level;
    st->follower = st->slowAverage = level;
    st->result = st->segmentExtreme = st->windowExtreme = level;
    st->reservedInitial = level;
    const int32_t n = st->historyLength;
    std::fill_n(history, n, level);
    st->samplesLeft = st->segmentLength;
    st->writePosition = st->lastIndex = st->reservedLast = n - 1;
    st->reservedLength = n;
    st->hold = n;
}

void ZEFTA_meter(CZEFTACall* call) { meterPeak(call, 2); }
void ZEFTA_meterc(CZEFTACall* call) { meterMinimum(call, 2); }
void ZEFTA_meterd(CZEFTACall* call) { meterRatio(call, 2); }

void ZEFTA_metersub(CZEFTACall* call) {
    if (call->length <= 0) return;
    meterPeak(call, 3);
    const auto* st = reinterpret_cast<const ZEFTAMeterState*>(call->opData[1]);
    double* out = call->opData[2];
    out[0] = std::sqrt(st->follower) * call->param;
    out[1] = std::sqrt(std::max(st->segmentExtreme, st->result)) * call->param;
}

void ZEFTA_metersubc(CZEFTACall* call) {
    if (call->length <= 0) return;
    meterMinimum(call, 3);
    const auto* st = reinterpret_cast<const ZEFTAMeterState*>(call->opData[1]);
    double* out = call->opData[2];
    out[0] = std::sqrt(st->follower) * call->param;
    out[1] = std::sqrt(std::min(st->segmentExtreme, st->result)) * call->param;
}

void ZEFTA_metersubd(CZEFTACall* call) {
    if (call->length <= 0) return;
    meterRatio(call, 3);
    const auto* st = reinterpret_cast<const ZEFTAMeterState*>(call->opData[1]);
    double* out = call->opData[2];
    if (st->mode != 0) {
        out[0] = std::sqrt(st->follower);
        out[1] = std::sqrt(std::min(st->segmentExtreme, st->result));
    } else {
        const double ratio = st->meanSquareB == 0.0 ? 1.0 : st->meanSquare / st->meanSquareB;
        out[0] = out[1] = std::sqrt(ratio);
    }
}

void ZEFTA_rmsi(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTARmsState*>(call->opData[0]);
    st->coef = onePoleCoef(2.0 * pi * st->frequency / call->param);
    st->meanSquare1 = st->meanSquare2 = 0.0;
}

void ZEFTA_rmsc(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTARmsState*>(call->opData[0]);
    st->meanSquare1 = st->meanSquare2 = 0.0;
}

namespace {

// Mean squares that are no longer finite start again from 0 (see zeftaAllFinite).
void settleRms(ZEFTARmsState* st) {
    if (!zeftaAllFinite(st->meanSquare1, st->meanSquare2)) st->meanSquare1 = st->meanSquare2 = 0.0;
}

// Every form of a detector (one channel, paired, each vector width) takes the multiply-adds
// (ZeftaMultiplyAdd.h) that rmsFused() names, so that they agree bit for bit.
bool rmsFused() {
#if defined(QEL_ZEFTA_LANES)
    return zeftaCpuHasFma();
#else
    return false;
#endif
}

// ZEFTA_rms's loop: m1 the mean square, carried on.
template <class Ops>
[[gnu::always_inline]] inline void rmsOneStage(double* out, const double* in, int32_t n, double c, double a,
                                               double& m1) {
    for (int32_t i = 0; i < n; ++i) {
        Ops::madd(m1, m1, a, in[i] * in[i] * c);
        out[i] = std::sqrt(m1) + 1e-15;
    }
}

// ZEFTA_rms2's loop: m1, m2 the stages' mean squares, carried on.
template <class Ops>
[[gnu::always_inline]] inline void rmsTwoStages(double* out, const double* in, int32_t n, double c, double a,
                                                double aa, double& m1, double& m2) {
    int32_t i = 0;
    for (; i + 1 < n; i += 2) {
        const double s0 = in[i] * in[i] * c;
        const double s1 = in[i + 1] * in[i + 1] * c;
        double first1, first2, sum1, sum2;
        Ops::madd(first1, m1, a, s0);
        Ops::madd(sum1, s0, a, s1);
        Ops::madd(m1, m1, aa, sum1);
        const double t0 = first1 * c;
        Ops::madd(first2, m2, a, t0);
        Ops::madd(sum2, t0, a, m1 * c);
        Ops::madd(m2, m2, aa, sum2);
        out[i] = std::sqrt(first2) + 1e-15;
        out[i + 1] = std::sqrt(m2) + 1e-15;
    }
    if (i < n) {
        Ops::madd(m1, m1, a, in[i] * in[i] * c);
        Ops::madd(m2, m2, a, m1 * c);
        out[i] = std::sqrt(m2) + 1e-15;
    }
}

#if defined(QEL_ZEFTA_LANES)
__attribute__((target("fma"))) void rmsOneStageFused(double* out, const double* in, int32_t n, double c, double a,
                                                     double& m1) {
    rmsOneStage<ZeftaFusedOps>(out, in, n, c, a, m1);
}
__attribute__((target("fma"))) void rmsTwoStagesFused(double* out, const double* in, int32_t n, double c, double a,
                                                      double aa, double& m1, double& m2) {
    rmsTwoStages<ZeftaFusedOps>(out, in, n, c, a, aa, m1, m2);
}
#endif

}  // namespace

// The mean squares follow m += (x^2 - m) c, taken as m (1 - c) + x^2 c: the same one-pole
// filter, whose recursion waits for one multiply and one add per sample instead of a subtract,
// a multiply and an add (one multiply-add where the processor fuses them, see ZeftaFusedOps).
void ZEFTA_rms(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTARmsState*>(call->opData[1]);
    const double* in = call->opData[2];
    const double c = st->coef, a = 1.0 - c;
    double m1 = st->meanSquare1;
#if defined(QEL_ZEFTA_LANES)
    if (rmsFused()) {
        rmsOneStageFused(out, in, n, c, a, m1);
    } else
#endif
    {
        rmsOneStage<ZeftaPlainOps>(out, in, n, c, a, m1);
    }
    st->meanSquare1 = m1;
    settleRms(st);
}

// The two-stage detector runs two samples a step, each stage's second value taken from the
// step's incoming value (m, the last value before the step; s0, s1 the step's inputs times c):
//   m[n]   = m a + s0
//   m[n+1] = m a^2 + (s0 a + s1)
// so each recursion waits for one multiply and one add per two samples; the first value and the
// input terms are computed off the chains. An odd last sample takes the one-sample form. The
// paired form runs the same operations in the same order per lane.
void ZEFTA_rms2(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTARmsState*>(call->opData[1]);
    const double* in = call->opData[2];
    const double c = st->coef, a = 1.0 - c, aa = a * a;
    double m1 = st->meanSquare1, m2 = st->meanSquare2;
#if defined(QEL_ZEFTA_LANES)
    if (rmsFused()) {
        rmsTwoStagesFused(out, in, n, c, a, aa, m1, m2);
    } else
#endif
    {
        rmsTwoStages<ZeftaPlainOps>(out, in, n, c, a, aa, m1, m2);
    }
    st->meanSquare1 = m1;
    st->meanSquare2 = m2;
    settleRms(st);
}

namespace {

#if defined(QEL_ZEFTA_LANES)
// out[i] = sqrt(out[i]) + 1e-15 over n values, in the widest vectors the processor has: the
// square roots of the paired detectors' samples that their vector forms leave, taken after the
// recursions (a root per sample in the recursion loop bounds its speed; the rounded root is the
// same in every width).
__attribute__((target("avx512f"))) void rootsPlusFloorAvx512(double* out, int32_t n) {
    const __m512d floor = _mm512_set1_pd(1e-15);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm512_storeu_pd(out + i, _mm512_add_pd(_mm512_maskz_sqrt_pd(0xFF, _mm512_loadu_pd(out + i)), floor));
    }
    if (i < n) {
        const __mmask8 lanes = static_cast<__mmask8>((1u << (n - i)) - 1u);
        const __m512d root = _mm512_maskz_sqrt_pd(lanes, _mm512_maskz_loadu_pd(lanes, out + i));
        _mm512_mask_storeu_pd(out + i, lanes, _mm512_maskz_add_pd(lanes, root, floor));
    }
}

__attribute__((target("avx2"))) void rootsPlusFloorAvx2(double* out, int32_t n) {
    const __m256d floor = _mm256_set1_pd(1e-15);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_sqrt_pd(_mm256_loadu_pd(out + i)), floor));
    for (; i < n; ++i) out[i] = std::sqrt(out[i]) + 1e-15;
}

int32_t gRootsWidthForTests = 0;

// The widest vectors the roots are taken in: 512, 256 or 128 bits.
int32_t rootsWidth() {
    const int32_t width = gRootsWidthForTests == 0 ? 512 : gRootsWidthForTests;
    if (width >= 512 && zeftaCpuHasAvx512()) return 512;
    if (width >= 256 && zeftaCpuHasAvx2()) return 256;
    return 128;
}

void rootsPlusFloor(double* out, int32_t n) {
    const int32_t width = rootsWidth();
    if (width == 512) {
        rootsPlusFloorAvx512(out, n);
    } else if (width == 256) {
        rootsPlusFloorAvx2(out, n);
    } else {
        int32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            _mm_storeu_pd(out + i, _mm_add_pd(_mm_sqrt_pd(_mm_loadu_pd(out + i)), zeftaLanesSplat(1e-15)));
        }
        for (; i < n; ++i) out[i] = std::sqrt(out[i]) + 1e-15;
    }
}

// The RMS recursions of two channels side by side, the same operations per lane as ZEFTA_rms
// (one stage) or ZEFTA_rms2 (two stages, in its two-sample step), with the multiply-adds of Ops.
template <bool TwoStages, class Ops>
struct RmsLanesRun {
    const double* in0;
    const double* in1;
    ZEFTALanes c, a, aa, m1, m2;

    RmsLanesRun(const double* lane0, const double* lane1, const ZEFTARmsState* st0, const ZEFTARmsState* st1)
        : in0(lane0), in1(lane1), c(zeftaLanes(st0->coef, st1->coef)),
          a(zeftaLanes(1.0 - st0->coef, 1.0 - st1->coef)), aa(_mm_mul_pd(a, a)),
          m1(zeftaLanes(st0->meanSquare1, st1->meanSquare1)), m2(zeftaLanes(st0->meanSquare2, st1->meanSquare2)) {}

    // ZEFTA_rms2's two-sample step at sample i: the mean squares to root of samples i, i + 1.
    __attribute__((always_inline)) void twoSamples(int32_t i, ZEFTALanes& first, ZEFTALanes& second) {
        const ZEFTALanes x0 = zeftaLoadLanes(in0, in1, i);
        const ZEFTALanes x1 = zeftaLoadLanes(in0, in1, i + 1);
        const ZEFTALanes s0 = _mm_mul_pd(_mm_mul_pd(x0, x0), c);
        const ZEFTALanes s1 = _mm_mul_pd(_mm_mul_pd(x1, x1), c);
        ZEFTALanes first1, sum1, sum2;
        Ops::madd(first1, m1, a, s0);
        Ops::madd(sum1, s0, a, s1);
        Ops::madd(m1, m1, aa, sum1);
        const ZEFTALanes t0 = _mm_mul_pd(first1, c);
        Ops::madd(first, m2, a, t0);
        Ops::madd(sum2, t0, a, _mm_mul_pd(m1, c));
        Ops::madd(m2, m2, aa, sum2);
        second = m2;
    }

    // The one-sample step at sample i: the mean square to root.
    __attribute__((always_inline)) ZEFTALanes oneSample(int32_t i) {
        const ZEFTALanes x = zeftaLoadLanes(in0, in1, i);
        Ops::madd(m1, m1, a, _mm_mul_pd(_mm_mul_pd(x, x), c));
        if constexpr (TwoStages) Ops::madd(m2, m2, a, _mm_mul_pd(m1, c));
        return TwoStages ? m2 : m1;
    }

    // The mean squares to root of the N samples from i (N even), kept in registers.
    template <int32_t N>
    __attribute__((always_inline)) void samples(int32_t i, ZEFTALanes (&p)[N]) {
        if constexpr (TwoStages) {
            for (int32_t j = 0; j < N; j += 2) twoSamples(i + j, p[j], p[j + 1]);
        } else {
            for (int32_t j = 0; j < N; ++j) p[j] = oneSample(i + j);
        }
    }

    // Samples i .. n - 1, their mean squares stored for the roots to come.
    __attribute__((always_inline)) void rest(int32_t i, int32_t n, double* out0, double* out1) {
        // A copy in registers: the stores could reach this record as far as the compiler knows.
        RmsLanesRun r = *this;
        if constexpr (TwoStages) {
            for (; i + 1 < n; i += 2) {
                ZEFTALanes first, second;
                r.twoSamples(i, first, second);
                zeftaStoreLanes(out0, out1, i, first);
                zeftaStoreLanes(out0, out1, i + 1, second);
            }
        }
        for (; i < n; ++i) zeftaStoreLanes(out0, out1, i, r.oneSample(i));
        *this = r;
    }

    void store(ZEFTARmsState* st0, ZEFTARmsState* st1) const {
        st0->meanSquare1 = zeftaLane0(m1);
        st1->meanSquare1 = zeftaLane1(m1);
        if constexpr (TwoStages) {
            st0->meanSquare2 = zeftaLane0(m2);
            st1->meanSquare2 = zeftaLane1(m2);
        }
    }
};

// The samples from i on one step at a time, their mean squares stored for the roots to come;
// returns i, the first of them.
template <bool TwoStages, class Ops>
[[gnu::always_inline]] inline int32_t rmsLanesRest(RmsLanesRun<TwoStages, Ops>& run, int32_t i, int32_t n,
                                                   double* out0, double* out1) {
    run.rest(i, n, out0, out1);
    return i;
}

// Four pairs of the paired detectors' lanes (lane 0, lane 1 of a sample side by side) in one
// vector, in sample order.
__attribute__((target("avx512f"))) inline __m512d fourPairs(const ZEFTALanes* p) {
    return _mm512_maskz_insertf64x4(0xFF, zefta512Twice(_mm256_set_m128d(p[1], p[0])), _mm256_set_m128d(p[3], p[2]), 1);
}

// The paired recursions eight samples at a time where the processor has AVX-512: the eight
// pairs of mean squares stay in registers, are split into the lanes' eight samples by one
// permutation each and rooted there, in place of sixteen scalar stores and a pass of roots over
// memory. The same roots and floor as rootsPlusFloorAvx512; the rest (under eight samples)
// takes rmsLanesRest, its roots left to the caller. Returns the samples rooted.
template <bool TwoStages, class Ops>
__attribute__((target("avx512f"), always_inline)) inline int32_t rmsLanesAvx512(RmsLanesRun<TwoStages, Ops>& run,
                                                                               int32_t n, double* out0,
                                                                               double* out1) {
    const __m512i evens = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    const __m512d floor = _mm512_set1_pd(1e-15);
    RmsLanesRun<TwoStages, Ops> r = run;  // in registers, as in rest
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        ZEFTALanes p[8];
        r.samples(i, p);
        const __m512d lo = fourPairs(p), hi = fourPairs(p + 4);
        _mm512_storeu_pd(out0 + i, _mm512_add_pd(zefta512Sqrt(_mm512_permutex2var_pd(lo, evens, hi)), floor));
        _mm512_storeu_pd(out1 + i, _mm512_add_pd(zefta512Sqrt(_mm512_permutex2var_pd(lo, odds, hi)), floor));
    }
    run = r;
    return rmsLanesRest(run, i, n, out0, out1);
}

// rmsLanesAvx512 four samples at a time, for processors with AVX2: the four pairs split into the
// lanes' four samples by an unpack and a cross-half permutation each, the roots and floor those
// of rootsPlusFloorAvx2.
template <bool TwoStages, class Ops>
__attribute__((target("avx2"), always_inline)) inline int32_t rmsLanesAvx2(RmsLanesRun<TwoStages, Ops>& run,
                                                                          int32_t n, double* out0, double* out1) {
    const __m256d floor = _mm256_set1_pd(1e-15);
    RmsLanesRun<TwoStages, Ops> r = run;  // in registers, as in rest
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ZEFTALanes p[4];
        r.samples(i, p);
        const __m256d first = _mm256_set_m128d(p[1], p[0]), second = _mm256_set_m128d(p[3], p[2]);
        // Samples 0, 2, 1, 3 of a lane, put in order.
        const __m256d lane0 = _mm256_permute4x64_pd(_mm256_unpacklo_pd(first, second), 0xD8);
        const __m256d lane1 = _mm256_permute4x64_pd(_mm256_unpackhi_pd(first, second), 0xD8);
        _mm256_storeu_pd(out0 + i, _mm256_add_pd(_mm256_sqrt_pd(lane0), floor));
        _mm256_storeu_pd(out1 + i, _mm256_add_pd(_mm256_sqrt_pd(lane1), floor));
    }
    run = r;
    return rmsLanesRest(run, i, n, out0, out1);
}

// NAME(run, n, out0, out1): LOOP (rmsLanesAvx512, rmsLanesAvx2 or rmsLanesRest from 0) in the
// form OPS, built for the instruction sets TARGET.
#define QEL_RMS_LANES_FORM(NAME, TARGET, OPS, LOOP)                                                   \
    template <bool TwoStages>                                                                         \
    __attribute__((target(TARGET))) int32_t NAME(RmsLanesRun<TwoStages, OPS>& run, int32_t n, double* out0, \
                                                 double* out1) {                                      \
        return LOOP;                                                                                  \
    }
QEL_RMS_LANES_FORM(rmsLanesPlain512, "avx512f", ZeftaPlainOps, rmsLanesAvx512(run, n, out0, out1))
QEL_RMS_LANES_FORM(rmsLanesPlain256, "avx2", ZeftaPlainOps, rmsLanesAvx2(run, n, out0, out1))
QEL_RMS_LANES_FORM(rmsLanesFused512, "avx512f,fma", ZeftaFusedOps, rmsLanesAvx512(run, n, out0, out1))
QEL_RMS_LANES_FORM(rmsLanesFused256, "avx2,fma", ZeftaFusedOps, rmsLanesAvx2(run, n, out0, out1))
QEL_RMS_LANES_FORM(rmsLanesFused128, "fma", ZeftaFusedOps, rmsLanesRest(run, 0, n, out0, out1))
#undef QEL_RMS_LANES_FORM

template <bool TwoStages, class Ops>
void rmsLanesStates(CZEFTACall* call, ZEFTARmsState* st0, ZEFTARmsState* st1) {
    const int32_t n = call->length;
    double* out0 = call->opData[0];
    double* out1 = call->opData[3];
    RmsLanesRun<TwoStages, Ops> run(call->opData[2], call->opData[5], st0, st1);
    const int32_t width = rootsWidth();
    int32_t i = 0;
    if constexpr (std::is_same_v<Ops, ZeftaFusedOps>) {
        i = width == 512   ? rmsLanesFused512(run, n, out0, out1)
            : width == 256 ? rmsLanesFused256(run, n, out0, out1)
                           : rmsLanesFused128(run, n, out0, out1);
    } else {
        i = width == 512   ? rmsLanesPlain512(run, n, out0, out1)
            : width == 256 ? rmsLanesPlain256(run, n, out0, out1)
                           : rmsLanesRest(run, 0, n, out0, out1);
    }
    // The mean squares past i for now; their roots in the pass below.
    rootsPlusFloor(out0 + i, n - i);
    rootsPlusFloor(out1 + i, n - i);
    run.store(st0, st1);
}

template <bool TwoStages>
void rmsLanes(CZEFTACall* call) {
    auto* st0 = reinterpret_cast<ZEFTARmsState*>(call->opData[1]);
    auto* st1 = reinterpret_cast<ZEFTARmsState*>(call->opData[4]);
    if (rmsFused()) {
        rmsLanesStates<TwoStages, ZeftaFusedOps>(call, st0, st1);
    } else {
        rmsLanesStates<TwoStages, ZeftaPlainOps>(call, st0, st1);
    }
    settleRms(st0);
    settleRms(st1);
}
#endif

template <bool TwoStages>
void rmsPaired(CZEFTACall* call, ZEFTAKernelFn single) {
#if defined(QEL_ZEFTA_LANES)
    const size_t samples = static_cast<size_t>(std::max(call->length, 0)) * sizeof(double);
    const size_t bytes[3] = {samples, sizeof(ZEFTARmsState), samples};  // out, state, in
    if (zeftaLanesApart(call, 3, bytes, 0x3)) {
        rmsLanes<TwoStages>(call);
        return;
    }
#endif
    zeftaRunEachLane(call, single, 3);
}

}  // namespace

void zeftaRmsRootsWidthForTests(int32_t bits) {
#if defined(QEL_ZEFTA_LANES)
    gRootsWidthForTests = bits;
#else
    (void)bits;
#endif
}

void ZEFTA_rmsx2(CZEFTACall* call) { rmsPaired<false>(call, ZEFTA_rms); }
void ZEFTA_rms2x2(CZEFTACall* call) { rmsPaired<true>(call, ZEFTA_rms2); }

void ZEFTA_specavg(CZEFTACall* call) {
    const double a = call->param;
    spectrumAccumulate(call, [a](double acc, double p) { return acc + (p - acc) * a; });
}

void ZEFTA_specadd(CZEFTACall* call) {
    spectrumAccumulate(call, [](double acc, double p) { return acc + p; });
}

void ZEFTA_specmax(CZEFTACall* call) {
    spectrumAccumulate(call, [](double acc, double p) { return std::max(acc, p); });
}

void ZEFTA_specrtmax(CZEFTACall* call) {
    const double a = call->param;
    spectrumAccumulate(call,
                       [a](double acc, double p) { return p > acc ? p : acc + (p - acc) * a; });
}

void ZEFTA_windowi(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAWindowState*>(call->opData[0]);
    // A length below 1 has no window; it is taken as 1 (every weight 0) so the sweep stays
    // finite.
    const int32_t n = std::max(call->length, 1);
    const double half = call->param / 2.0;
    const double step = 2.0 * pi / n;
    st->halfAmplitude = half;
    st->sweep = half * std::sin(-pi / 2);
    st->sweepPrevious = half * std::sin(-pi / 2 - step);
    st->sweepFactor = 2.0 * std::cos(step);
}

void ZEFTA_window(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAWindowState*>(call->opData[1]);
    const double* in = call->opData[2];
    const double half = st->halfAmplitude, f = st->sweepFactor;
    double w = st->sweep, wp = st->sweepPrevious;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = (half + w) * in[i];
        const double next = f * w - wp;
        wp = w;
        w = next;
    }
    st->sweep = w;
    st->sweepPrevious = wp;
}

}  // namespace qel
