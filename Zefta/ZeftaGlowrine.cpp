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
// shapes those samples in one vector, with the very operations of one sample at a time (no
// fused multiply-add anywhere), so that the results are the same bit for bit on every machine
// but for the arcs' roots of the AVX-512 form: within a unit in the last place of the correctly
// rounded root the others take (see GlowrineAvx512Wide::root), the low-pass bit for bit still.
// The shaping of one group overlaps the recursion of the next.
//
// Each curve is shaped without branches or masks, from p = max(0, v - x0) and c = min(x1 - x0, p):
//   f(v) = v + cy + h,   h = sqrt(cy^2 - c^2) + s (p - c)
// which is v below the knee (p = c = 0 and cy + |cy| = 0), the arc on it (p = c = v - x0), and
// f(x1) + (s + 1) (v - x1) = (s + 1) v above it (the arc meets the line at x1). The radicand
// stays at least half of cy^2, as x1 - x0 = -cy sin(2 theta) with sin(2 theta) <= sin(3 pi / 4).
// The vector forms take h of a vector whose lanes all lie below the knee (v - x0 < 0) as the
// value root(cy^2) those lanes give (taken once per call, with the root of the form), so that a
// quiet signal below a knee costs no root.
// The blend of the two curves then takes v once:
//   a - d0 + w (b - a) = (x G + b - d0 + cyA) + hA + w (hB - hA + cyB - cyA)
// Against the branches of zeftaGlowrineCurve this rounds differently, by a few units in the
// last place of cy at most (1.5e-10 on a knee circle of radius 4e5).

struct GlowrineArc {
    double lead;   // b - x0, so that v - x0 = x G + lead
    double span;   // x1 - x0
    double cy2;    // squared radius
    double s;      // slope - 1 above the knee
    double below;  // h below the knee, sqrt(cy^2) (= |cy|)
};

struct GlowrineShape {
    GlowrineArc arc[2];  // curve A, curve B
    double gain;         // G
    double base;         // b - d0 + cyA
    double cyStep;       // cyB - cyA
    double makeup;
};

GlowrineArc glowrineArc(const ZEFTAKneeShape& c, double bias) {
    return {bias - c.x0, c.x1 - c.x0, c.cy2, c.s, std::sqrt(c.cy2)};
}

GlowrineShape glowrineShape(const ZEFTAGlowrineState& st) {
    return {{glowrineArc(st.curveA, st.inputBias), glowrineArc(st.curveB, st.inputBias)},
            st.inputGain,
            st.inputBias - st.offset + st.curveA.cy,
            st.curveB.cy - st.curveA.cy,
            st.outputGain};
}

// maxpd and minpd on one value: the second operand where the compare fails (a NaN there).
inline double laneMax(double a, double b) { return a > b ? a : b; }
inline double laneMin(double a, double b) { return a < b ? a : b; }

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

// h of one curve for the scaled input xg = x G.
inline double glowrineArcSample(const GlowrineArc& a, double xg) {
    const double p = laneMax(0.0, xg + a.lead);
    const double c = laneMin(a.span, p);
    return std::sqrt(a.cy2 - c * c) + (p - c) * a.s;
}

// The shaped value is held within the bound before the make-up gain (see the header); the
// bound is maxpd(lo, y) then minpd(hi, y), a NaN passing through both.
inline double glowrineShapeSample(const GlowrineShape& s, double x, double w) {
    const double xg = x * s.gain;
    const double ha = glowrineArcSample(s.arc[0], xg), hb = glowrineArcSample(s.arc[1], xg);
    const double y = (xg + s.base) + ha + ((hb - ha) + s.cyStep) * w;
    return laneMin(kZEFTAGlowrineRunningLimit, laneMax(-kZEFTAGlowrineRunningLimit, y)) * s.makeup;
}

// A control sample within the bound (see the header).
inline double glowrineControl(double c) {
    return std::clamp(c, -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit);
}

