// Envelope-follower and gain-computer kernels of the compander's compressor stages.
#include "Zefta/ZeftaDynamics.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <numbers>

#include "Platform/Platform.h"
#include "Zefta/ZeftaAvx512.h"
#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaLanes.h"
#include "Zefta/ZeftaVectorMath.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qel {

using std::numbers::pi;

ZEFTAKneeShape zeftaKneeShape(double slope, double knee) {
    ZEFTAKneeShape k;
    if (slope <= 0.002) {
        k.s = -1.0;
    } else if (slope <= 0.9999) {
        k.s = slope - 1.0;
    } else {
        k.s = -9.999999999998899e-05;  // 0.9999 - 1
    }
    k.sPlusOne = k.s + 1.0;
    k.x0 = -knee / 2.0;
    const double theta = (pi - std::atan(-k.s)) / 2.0;
    k.cy = std::tan(theta) * k.x0;
    k.x1 = k.x0 - k.cy * std::sin(2.0 * theta);
    k.cy2 = k.cy * k.cy;
    return k;
}

namespace {

constexpr double kDbPerNeper = 8.685889638065037;      // 20 / ln 10
constexpr double kNeperPerDb = 0.11512925464970228;    // ln 10 / 20
constexpr double kGuard = 1e-15;
// Lowest level the gain computers measure (-600 dB): a level of exactly 0 (or a negative or
// NaN one) would give an infinite or NaN gain on the audio path.
constexpr double kMinLevel = 1e-30;

// Margin in dB by which a level must clear the knee start before the gain computers take it
// as 0 dB without the logarithm. The rounding of 20 log10 x - T is below 1e-12 dB for every
// level they can see (at most 600 dB in size), so the margin decides nothing the exact path
// would decide otherwise.
constexpr double kUnityMarginDb = 1e-6;

#if defined(__x86_64__)
#define QEL_ZEFTA_GAIN_VECTOR 1

// The vector logarithms and exponentials the gain computers take.
using VectorMath4 = __m256d (*)(__m256d);
using VectorMath8 = __m512d (*)(__m512d);
struct VectorForms {
    VectorMath4 log4, exp4;  // AVX2 callers only
    VectorMath8 log8, exp8;  // AVX-512 callers only
};

__attribute__((target("avx2"))) __m256d ownLog4(__m256d x) { return zeftaLog4(x); }
__attribute__((target("avx2"))) __m256d ownExp4(__m256d x) { return zeftaExp4(x); }
__attribute__((target("avx512f"))) __m512d ownLog8(__m512d x) { return zeftaLog8(x); }
__attribute__((target("avx512f"))) __m512d ownExp8(__m512d x) { return zeftaExp8(x); }

// Our own (within 1 ULP, the same bits in both widths).
constexpr VectorForms kOwnForms = {&ownLog4, &ownExp4, &ownLog8, &ownExp8};

#if defined(QEL_ZEFTA_OWN_VECTOR_MATH)
// Where the C library has none.
inline VectorForms vectorForms() { return kOwnForms; }
#else
// The C library's (libmvec, the x86-64 vector function ABI's AVX2 and AVX-512 forms; at most
// 4 ULP from the exact result; libmvec itself picks its FMA or plain code) once
// zeftaPrepareVectorMath has loaded them, our own until then or where they are missing. The
// library is loaded with the first kernel context rather than linked: with the module it cost
// every load of the module a library of a megabyte, most of whose relocations and processor
// tests ran before any instance existed.
std::atomic<const VectorForms*> g_vectorForms{&kOwnForms};

class LibraryForms {
public:
    LibraryForms() {
        m_library = platform::openSystemLibrary("libmvec.so.1");
        if (m_library == nullptr) return;
        const auto find = [this](const char* name) { return platform::librarySymbol(m_library, name); };
        void* log4 = find("_ZGVdN4v_log");
        void* exp4 = find("_ZGVdN4v_exp");
        void* log8 = find("_ZGVeN8v_log");
        void* exp8 = find("_ZGVeN8v_exp");
        if (log4 == nullptr || exp4 == nullptr || log8 == nullptr || exp8 == nullptr) return;
        m_forms = {reinterpret_cast<VectorMath4>(log4), reinterpret_cast<VectorMath4>(exp4),
                   reinterpret_cast<VectorMath8>(log8), reinterpret_cast<VectorMath8>(exp8)};
        m_loaded = true;
    }
    // At the module's unload (or a program's exit), when no kernel should run any more: one
    // that still does takes our own forms.
    ~LibraryForms() {
        g_vectorForms.store(&kOwnForms, std::memory_order_release);
        platform::closeLibrary(m_library);
    }
    LibraryForms(const LibraryForms&) = delete;
    LibraryForms& operator=(const LibraryForms&) = delete;

