// Glowrine tube-stage kernels: two soft-knee curves blended by a filtered control signal.
#include "Zefta/ZeftaGlowrine.h"

#include <algorithm>
#include <numbers>

#include "Zefta/ZeftaAvx512.h"
#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaLanes.h"

#if defined(QEL_ZEFTA_LANES)
#include <immintrin.h>
#endif

namespace qel {

namespace {

// A running value that is no longer finite (a non-finite input or control reached it) would
// keep the stage's output at NaN for good: it starts again from rest instead.
void settleRunning(ZEFTAGlowrineState* st) {
    if (!std::isfinite(st->running)) st->running = 0.0;
}

}  // namespace

void ZEFTA_glowrinei(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(call->opData[0]);
    st->curveA = zeftaKneeShape(st->slopeA, st->kneeA);
    st->curveB = zeftaKneeShape(st->slopeB, st->kneeB);
    const double b = st->inputBias, m0 = st->blendBase;
    const double fa0 = zeftaGlowrineCurve(st->curveA, b);
    st->offset = fa0 + (zeftaGlowrineCurve(st->curveB, b) - fa0) * m0;

    const double p = st->autoGainPoint;
    const double e = st->inputGain * p + b;
    const double fae = zeftaGlowrineCurve(st->curveA, e);
    const double level =
        fae + (zeftaGlowrineCurve(st->curveB, e) - fae) * (p * st->blendSlope + m0) - st->offset;
    const double gain = 1.0 / level;
    // An auto-gain point whose output equals the offset (P = 0 among others) leaves nothing to
    // normalise to; the stage then runs at unity gain rather than at an infinite one.
    st->normGain = std::isfinite(gain) ? gain : 1.0;

    const double k = onePoleCoef(2.0 * std::numbers::pi * st->feedFrequency / call->param);
    st->k = st->invert ? -k : k;
    st->running = 0.0;
}

void ZEFTA_glowrinec(CZEFTACall* call) {
    reinterpret_cast<ZEFTAGlowrineState*>(call->opData[0])->running = 0.0;
}

// Operands: out, state, in, control. The running value holds the previous output (before
// the gain), so the control path feeds back from the stage itself.
void ZEFTA_glowrine(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(call->opData[1]);
    const double* in = call->opData[2];
    const double* control = call->opData[3];
    const ZEFTAKneeShape ca = st->curveA, cb = st->curveB;
    const double gain = st->inputGain, bias = st->inputBias, d0 = st->offset;
    const double m0 = st->blendBase, m1 = st->blendSlope, k = st->k, norm = st->normGain;
    double r = st->running;
    for (int32_t i = 0; i < n; ++i) {
        const double v = in[i] * gain + bias;
        const double a = zeftaGlowrineCurve(ca, v);
        const double b = zeftaGlowrineCurve(cb, v);
        const double p = r + (control[i] - r) * k;
        // Held within the bound, so an unstable loop saturates instead of diverging.
        const double y = std::clamp(a - d0 + (b - a) * (p * m1 + m0),
                                    -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit);
        r = y;
        out[i] = y * norm;
    }
    st->running = r;
    settleRunning(st);
}

namespace {

// ---- The make-up form ----------------------------------------------------------------------
// Only the control's low-pass is a recursion; the curves and the blend are element-wise. The
// loop runs the recursion over a few samples, keeping each blend w = (c - R) m1 + m0, and then
// shapes those samples in one vector, with the very operations of one sample at a time, so the
// results are the same bit for bit on every machine (no fused multiply-add anywhere). The
// shaping of one group overlaps the recursion of the next, which alone sets the pace.

struct GlowrineShape {
    ZEFTAKneeShape ca, cb;
    double gain, bias, d0, makeup;
};

GlowrineShape glowrineShape(const ZEFTAGlowrineState& st) {
    return {st.curveA, st.curveB, st.inputGain, st.inputBias, st.offset, st.outputGain};
}

// The low-pass of the control, R += (c - R) k, and the blend of the sample. The loops take it
// as R = R a + c k with a = 1 - k: the same filter, whose recursion waits for one multiply and
// one add per sample instead of a subtract, a multiply and an add (c k is ready beforehand).
struct GlowrineLowPass {
    double a, k, m1, m0;
};

GlowrineLowPass glowrineLowPass(const ZEFTAGlowrineState& st) {
    // An inverted coefficient would put the low-pass pole at 1 - k outside the unit circle and
    // the running value would grow without bound; this form always smooths with |k|.
    const double k = std::fabs(st.k);
    return {1.0 - k, k, st.blendSlope, st.blendBase};
}

// The shaped value is held within the bound before the make-up gain (see the header).
inline double glowrineShapeSample(const GlowrineShape& s, double x, double w) {
    const double v = x * s.gain + s.bias;
    const double a = zeftaGlowrineCurve(s.ca, v);
    const double b = zeftaGlowrineCurve(s.cb, v);
    return std::clamp(a - s.d0 + w * (b - a), -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit) *
           s.makeup;
}

// A control sample within the bound (see the header).
inline double glowrineControl(double c) {
    return std::clamp(c, -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit);
}

// One sample at a time: the form without SSE2 and the tails of the vector forms.
inline void glowrine2Samples(const GlowrineShape& s, const GlowrineLowPass& p, double& running,
                             double* out, const double* in, const double* control, int32_t n) {
    double r = running;
    for (int32_t i = 0; i < n; ++i) {
        const double c = glowrineControl(control[i]);
        r = r * p.a + c * p.k;
        out[i] = glowrineShapeSample(s, in[i], (c - r) * p.m1 + p.m0);
    }
    running = r;
}

#if defined(QEL_ZEFTA_LANES)

// The curves of the forms below that shape each curve in a vector of its own.
struct GlowrineSeparateCurves {
    static constexpr bool kPackedCurves = false;
    struct PackedCurves {};
    static PackedCurves packCurves(const ZEFTAKneeShape&, const ZEFTAKneeShape&) { return {}; }
};

// Vector operations of one width (V), for the vector forms below.
struct GlowrineSse2 : GlowrineSeparateCurves {
    using V = __m128d;
    static constexpr int32_t kWidth = 2;
    static constexpr int kAll = 0x3;
    static V splat(double x) { return _mm_set1_pd(x); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V sqrt(V a) { return _mm_sqrt_pd(a); }
    static V bitAnd(V a, V b) { return _mm_and_pd(a, b); }
    static V bitOr(V a, V b) { return _mm_or_pd(a, b); }
    static V andNot(V mask, V b) { return _mm_andnot_pd(mask, b); }
    static V lessEqual(V a, V b) { return _mm_cmple_pd(a, b); }
    static V greaterEqual(V a, V b) { return _mm_cmpge_pd(a, b); }
    static int lanes(V mask) { return _mm_movemask_pd(mask); }
    // The vector of kWidth successive values.
    static V fromValues(const double (&w)[kWidth]) { return _mm_set_pd(w[1], w[0]); }
    // Two channels' values of kWidth successive samples (b[j]: channel 0 in the low lane,
    // channel 1 in the high one) as one vector per channel.
    static void fromLanes(const ZEFTALanes (&b)[kWidth], V& channel0, V& channel1) {
        channel0 = _mm_unpacklo_pd(b[0], b[1]);
        channel1 = _mm_unpackhi_pd(b[0], b[1]);
    }
    // The reverse: per sample, channel 0's value in the low lane and channel 1's in the high.
    static void toLanes(V channel0, V channel1, ZEFTALanes (&b)[kWidth]) {
        b[0] = _mm_unpacklo_pd(channel0, channel1);
        b[1] = _mm_unpackhi_pd(channel0, channel1);
    }
};

#define QEL_GLOWRINE_AVX2 __attribute__((target("avx2")))

struct GlowrineAvx2 : GlowrineSeparateCurves {
    using V = __m256d;
    static constexpr int32_t kWidth = 4;
    static constexpr int kAll = 0xF;
    QEL_GLOWRINE_AVX2 static V splat(double x) { return _mm256_set1_pd(x); }
    QEL_GLOWRINE_AVX2 static V load(const double* p) { return _mm256_loadu_pd(p); }
    QEL_GLOWRINE_AVX2 static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    QEL_GLOWRINE_AVX2 static V add(V a, V b) { return _mm256_add_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V max(V a, V b) { return _mm256_max_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V min(V a, V b) { return _mm256_min_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    QEL_GLOWRINE_AVX2 static V bitAnd(V a, V b) { return _mm256_and_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V bitOr(V a, V b) { return _mm256_or_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V andNot(V mask, V b) { return _mm256_andnot_pd(mask, b); }
    // The ordered signalling forms, as cmplepd and cmpgepd.
    QEL_GLOWRINE_AVX2 static V lessEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OS); }
    QEL_GLOWRINE_AVX2 static V greaterEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OS); }
    QEL_GLOWRINE_AVX2 static int lanes(V mask) { return _mm256_movemask_pd(mask); }
    QEL_GLOWRINE_AVX2 static V fromValues(const double (&w)[kWidth]) { return _mm256_set_pd(w[3], w[2], w[1], w[0]); }
    QEL_GLOWRINE_AVX2 static void fromLanes(const ZEFTALanes (&b)[kWidth], V& channel0, V& channel1) {
        channel0 = _mm256_set_m128d(_mm_unpacklo_pd(b[2], b[3]), _mm_unpacklo_pd(b[0], b[1]));
        channel1 = _mm256_set_m128d(_mm_unpackhi_pd(b[2], b[3]), _mm_unpackhi_pd(b[0], b[1]));
    }
    QEL_GLOWRINE_AVX2 static void toLanes(V channel0, V channel1, ZEFTALanes (&b)[kWidth]) {
        const V even = _mm256_unpacklo_pd(channel0, channel1);  // samples 0 and 2
        const V odd = _mm256_unpackhi_pd(channel0, channel1);   // samples 1 and 3
        b[0] = _mm256_castpd256_pd128(even);
        b[1] = _mm256_castpd256_pd128(odd);
        b[2] = _mm256_extractf128_pd(even, 1);
        b[3] = _mm256_extractf128_pd(odd, 1);
    }
};

#define QEL_GLOWRINE_AVX512 __attribute__((target("avx512f")))

// AVX2's vectors of four samples, with both curves of those samples shaped in one 512-bit
// vector (curve A in its low half, curve B in its high half): one compare of each kind, one
// test for the knees and one square root for both, which costs no more per vector than at
// half the width.
struct GlowrineAvx512 : GlowrineAvx2 {
    static constexpr bool kPackedCurves = true;
    struct PackedCurves {
        __m512d x0, x1, sPlusOne, cy, cy2;
    };
    QEL_GLOWRINE_AVX512 static __m512d halves(double a, double b) {
        return _mm512_mask_blend_pd(0xF0, _mm512_set1_pd(a), _mm512_set1_pd(b));
    }
    QEL_GLOWRINE_AVX512 static PackedCurves packCurves(const ZEFTAKneeShape& a, const ZEFTAKneeShape& b) {
        return {halves(a.x0, b.x0), halves(a.x1, b.x1), halves(a.sPlusOne, b.sPlusOne), halves(a.cy, b.cy),
                halves(a.cy2, b.cy2)};
    }
    // zeftaGlowrineCurve per lane, as glowrineCurveVector: only the lanes in a knee take a root,
    // of exactly the scalar radicand.
    QEL_GLOWRINE_AVX512 static void curves(const PackedCurves& c, V v, V& a, V& b) {
        const __m512d x = zefta512Twice(v);
        const __mmask8 below = _mm512_cmp_pd_mask(x, c.x0, _CMP_LE_OS);
        const __mmask8 above = _mm512_cmp_pd_mask(x, c.x1, _CMP_GE_OS);
        const __mmask8 knee = static_cast<__mmask8>(~(below | above));
        __m512d y = _mm512_setzero_pd();
        if (knee != 0) {
            const __m512d d = _mm512_sub_pd(x, c.x0);
            const __m512d root = _mm512_maskz_sqrt_pd(knee, _mm512_sub_pd(c.cy2, _mm512_mul_pd(d, d)));
            y = _mm512_add_pd(_mm512_add_pd(x, c.cy), root);
        }
        y = _mm512_mask_blend_pd(above, y, _mm512_mul_pd(c.sPlusOne, x));
        y = _mm512_mask_blend_pd(below, y, x);
        a = zefta512Half<0>(y);
        b = zefta512Half<1>(y);
    }
};

#define QEL_GLOWRINE_TARGET
namespace sse2 {
using L = GlowrineSse2;
#include "Zefta/ZeftaGlowrineVectors.inc"
}  // namespace sse2
#undef QEL_GLOWRINE_TARGET

#define QEL_GLOWRINE_TARGET QEL_GLOWRINE_AVX2
namespace avx2 {
using L = GlowrineAvx2;
#include "Zefta/ZeftaGlowrineVectors.inc"
}  // namespace avx2
#undef QEL_GLOWRINE_TARGET

#define QEL_GLOWRINE_TARGET QEL_GLOWRINE_AVX512
namespace avx512 {
using L = GlowrineAvx512;
#include "Zefta/ZeftaGlowrineVectors.inc"
}  // namespace avx512
#undef QEL_GLOWRINE_TARGET

using Glowrine2Fn = void (*)(const GlowrineShape&, const GlowrineLowPass&, double&, double*, const double*,
                             const double*, int32_t);
using Glowrine2PairFn = void (*)(const GlowrineShape (&)[2], const GlowrineLowPass (&)[2], double* [2],
                                 double* const[2], const double* const[2], const double* const[2], int32_t);

struct Glowrine2Forms {
    Glowrine2Fn single;
    Glowrine2PairFn pair;
};

constexpr Glowrine2Forms kGlowrine2Sse2 = {sse2::single, sse2::pair};
constexpr Glowrine2Forms kGlowrine2Avx2 = {avx2::single, avx2::pair};
constexpr Glowrine2Forms kGlowrine2Avx512 = {avx512::single, avx512::pair};

#undef QEL_GLOWRINE_AVX2
#undef QEL_GLOWRINE_AVX512

bool gGlowrineBaselineForTests = false;

// The widest form the processor runs.
const Glowrine2Forms& glowrine2Forms() {
    if (gGlowrineBaselineForTests) return kGlowrine2Sse2;
    if (zeftaCpuHasAvx512()) return kGlowrine2Avx512;
    return zeftaCpuHasAvx2() ? kGlowrine2Avx2 : kGlowrine2Sse2;
}

#endif

}  // namespace

void zeftaGlowrineUseBaselineForTests(bool baseline) {
#if defined(QEL_ZEFTA_LANES)
    gGlowrineBaselineForTests = baseline;
#else
    (void)baseline;
#endif
}

// Operands: out, state, in, control. The running value is the low-passed control, and the
// blend follows the control's part above the feed frequency.
void ZEFTA_glowrine2(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(call->opData[1]);
#if defined(QEL_ZEFTA_LANES)
    glowrine2Forms().single(glowrineShape(*st), glowrineLowPass(*st), st->running, call->opData[0],
                            call->opData[2], call->opData[3], n);
#else
    glowrine2Samples(glowrineShape(*st), glowrineLowPass(*st), st->running, call->opData[0], call->opData[2],
                     call->opData[3], n);
#endif
    settleRunning(st);
}

namespace {

#if defined(QEL_ZEFTA_LANES)

sse2::GlowrineCurveVector glowrineCurveLanes(const ZEFTAKneeShape& lane0, const ZEFTAKneeShape& lane1) {
    return {zeftaLanes(lane0.x0, lane1.x0), zeftaLanes(lane0.x1, lane1.x1),
            zeftaLanes(lane0.sPlusOne, lane1.sPlusOne), zeftaLanes(lane0.cy, lane1.cy),
            zeftaLanes(lane0.cy2, lane1.cy2)};
}

#endif

// Lanes whose memory is not apart (one state for both, lane 1 reading what lane 0 writes): one
// call after the other is what the pair stands for, and only that order gives it. Runs the
// lanes in turn then (and where SSE2 is missing) and returns true.
bool glowrinePairRunsInTurn(CZEFTACall* call, ZEFTAKernelFn single) {
#if defined(QEL_ZEFTA_LANES)
    const size_t samples = static_cast<size_t>(call->length) * sizeof(double);
    const size_t bytes[4] = {samples, sizeof(ZEFTAGlowrineState), samples, samples};
    if (zeftaLanesApart(call, 4, bytes, 0x3)) return false;
#endif
    zeftaRunEachLane(call, single, 4);
    return true;
}

}  // namespace

// Both channels' stages side by side (operands: out, state, in, control of lane 0, then of
// lane 1), with the operations of ZEFTA_glowrine in its order per lane.
void ZEFTA_glowrinex2(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0 || glowrinePairRunsInTurn(call, ZEFTA_glowrine)) return;
#if defined(QEL_ZEFTA_LANES)
    double* const* op = call->opData;
    auto* s0 = reinterpret_cast<ZEFTAGlowrineState*>(op[1]);
    auto* s1 = reinterpret_cast<ZEFTAGlowrineState*>(op[5]);
    double* out0 = op[0];
    double* out1 = op[4];
    const double* in0 = op[2];
    const double* in1 = op[6];
    const double* control0 = op[3];
    const double* control1 = op[7];
    const auto lanes = [&](double ZEFTAGlowrineState::*field) {
        return zeftaLanes(s0->*field, s1->*field);
    };
    const auto ca = glowrineCurveLanes(s0->curveA, s1->curveA);
    const auto cb = glowrineCurveLanes(s0->curveB, s1->curveB);
    const ZEFTALanes gain = lanes(&ZEFTAGlowrineState::inputGain);
    const ZEFTALanes bias = lanes(&ZEFTAGlowrineState::inputBias);
    const ZEFTALanes d0 = lanes(&ZEFTAGlowrineState::offset);
    const ZEFTALanes m0 = lanes(&ZEFTAGlowrineState::blendBase);
    const ZEFTALanes m1 = lanes(&ZEFTAGlowrineState::blendSlope);
    const ZEFTALanes k = lanes(&ZEFTAGlowrineState::k);
    const ZEFTALanes scale = lanes(&ZEFTAGlowrineState::normGain);
    // std::clamp(x, lo, hi) is min(max(x, lo), hi) with max(x, lo) = x < lo ? lo : x and
    // min(t, hi) = hi < t ? hi : t; maxpd(lo, x) and minpd(hi, t) are those selections, a NaN
    // passing through both.
    const ZEFTALanes lo = zeftaLanesSplat(-kZEFTAGlowrineRunningLimit);
    const ZEFTALanes hi = zeftaLanesSplat(kZEFTAGlowrineRunningLimit);
    ZEFTALanes r = lanes(&ZEFTAGlowrineState::running);
    for (int32_t i = 0; i < n; ++i) {
        const ZEFTALanes c = zeftaLoadLanes(control0, control1, i);
        const ZEFTALanes v = _mm_add_pd(_mm_mul_pd(zeftaLoadLanes(in0, in1, i), gain), bias);
        const ZEFTALanes a = sse2::glowrineCurveVector(ca, v);
        const ZEFTALanes b = sse2::glowrineCurveVector(cb, v);
        const ZEFTALanes p = _mm_add_pd(r, _mm_mul_pd(_mm_sub_pd(c, r), k));
        const ZEFTALanes blend = _mm_add_pd(_mm_mul_pd(p, m1), m0);
        r = _mm_min_pd(hi, _mm_max_pd(lo, _mm_add_pd(_mm_sub_pd(a, d0), _mm_mul_pd(_mm_sub_pd(b, a), blend))));
        zeftaStoreLanes(out0, out1, i, _mm_mul_pd(r, scale));
    }
    s0->running = zeftaLane0(r);
    s1->running = zeftaLane1(r);
    settleRunning(s0);
    settleRunning(s1);
#endif
}

// The make-up form of both channels, as ZEFTA_glowrine2 runs each.
void ZEFTA_glowrine2x2(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0 || glowrinePairRunsInTurn(call, ZEFTA_glowrine2)) return;
#if defined(QEL_ZEFTA_LANES)
    double* const* op = call->opData;
    auto* s0 = reinterpret_cast<ZEFTAGlowrineState*>(op[1]);
    auto* s1 = reinterpret_cast<ZEFTAGlowrineState*>(op[5]);
    const GlowrineShape shape[2] = {glowrineShape(*s0), glowrineShape(*s1)};
    const GlowrineLowPass lowPass[2] = {glowrineLowPass(*s0), glowrineLowPass(*s1)};
    double* running[2] = {&s0->running, &s1->running};
    double* const out[2] = {op[0], op[4]};
    const double* const in[2] = {op[2], op[6]};
    const double* const control[2] = {op[3], op[7]};
    glowrine2Forms().pair(shape, lowPass, running, out, in, control, n);
    settleRunning(s0);
    settleRunning(s1);
#endif
}

}  // namespace qel