// The make-up kernel's low-pass over a block of kGlowrineScanBlock samples at once: the
// recursion r[j] = r[j - 1] a + c[j] k unrolled into a scan, so that the block's values wait on
// the previous block's last value through one multiply and one add instead of eight of each:
//   t[j] = c[j] k
//   t[j] += a t[j - 1], then t[j] += a^2 t[j - 2]   (t[< 0] = 0), then t[j] += a^4 t[j - 4] for j >= 4
//   r[j] = t[j] + a^(j + 1) r[-1]
// Each step reads the values of the step before. Every vector form runs exactly these
// operations per sample, in this order, so that they give the same values bit for bit.
constexpr int32_t kGlowrineScanBlock = 8;
struct GlowrineScan {
    double k, a1, a2, a4;
    double power[kGlowrineScanBlock];  // a^(j + 1)
};
inline GlowrineScan glowrineScan(const GlowrineLowPass& p) {
    GlowrineScan g;
    g.k = p.k;
    g.a1 = p.a;
    g.a2 = p.a * p.a;
    g.a4 = g.a2 * g.a2;
    g.power[0] = p.a;
    for (int32_t j = 1; j < kGlowrineScanBlock; ++j) g.power[j] = g.power[j - 1] * p.a;
    return g;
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

// Vector operations of one width (V), for the vector forms below.
struct GlowrineSse2 {
    using V = __m128d;
    static constexpr int32_t kWidth = 2;
    static V splat(double x) { return _mm_set1_pd(x); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V root(V a) { return _mm_sqrt_pd(a); }  // the correctly rounded root, as std::sqrt
    static bool allNegative(V a) { return _mm_movemask_pd(a) == 0x3; }  // every sign bit set
    // The low-pass scan on the block's values in four vectors; r holds the previous block's
    // last value in both lanes (and the block's last on return). The shifted-in values are +0.
    static constexpr int32_t kScanVectors = 4;
    static void scanBlock(const V (&k)[4], const V (&power)[kScanVectors], V (&v)[kScanVectors], V& r) {
        const V zero = _mm_setzero_pd();
        V t[4], u[4];
        for (int j = 0; j < 4; ++j) t[j] = mul(v[j], k[0]);
        const V s1[4] = {_mm_unpacklo_pd(zero, t[0]), _mm_shuffle_pd(t[0], t[1], 1), _mm_shuffle_pd(t[1], t[2], 1),
                         _mm_shuffle_pd(t[2], t[3], 1)};
        for (int j = 0; j < 4; ++j) u[j] = add(t[j], mul(k[1], s1[j]));
        const V s2[4] = {zero, u[0], u[1], u[2]};
        for (int j = 0; j < 4; ++j) t[j] = add(u[j], mul(k[2], s2[j]));
        u[0] = t[0];
        u[1] = t[1];
        for (int j = 2; j < 4; ++j) u[j] = add(t[j], mul(k[3], t[j - 2]));
        for (int j = 0; j < 4; ++j) v[j] = add(u[j], mul(power[j], r));
        r = _mm_unpackhi_pd(v[3], v[3]);
    }
    static double first(V v) { return _mm_cvtsd_f64(v); }
};

#define QEL_GLOWRINE_AVX2 __attribute__((target("avx2")))

struct GlowrineAvx2 {
    using V = __m256d;
    static constexpr int32_t kWidth = 4;
    QEL_GLOWRINE_AVX2 static V splat(double x) { return _mm256_set1_pd(x); }
    QEL_GLOWRINE_AVX2 static V load(const double* p) { return _mm256_loadu_pd(p); }
    QEL_GLOWRINE_AVX2 static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    QEL_GLOWRINE_AVX2 static V add(V a, V b) { return _mm256_add_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V max(V a, V b) { return _mm256_max_pd(a, b); }
    QEL_GLOWRINE_AVX2 static V min(V a, V b) { return _mm256_min_pd(a, b); }
    // vsqrtpd, as std::sqrt. A root from an estimate and multiply-adds, as in the AVX-512 form,
    // ran slower here (1.3 to 2 times the kernel's time): from the twelve bits of rsqrtps it
    // takes two or three steps and a scaling into the float's range, all on the two ports that
    // the rest of the shaping keeps busy already, where the square root unit is otherwise idle.
    QEL_GLOWRINE_AVX2 static V root(V a) { return _mm256_sqrt_pd(a); }
    // Every sign bit set (vtestpd: no sign of a clear where -0.0 has its sign).
    QEL_GLOWRINE_AVX2 static bool allNegative(V a) { return _mm256_testc_pd(a, _mm256_set1_pd(-0.0)) != 0; }
    // The low-pass scan on the block's values in two vectors (samples 0-3, 4-7), as in
    // GlowrineSse2::scanBlock.
    static constexpr int32_t kScanVectors = 2;
    [[gnu::always_inline]] QEL_GLOWRINE_AVX2 static inline void scanBlock(const V (&k)[4], const V (&power)[kScanVectors],
                                                                        V (&v)[kScanVectors], V& r) {
        V tl = mul(v[0], k[0]), th = mul(v[1], k[0]);
        // (0, t0, t1, t2), (t3, t4, t5, t6)
        V sl = _mm256_shuffle_pd(_mm256_permute2f128_pd(tl, tl, 0x08), tl, 0x5);
        V sh = _mm256_shuffle_pd(_mm256_permute2f128_pd(tl, th, 0x21), th, 0x5);
        V ul = add(tl, mul(k[1], sl)), uh = add(th, mul(k[1], sh));
        // (0, 0, u0, u1), (u2, u3, u4, u5)
        sl = _mm256_permute2f128_pd(ul, ul, 0x08);
        sh = _mm256_permute2f128_pd(ul, uh, 0x21);
        tl = add(ul, mul(k[2], sl));
        th = add(uh, mul(k[2], sh));
        uh = add(th, mul(k[3], tl));
        v[0] = add(tl, mul(power[0], r));
        v[1] = add(uh, mul(power[1], r));
        r = _mm256_permute4x64_pd(v[1], 0xFF);
    }
    QEL_GLOWRINE_AVX2 static double first(V v) { return _mm256_cvtsd_f64(v); }
};

#define QEL_GLOWRINE_AVX512 __attribute__((target("avx512f")))

// Eight samples in one 512-bit vector.
struct GlowrineAvx512Wide {
    using V = __m512d;
    static constexpr int32_t kWidth = 8;
    static constexpr __mmask8 kAll = 0xFF;
    QEL_GLOWRINE_AVX512 static V splat(double x) { return _mm512_set1_pd(x); }
    QEL_GLOWRINE_AVX512 static V load(const double* p) { return _mm512_loadu_pd(p); }
    QEL_GLOWRINE_AVX512 static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    QEL_GLOWRINE_AVX512 static V add(V a, V b) { return _mm512_maskz_add_pd(kAll, a, b); }
    QEL_GLOWRINE_AVX512 static V sub(V a, V b) { return _mm512_maskz_sub_pd(kAll, a, b); }
    QEL_GLOWRINE_AVX512 static V mul(V a, V b) { return _mm512_maskz_mul_pd(kAll, a, b); }
    QEL_GLOWRINE_AVX512 static V max(V a, V b) { return _mm512_maskz_max_pd(kAll, a, b); }
    QEL_GLOWRINE_AVX512 static V min(V a, V b) { return _mm512_maskz_min_pd(kAll, a, b); }
    // The arcs' root without vsqrtpd, whose throughput bounded this form as much as the AVX2
    // one: r = vrsqrt14pd(x) ~ 1 / sqrt(x) to 14 bits over the whole range of doubles, y = x r,
    // e = 1 - y r (|e| up to about 2^-13), and then
    //   sqrt(x) = y / sqrt(1 - e) = y + y e (1/2 + e (3/8 + e 5/16)) + O(e^4)
    // (the next term, 35/128 e^4, is below 2^-53 y), six multiplies and multiply-adds on the
    // ports the rest shares. The result is within one unit in the last place of the correctly
    // rounded root (measured over every exponent, subnormals included; 7 in 8 equal it). Lanes where x is 0 take the estimate 1
    // in place of infinity, so that y = x and e = 1 keep the 0 and its sign; a NaN or a negative
    // x gives NaN, as the root does. (+inf, which gives NaN here, is no radicand of a curve: x
    // is at most cy^2.)
    QEL_GLOWRINE_AVX512 static V root(V x) {
        const __mmask8 nonzero = _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_NEQ_UQ);
        const V r = _mm512_mask_rsqrt14_pd(splat(1.0), nonzero, x);
        const V y = mul(x, r);
        const V e = _mm512_fnmadd_pd(y, r, splat(1.0));
        const V q = _mm512_fmadd_pd(_mm512_fmadd_pd(e, splat(5.0 / 16.0), splat(3.0 / 8.0)), e, splat(0.5));
        return _mm512_fmadd_pd(mul(y, e), q, y);
    }
    // Every lane below zero (a -0 or a NaN lane counts as not, and takes the root).
    QEL_GLOWRINE_AVX512 static bool allNegative(V a) {
        return _mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_LT_OQ) == kAll;
    }
    // The low-pass scan on the block's values in one vector, as in GlowrineSse2::scanBlock.
    static constexpr int32_t kScanVectors = 1;
    [[gnu::always_inline]] QEL_GLOWRINE_AVX512 static inline void scanBlock(const V (&k)[4], const V (&power)[1],
                                                                          V (&v)[1], V& r) {
        // Lanes j >= m take lane j - m, the others +0 (m = 1, 2); the last step adds to lanes 4-7 only.
        const __m512i zero = _mm512_setzero_si512();
        const V t = mul(v[0], k[0]);
        const V t1 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAll, _mm512_castpd_si512(t), zero, 7));
        const V u = add(t, mul(k[1], t1));
        const V u2 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAll, _mm512_castpd_si512(u), zero, 6));
        const V w = add(u, mul(k[2], u2));
        const V w4 = _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAll, _mm512_castpd_si512(w), zero, 4));
        const V x = _mm512_mask_add_pd(w, 0xF0, w, mul(k[3], w4));
        v[0] = add(x, mul(power[0], r));
        r = _mm512_maskz_permutexvar_pd(kAll, _mm512_set1_epi64(7), v[0]);
    }
    QEL_GLOWRINE_AVX512 static double first(V v) { return _mm512_cvtsd_f64(v); }
};