    const VectorForms* forms() const { return m_loaded ? &m_forms : nullptr; }

private:
    void* m_library = nullptr;
    VectorForms m_forms{};
    bool m_loaded = false;
};

inline VectorForms vectorForms() { return *g_vectorForms.load(std::memory_order_acquire); }
#endif

// The knee's shape in every lane.
struct KneeVector {
    __m256d s, x0, x1, cy, cy2;
};

// zeftaKneeGainDb lane by lane: the masks pick the piece its branches would take (a NaN level
// fails both compares and takes the arc, as there); the arc's root only when a lane needs it.
__attribute__((target("avx2"))) inline __m256d kneeGainDb(const KneeVector& k, __m256d level) {
    const __m256d below = _mm256_cmp_pd(level, k.x0, _CMP_LE_OQ);
    const __m256d above = _mm256_cmp_pd(level, k.x1, _CMP_GE_OQ);
    const __m256d outside = _mm256_or_pd(below, above);
    // 0 below the knee, also where a knee of width 0 puts a level at both ends.
    __m256d gain = _mm256_andnot_pd(below, _mm256_and_pd(above, _mm256_mul_pd(k.s, level)));
    if (_mm256_movemask_pd(outside) != 0xF) {
        const __m256d d = _mm256_sub_pd(level, k.x0);
        const __m256d arc = _mm256_add_pd(k.cy, _mm256_sqrt_pd(_mm256_sub_pd(k.cy2, _mm256_mul_pd(d, d))));
        gain = _mm256_or_pd(gain, _mm256_andnot_pd(outside, arc));
    }
    return gain;
}

// The four values of a group at `i` of a block of n: a short last group repeats `fill`, or its
// first value where that is null, in the missing lanes.
__attribute__((target("avx2"))) inline __m256d loadGroup(const double* p, int32_t i, int32_t n, const double* fill) {
    if (n - i >= 4) return _mm256_loadu_pd(p + i);
    double pad[4];
    for (int32_t j = 0; j < 4; ++j) pad[j] = i + j < n ? p[i + j] : (fill != nullptr ? *fill : p[i]);
    return _mm256_loadu_pd(pad);
}

// Stores the lanes of a group at `i` that lie inside the block of n.
__attribute__((target("avx2"))) inline void storeGroup(double* p, int32_t i, int32_t n, __m256d v) {
    if (n - i >= 4) {
        _mm256_storeu_pd(p + i, v);
        return;
    }
    double pad[4];
    _mm256_storeu_pd(pad, v);
    std::copy_n(pad, n - i, p + i);
}

#define QEL_GAIN_GROUP __attribute__((target("avx2"), always_inline))

// The gain computer over four samples at a time, with the vector logarithm and exponential, in
// two passes over the block: the gains in dB into `out` first (0 where unity), then their
// exponentials in place. Each pass runs one of the two long latency chains, so that the
// processor overlaps more groups. A quad wholly in the unity region takes neither function; a
// short last quad repeats its first sample in the missing lanes. The knee and the unity tests
// are those of the scalar loop, lane by lane.
template <bool Downward, bool Inverse>
__attribute__((target("avx2"))) void gainComputerAvx2(const ZEFTAKneeShape& k, double t,
                                                   double edge, const double* in, double* out,
                                                   int32_t n) {
    const VectorForms forms = vectorForms();
    const __m256d minLevel = _mm256_set1_pd(kMinLevel), edges = _mm256_set1_pd(edge);
    const __m256d thresholds = _mm256_set1_pd(t), one = _mm256_set1_pd(1.0);
    const __m256d dbPerNeper = _mm256_set1_pd(kDbPerNeper);
    const __m256d neperPerDb = _mm256_set1_pd(kNeperPerDb);
    const KneeVector knee = {_mm256_set1_pd(k.s), _mm256_set1_pd(k.x0), _mm256_set1_pd(k.x1), _mm256_set1_pd(k.cy),
                             _mm256_set1_pd(k.cy2)};
    // One group of each pass (the gains in dB of four levels, their gains), inlined: the whole
    // groups load and store without the short last group's tests.
    const auto gainDb = [&](__m256d level) QEL_GAIN_GROUP {
        // maxpd gives its second operand where the first is not above it, NaN included.
        const __m256d x = _mm256_max_pd(level, minLevel);
        const __m256d unity = _mm256_cmp_pd(x, edges, Downward ? _CMP_GE_OQ : _CMP_LE_OQ);
        __m256d db = _mm256_setzero_pd();
        if (_mm256_movemask_pd(unity) != 0xF) {
            const __m256d measured = _mm256_mul_pd(dbPerNeper, forms.log4(x));
            const __m256d l = Downward ? _mm256_sub_pd(thresholds, measured) : _mm256_sub_pd(measured, thresholds);
            db = _mm256_andnot_pd(unity, kneeGainDb(knee, l));
        }
        return db;
    };
    const auto gainOf = [&](__m256d db) QEL_GAIN_GROUP {
        const __m256d unity = _mm256_cmp_pd(db, _mm256_setzero_pd(), _CMP_EQ_OQ);
        __m256d gain = one;
        if (_mm256_movemask_pd(unity) != 0xF) {
            gain = forms.exp4(_mm256_mul_pd(neperPerDb, db));
            if (Inverse) gain = _mm256_div_pd(one, gain);
            gain = _mm256_blendv_pd(gain, one, unity);
        }
        return gain;
    };
    const int32_t whole = n - n % 4;
    for (int32_t i = 0; i < whole; i += 4) _mm256_storeu_pd(out + i, gainDb(_mm256_loadu_pd(in + i)));
    if (whole < n) storeGroup(out, whole, n, gainDb(loadGroup(in, whole, n, nullptr)));
    for (int32_t i = 0; i < whole; i += 4) _mm256_storeu_pd(out + i, gainOf(_mm256_loadu_pd(out + i)));
    const double unityDb = 0.0;
    if (whole < n) storeGroup(out, whole, n, gainOf(loadGroup(out, whole, n, &unityDb)));
}

#undef QEL_GAIN_GROUP

// The knee's shape in every lane of a 512-bit vector.
struct KneeVector512 {
    __m512d s, x0, x1, cy, cy2;
};

// kneeGainDb over eight lanes, with masks for the pieces.
__attribute__((target("avx512f"))) inline __m512d kneeGainDb512(const KneeVector512& k, __m512d level) {
    const __mmask8 below = _mm512_cmp_pd_mask(level, k.x0, _CMP_LE_OQ);
    const __mmask8 above = _mm512_cmp_pd_mask(level, k.x1, _CMP_GE_OQ);
    const __mmask8 outside = below | above;
    // 0 below the knee, also where a knee of width 0 puts a level at both ends.
    __m512d gain = _mm512_maskz_mul_pd(static_cast<__mmask8>(above & ~below), k.s, level);
    if (outside != 0xFF) {
        const __m512d d = _mm512_sub_pd(level, k.x0);
        const __m512d arc = _mm512_add_pd(k.cy, zefta512Sqrt(_mm512_sub_pd(k.cy2, _mm512_mul_pd(d, d))));
        gain = _mm512_mask_mov_pd(gain, static_cast<__mmask8>(~outside), arc);
    }
    return gain;
}

// gainComputerAvx2 over eight samples at a time in two passes over the block, the levels' gains
// in dB into `out` first (0 where unity), then their exponentials in place: each pass runs one
// of the two long latency chains, so that the processor overlaps more groups. A short last
// group is loaded and stored under a mask.
template <bool Downward, bool Inverse>
__attribute__((target("avx512f"))) void gainComputerAvx512(const ZEFTAKneeShape& k, double t, double edge,
                                                          const double* in, double* out, int32_t n) {
    const VectorForms forms = vectorForms();
    const __m512d minLevel = _mm512_set1_pd(kMinLevel), edges = _mm512_set1_pd(edge);
    const __m512d thresholds = _mm512_set1_pd(t), one = _mm512_set1_pd(1.0);
    const __m512d dbPerNeper = _mm512_set1_pd(kDbPerNeper);
    const __m512d neperPerDb = _mm512_set1_pd(kNeperPerDb);
    const KneeVector512 knee = {_mm512_set1_pd(k.s), _mm512_set1_pd(k.x0), _mm512_set1_pd(k.x1),
                                _mm512_set1_pd(k.cy), _mm512_set1_pd(k.cy2)};
    for (int32_t i = 0; i < n; i += 8) {
        const int32_t m = std::min<int32_t>(8, n - i);
        const __mmask8 lanes = static_cast<__mmask8>((1u << m) - 1u);
        // The missing lanes of a short group hold its first sample, as in the AVX2 form.
        __m512d x = _mm512_mask_loadu_pd(_mm512_set1_pd(in[i]), lanes, in + i);
        // maxpd gives its second operand where the first is not above it, NaN included.
        x = zefta512Max(x, minLevel);
        const __mmask8 unity = _mm512_cmp_pd_mask(x, edges, Downward ? _CMP_GE_OQ : _CMP_LE_OQ);
        __m512d gainDb = _mm512_setzero_pd();
        if (unity != 0xFF) {
            const __m512d db = _mm512_mul_pd(dbPerNeper, forms.log8(x));
            const __m512d level = Downward ? _mm512_sub_pd(thresholds, db) : _mm512_sub_pd(db, thresholds);
            gainDb = _mm512_maskz_mov_pd(static_cast<__mmask8>(~unity), kneeGainDb512(knee, level));
        }
        _mm512_mask_storeu_pd(out + i, lanes, gainDb);
    }
    for (int32_t i = 0; i < n; i += 8) {
        const int32_t m = std::min<int32_t>(8, n - i);
        const __mmask8 lanes = static_cast<__mmask8>((1u << m) - 1u);
        const __m512d gainDb = _mm512_maskz_loadu_pd(lanes, out + i);
        const __mmask8 unity = _mm512_cmp_pd_mask(gainDb, _mm512_setzero_pd(), _CMP_EQ_OQ);
        __m512d gain = one;
        if (unity != 0xFF) {
            gain = forms.exp8(_mm512_mul_pd(neperPerDb, gainDb));
            if (Inverse) gain = _mm512_div_pd(one, gain);
            gain = _mm512_mask_mov_pd(gain, unity, one);
        }
        _mm512_mask_storeu_pd(out + i, lanes, gain);
    }
}
#endif

// Operands: gain out, curve, level in. Downward forms measure the level below the threshold;
// inverse forms return the reciprocal gain.
//
// Below the knee (above it for the downward forms) the gain is exactly 1. Levels that are
// there by more than the margin are found by one comparison against the matching linear level;
// the rest take the logarithm, and a gain of exactly 0 dB gives exactly 1 without the
// exponential. Both give the value the full computation gives.
//
// On CPUs with AVX-512 or AVX2 the vector forms above do the work; elsewhere (and where those
// forms are not built) the C library's scalar logarithm and exponential, one sample at a time.
template <bool Downward, bool Inverse>
void gainComputer(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    const auto* curve = reinterpret_cast<const ZEFTAGainCurve*>(call->opData[1]);
    const double* in = call->opData[2];
    const ZEFTAKneeShape k = curve->shape;
    const double t = curve->threshold;
    // Unity while x <= edge (x >= edge for the downward forms). A NaN edge matches nothing.
    const double edgeDb = Downward ? t - k.x0 + kUnityMarginDb : t + k.x0 - kUnityMarginDb;
    const double edge = std::exp(kNeperPerDb * edgeDb);
#if defined(QEL_ZEFTA_GAIN_VECTOR)
    if (zeftaCpuHasAvx512()) {
        gainComputerAvx512<Downward, Inverse>(k, t, edge, in, out, n);
        return;
    }
    if (zeftaCpuHasAvx2()) {
        gainComputerAvx2<Downward, Inverse>(k, t, edge, in, out, n);
        return;
    }
#endif
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i] > kMinLevel ? in[i] : kMinLevel;
        if (Downward ? x >= edge : x <= edge) {
            out[i] = 1.0;
            continue;
        }
        const double db = kDbPerNeper * std::log(x);
        const double level = Downward ? t - db : db - t;
        const double gainDb = zeftaKneeGainDb(k, level);
        if (gainDb == 0.0) {
            out[i] = 1.0;
            continue;
        }
        const double gain = std::exp(kNeperPerDb * gainDb);
        out[i] = Inverse ? 1.0 / gain : gain;
    }
}

