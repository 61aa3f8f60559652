// Biquad and one-pole filter kernels whose coefficient changes glide over a raised-cosine sweep.
#include "Zefta/ZeftaBiquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaLanes.h"
#include "Zefta/ZeftaMultiplyAdd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QEL_BIQUAD_AVX2 1
#endif

namespace qel {

int32_t zeftaGlideLength(double seconds, double sampleRate) {
    const double n = std::floor(seconds * sampleRate + 0.5);
    if (!(n >= 1.0)) return 1;  // also NaN and negative rates
    if (n > 1e9) return 1000000000;
    return static_cast<int32_t>(n);
}

namespace {

using std::numbers::pi;

// Sweep start shared by the update kernels and the queued restart: w(k) = 0.5 cos(pi k / N),
// so the target weight 0.5 - w rises from 0 at k = 0 to 1 at k = N.
struct GlideSweep {
    double value;
    double previous;
    double factor;
};

GlideSweep glideStart(int32_t length) {
    const double step = pi / length;
    return {0.5 * std::sin(pi / 2), 0.5 * std::sin(pi / 2 - step), 2.0 * std::cos(step)};
}

// Output sums of the biquad process kernels, from the canonical state w0, w1, w2. T is double
// in the one-channel loops, two lanes in the paired ones and four in their AVX2 form: the same
// operations in the same order either way (2 w1 as w1 + w1, the same value). Operands by
// reference and the sum into y, always inlined: 256-bit vectors are then never passed by value
// to code built without AVX. Op gives the multiply-adds of the steady loops (the glides keep
// ZeftaPlainOps), in (b0 w0 + b1 w1) + b2 w2 and b0 (w0 + w2) + b1 w1.
struct FormCommon {
    template <class T, class Op = ZeftaPlainOps>
    [[gnu::always_inline]] static void out(T& y, const T& b0, const T& b1, const T& b2, const T& w0, const T& w1,
                                           const T& w2) {
        T t;
        Op::madd(t, b1, w1, b0 * w0);
        Op::madd(y, b2, w2, t);
    }
};
struct FormLowPass {
    template <class T, class Op = ZeftaPlainOps>
    [[gnu::always_inline]] static void out(T& y, const T& b0, const T&, const T&, const T& w0, const T& w1,
                                           const T& w2) {
        y = b0 * (w0 + (w1 + w1) + w2);
    }
};
struct FormHighPass {
    template <class T, class Op = ZeftaPlainOps>
    [[gnu::always_inline]] static void out(T& y, const T& b0, const T&, const T&, const T& w0, const T& w1,
                                           const T& w2) {
        y = b0 * (w0 - (w1 + w1) + w2);
    }
};
struct FormBandPass {
    template <class T, class Op = ZeftaPlainOps>
    [[gnu::always_inline]] static void out(T& y, const T& b0, const T&, const T&, const T& w0, const T&,
                                           const T& w2) {
        y = b0 * (w0 - w2);
    }
};
struct FormNotch {
    template <class T, class Op = ZeftaPlainOps>
    [[gnu::always_inline]] static void out(T& y, const T& b0, const T& b1, const T&, const T& w0, const T& w1,
                                           const T& w2) {
        Op::madd(y, b1, w1, b0 * (w0 + w2));
    }
};

// Form's output sum as a value, for the one-channel and two-lane loops.
template <class Form, class Op = ZeftaPlainOps, class T>
[[gnu::always_inline]] inline T outputSum(T b0, T b1, T b2, T w0, T w1, T w2) {
    T y;
    Form::template out<T, Op>(y, b0, b1, b2, w0, w1, w2);
    return y;
}

// (b0, b1, b2, a1, a2) -> (b0, b1, b2, -a1, -a2).
void loadBiquadSet(double* dst, const double* coef) {
    dst[0] = coef[0];
    dst[1] = coef[1];
    dst[2] = coef[2];
    dst[3] = -coef[3];
    dst[4] = -coef[4];
}

// Glide part of a biquad block: runs while the sweep runs (restarting it once for a queued
// set) and returns the number of samples consumed. Everything it touches is copied into
// locals and stored back once.
template <class Form>
int32_t biquadGlide(ZEFTABiquadState* st, double* out, const double* in, int32_t n,
                    double (&c)[5], double& a1, double& a2) {
    double t[5];
    std::copy_n(st->target, 5, t);
    double b1 = st->stateB[0], b2 = st->stateB[1];
    double w = st->sweep, wp = st->sweepPrevious, f = st->sweepFactor;
    int32_t left = st->glideLeft;
    bool queued = st->queuedFlag != 0;
    int32_t i = 0;
    while (left > 0 && i < n) {
        const int32_t end = i + std::min(left, n - i);
        left -= end - i;
        for (; i < end; ++i) {
            const double x = in[i];
            const double u = 0.5 - w;  // weight of the target set
            const double v = 0.5 + w;  // weight of the current set
            const double k0 = u * t[0] + v * c[0];
            const double k1 = u * t[1] + v * c[1];
            const double k2 = u * t[2] + v * c[2];
            const double k3 = u * t[3] + v * c[3];
            const double k4 = u * t[4] + v * c[4];
            const double wa = k3 * a1 + k4 * a2 + x;
            const double ya = outputSum<Form>(k0, k1, k2, wa, a1, a2);
            a2 = a1;
            a1 = wa;
            const double wb = c[3] * b1 + c[4] * b2 + x;
            const double yb = outputSum<Form>(c[0], c[1], c[2], wb, b1, b2);
            b2 = b1;
            b1 = wb;
            out[i] = u * ya + v * yb;
            const double next = f * w - wp;
            wp = w;
            w = next;
        }
        if (left == 0) {
            std::copy_n(t, 5, c);
            if (queued) {
                std::copy_n(st->queued, 5, t);
                const GlideSweep s = glideStart(st->glideLength);
                w = s.value;
                wp = s.previous;
                f = s.factor;
                b1 = a1;
                b2 = a2;
                left = st->glideLength;
                queued = false;
            }
        }
    }
    std::copy_n(t, 5, st->target);
    st->stateB[0] = b1;
    st->stateB[1] = b2;
    st->sweep = w;
    st->sweepPrevious = wp;
    st->sweepFactor = f;
    st->glideLeft = left;
    st->queuedFlag = queued ? 1 : 0;
    return i;
}

// The operands of a paired process call: out, state and in of lane 0, then of lane 1.
template <class State>
struct PairedCall {
    double* out0;
    State* s0;
    const double* in0;
    double* out1;
    State* s1;
    const double* in1;
};

// Whether the steady loop may run the lanes of a paired call side by side (and its operands).
// A call that starts with either lane gliding, or whose lanes' memory is not apart, has run
// lane by lane here instead, through the one-channel kernel; a call of no samples does nothing.
template <class State>
bool pairedSteady(CZEFTACall* call, ZEFTAKernelFn single, PairedCall<State>& p) {
    if (call->length <= 0) return false;
    p = {call->opData[0], reinterpret_cast<State*>(call->opData[1]), call->opData[2],
         call->opData[3], reinterpret_cast<State*>(call->opData[4]), call->opData[5]};
    const size_t samples = static_cast<size_t>(call->length) * sizeof(double);
    const size_t bytes[3] = {samples, sizeof(State), samples};
    if (p.s0->glideLeft > 0 || p.s1->glideLeft > 0 || !zeftaLanesApart(call, 3, bytes, 0x3)) {
        zeftaRunEachLane(call, single, 3);
        return false;
    }
    return true;
}

// Input and output of a steady biquad loop: one channel's arrays, or two channels' side by
// side in the lanes of one register. load4 and store4 move samples i to i + 3.
struct OneChannel {
    double* out;
    const double* in;
    double load(int32_t i) const { return in[i]; }
    void store(int32_t i, double v) const { out[i] = v; }
    void load4(int32_t i, double (&x)[4]) const {
        for (int32_t k = 0; k < 4; ++k) x[k] = in[i + k];
    }
    void store4(int32_t i, const double (&y)[4]) const {
        for (int32_t k = 0; k < 4; ++k) out[i + k] = y[k];
    }
};
#if defined(QEL_ZEFTA_LANES)
struct TwoChannels {
    double* out0;
    const double* in0;
    double* out1;
    const double* in1;
    ZEFTALanes load(int32_t i) const { return zeftaLoadLanes(in0, in1, i); }
    void store(int32_t i, ZEFTALanes v) const { zeftaStoreLanes(out0, out1, i, v); }
    // Two samples of each channel in one load per channel, transposed into the lanes.
    void load4(int32_t i, ZEFTALanes (&x)[4]) const {
        for (int32_t k = 0; k < 4; k += 2) {
            const ZEFTALanes a = _mm_loadu_pd(in0 + i + k);
            const ZEFTALanes b = _mm_loadu_pd(in1 + i + k);
            x[k] = _mm_unpacklo_pd(a, b);
            x[k + 1] = _mm_unpackhi_pd(a, b);
        }
    }
    void store4(int32_t i, const ZEFTALanes (&y)[4]) const {
        for (int32_t k = 0; k < 4; k += 2) {
            _mm_storeu_pd(out0 + i + k, _mm_unpacklo_pd(y[k], y[k + 1]));
            _mm_storeu_pd(out1 + i + k, _mm_unpackhi_pd(y[k], y[k + 1]));
        }
    }
};
#endif

// w = h a1 + (g a2 + u): a state of the steady loops from the two before it and the input term.
template <class Op, class T>
[[gnu::always_inline]] inline void recursionStep(T& w, const T& h, const T& g, const T& a1, const T& a2, const T& u) {
    T t;
    Op::madd(t, g, a2, u);
    Op::madd(w, h, a1, t);
}

// Four-step look-ahead of the canonical direct form w[n] = x[n] + p1 w[n-1] + p2 w[n-2], with
// (p1, p2) = (-a1, -a2). From the incoming state (a1, a2) = (w[n-1], w[n-2]),
//   w[n+k] = h[k+1] a1 + p2 h[k] a2 + u[k],   u[k] = sum over j <= k of h[k-j] x[n+j],
// where h is the recursion's impulse response (h0 = 1, h1 = p1, h[k] = p1 h[k-1] + p2 h[k-2]).
// The input terms u depend on the inputs only, so the recursion from block to block waits for
// one multiply and two adds per four samples; the four states give the four outputs. T is
// double, two lanes, or (in the AVX2 form) two lanes of a wider register: the same operations
// in the same order per lane, so that every form gives the same values bit for bit. Op gives
// the multiply-adds of the input terms and states; the coefficients are always rounded twice.
template <class T>
struct FourSteps {
    T h1, h2, h3, h4;
    T g0, g1, g2, g3;  // p2 h[k]
    FourSteps(const T& p1, const T& p2)
        : h1(p1),
          h2(p1 * p1 + p2),
          h3(p1 * h2 + p2 * h1),
          h4(p1 * h3 + p2 * h2),
          g0(p2),
          g1(p2 * h1),
          g2(p2 * h2),
          g3(p2 * h3) {}
    // The input terms from the two-step sums v1 = x1 + p1 x0 and v3 = x3 + p1 x2:
    // u0 = x0, u1 = v1, u2 = (x2 + p2 x0) + h1 v1, u3 = (v3 + p2 h1 x0) + h2 v1.
    template <class Op>
    [[gnu::always_inline]] void inputTerms(const T (&x)[4], T (&u)[4]) const {
        T v1, v3, t2, t3;
        Op::madd(v1, h1, x[0], x[1]);
        Op::madd(v3, h1, x[2], x[3]);
        u[0] = x[0];
        u[1] = v1;
        Op::madd(t2, g0, x[0], x[2]);
        Op::madd(u[2], h1, v1, t2);
        Op::madd(t3, g1, x[0], v3);
        Op::madd(u[3], h2, v1, t3);
    }
    template <class Op>
    [[gnu::always_inline]] void states(const T (&x)[4], const T& a1, const T& a2, T (&w)[4]) const {
        T u[4];
        inputTerms<Op>(x, u);
        recursionStep<Op>(w[0], h1, g0, a1, a2, u[0]);
        recursionStep<Op>(w[1], h2, g1, a1, a2, u[1]);
        recursionStep<Op>(w[2], h3, g2, a1, a2, u[2]);
        recursionStep<Op>(w[3], h4, g3, a1, a2, u[3]);
    }
};

// FourSteps of (p1, p2) with T deduced: a vector type named as a template argument would drop
// its attributes.
template <class T>
FourSteps<T> fourSteps(const T& p1, const T& p2) {
    return FourSteps<T>(p1, p2);
}

// Steady part of a biquad block from sample i on, on state A: four samples a step by
// FourSteps, then the last (up to three) samples one by one. The state (stateW1, stateW2) is
// copied in and out so that the loop keeps it in registers, and so are the arrays: the stores
// to out may alias the caller's variables and io's pointers where the loop is not inlined.
// Always inlined, so that ZeftaFusedOps's forms inline into the callers built for FMA.
template <class Form, class Op, class T, class IO>
[[gnu::always_inline]] inline void biquadSteady(const IO& ioArrays, int32_t i, int32_t n, const T (&c)[5], T& stateW1,
                                                T& stateW2) {
    const IO io = ioArrays;
    const T c0 = c[0], c1 = c[1], c2 = c[2], p1 = c[3], p2 = c[4];
    T a1 = stateW1, a2 = stateW2;
    const FourSteps<T> steps = fourSteps(p1, p2);
    for (; i + 3 < n; i += 4) {
        T x[4], w[4], y[4];
        io.load4(i, x);
        steps.template states<Op>(x, a1, a2, w);
        y[0] = outputSum<Form, Op>(c0, c1, c2, w[0], a1, a2);
        y[1] = outputSum<Form, Op>(c0, c1, c2, w[1], w[0], a1);
        y[2] = outputSum<Form, Op>(c0, c1, c2, w[2], w[1], w[0]);
        y[3] = outputSum<Form, Op>(c0, c1, c2, w[3], w[2], w[1]);
        io.store4(i, y);
        a2 = w[2];
        a1 = w[3];
    }
    for (; i < n; ++i) {
        T w0;
        recursionStep<Op>(w0, p1, p2, a1, a2, io.load(i));
        io.store(i, outputSum<Form, Op>(c0, c1, c2, w0, a1, a2));
        a2 = a1;
        a1 = w0;
    }
    stateW1 = a1;
    stateW2 = a2;
}

// The filter restarts from silence when its state is no longer finite (see zeftaAllFinite).
// State B belongs to a glide: it is written when one starts and read only while it runs, so
// outside a glide it may hold anything (a fresh state leaves it unwritten).
void settleBiquad(ZEFTABiquadState* st) {
    const bool finite = st->glideLeft > 0 ? zeftaAllFinite(st->stateA[0], st->stateA[1],
                                                           st->stateB[0], st->stateB[1])
                                          : zeftaAllFinite(st->stateA[0], st->stateA[1]);
    if (finite) return;
    st->stateA[0] = st->stateA[1] = st->stateB[0] = st->stateB[1] = 0.0;
}

void settleOnePole(ZEFTAOnePoleState* st) {
    if (!zeftaAllFinite(st->y)) st->y = 0.0;
}

#if defined(QEL_BIQUAD_AVX2)
bool gBiquadBaselineForTests = false;

// Whether the steady loops fuse their multiply-adds: where the paired kernel runs its AVX2 form
// and the processor has FMA. The one-channel kernel asks the same question, so that it agrees
// with the paired kernel on every processor (the SSE2 paired form, without AVX2 or in the
// tests' baseline, meets the unfused loop), and so does the steady loop after a glide's end.
bool biquadFused() { return zeftaCpuHasAvx2() && zeftaCpuHasFma() && !gBiquadBaselineForTests; }

// biquadSteady with fused multiply-adds, for the one-channel kernel.
template <class Form, class T, class IO>
__attribute__((target("avx2,fma"))) void biquadSteadyFused(const IO& io, int32_t i, int32_t n, const T (&c)[5],
                                                           T& stateW1, T& stateW2) {
    biquadSteady<Form, ZeftaFusedOps>(io, i, n, c, stateW1, stateW2);
}
#endif

// Operands: out, state, in. A glide first, if one runs; then the steady loop on state A.
template <class Form>
void biquadProcess(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTABiquadState*>(call->opData[1]);
    const double* in = call->opData[2];
    double c[5];
    std::copy_n(st->current, 5, c);
    double a1 = st->stateA[0], a2 = st->stateA[1];
    int32_t i = 0;
    if (st->glideLeft > 0) {
        i = biquadGlide<Form>(st, out, in, n, c, a1, a2);
        std::copy_n(c, 5, st->current);
    }
#if defined(QEL_BIQUAD_AVX2)
    if (biquadFused()) {
        biquadSteadyFused<Form>(OneChannel{out, in}, i, n, c, a1, a2);
    } else {
        biquadSteady<Form, ZeftaPlainOps>(OneChannel{out, in}, i, n, c, a1, a2);
    }
#else
    biquadSteady<Form, ZeftaPlainOps>(OneChannel{out, in}, i, n, c, a1, a2);
#endif
    st->stateA[0] = a1;
    st->stateA[1] = a2;
    settleBiquad(st);
}

#if defined(QEL_BIQUAD_AVX2)
// biquadSteady on two channels with AVX2: FourSteps with samples n and n + 2 in the halves of
// one 256-bit register and n + 1, n + 3 in another (each half holding the two channels), the
// same operations in the same order per lane. Inlined into biquadSteadyPairAvx2, which runs it
// with ZeftaPlainOps, or into biquadSteadyPairFma with ZeftaFusedOps.
template <class Form, class Op>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
biquadSteadyPairAvx2Loop(const TwoChannels& io, int32_t n, const ZEFTALanes (&c)[5], ZEFTALanes& stateW1,
                         ZEFTALanes& stateW2) {
    const auto steps = fourSteps(c[3], c[4]);
    const __m256d c0 = _mm256_set_m128d(c[0], c[0]), c1 = _mm256_set_m128d(c[1], c[1]);
    const __m256d c2 = _mm256_set_m128d(c[2], c[2]);
    ZEFTALanes a1 = stateW1, a2 = stateW2;
    // The channels' arrays in locals: the stores through them could otherwise change io's
    // pointers, as far as the compiler knows, and it would read them again every step.
    const TwoChannels local = io;
    const double* const in0 = local.in0;
    const double* const in1 = local.in1;
    double* const out0 = local.out0;
    double* const out1 = local.out1;
    // Coefficient pairs of the samples in the low and high halves: n, n + 2 and n + 1, n + 3.
    const __m256d h13 = _mm256_set_m128d(steps.h3, steps.h1), h24 = _mm256_set_m128d(steps.h4, steps.h2);
    const __m256d g02 = _mm256_set_m128d(steps.g2, steps.g0), g13 = _mm256_set_m128d(steps.g3, steps.g1);
    const __m256d p1 = _mm256_set_m128d(steps.h1, steps.h1);
    const __m256d g01 = _mm256_set_m128d(steps.g1, steps.g0), h12 = _mm256_set_m128d(steps.h2, steps.h1);
    // The incoming state in both halves: (w[n-1] | w[n-1]), (w[n-2] | w[n-2]).
    __m256d s1 = _mm256_set_m128d(a1, a1), s2 = _mm256_set_m128d(a2, a2);
    int32_t i = 0;
    for (; i + 3 < n; i += 4) {
        // (x0 | x2) and (x1 | x3), each sample's two channels in one half.
        const __m256d l0 = _mm256_loadu_pd(in0 + i), l1 = _mm256_loadu_pd(in1 + i);
        const __m256d x02 = _mm256_unpacklo_pd(l0, l1), x13 = _mm256_unpackhi_pd(l0, l1);
        // FourSteps::inputTerms: (v1 | v3), then (u2 | u3) from (x2 | v3), (x0 | x0), (v1 | v1);
        // in the halves of the states' sums, (u0 | u2) and (u1 | u3).
        __m256d v13, t23, u23;
        Op::madd(v13, p1, x02, x13);
        const __m256d x2v3 = _mm256_permute2f128_pd(x02, v13, 0x31);
        const __m256d x00 = _mm256_permute2f128_pd(x02, x02, 0x00), v11 = _mm256_permute2f128_pd(v13, v13, 0x00);
        Op::madd(t23, g01, x00, x2v3);
        Op::madd(u23, h12, v11, t23);
        const __m256d u02 = _mm256_permute2f128_pd(x02, u23, 0x20);
        const __m256d u13 = _mm256_blend_pd(v13, u23, 0xC);
        // FourSteps::states: (w0 | w2), (w1 | w3).
        __m256d w02, w13;
        recursionStep<Op>(w02, h13, g02, s1, s2, u02);
        recursionStep<Op>(w13, h24, g13, s1, s2, u13);
        // Their lags (w[n-1] | w1), (w[n-2] | w0).
        const __m256d lag1 = _mm256_permute2f128_pd(s1, w13, 0x20);
        const __m256d lag2 = _mm256_permute2f128_pd(s2, w02, 0x20);
        __m256d y02, y13;
        Form::template out<__m256d, Op>(y02, c0, c1, c2, w02, lag1, lag2);
        Form::template out<__m256d, Op>(y13, c0, c1, c2, w13, w02, lag1);
        // (y0 | y2), (y1 | y3) of both channels -> each channel's y0 .. y3.
        _mm256_storeu_pd(out0 + i, _mm256_unpacklo_pd(y02, y13));
        _mm256_storeu_pd(out1 + i, _mm256_unpackhi_pd(y02, y13));
        s1 = _mm256_permute2f128_pd(w13, w13, 0x11);
        s2 = _mm256_permute2f128_pd(w02, w02, 0x11);
    }
    a1 = _mm256_castpd256_pd128(s1);
    a2 = _mm256_castpd256_pd128(s2);
    // The compiler leaves the upper halves of the registers set here (unlike in the other
    // AVX2 kernels); SSE2 code after that would wait on them.
    _mm256_zeroupper();
    // The rest, if any: a block of a multiple of four samples (every block of 32 frames or
    // more) has none, and skips the set-up of the scalar loop.
    if (i < n) biquadSteady<Form, Op>(io, i, n, c, a1, a2);
    stateW1 = a1;
    stateW2 = a2;
}

template <class Form>
__attribute__((target("avx2"))) void biquadSteadyPairAvx2(const TwoChannels& io, int32_t n, const ZEFTALanes (&c)[5],
                                                        ZEFTALanes& stateW1, ZEFTALanes& stateW2) {
    biquadSteadyPairAvx2Loop<Form, ZeftaPlainOps>(io, n, c, stateW1, stateW2);
}

template <class Form>
__attribute__((target("avx2,fma"))) void biquadSteadyPairFma(const TwoChannels& io, int32_t n,
                                                             const ZEFTALanes (&c)[5], ZEFTALanes& stateW1,
                                                             ZEFTALanes& stateW2) {
    biquadSteadyPairAvx2Loop<Form, ZeftaFusedOps>(io, n, c, stateW1, stateW2);
}
#endif

// Operands: out, state, in of lane 0, then of lane 1. The steady loop of biquadProcess on two
// channels side by side; a call that starts with either lane gliding runs lane by lane.
template <class Form>
void biquadProcessPair(CZEFTACall* call, ZEFTAKernelFn single) {
#if defined(QEL_ZEFTA_LANES)
    PairedCall<ZEFTABiquadState> p;
    if (!pairedSteady(call, single, p)) return;
    ZEFTABiquadState* s0 = p.s0;
    ZEFTABiquadState* s1 = p.s1;
    ZEFTALanes c[5];
    for (int k = 0; k < 5; ++k) c[k] = zeftaLanes(s0->current[k], s1->current[k]);
    ZEFTALanes a1 = zeftaLanes(s0->stateA[0], s1->stateA[0]);
    ZEFTALanes a2 = zeftaLanes(s0->stateA[1], s1->stateA[1]);
    const TwoChannels io{p.out0, p.in0, p.out1, p.in1};
#if defined(QEL_BIQUAD_AVX2)
    if (biquadFused()) {
        biquadSteadyPairFma<Form>(io, call->length, c, a1, a2);
    } else if (zeftaCpuHasAvx2() && !gBiquadBaselineForTests) {
        biquadSteadyPairAvx2<Form>(io, call->length, c, a1, a2);
    } else {
        biquadSteady<Form, ZeftaPlainOps>(io, 0, call->length, c, a1, a2);
    }
#else
    biquadSteady<Form, ZeftaPlainOps>(io, 0, call->length, c, a1, a2);
#endif
    s0->stateA[0] = zeftaLane0(a1);
    s0->stateA[1] = zeftaLane0(a2);
    s1->stateA[0] = zeftaLane1(a1);
    s1->stateA[1] = zeftaLane1(a2);
    settleBiquad(s0);
    settleBiquad(s1);
#else
    zeftaRunEachLane(call, single, 3);
#endif
}

// One-pole outputs from the input x, the new low-pass value y and the gain g.
enum class OnePoleForm { LowPass, HighPass, HighPassGain };

template <OnePoleForm F, class T>
T onePoleOut(T x, T y, T g) {
    if constexpr (F == OnePoleForm::LowPass) {
        (void)x;
        (void)g;
        return y;
    } else if constexpr (F == OnePoleForm::HighPass) {
        (void)g;
        return x - y;
    } else {
        return (x - y) * g;
    }
}

// Operands: out, state, in.
template <OnePoleForm F>
void onePoleProcess(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAOnePoleState*>(call->opData[1]);
    const double* in = call->opData[2];
    double k = st->k, g = st->g, y = st->y;
    int32_t i = 0;
    if (st->glideLeft > 0) {
        double tk = st->targetK, tg = st->targetG;
        double w = st->sweep, wp = st->sweepPrevious, f = st->sweepFactor;
        int32_t left = st->glideLeft;
        bool queued = st->queuedFlag != 0;
        while (left > 0 && i < n) {
            const int32_t end = i + std::min(left, n - i);
            left -= end - i;
            for (; i < end; ++i) {
                const double x = in[i];
                const double u = 0.5 - w;
                const double v = 0.5 + w;
                const double kc = u * tk + v * k;
                const double gc = u * tg + v * g;
                y = y + (x - y) * kc;
                out[i] = onePoleOut<F>(x, y, gc);
                const double next = f * w - wp;
                wp = w;
                w = next;
            }
            if (left == 0) {
                k = tk;
                g = tg;
                if (queued) {
                    tk = st->queuedK;
                    tg = st->queuedG;
                    const GlideSweep s = glideStart(st->glideLength);
                    w = s.value;
                    wp = s.previous;
                    f = s.factor;
                    left = st->glideLength;
                    queued = false;
                }
            }
        }
        st->k = k;
        st->g = g;
        st->targetK = tk;
        st->targetG = tg;
        st->sweep = w;
        st->sweepPrevious = wp;
        st->sweepFactor = f;
        st->glideLeft = left;
        st->queuedFlag = queued ? 1 : 0;
    }
    for (; i < n; ++i) {
        const double x = in[i];
        y = y + (x - y) * k;
        out[i] = onePoleOut<F>(x, y, g);
    }
    st->y = y;
    settleOnePole(st);
}

// Operands: out, state, in of lane 0, then of lane 1. The steady loop of onePoleProcess on two
// channels side by side; a call that starts with either lane gliding runs lane by lane.
template <OnePoleForm F>
void onePoleProcessPair(CZEFTACall* call, ZEFTAKernelFn single) {
#if defined(QEL_ZEFTA_LANES)
    PairedCall<ZEFTAOnePoleState> p;
    if (!pairedSteady(call, single, p)) return;
    const int32_t n = call->length;
    const ZEFTALanes k = zeftaLanes(p.s0->k, p.s1->k);
    const ZEFTALanes g = zeftaLanes(p.s0->g, p.s1->g);
    ZEFTALanes y = zeftaLanes(p.s0->y, p.s1->y);
    for (int32_t i = 0; i < n; ++i) {
        const ZEFTALanes x = zeftaLoadLanes(p.in0, p.in1, i);
        y = y + (x - y) * k;
        zeftaStoreLanes(p.out0, p.out1, i, onePoleOut<F>(x, y, g));
    }
    p.s0->y = zeftaLane0(y);
    p.s1->y = zeftaLane1(y);
    settleOnePole(p.s0);
    settleOnePole(p.s1);
#else
    zeftaRunEachLane(call, single, 3);
#endif
}

}  // namespace

void ZEFTA_fltbiqi(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTABiquadState*>(call->opData[0]);
    loadBiquadSet(st->current, call->opData[1]);
    st->stateA[0] = 0.0;
    st->stateA[1] = 0.0;
    st->glideLength = zeftaGlideLength(kZEFTABiquadGlideSeconds, call->param);
    st->glideLeft = 0;
    st->queuedFlag = 0;
}

void ZEFTA_fltbiqu(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTABiquadState*>(call->opData[0]);
    const double* coef = call->opData[1];
    if (st->glideLeft != 0) {
        loadBiquadSet(st->queued, coef);
        st->queuedFlag = 1;
        return;
    }
    const GlideSweep s = glideStart(st->glideLength);
    st->sweep = s.value;
    st->sweepPrevious = s.previous;
    st->sweepFactor = s.factor;
    st->glideLeft = st->glideLength;
    st->stateB[0] = st->stateA[0];
    st->stateB[1] = st->stateA[1];
    loadBiquadSet(st->target, coef);
}

void ZEFTA_fltbiqcommon(CZEFTACall* call) { biquadProcess<FormCommon>(call); }
void ZEFTA_fltbiqlp(CZEFTACall* call) { biquadProcess<FormLowPass>(call); }
void ZEFTA_fltbiqhp(CZEFTACall* call) { biquadProcess<FormHighPass>(call); }
void ZEFTA_fltbiqbp(CZEFTACall* call) { biquadProcess<FormBandPass>(call); }
void ZEFTA_fltbiqnotch(CZEFTACall* call) { biquadProcess<FormNotch>(call); }

void zeftaBiquadUseBaselineForTests(bool baseline) {
#if defined(QEL_BIQUAD_AVX2)
    gBiquadBaselineForTests = baseline;
#else
    (void)baseline;
#endif
}

void ZEFTA_fltbiqcommonx2(CZEFTACall* call) { biquadProcessPair<FormCommon>(call, ZEFTA_fltbiqcommon); }
void ZEFTA_fltbiqlpx2(CZEFTACall* call) { biquadProcessPair<FormLowPass>(call, ZEFTA_fltbiqlp); }
void ZEFTA_fltbiqhpx2(CZEFTACall* call) { biquadProcessPair<FormHighPass>(call, ZEFTA_fltbiqhp); }
void ZEFTA_fltbiqbpx2(CZEFTACall* call) { biquadProcessPair<FormBandPass>(call, ZEFTA_fltbiqbp); }
void ZEFTA_fltbiqnotchx2(CZEFTACall* call) { biquadProcessPair<FormNotch>(call, ZEFTA_fltbiqnotch); }

void ZEFTA_fltlphp1i(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAOnePoleState*>(call->opData[0]);
    const double* coef = call->opData[1];  // b0, b1, a1
    st->k = 1.0 + coef[2];
    st->g = coef[1] / coef[2];
    st->y = 0.0;
    st->glideLength = zeftaGlideLength(kZEFTAOnePoleGlideSeconds, call->param);
    st->glideLeft = 0;
    st->queuedFlag = 0;
}

void ZEFTA_fltlphp1u(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAOnePoleState*>(call->opData[0]);
    const double* coef = call->opData[1];
    const double k = 1.0 + coef[2];
    const double g = coef[1] / coef[2];
    if (st->glideLeft != 0) {
        st->queuedK = k;
        st->queuedG = g;
        st->queuedFlag = 1;
        return;
    }
    const GlideSweep s = glideStart(st->glideLength);
    st->sweep = s.value;
    st->sweepPrevious = s.previous;
    st->sweepFactor = s.factor;
    st->glideLeft = st->glideLength;
    st->targetK = k;
    st->targetG = g;
}

void ZEFTA_fltlp1(CZEFTACall* call) { onePoleProcess<OnePoleForm::LowPass>(call); }
void ZEFTA_flthp1(CZEFTACall* call) { onePoleProcess<OnePoleForm::HighPass>(call); }
void ZEFTA_flthp1g(CZEFTACall* call) { onePoleProcess<OnePoleForm::HighPassGain>(call); }

void ZEFTA_fltlp1x2(CZEFTACall* call) { onePoleProcessPair<OnePoleForm::LowPass>(call, ZEFTA_fltlp1); }
void ZEFTA_flthp1x2(CZEFTACall* call) { onePoleProcessPair<OnePoleForm::HighPass>(call, ZEFTA_flthp1); }
void ZEFTA_flthp1gx2(CZEFTACall* call) {
    onePoleProcessPair<OnePoleForm::HighPassGain>(call, ZEFTA_flthp1g);
}

}  // namespace qel