#define QEL_GLOWRINE_TARGET
namespace sse2 {
using L = GlowrineSse2;
#include "Zefta/ZeftaGlowrineVectors.inc"
}  // namespace sse2
#undef QEL_GLOWRINE_TARGET

#define QEL_GLOWRINE_TARGET QEL_GLOWRINE_AVX2
#define QEL_GLOWRINE_PAIR_IN_TURN
namespace avx2 {
using L = GlowrineAvx2;
#include "Zefta/ZeftaGlowrineVectors.inc"
}  // namespace avx2
#undef QEL_GLOWRINE_PAIR_IN_TURN
#undef QEL_GLOWRINE_TARGET

#define QEL_GLOWRINE_TARGET QEL_GLOWRINE_AVX512
namespace avx512 {
using L = GlowrineAvx512Wide;
#include "Zefta/ZeftaGlowrineVectors.inc"
}  // namespace avx512
#undef QEL_GLOWRINE_TARGET

using Glowrine2Fn = void (*)(ZEFTAGlowrineState&, double*, const double*, const double*, int32_t);
using Glowrine2PairFn = void (*)(ZEFTAGlowrineState* const (&)[2], double* const[2], const double* const[2],
                                 const double* const[2], int32_t);

// The vector forms of one width. A width without a two-channel form (pair null) runs a pair
// as two one-channel calls: the AVX2 pair ran slower than that, as the shapes and scans of two
// channels do not fit in its sixteen registers.
struct Glowrine2Forms {
    Glowrine2Fn single;
    Glowrine2PairFn pair;
};