// Steps 1 to 6 of the follower init: shapes, halved times, stage coefficients, weights.
void envelopeDesign(ZEFTAEnvelopeState* st, double fs) {
    const double e = st->feedback ? 2.0 : 1.0;
    auto shape = [e](int32_t mode, double* pair) {
        if (mode == 0) {
            pair[0] = 1.0, pair[1] = 0.0;
            return e;
        }
        if (mode == 1) {
            pair[0] = 0.0, pair[1] = 1.0;
            return e;
        }
        pair[0] = 1.0, pair[1] = -1.0;
        return e / 2.0;
    };
    const double ga = shape(st->attackMode, st->attackShape);
    const double gr = shape(st->releaseMode, st->releaseShape);
    st->attackTime /= 2.0;
    st->releaseTime /= 2.0;
    const double spread[4] = {0.25, 0.5, 1.0, 2.0};
    for (int k = 0; k < 4; ++k) {
        const double attack = std::min(pi, 2.0 * pi / (fs * ga * spread[k] * st->attackTime));
        double release = 2.0 * pi / (fs * gr * spread[k] * st->releaseTime);
        // A release time (or rate) of 0 gives an infinite frequency, whose cosine is NaN:
        // such a stage releases at once, as an attack time of 0 attacks at once.
        if (!std::isfinite(release)) release = pi;
        st->coef[2 * k] = onePoleCoef(attack);
        st->coef[2 * k + 1] = onePoleCoef(release);
    }
    // Punch weights: row entries for j = 0 ... 5, blended by a raised cosine at t = F - j.
    static constexpr int kRows[3][6] = {{1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0}};
    const double f = 6.0 * st->punch - 0.5;
    for (int w = 0; w < 3; ++w) {
        double weight;
        if (!(f >= 0.0)) {
            weight = w == 0 ? 1.0 : 0.0;
        } else if (f >= 5.0) {
            weight = 0.0;
        } else {
            const int j = static_cast<int>(f);
            const double t = f - j;
            const int from = kRows[w][j], to = kRows[w][j + 1];
            if (from == to) {
                weight = from;
            } else if (from == 1) {
                weight = 0.5 + 0.5 * std::cos(pi * t);
            } else {
                weight = 0.5 - 0.5 * std::cos(pi * t);
            }
        }
        st->weight[w] = weight;
    }
    st->norm = 1.0 / (1.0 + st->weight[0] + st->weight[1] + st->weight[2]);
}

void envelopeClear(ZEFTAEnvelopeState* st) {
    const double start = st->startHigh ? 1.0 : 0.0;
    std::fill_n(st->level, 4, start);
    st->envelope = start;
}

// Levels that are no longer finite start again from the cleared state (see zeftaAllFinite).
void settleEnvelope(ZEFTAEnvelopeState* st) {
    if (!zeftaAllFinite(st->level[0], st->level[1], st->level[2], st->level[3], st->envelope)) envelopeClear(st);
}

// Follower direction and stage-1 hold of the process kernels.
enum class Follow { Rising, Falling, FallingHold };

// Bound of a stage's reciprocal input: an input too small to invert (subnormal) still gives a
// level of 0 a shape of 0, as the quotient did. A NaN input keeps its NaN.
constexpr double kLargestReciprocal = std::numeric_limits<double>::max();

// The reciprocal a stage of follower F takes of its input v for the shape whose divisor v
// alone decides: 1 / v for the falling forms' release (level / v), 1 / (guard + v) for the
// rising form's attack (level / (guard + v)). Taken ahead of the stage, it keeps the division
// out of the stage's recursion.
template <Follow F>
double stageReciprocal(double v) {
    const double r = 1.0 / (F == Follow::Rising ? kGuard + v : v);
    return kLargestReciprocal < r ? kLargestReciprocal : r;
}

// The stages of the one-channel follower. Coefficients and shapes live in members.
//
// A stage moves its level L towards its input v by (v - L) rate max(minRate, shape). In the
// ratio form, a step whose shape is above the minimum rate is expanded so that the stage's
// recursion waits on fewer operations:
//     falling release  L' = L ((1 + rate) - rate r L)                 r = 1 / v
//     falling attack   L' = (L - rate v) + rate v (v + guard) / (guard + L)
//     rising attack    L' = L ((1 + rate v r) - rate r L)             r = 1 / (guard + v)
// The reciprocal r depends on the input alone and is taken ahead (stageReciprocal); the
// expansions differ from the step as written by roundings only. A falling attack from a level
// beyond 1e150 overflows (the state then starts again from rest, see settleEnvelope). The
// rising release, steps at the minimum rate and the general form take the step as written
// (the general form with r in place of the division by the input).
template <Follow F, bool Ratio>
struct FollowerStages {
    double c[8];
    double a0, a1, r0, r1, minRate;

    explicit FollowerStages(const ZEFTAEnvelopeState* st)
        : a0(st->attackShape[0]), a1(st->attackShape[1]), r0(st->releaseShape[0]), r1(st->releaseShape[1]),
          minRate(st->minimumRate) {
        std::copy_n(st->coef, 8, c);
    }

    // Stage k's level after input v, whose stageReciprocal is rv; h is the hold level (stage 1
    // of the holding form).
    template <int K>
    double run(double v, double rv, double level, double h) const {
        double shape, rate;
        if constexpr (F == Follow::Rising) {
            if (v >= level) [[unlikely]] {
                rate = c[2 * K];
                if constexpr (Ratio) {
                    shape = level * rv;
                    if (shape > minRate) [[likely]] return level * ((1.0 + rate * (v * rv)) - rate * rv * level);
                } else {
                    shape = a1 * level * rv + a0;
                }
            } else {
                shape = Ratio ? v / level : r1 * v / level + r0;
                rate = c[2 * K + 1];
            }
        } else {
            if (v <= level) [[unlikely]] {
                rate = c[2 * K];
                if constexpr (Ratio) {
                    const double d = kGuard + level;
                    if (v > minRate * d) [[likely]] {
                        const double av = rate * v;
                        return (level - av) + av * (v + kGuard) / d;
                    }
                    shape = v / d;
                } else {
                    shape = a1 * v / (kGuard + level) + a0;
                }
            } else {
                rate = c[2 * K + 1];
                if constexpr (F == Follow::FallingHold && K == 0) {
                    if (!(h >= level)) rate = 0.0;
                }
                if constexpr (Ratio) {
                    shape = level * rv;
                    if (shape > minRate) [[likely]] return level * ((1.0 + rate) - rate * rv * level);
                } else {
                    shape = r1 * level * rv + r0;
                }
            }
        }
        // The step times the rate is ready before the shape is: multiplying by the shape last
        // keeps one multiply out of the stage's recursion.
        return level + (v - level) * rate * std::max(minRate, shape);
    }

    // run<K> taking the reciprocal itself.
    template <int K>
    double run(double v, double level, double h) const {
        return run<K>(v, stageReciprocal<F>(v), level, h);
    }
};

// Stores the reciprocals (stageReciprocal) of four stage inputs at r[0 ... 3]. With SSE2, two
// divisions of two.
template <Follow F>
void storeStageReciprocals(double* r, double v0, double v1, double v2, double v3) {
#if defined(QEL_ZEFTA_LANES)
    __m128d x = _mm_set_pd(v1, v0), y = _mm_set_pd(v3, v2);
    if constexpr (F == Follow::Rising) {
        const __m128d guard = _mm_set1_pd(kGuard);
        x = _mm_add_pd(guard, x);
        y = _mm_add_pd(guard, y);
    }
    const __m128d one = _mm_set1_pd(1.0), largest = _mm_set1_pd(kLargestReciprocal);
    // minpd gives its second operand unless the first is below it, as stageReciprocal does.
    _mm_storeu_pd(r, _mm_min_pd(largest, _mm_div_pd(one, x)));
    _mm_storeu_pd(r + 2, _mm_min_pd(largest, _mm_div_pd(one, y)));
#else
    r[0] = stageReciprocal<F>(v0);
    r[1] = stageReciprocal<F>(v1);
    r[2] = stageReciprocal<F>(v2);
    r[3] = stageReciprocal<F>(v3);
#endif
}

// Samples per pass of the pipelined follower (the length of its level buffers on the stack).
constexpr int32_t kFollowPass = 256;
// Steps between two stages of the pipelined follower. A stage's input reciprocal takes a
// division and a trip through memory after the stage before has given the input; with the
// stages this far apart, that is done before the stage reaches the sample.
constexpr int32_t kFollowSkew = 4;
// Reciprocal sets in flight: a power of two, at least kFollowSkew.
constexpr int32_t kFollowRing = 4;
static_assert(kFollowRing >= kFollowSkew && (kFollowRing & (kFollowRing - 1)) == 0);

// The stages of the one-channel follower without feedback as a pipeline: in step t stage k
// takes sample t - S k (S = kFollowSkew), from what stage k - 1 gave in step t - S. The inputs
// the four stages take in step t are thus known by the end of step t - S, and their
// reciprocals are taken together then, off the stages' recursions; they wait in memory, which
// leaves the registers to the levels. Stage k's level after sample j goes to to[k][j] (to[0]
// may be `in`: in[j] is read before to[0][j] is written); the weighted sum is the caller's,
// over whole buffers.
template <Follow F, bool Ratio>
void followSkewed(int32_t n, double (&level)[4], const FollowerStages<F, Ratio>& stage, const double* in,
                  const double* hold, double* const (&to)[4]) {
    constexpr int32_t S = kFollowSkew;
    double l0 = level[0], l1 = level[1], l2 = level[2], l3 = level[3];
    alignas(16) double pending[kFollowRing][4];
    auto sample = [&](int32_t j) { return j < n ? in[j] : 1.0; };
    for (int32_t t = 0; t < S; ++t) storeStageReciprocals<F>(pending[t], sample(t), l0, l1, l2);
    // Stage k works in steps S k ... n - 1 + S k; only the first and the last 3 S steps leave some out.
    auto step = [&]<bool Full>(int32_t t) {
        const double* r = pending[t & (kFollowRing - 1)];
        if (Full || (t >= 3 * S && t < n + 3 * S))
            to[3][t - 3 * S] = l3 = stage.template run<3>(to[2][t - 3 * S], r[3], l3, 0.0);
        if (Full || (t >= 2 * S && t < n + 2 * S))
            to[2][t - 2 * S] = l2 = stage.template run<2>(to[1][t - 2 * S], r[2], l2, 0.0);
        if (Full || (t >= S && t < n + S)) to[1][t - S] = l1 = stage.template run<1>(to[0][t - S], r[1], l1, 0.0);
        if (Full || t < n) {
            const double h = F == Follow::FallingHold ? hold[t] : 0.0;
            to[0][t] = l0 = stage.template run<0>(in[t], r[0], l0, h);
        }
        storeStageReciprocals<F>(pending[(t + S) & (kFollowRing - 1)], sample(t + S), l0, l1, l2);
    };
    int32_t t = 0;
    for (; t < std::min<int32_t>(3 * S, n); ++t) step.template operator()<false>(t);
    for (; t < n; ++t) step.template operator()<true>(t);
    for (; t < n + 3 * S; ++t) step.template operator()<false>(t);
    level[0] = l0;
    level[1] = l1;
    level[2] = l2;
    level[3] = l3;
}

#if defined(QEL_ZEFTA_LANES)

#define QEL_FOLLOW_AVX2 __attribute__((target("avx2")))
// The pipeline and its steps, inlined into the AVX2 form and into the FMA form (followLanes).
#define QEL_FOLLOW_STEP __attribute__((target("avx2"), always_inline))

bool gFollowBaselineForTests = false;

// The multiply-adds on the levels' recursions of the AVX2 followers: rounded twice
// (FollowPlainOps), or once where the processor fuses them (FollowFusedOps, built for FMA and
// inlined only into the FMA form). Fused, an expanded step L (c - a L) waits on the multiply-add
// and a multiply rather than on a multiply, a subtract and a multiply (the falling release, see
// `released`, on a multiply and the multiply-add after its reciprocal), and the general step
// L + s max(minRate, shape) on one operation after the shape rather than two; the rising
// attack's 1 + rate v r, which waits for the reciprocal r a stage takes of the level the stage
// before gave, on one operation after r rather than three.
struct FollowPlainOps {
    // c - a b
    QEL_FOLLOW_STEP static __m256d nmadd(__m256d a, __m256d b, __m256d c) {
        return _mm256_sub_pd(c, _mm256_mul_pd(a, b));
    }
    // a b + c
    QEL_FOLLOW_STEP static __m256d madd(__m256d a, __m256d b, __m256d c) {
        return _mm256_add_pd(_mm256_mul_pd(a, b), c);
    }
    // 1 + rate (v r), as FollowerStages::run takes it
    QEL_FOLLOW_STEP static __m256d growth(__m256d one, __m256d rate, __m256d v, __m256d r) {
        return _mm256_add_pd(one, _mm256_mul_pd(rate, _mm256_mul_pd(v, r)));
    }
    // The expanded release L ((1 + rate) - rate r L), as FollowerStages::run takes it; grow is
    // 1 + rate.
    QEL_FOLLOW_STEP static __m256d released(__m256d level, __m256d r, __m256d rate, __m256d grow) {
        return _mm256_mul_pd(level, nmadd(_mm256_mul_pd(rate, r), level, grow));
    }
};
struct FollowFusedOps {
    __attribute__((target("avx2,fma"))) static __m256d nmadd(__m256d a, __m256d b, __m256d c) {
        return _mm256_fnmadd_pd(a, b, c);
    }
    __attribute__((target("avx2,fma"))) static __m256d madd(__m256d a, __m256d b, __m256d c) {
        return _mm256_fmadd_pd(a, b, c);
    }
    // 1 + (rate v) r
    __attribute__((target("avx2,fma"))) static __m256d growth(__m256d one, __m256d rate, __m256d v, __m256d r) {
        return _mm256_fmadd_pd(_mm256_mul_pd(rate, v), r, one);
    }
    // The expanded release as (1 + rate) L - (rate L) (r L): the reciprocal r of the stage's
    // input, which the level the stage before gave decides, reaches the level after a
    // multiply and the multiply-add instead of two multiplies and the multiply-add.
    __attribute__((target("avx2,fma"))) static __m256d released(__m256d level, __m256d r, __m256d rate,
                                                                __m256d grow) {
        return _mm256_fnmadd_pd(_mm256_mul_pd(rate, level), _mm256_mul_pd(r, level), _mm256_mul_pd(grow, level));
    }
};

// The four stages of one follower as the four lanes of an AVX2 vector (lane k: stage k), with
// the operations of FollowerStages::run per lane in its order: the branches become masks, as in
// FollowerLaneStages, and blends pick what the branch would have given. The falling forms take
// their attack's divisions only in steps where a lane attacks.
//
// The falling ratio forms (kTracksDivisor) carry each stage's attack divisor d = guard + L
// from step to step beside the level: an expanded attack step gives both L' = (L - av) + q and
// d' = (d - av) + q from the one quotient q = av (v + guard) / d, so the attack's recursion
// waits on the division and an add, not on the add that formed d as well (the stages attack
// for long runs behind a compander's gain, a third of their steps, where some stage attacks in
// most steps). Every other step takes d' = guard + L'. The carried d differs from guard + L by
// roundings only, so these forms differ from the baseline's by roundings: each step's relative
// rounding shrinks with the stage's contraction, which keeps the levels within 1e-13 of it.
template <Follow F, bool Ratio>
struct FollowerStageLanes {
    static constexpr bool kTracksDivisor = Ratio && F != Follow::Rising;
    __m256d attackRate, releaseRate, a0, a1, r0, r1, minRate, guard, one, largest;
    __m256d notHeld;  // all ones in lanes 1 to 3: only stage 1 of the holding form holds

    FollowerStageLanes() = default;
    QEL_FOLLOW_AVX2 explicit FollowerStageLanes(const ZEFTAEnvelopeState* st)
        : attackRate(_mm256_set_pd(st->coef[6], st->coef[4], st->coef[2], st->coef[0])),
          releaseRate(_mm256_set_pd(st->coef[7], st->coef[5], st->coef[3], st->coef[1])),
          a0(_mm256_set1_pd(st->attackShape[0])),
          a1(_mm256_set1_pd(st->attackShape[1])),
          r0(_mm256_set1_pd(st->releaseShape[0])),
          r1(_mm256_set1_pd(st->releaseShape[1])),
          minRate(_mm256_set1_pd(st->minimumRate)),
          guard(_mm256_set1_pd(kGuard)),
          one(_mm256_set1_pd(1.0)),
          largest(_mm256_set1_pd(kLargestReciprocal)),
          notHeld(_mm256_castsi256_pd(_mm256_set_epi64x(-1, -1, -1, 0))) {}

    // mask ? a : b per lane.
    QEL_FOLLOW_STEP static __m256d pick(__m256d mask, __m256d a, __m256d b) { return _mm256_blendv_pd(b, a, mask); }

    // The quotients of the stage reciprocals (stageReciprocal) of the inputs v, before their bound:
    // run bounds them, off the path of the steps that take the quotient as it is.
    QEL_FOLLOW_STEP __m256d reciprocal(__m256d v) const {
        return _mm256_div_pd(one, F == Follow::Rising ? _mm256_add_pd(guard, v) : v);
    }