constexpr Glowrine2Forms kGlowrine2Sse2 = {sse2::single, sse2::pair};
constexpr Glowrine2Forms kGlowrine2Avx2 = {avx2::single, nullptr};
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

namespace {

// The make-up kernel on one channel's operands, with the one-channel form given.
#if defined(QEL_ZEFTA_LANES)
void runGlowrine2(Glowrine2Fn form, double* out, double* state, const double* in, const double* control,
                  int32_t n) {
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(state);
    form(*st, out, in, control, n);
    settleRunning(st);
}
#endif

}  // namespace

// Operands: out, state, in, control. The running value is the low-passed control, and the
// blend follows the control's part above the feed frequency.
void ZEFTA_glowrine2(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* const* op = call->opData;
#if defined(QEL_ZEFTA_LANES)
    runGlowrine2(glowrine2Forms().single, op[0], op[1], op[2], op[3], n);
#else
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(op[1]);
    glowrine2Samples(glowrineShape(*st), glowrineLowPass(*st), st->running, op[0], op[2], op[3], n);
    settleRunning(st);
#endif
}

namespace {

#if defined(QEL_ZEFTA_LANES)

struct GlowrineCurveLanes {
    ZEFTALanes x0, x1, sPlusOne, cy, cy2;
};

GlowrineCurveLanes glowrineCurveLanes(const ZEFTAKneeShape& lane0, const ZEFTAKneeShape& lane1) {
    return {zeftaLanes(lane0.x0, lane1.x0), zeftaLanes(lane0.x1, lane1.x1),
            zeftaLanes(lane0.sPlusOne, lane1.sPlusOne), zeftaLanes(lane0.cy, lane1.cy),
            zeftaLanes(lane0.cy2, lane1.cy2)};
}

// zeftaGlowrineCurve per lane: the masks pick the piece the scalar branches would take (a NaN
// input fails both compares and takes the arc, as there). The arc and its root are computed
// only when a lane lies in the knee; the other lane then takes the root of +0, while a knee
// lane keeps exactly the scalar radicand.
inline ZEFTALanes glowrineCurveOfLanes(const GlowrineCurveLanes& c, ZEFTALanes v) {
    const ZEFTALanes below = _mm_cmple_pd(v, c.x0);
    const ZEFTALanes above = _mm_cmpge_pd(v, c.x1);
    const ZEFTALanes outside = _mm_or_pd(below, above);
    ZEFTALanes y = _mm_or_pd(_mm_and_pd(below, v), _mm_and_pd(above, _mm_mul_pd(c.sPlusOne, v)));
    if (_mm_movemask_pd(outside) != 0x3) {
        const ZEFTALanes d = _mm_sub_pd(v, c.x0);
        const ZEFTALanes radicand = _mm_andnot_pd(outside, _mm_sub_pd(c.cy2, _mm_mul_pd(d, d)));
        const ZEFTALanes arc = _mm_add_pd(_mm_add_pd(v, c.cy), _mm_sqrt_pd(radicand));
        y = _mm_or_pd(y, _mm_andnot_pd(outside, arc));
    }
    return y;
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
        const ZEFTALanes a = glowrineCurveOfLanes(ca, v);
        const ZEFTALanes b = glowrineCurveOfLanes(cb, v);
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

// The make-up form of both channels, as ZEFTA_glowrine2 runs each. A width without a
// two-channel form runs the lanes in turn at once: that is what the pair stands for whether or
// not the lanes' memory is apart, so it needs no look at their addresses.
void ZEFTA_glowrine2x2(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
#if defined(QEL_ZEFTA_LANES)
    const Glowrine2Forms& forms = glowrine2Forms();
    double* const* op = call->opData;
    if (forms.pair == nullptr) {
        runGlowrine2(forms.single, op[0], op[1], op[2], op[3], n);
        runGlowrine2(forms.single, op[4], op[5], op[6], op[7], n);
        return;
    }
#endif
    if (glowrinePairRunsInTurn(call, ZEFTA_glowrine2)) return;
#if defined(QEL_ZEFTA_LANES)
    auto* s0 = reinterpret_cast<ZEFTAGlowrineState*>(op[1]);
    auto* s1 = reinterpret_cast<ZEFTAGlowrineState*>(op[5]);
    ZEFTAGlowrineState* const states[2] = {s0, s1};
    double* const out[2] = {op[0], op[4]};
    const double* const in[2] = {op[2], op[6]};
    const double* const control[2] = {op[3], op[7]};
    forms.pair(states, out, in, control, n);
    settleRunning(s0);
    settleRunning(s1);
#endif
}

}  // namespace qel