    // The stages' levels after inputs v with reciprocal quotients rq (see reciprocal), their
    // stage reciprocals rv; h holds the hold level in lane 0. The releasing steps of the falling
    // ratio forms and the rising ratio form's attack take rq where every lane's is within the
    // bound (rq = rv there), which keeps the bound out of the path from the level the stage
    // before gave, through its reciprocal, to this stage's level.
    // With kTracksDivisor, d holds the stages' attack divisors (guard + level) and moves on with
    // the levels; the other forms leave it alone. In the first and last steps of a pass the
    // lanes set in outside are outside their samples and their levels are dropped: they
    // count as taking the usual expanded step, so that they never send the others down the
    // general step (a lane's level never depends on which step form the others took). Ops gives
    // the multiply-adds on the levels' recursion (FollowPlainOps, FollowFusedOps).
    template <class Ops>
    QEL_FOLLOW_STEP __m256d run(__m256d v, __m256d rq, __m256d level, __m256d& d, __m256d h, __m256d outside,
                                bool releaseFirst) const {
        const __m256d rv = _mm256_min_pd(largest, rq);
        const __m256d bounded = _mm256_or_pd(_mm256_cmp_pd(rq, largest, _CMP_LE_OQ), outside);
        __m256d attack, shape, expanded{}, full{};
        __m256d release = releaseRate;
        if constexpr (F == Follow::FallingHold)
            release = _mm256_and_pd(_mm256_or_pd(_mm256_cmp_pd(h, level, _CMP_GE_OS), notHeld), release);
        if constexpr (kTracksDivisor) {
            // Every stage expanding (the usual case): the releasing stages' expanded step, which
            // keeps their recursion to a multiply, a subtract and a multiply, and the attacking
            // stages' from the carried divisor, without waiting for the general step's division
            // and the five operations after it. With releaseFirst (one channel) a step where
            // every stage releases (the most frequent) tests that alone, before the attack's
            // test; two channels' steps, whose recursions overlap, run faster with the joint
            // test first.
            __m256d falls = _mm256_cmp_pd(v, level, _CMP_LE_OS);
            __m256d expands = _mm256_cmp_pd(_mm256_mul_pd(level, rq), minRate, _CMP_GT_OS);
            falls = _mm256_andnot_pd(outside, falls);
            expands = _mm256_or_pd(expands, outside);
            const __m256d released = Ops::released(level, rq, release, _mm256_add_pd(one, release));
            const __m256d releasing = _mm256_andnot_pd(falls, _mm256_and_pd(expands, bounded));
            if (releaseFirst && _mm256_movemask_pd(releasing) == 0xF) [[likely]] {
                d = _mm256_add_pd(guard, released);
                return released;
            }
            const __m256d attacks = _mm256_cmp_pd(v, _mm256_mul_pd(minRate, d), _CMP_GT_OS);
            if (_mm256_movemask_pd(_mm256_or_pd(_mm256_and_pd(falls, attacks), releasing)) == 0xF) [[likely]] {
                if (!releaseFirst && _mm256_movemask_pd(falls) == 0) [[likely]] {
                    d = _mm256_add_pd(guard, released);
                    return released;
                }
                const __m256d av = _mm256_mul_pd(attackRate, v);
                const __m256d q = _mm256_div_pd(_mm256_mul_pd(av, _mm256_add_pd(v, guard)), d);
                d = pick(falls, _mm256_add_pd(_mm256_sub_pd(d, av), q), _mm256_add_pd(guard, released));
                return pick(falls, _mm256_add_pd(_mm256_sub_pd(level, av), q), released);
            }
        }
        if constexpr (Ratio && F == Follow::Rising) {
            // Every stage taking its expanded step in the usual direction (the attack): the step
            // alone, which keeps the recursion to a multiply, a subtract and a multiply.
            __m256d usual = _mm256_cmp_pd(v, level, _CMP_GE_OS);
            __m256d expands = _mm256_cmp_pd(_mm256_mul_pd(level, rq), minRate, _CMP_GT_OS);
            usual = _mm256_or_pd(usual, outside);
            expands = _mm256_and_pd(_mm256_or_pd(expands, outside), bounded);
            if (_mm256_movemask_pd(usual) == 0xF && _mm256_movemask_pd(expands) == 0xF) [[likely]] {
                const __m256d grow = Ops::growth(one, attackRate, v, rq);
                const __m256d rateRv = _mm256_mul_pd(attackRate, rq);
                return _mm256_mul_pd(level, Ops::nmadd(rateRv, level, grow));
            }
        }
        if constexpr (F == Follow::Rising) {
            attack = _mm256_cmp_pd(v, level, _CMP_GE_OS);
            const __m256d product = _mm256_mul_pd(Ratio ? level : _mm256_mul_pd(a1, level), rv);
            const __m256d quotient = _mm256_div_pd(Ratio ? v : _mm256_mul_pd(r1, v), level);
            shape = pick(attack, product, quotient);
            if constexpr (Ratio) {
                const __m256d rate = attackRate;
                const __m256d grow = Ops::growth(one, rate, v, rv);
                expanded = _mm256_mul_pd(level, Ops::nmadd(_mm256_mul_pd(rate, rv), level, grow));
                full = _mm256_and_pd(attack, _mm256_cmp_pd(product, minRate, _CMP_GT_OS));
            }
        } else {
            attack = _mm256_cmp_pd(v, level, _CMP_LE_OS);
            attack = _mm256_andnot_pd(outside, attack);
            const __m256d product = _mm256_mul_pd(Ratio ? level : _mm256_mul_pd(r1, level), rv);
            if (_mm256_movemask_pd(attack) == 0) [[likely]] {
                shape = product;
                if constexpr (Ratio) {
                    const __m256d grow = _mm256_add_pd(one, release);
                    const __m256d rateRv = _mm256_mul_pd(release, rv);
                    expanded = _mm256_mul_pd(level, Ops::nmadd(rateRv, level, grow));
                    full = _mm256_cmp_pd(product, minRate, _CMP_GT_OS);
                }
            } else {
                const __m256d divisor = kTracksDivisor ? d : _mm256_add_pd(guard, level);
                const __m256d quotient = _mm256_div_pd(Ratio ? v : _mm256_mul_pd(a1, v), divisor);
                shape = pick(attack, quotient, product);
                if constexpr (Ratio) {
                    const __m256d grow = _mm256_add_pd(one, release);
                    const __m256d av = _mm256_mul_pd(attackRate, v);
                    const __m256d fullAttack =
                        _mm256_and_pd(attack, _mm256_cmp_pd(v, _mm256_mul_pd(minRate, divisor), _CMP_GT_OS));
                    const __m256d rateRv = _mm256_mul_pd(release, rv);
                    const __m256d q = _mm256_div_pd(_mm256_mul_pd(av, _mm256_add_pd(v, guard)), divisor);
                    const __m256d released = _mm256_mul_pd(level, Ops::nmadd(rateRv, level, grow));
                    expanded = pick(fullAttack, _mm256_add_pd(_mm256_sub_pd(level, av), q), released);
                    const __m256d expands = _mm256_cmp_pd(product, minRate, _CMP_GT_OS);
                    full = _mm256_or_pd(fullAttack, _mm256_andnot_pd(attack, expands));
                }
            }
        }
        if constexpr (!Ratio) shape = _mm256_add_pd(shape, pick(attack, a0, r0));
        const __m256d rate = pick(attack, attackRate, release);
        const __m256d step = _mm256_mul_pd(_mm256_sub_pd(v, level), rate);
        const __m256d next = Ops::madd(step, _mm256_max_pd(shape, minRate), level);
        if constexpr (!Ratio) return next;
        const __m256d picked = pick(full, expanded, next);
        if constexpr (kTracksDivisor) d = _mm256_add_pd(guard, picked);
        return picked;
    }
};

// followSkewed with the stages in the lanes of one vector per channel (C channels side by side,
// each its own recursion): in step t lane k takes sample t - S k from what lane k - 1 gave in
// step t - S, whose reciprocals are taken in step t - S, off the levels' recursion. Lanes outside
// their samples (the first and the last 3 S steps) keep their level. One channel's levels go
// to their stages' rows, lane k of step t to steps[c][k][t] (stage k's level after sample j is
// steps[c][k][j + S k]), so that the samples' weighted sums read each stage's levels four at a
// time; two channels' go a step at a time, step t's four at steps[c] + 4 t (stage k's level
// after sample j at steps[c] + 4 (j + S k) + k), which keeps their steps' stores to one each
// (the rows ran slower there).
// Three steps of skew cover the reciprocal's path (permute, blend, division, bound) behind the
// levels' recursion; a fourth lengthens every pass's drain by 3 steps (44 steps against 41 at
// 32 frames) and keeps two more vectors per channel in flight, and runs slower at every length.
constexpr int32_t kFollowLaneSkew = 3;
constexpr int32_t kFollowLaneSteps = kFollowPass + 3 * kFollowLaneSkew;

template <Follow F, bool Ratio, int C, class Ops>
QEL_FOLLOW_STEP inline void followStageLanes(int32_t n, double* const (&level)[C], __m256d (&divisor)[C],
                                             const FollowerStageLanes<F, Ratio> (&stage)[C], const double* (&in)[C],
                                             const double* (&hold)[C], double (&steps)[C][4][kFollowLaneSteps]) {
    constexpr int32_t S = kFollowLaneSkew;
    __m256d l[C], d[C];
    // The inputs and reciprocals of steps t to t + S - 1, in registers. One channel's stay in
    // place: step t's in place t mod S, which step t fills again for step t + S, the steps
    // running S at a time so that every place is known when compiled and nothing moves between
    // them. Two channels' (twice the vectors, which that form keeps in memory instead, and runs
    // slower) move down one place a step, step t's first, one step at a time.
    __m256d pendingV[S][C], pendingR[S][C];
    constexpr bool kPlaced = C == 1;
    for (int c = 0; c < C; ++c) {
        l[c] = _mm256_loadu_pd(level[c]);
        d[c] = divisor[c];
        const __m256d first = _mm256_permute4x64_pd(l[c], 0x90);  // (l0, l0, l1, l2)
        for (int32_t t = 0; t < S; ++t) {
            pendingV[t][c] = _mm256_blend_pd(first, _mm256_set1_pd(t < n ? in[c][t] : 1.0), 0x1);
            pendingR[t][c] = stage[c].reciprocal(pendingV[t][c]);
        }
    }
    const __m256d laneStart = _mm256_set_pd(3 * S, 2 * S, S, 0);
    const __m256d laneEnd = _mm256_add_pd(laneStart, _mm256_set1_pd(n));
    const int32_t total = n + 3 * S;
    // Step t (place P = t mod S). Edge steps are those of the first and the last 3 S, where
    // lanes outside their samples keep their level, and those whose next input lies past the
    // block's end.
    auto step = [&]<bool Edge, int32_t P>(int32_t t) QEL_FOLLOW_STEP {
        const int32_t ahead = t + S;
        __m256d outside{};
        if constexpr (Edge) {
            const __m256d at = _mm256_set1_pd(t);
            outside = _mm256_or_pd(_mm256_cmp_pd(at, laneStart, _CMP_LT_OQ), _mm256_cmp_pd(at, laneEnd, _CMP_GE_OQ));
        }
        for (int c = 0; c < C; ++c) {
            const __m256d h = F == Follow::FallingHold && t < n ? _mm256_set1_pd(hold[c][t]) : _mm256_setzero_pd();
            __m256d nextDivisor = d[c];
            __m256d next = stage[c].template run<Ops>(pendingV[kPlaced ? P : 0][c], pendingR[kPlaced ? P : 0][c], l[c],
                                        nextDivisor, h, outside, kPlaced);
            if (Edge && (t < 3 * S || t >= n)) {
                next = _mm256_blendv_pd(next, l[c], outside);
                nextDivisor = _mm256_blendv_pd(nextDivisor, d[c], outside);
            }
            l[c] = next;
            d[c] = nextDivisor;
            if constexpr (kPlaced) {
                const __m128d low = _mm256_castpd256_pd128(next), high = _mm256_extractf128_pd(next, 1);
                _mm_storel_pd(&steps[c][0][t], low);
                _mm_storeh_pd(&steps[c][1][t], low);
                _mm_storel_pd(&steps[c][2][t], high);
                _mm_storeh_pd(&steps[c][3][t], high);
            } else {
                _mm256_store_pd(&steps[c][0][0] + 4 * t, next);
            }
            const double x = !Edge || ahead < n ? in[c][ahead] : 1.0;
            const __m256d v = _mm256_blend_pd(_mm256_permute4x64_pd(next, 0x90), _mm256_set1_pd(x), 0x1);
            if constexpr (!kPlaced) {
                for (int32_t s = 0; s + 1 < S; ++s) {
                    pendingV[s][c] = pendingV[s + 1][c];
                    pendingR[s][c] = pendingR[s + 1][c];
                }
            }
            pendingV[kPlaced ? P : S - 1][c] = v;
            pendingR[kPlaced ? P : S - 1][c] = stage[c].reciprocal(v);
        }
    };
    // S steps from t (a multiple of S), those at total and beyond left out.
    auto steps3 = [&]<bool Edge>(int32_t t) QEL_FOLLOW_STEP {
        static_assert(S == 3);
        step.template operator()<Edge, 0>(t);
        if (Edge && t + 1 >= total) return;
        step.template operator()<Edge, 1>(t + 1);
        if (Edge && t + 2 >= total) return;
        step.template operator()<Edge, 2>(t + 2);
    };
    // Steps 3 S ... n - S - 1 are inner ones: the first edge steps, then the inner ones (S at a
    // time in the one-channel form), then the rest as edge steps.
    if constexpr (kPlaced) {
        const int32_t innerEnd = n - S > 3 * S ? 3 * S + (n - S - 3 * S) / S * S : 3 * S;
        int32_t t = 0;
        for (; t < 3 * S; t += S) steps3.template operator()<true>(t);
        for (; t < innerEnd; t += S) steps3.template operator()<false>(t);
        for (; t < total; t += S) steps3.template operator()<true>(t);
    } else {
        const int32_t innerEnd = std::max(3 * S, n - S);
        int32_t t = 0;
        for (; t < 3 * S; ++t) step.template operator()<true, 0>(t);
        for (; t < innerEnd; ++t) step.template operator()<false, 0>(t);
        for (; t < total; ++t) step.template operator()<true, 0>(t);
    }
    for (int c = 0; c < C; ++c) {
        _mm256_storeu_pd(level[c], l[c]);
        divisor[c] = d[c];
    }
}

// The follower without feedback of C channels on AVX2 (each channel's operands apart from the
// others'), pass by pass: the levels of a pass, then each sample's weighted sum of the stages'
// levels in the plain loop's order. Ops: see FollowPlainOps.
template <Follow F, bool Ratio, int C, class Ops>
QEL_FOLLOW_STEP inline void followLanesWith(int32_t n, double* const (&l)[C], const ZEFTAEnvelopeState* const (&st)[C],
                                            const double* const (&in)[C], const double* const (&hold)[C],
                                            double* const (&out)[C]) {
    FollowerStageLanes<F, Ratio> stage[C];
    constexpr int32_t S = kFollowLaneSkew;
    alignas(32) double steps[C][4][kFollowLaneSteps];
    // The stages' attack divisors (see FollowerStageLanes) carry over from pass to pass.
    __m256d divisor[C];
    for (int c = 0; c < C; ++c) {
        stage[c] = FollowerStageLanes<F, Ratio>(st[c]);
        divisor[c] = _mm256_add_pd(_mm256_set1_pd(kGuard), _mm256_loadu_pd(l[c]));
    }
    for (int32_t i = 0; i < n; i += kFollowPass) {
        const int32_t m = std::min(kFollowPass, n - i);
        const double* from[C];
        const double* held[C];
        for (int c = 0; c < C; ++c) {
            from[c] = in[c] + i;
            held[c] = F == Follow::FallingHold ? hold[c] + i : nullptr;
        }
        followStageLanes<F, Ratio, C, Ops>(m, l, divisor, stage, from, held, steps);
        for (int c = 0; c < C; ++c) {
            const double w0 = st[c]->weight[0], w1 = st[c]->weight[1], w2 = st[c]->weight[2], norm = st[c]->norm;
            double* to = out[c] + i;
            if constexpr (C != 1) {
                const double* at = &steps[c][0][0];
                for (int32_t j = 0; j < m; ++j)
                    to[j] = (w0 * at[4 * j] + w1 * at[4 * (j + S) + 1] + w2 * at[4 * (j + 2 * S) + 2] +
                             at[4 * (j + 3 * S) + 3]) *
                            norm;
                continue;
            }
            const double* s0 = steps[c][0];
            const double* s1 = steps[c][1] + S;
            const double* s2 = steps[c][2] + 2 * S;
            const double* s3 = steps[c][3] + 3 * S;
            // Four samples at a time, each lane with the operations of the one-sample tail.
            const __m256d v0 = _mm256_set1_pd(w0), v1 = _mm256_set1_pd(w1), v2 = _mm256_set1_pd(w2);
            const __m256d vn = _mm256_set1_pd(norm);
            int32_t j = 0;
            for (; j + 4 <= m; j += 4) {
                const __m256d sum = _mm256_add_pd(
                    _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(v0, _mm256_loadu_pd(s0 + j)),
                                                _mm256_mul_pd(v1, _mm256_loadu_pd(s1 + j))),
                                  _mm256_mul_pd(v2, _mm256_loadu_pd(s2 + j))),
                    _mm256_loadu_pd(s3 + j));
                _mm256_storeu_pd(to + j, _mm256_mul_pd(sum, vn));
            }
            for (; j < m; ++j) to[j] = (w0 * s0[j] + w1 * s1[j] + w2 * s2[j] + s3[j]) * norm;
        }
    }
}

template <Follow F, bool Ratio, int C>
QEL_FOLLOW_AVX2 void followLanesAvx2(int32_t n, double* const (&l)[C], const ZEFTAEnvelopeState* const (&st)[C],
                                     const double* const (&in)[C], const double* const (&hold)[C],
                                     double* const (&out)[C]) {
    followLanesWith<F, Ratio, C, FollowPlainOps>(n, l, st, in, hold, out);
}

template <Follow F, bool Ratio, int C>
__attribute__((target("avx2,fma"))) void followLanesFma(int32_t n, double* const (&l)[C],
                                                        const ZEFTAEnvelopeState* const (&st)[C],
                                                        const double* const (&in)[C],
                                                        const double* const (&hold)[C], double* const (&out)[C]) {
    followLanesWith<F, Ratio, C, FollowFusedOps>(n, l, st, in, hold, out);
}

// followLanesWith in the FMA form where the processor has FMA, else in the AVX2 form. The one-
// and two-channel calls ask the same question, so that they agree bit for bit on every
// processor. False where the processor has no AVX2.
template <Follow F, bool Ratio, int C>
bool followLanes(int32_t n, double* const (&l)[C], const ZEFTAEnvelopeState* const (&st)[C],
                 const double* const (&in)[C], const double* const (&hold)[C], double* const (&out)[C]) {
    if (gFollowBaselineForTests || !zeftaCpuHasAvx2()) return false;
    if (zeftaCpuHasFma()) {
        followLanesFma<F, Ratio, C>(n, l, st, in, hold, out);
    } else {
        followLanesAvx2<F, Ratio, C>(n, l, st, in, hold, out);
    }
    return true;
}

#undef QEL_FOLLOW_STEP
#undef QEL_FOLLOW_AVX2

#endif

// Operands: out, state, in[, hold level].
template <Follow F, bool Ratio>
void envelopeRun(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAEnvelopeState*>(call->opData[1]);
    const double* in = call->opData[2];
    const double* hold = F == Follow::FallingHold ? call->opData[3] : nullptr;

    const FollowerStages<F, Ratio> stage(st);
    double l[4];
    std::copy_n(st->level, 4, l);
    const double w[3] = {st->weight[0], st->weight[1], st->weight[2]};
    const double norm = st->norm;
    double env = st->envelope;

    if (st->feedback == 0) {
#if defined(QEL_ZEFTA_LANES)
        double* const lanesLevel[1] = {l};
        const ZEFTAEnvelopeState* const lanesState[1] = {st};
        const double* const lanesIn[1] = {in};
        const double* const lanesHold[1] = {hold};
        double* const lanesOut[1] = {out};
        if (followLanes<F, Ratio, 1>(n, lanesLevel, lanesState, lanesIn, lanesHold, lanesOut)) {
            std::copy_n(l, 4, st->level);
            st->envelope = out[n - 1];
            settleEnvelope(st);
            return;
        }
#endif
        // Stage 1's levels go to `out`, the others' to the stack, a pass at a time; each sample's
        // weighted sum is then that of the plain loop, in the same order.
        alignas(16) double levels[3][kFollowPass];
        for (int32_t i = 0; i < n; i += kFollowPass) {
            const int32_t m = std::min(kFollowPass, n - i);
            double* const to[4] = {out + i, levels[0], levels[1], levels[2]};
            followSkewed(m, l, stage, in + i, F == Follow::FallingHold ? hold + i : nullptr, to);
            for (int32_t j = 0; j < m; ++j)
                out[i + j] = (w[0] * out[i + j] + w[1] * levels[0][j] + w[2] * levels[1][j] + levels[2][j]) * norm;
        }
        env = out[n - 1];
    } else {
        for (int32_t i = 0; i < n; ++i) {
            // Feedback divides by the previous envelope; the guard keeps an envelope of 0 (the
            // start with start-high clear) from turning the input into infinity or NaN.
            const double denom = kGuard + env;
            const double h = F == Follow::FallingHold ? hold[i] / denom : 0.0;
            l[0] = stage.template run<0>(in[i] / denom, l[0], h);
            l[1] = stage.template run<1>(l[0], l[1], h);
            l[2] = stage.template run<2>(l[1], l[2], h);
            l[3] = stage.template run<3>(l[2], l[3], h);
            const double next = (w[0] * l[0] + w[1] * l[1] + w[2] * l[2] + l[3]) * norm;
            out[i] = env * next;
            env = next;
        }
    }
    std::copy_n(l, 4, st->level);
    st->envelope = env;
    settleEnvelope(st);
}

// True when the state's shapes take the ratio form (see envelopeProcess).
bool envelopeRatio(const ZEFTAEnvelopeState* st) {
    return st->attackShape[0] == 0.0 && st->attackShape[1] == 1.0 && st->releaseShape[0] == 0.0 &&
           st->releaseShape[1] == 1.0 && st->minimumRate > 0.0;
}

// The follower's kernels. With both directions in the level-ratio mode (shape pairs (0, 1))
// and a positive minimum rate, the shape is the ratio itself: multiplying by 1 changes no
// value, and adding 0 only turns -0 into +0, which the minimum rate replaces either way. That
// form leaves the multiply and the add out of each stage's recursion, and lets the stages
// expand their steps (see FollowerStages).
template <Follow F>
void envelopeProcess(CZEFTACall* call) {
    if (call->length <= 0) return;
    if (envelopeRatio(reinterpret_cast<const ZEFTAEnvelopeState*>(call->opData[1])))
        envelopeRun<F, true>(call);
    else
        envelopeRun<F, false>(call);
}

#if defined(QEL_ZEFTA_LANES)

// The stages of two channels side by side (see envelopeRunLanes). The branches become masks:
// each stage takes both its shapes, the quotient and the product with the input's reciprocal,
// and selects one, so every lane sees the operations of the one-channel stage in the same
// order. std::max(minRate, shape) returns minRate unless minRate < shape, as
// _mm_max_pd(shape, minRate) does (for NaN and signed zeros as well); likewise
// stageReciprocal's bound and _mm_min_pd.
template <Follow F, bool Ratio>
struct FollowerLaneStages {
    ZEFTALanes attackRate[4], releaseRate[4];
    ZEFTALanes a0, a1, r0, r1, minRate, guard, one, largest;

    FollowerLaneStages(const ZEFTAEnvelopeState* st0, const ZEFTAEnvelopeState* st1)
        : a0(zeftaLanes(st0->attackShape[0], st1->attackShape[0])),
          a1(zeftaLanes(st0->attackShape[1], st1->attackShape[1])),
          r0(zeftaLanes(st0->releaseShape[0], st1->releaseShape[0])),
          r1(zeftaLanes(st0->releaseShape[1], st1->releaseShape[1])),
          minRate(zeftaLanes(st0->minimumRate, st1->minimumRate)),
          guard(zeftaLanesSplat(kGuard)),
          one(zeftaLanesSplat(1.0)),
          largest(zeftaLanesSplat(kLargestReciprocal)) {
        for (int k = 0; k < 4; ++k) {
            attackRate[k] = zeftaLanes(st0->coef[2 * k], st1->coef[2 * k]);
            releaseRate[k] = zeftaLanes(st0->coef[2 * k + 1], st1->coef[2 * k + 1]);
        }
    }

    template <int K>
    ZEFTALanes run(ZEFTALanes v, ZEFTALanes level, ZEFTALanes h) const {
        ZEFTALanes attack, shape, expanded{}, full{};
        ZEFTALanes release = releaseRate[K];
        // Stage 1 of the holding form releases only while the hold level reaches it.
        if constexpr (F == Follow::FallingHold && K == 0) release = _mm_and_pd(_mm_cmpge_pd(h, level), release);
        if constexpr (F == Follow::Rising) {
            attack = _mm_cmpge_pd(v, level);
            const ZEFTALanes rv = _mm_min_pd(largest, _mm_div_pd(one, _mm_add_pd(guard, v)));
            const ZEFTALanes product = _mm_mul_pd(Ratio ? level : _mm_mul_pd(a1, level), rv);
            const ZEFTALanes quotient = _mm_div_pd(Ratio ? v : _mm_mul_pd(r1, v), level);
            shape = zeftaSelect(attack, product, quotient);
            if constexpr (Ratio) {
                const ZEFTALanes rate = attackRate[K];
                const ZEFTALanes grow = _mm_add_pd(one, _mm_mul_pd(rate, _mm_mul_pd(v, rv)));
                expanded = _mm_mul_pd(level, _mm_sub_pd(grow, _mm_mul_pd(_mm_mul_pd(rate, rv), level)));
                full = _mm_and_pd(attack, _mm_cmpgt_pd(product, minRate));
            }
        } else {
            attack = _mm_cmple_pd(v, level);
            const ZEFTALanes rv = _mm_min_pd(largest, _mm_div_pd(one, v));
            const ZEFTALanes d = _mm_add_pd(guard, level);
            const ZEFTALanes quotient = _mm_div_pd(Ratio ? v : _mm_mul_pd(a1, v), d);
            const ZEFTALanes product = _mm_mul_pd(Ratio ? level : _mm_mul_pd(r1, level), rv);
            shape = zeftaSelect(attack, quotient, product);
            if constexpr (Ratio) {
                const ZEFTALanes grow = _mm_add_pd(one, release);
                const ZEFTALanes av = _mm_mul_pd(attackRate[K], v);
                const ZEFTALanes fullAttack = _mm_and_pd(attack, _mm_cmpgt_pd(v, _mm_mul_pd(minRate, d)));
                expanded = zeftaSelect(
                    fullAttack, _mm_add_pd(_mm_sub_pd(level, av), _mm_div_pd(_mm_mul_pd(av, _mm_add_pd(v, guard)), d)),
                    _mm_mul_pd(level, _mm_sub_pd(grow, _mm_mul_pd(_mm_mul_pd(release, rv), level))));
                full = _mm_or_pd(fullAttack, _mm_andnot_pd(attack, _mm_cmpgt_pd(product, minRate)));
            }
        }
        if constexpr (!Ratio) shape = _mm_add_pd(shape, zeftaSelect(attack, a0, r0));
        const ZEFTALanes rate = zeftaSelect(attack, attackRate[K], release);
        const ZEFTALanes step = _mm_mul_pd(_mm_sub_pd(v, level), rate);
        const ZEFTALanes next = _mm_add_pd(level, _mm_mul_pd(step, _mm_max_pd(shape, minRate)));
        if constexpr (Ratio) return zeftaSelect(full, expanded, next);
        return next;
    }
};

// envelopeRun for two channels side by side, both with feedback: operands out, state, in[, hold
// level] of lane 0, then of lane 1. The input of the first stage waits for the last sample's
// envelope.
template <Follow F, bool Ratio>
void envelopeRunLanes(CZEFTACall* call) {
    constexpr int32_t m = F == Follow::FallingHold ? 4 : 3;
    const int32_t n = call->length;
    double* out0 = call->opData[0];
    double* out1 = call->opData[m];
    auto* st0 = reinterpret_cast<ZEFTAEnvelopeState*>(call->opData[1]);
    auto* st1 = reinterpret_cast<ZEFTAEnvelopeState*>(call->opData[m + 1]);
    const double* in0 = call->opData[2];
    const double* in1 = call->opData[m + 2];
    const double* hold0 = F == Follow::FallingHold ? call->opData[3] : nullptr;
    const double* hold1 = F == Follow::FallingHold ? call->opData[m + 3] : nullptr;

    const FollowerLaneStages<F, Ratio> stage(st0, st1);
    ZEFTALanes l[4];
    for (int k = 0; k < 4; ++k) l[k] = zeftaLanes(st0->level[k], st1->level[k]);
    const ZEFTALanes w[3] = {zeftaLanes(st0->weight[0], st1->weight[0]), zeftaLanes(st0->weight[1], st1->weight[1]),
                             zeftaLanes(st0->weight[2], st1->weight[2])};
    const ZEFTALanes norm = zeftaLanes(st0->norm, st1->norm);
    ZEFTALanes env = zeftaLanes(st0->envelope, st1->envelope);
    auto hold = [&](int32_t j) {
        if constexpr (F == Follow::FallingHold) return zeftaLoadLanes(hold0, hold1, j);
        return ZEFTALanes{};
    };

    const ZEFTALanes guard = zeftaLanesSplat(kGuard);
    for (int32_t i = 0; i < n; ++i) {
        // The inputs divided by the last envelope.
        const ZEFTALanes denom = _mm_add_pd(guard, env);
        ZEFTALanes h{};
        if constexpr (F == Follow::FallingHold) h = _mm_div_pd(hold(i), denom);
        l[0] = stage.template run<0>(_mm_div_pd(zeftaLoadLanes(in0, in1, i), denom), l[0], h);
        l[1] = stage.template run<1>(l[0], l[1], h);
        l[2] = stage.template run<2>(l[1], l[2], h);
        l[3] = stage.template run<3>(l[2], l[3], h);
        const ZEFTALanes sum = _mm_add_pd(
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(w[0], l[0]), _mm_mul_pd(w[1], l[1])), _mm_mul_pd(w[2], l[2])),
            l[3]);
        const ZEFTALanes next = _mm_mul_pd(sum, norm);
        zeftaStoreLanes(out0, out1, i, _mm_mul_pd(env, next));
        env = next;
    }
    for (int k = 0; k < 4; ++k) {
        st0->level[k] = zeftaLane0(l[k]);
        st1->level[k] = zeftaLane1(l[k]);
    }
    st0->envelope = zeftaLane0(env);
    st1->envelope = zeftaLane1(env);
    settleEnvelope(st0);
    settleEnvelope(st1);
}

#endif

#if defined(QEL_ZEFTA_LANES)
// Both lanes of a paired call without feedback in one pass of the AVX2 follower (the lanes apart
// and of one form); false where the processor has no AVX2.
template <Follow F, bool Ratio>
bool envelopeRunPair(CZEFTACall* call) {
    constexpr int32_t m = F == Follow::FallingHold ? 4 : 3;
    double* const* op = call->opData;
    auto* const st0 = reinterpret_cast<ZEFTAEnvelopeState*>(op[1]);
    auto* const st1 = reinterpret_cast<ZEFTAEnvelopeState*>(op[m + 1]);
    const int32_t n = call->length;
    double l[2][4];
    std::copy_n(st0->level, 4, l[0]);
    std::copy_n(st1->level, 4, l[1]);
    double* const levels[2] = {l[0], l[1]};
    const ZEFTAEnvelopeState* const states[2] = {st0, st1};
    const double* const in[2] = {op[2], op[m + 2]};
    constexpr bool kHold = F == Follow::FallingHold;
    const double* const hold[2] = {kHold ? op[3] : nullptr, kHold ? op[m + 3] : nullptr};
    double* const out[2] = {op[0], op[m]};
    if (!followLanes<F, Ratio, 2>(n, levels, states, in, hold, out)) return false;
    ZEFTAEnvelopeState* const written[2] = {st0, st1};
    for (int c = 0; c < 2; ++c) {
        std::copy_n(l[c], 4, written[c]->level);
        written[c]->envelope = out[c][n - 1];
        settleEnvelope(written[c]);
    }
    return true;
}
#endif

// The paired follower kernels. Without feedback, both lanes run in one pass of the AVX2
// follower, whose two recursions overlap; with feedback in both lanes, the stages run side by
// side. Without AVX2 the one-channel kernel's pipeline runs a lane faster than the stages side
// by side would (they take the divisions of both directions), so calls without feedback run
// the lanes one after the other. So do two lanes whose forms differ (the ratio form takes some
// steps in another order than the general form, see FollowerStages), a pair with feedback in
// one lane only (the other lane's one-channel kernel runs the AVX2 follower, whose roundings
// differ from those of the stages side by side), and a call whose lanes share the state, or
// whose lane 1 reads lane 0's output.
template <Follow F>
void envelopeProcessLanes(CZEFTACall* call) {
    constexpr int32_t m = F == Follow::FallingHold ? 4 : 3;
    if (call->length <= 0) return;
    ZEFTAKernelFn single = F == Follow::Rising    ? ZEFTA_alphaenv
                           : F == Follow::Falling ? ZEFTA_alphaenvinv
                                                  : ZEFTA_alphaenvinv2;
#if defined(QEL_ZEFTA_LANES)
    double* const* op = call->opData;
    const size_t samples = static_cast<size_t>(call->length) * sizeof(double);
    const size_t bytes[4] = {samples, sizeof(ZEFTAEnvelopeState), samples, samples};
    const auto* st0 = reinterpret_cast<const ZEFTAEnvelopeState*>(op[1]);
    const auto* st1 = reinterpret_cast<const ZEFTAEnvelopeState*>(op[m + 1]);
    const bool ratio = envelopeRatio(st0);
    const int32_t feedback = (st0->feedback != 0) + (st1->feedback != 0);
    const bool together = ratio == envelopeRatio(st1) && zeftaLanesApart(call, m, bytes, 0x3);
    if (together && feedback == 0) {
        if ((ratio ? envelopeRunPair<F, true> : envelopeRunPair<F, false>)(call)) return;
    } else if (together && feedback == 2) {
        (ratio ? envelopeRunLanes<F, true> : envelopeRunLanes<F, false>)(call);
        return;
    }
#endif
    zeftaRunEachLane(call, single, m);
}

}  // namespace

void zeftaPrepareVectorMath() {
#if defined(QEL_ZEFTA_GAIN_VECTOR) && !defined(QEL_ZEFTA_OWN_VECTOR_MATH)
    // Loaded once, on the first caller's thread; kept until the module is unloaded.
    static const LibraryForms library;
    if (const VectorForms* forms = library.forms()) g_vectorForms.store(forms, std::memory_order_release);
#endif
}

void ZEFTA_alphacomp(CZEFTACall* call) { gainComputer<false, false>(call); }
void ZEFTA_alphacompe(CZEFTACall* call) { gainComputer<false, true>(call); }
void ZEFTA_alphacompd(CZEFTACall* call) { gainComputer<true, false>(call); }
void ZEFTA_alphacompde(CZEFTACall* call) { gainComputer<true, true>(call); }

void ZEFTA_alphacompi(CZEFTACall* call) {
    auto* curve = reinterpret_cast<ZEFTAGainCurve*>(call->opData[0]);
    curve->shape = zeftaKneeShape(curve->slope, curve->knee);
}

void ZEFTA_alphaenv(CZEFTACall* call) { envelopeProcess<Follow::Rising>(call); }
void ZEFTA_alphaenvinv(CZEFTACall* call) { envelopeProcess<Follow::Falling>(call); }

void zeftaEnvelopeUseBaselineForTests(bool baseline) {
#if defined(QEL_ZEFTA_LANES)
    gFollowBaselineForTests = baseline;
#else
    (void)baseline;
#endif
}
void ZEFTA_alphaenvinv2(CZEFTACall* call) { envelopeProcess<Follow::FallingHold>(call); }
void ZEFTA_alphaenvx2(CZEFTACall* call) { envelopeProcessLanes<Follow::Rising>(call); }
void ZEFTA_alphaenvinvx2(CZEFTACall* call) { envelopeProcessLanes<Follow::Falling>(call); }
void ZEFTA_alphaenvinv2x2(CZEFTACall* call) { envelopeProcessLanes<Follow::FallingHold>(call); }

void ZEFTA_alphaenvi(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAEnvelopeState*>(call->opData[0]);
    envelopeDesign(st, call->param);
    envelopeClear(st);
}

void ZEFTA_alphaenvu(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAEnvelopeState*>(call->opData[0]);
    const auto* previous = reinterpret_cast<const ZEFTAEnvelopeState*>(call->opData[1]);
    envelopeDesign(st, call->param);
    std::copy_n(previous->level, 4, st->level);
    st->envelope = previous->envelope;
}

void ZEFTA_alphaenvc(CZEFTACall* call) {
    envelopeClear(reinterpret_cast<ZEFTAEnvelopeState*>(call->opData[0]));
}

}  // namespace qel
