// Real-FFT provider over FFTW: process-wide plan pool, packed-layout transforms, complex products.
#include "Zefta/ZEFTAFftProvider.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "Platform/Platform.h"
#include "Zefta/ZeftaCpu.h"

namespace qel {

#if !defined(QEL_ZEFTA_NO_EMBEDDED_WISDOM)
// The planner's wisdom for the orders an instance plans first, one text per order from
// kZeftaFftWisdomFirstOrder on, made by the build's wisdom tool (the generated
// ZeftaFftWisdom.cpp).
extern const int32_t kZeftaFftWisdomFirstOrder;
extern const int32_t kZeftaFftWisdomOrderCount;
extern const char* const kZeftaFftWisdom[];
#endif

namespace {

// The four FFTW plans of one order: forward r2c and inverse c2r, both out of place between the
// caller's data (N doubles) and the work buffer (N + 2 doubles), each planned once for 16-byte
// aligned arrays and once for arbitrary ones.
//
// Two more plans per order and variant serve the paired transforms: one complex DFT of N points
// over split arrays (real parts in one array, imaginary parts in another), forward, and the
// same plan with real and imaginary arrays swapped gives the inverse.
struct FftPlans {
    fftw_plan forward[2];  // [0] aligned arrays, [1] any arrays
    fftw_plan inverse[2];
    fftw_plan split[2];
    // The same complex DFT of N/2 points.
    fftw_plan splitHalf[2];
};

// The set-up record placed in the caller's memory: the order and the shared plans.
struct FftSetup {
    static constexpr uint32_t kTag = 0x5A464654u;
    uint32_t tag;
    int32_t n;
    FftPlans plans;
};
constexpr uintptr_t kSetupAlign = 16;

// Plans by order, made on first request and kept for the life of the process (FFTW's own
// tables live as long). FFTW's planner is not thread-safe, so every planner call of the
// process goes through this lock; executing a made plan needs no lock.
platform::RecursiveMutex& planLock() {
    static platform::RecursiveMutex lock;
    return lock;
}
FftPlans g_plans[kZEFTAFftMaxOrder + 1];

void destroyPlans(FftPlans& plans) {
    for (int v = 0; v < 2; ++v) {
        for (fftw_plan p : {plans.forward[v], plans.inverse[v], plans.split[v], plans.splitHalf[v]}) {
            if (p) fftw_destroy_plan(p);
        }
    }
    plans = FftPlans{};
}

// Makes the plans of order that plans lacks among those use needs: the forward pair always,
// the inverse and split ones for ZEFTAFftUse::All. False, with plans unchanged, when one cannot
// be made.
bool makePlans(int32_t order, ZEFTAFftUse use, FftPlans& plans) {
    const bool wantForward = !plans.forward[0];
    const bool wantRest = use == ZEFTAFftUse::All && !plans.inverse[0];
    if (!wantForward && !wantRest) return true;
    const int n = 1 << order;
    double* real = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* cplx = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // Four arrays of N doubles for the split plans, planned out of place.
    double* split = wantRest ? fftw_alloc_real(4 * static_cast<size_t>(n)) : nullptr;
    // Estimate mode never touches the arrays; the inputs are scratch (data is overwritten by
    // the forward result, work by the inverse), so the planner may destroy them.
    FftPlans made{};
    if (real && cplx && (split || !wantRest)) {
        const unsigned flags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;
        fftw_iodim dim{n, 1, 1};
        fftw_iodim halfDim{n / 2, 1, 1};
        for (int variant = 0; variant < 2; ++variant) {
            const unsigned f = flags | (variant ? FFTW_UNALIGNED : 0u);
            if (wantForward) made.forward[variant] = fftw_plan_dft_r2c_1d(n, real, cplx, f);
            if (!wantRest) continue;
            made.inverse[variant] = fftw_plan_dft_c2r_1d(n, cplx, real, f);
            made.split[variant] =
                fftw_plan_guru_split_dft(1, &dim, 0, nullptr, split, split + n, split + 2 * n, split + 3 * n, f);
            made.splitHalf[variant] =
                fftw_plan_guru_split_dft(1, &halfDim, 0, nullptr, split, split + n, split + 2 * n, split + 3 * n, f);
        }
    }
    fftw_free(real);
    fftw_free(cplx);
    fftw_free(split);
    bool complete = true;
    for (int v = 0; v < 2; ++v) {
        if (wantForward && !made.forward[v]) complete = false;
        if (wantRest && !(made.inverse[v] && made.split[v] && made.splitHalf[v])) complete = false;
    }
    if (!complete) {
        destroyPlans(made);
        return false;
    }
    for (int v = 0; v < 2; ++v) {
        if (wantForward) plans.forward[v] = made.forward[v];
        if (!wantRest) continue;
        plans.inverse[v] = made.inverse[v];
        plans.split[v] = made.split[v];
        plans.splitHalf[v] = made.splitHalf[v];
    }
    return true;
}

// Hands the build's wisdom of `order` to the planner, once per process, before this module's
// first plan of that order (the caller holds planLock). A planner that refuses it plans as it
// would without.
void importWisdom(int32_t order) {
#if !defined(QEL_ZEFTA_NO_EMBEDDED_WISDOM)
    static bool offered[kZEFTAFftMaxOrder + 1] = {};
    const int32_t index = order - kZeftaFftWisdomFirstOrder;
    if (index < 0 || index >= kZeftaFftWisdomOrderCount || offered[order]) return;
    offered[order] = true;
    fftw_import_wisdom_from_string(kZeftaFftWisdom[index]);
#else
    (void)order;
#endif
}

inline bool aligned(const double* p) { return fftw_alignment_of(const_cast<double*>(p)) == 0; }

inline int variantFor(const double* data, const double* work) {
    return aligned(data) && aligned(work) ? 0 : 1;
}

inline int variantFor(const double* a, const double* b, const double* c, const double* d) {
    return aligned(a) && aligned(b) && aligned(c) && aligned(d) ? 0 : 1;
}

}  // namespace

void zeftaFftReleasePlans() {
    // No lock: this runs at unload, on the one thread left in the module, after the plan
    // lock (a static made on first use) may already be gone. Only this module's plans go:
    // FFTW's planner belongs to the whole process (the host, other modules and other copies of
    // this one may hold plans of their own), so it is never cleaned up from here; the library
    // stays loaded instead (see zeftaFftInit), its planner reused by the next load.
    for (FftPlans& plans : g_plans) destroyPlans(plans);
}

std::string zeftaFftMakeWisdom(int32_t order) {
    platform::ScopedLock lock(planLock());
    fftw_forget_wisdom();
    std::string text;
    FftPlans plans{};
    const bool made = order >= kZEFTAFftMinOrder && order <= kZEFTAFftMaxOrder &&
                      makePlans(order, ZEFTAFftUse::All, plans);
    destroyPlans(plans);
    if (made) {
        // The text comes from plain malloc, not from FFTW's aligned allocator: free, not fftw_free.
        if (char* wisdom = fftw_export_wisdom_to_string()) {
            text = wisdom;
            std::free(wisdom);
        }
    }
    return text;
}

CError* zeftaFftGetSize(int32_t order, ZEFTAFftSizes& sizes) {
    if (order < kZEFTAFftMinOrder || order > kZEFTAFftMaxOrder)
        return QEL_ERROR("@qelstr_ZEFTAFftProvider_getSize_Order Unsupported FFT order %1.", order);
    sizes.setupBytes = static_cast<int32_t>(sizeof(FftSetup) + kSetupAlign);
    sizes.initBytes = 0;  // FFTW plans are shared; building a set-up record needs no memory
    sizes.workBytes = static_cast<int32_t>(((1 << order) + 2) * sizeof(double));
    return nullptr;
}

CError* zeftaFftInit(int32_t order, void* setupMemory, void* /*initMemory*/, void*& setup, ZEFTAFftUse use) {
    setup = nullptr;
    if (order < kZEFTAFftMinOrder || order > kZEFTAFftMaxOrder)
        return QEL_ERROR("@qelstr_ZEFTAFftProvider_init_Order Unsupported FFT order %1.", order);
    FftPlans plans;
    {
        platform::ScopedLock lock(planLock());
        // FFTW keeps its planner in its own globals: pinned, the library outlives this module,
        // and what the planner holds stays reachable rather than lost at each unload.
        static const bool pinned = platform::pinLibraryOf(reinterpret_cast<const void*>(&fftw_execute));
        (void)pinned;
        importWisdom(order);
        FftPlans& pooled = g_plans[order];
        if (!makePlans(order, use, pooled)) {
            return QEL_ERROR("@qelstr_ZEFTAFftProvider_init_Plan Cannot plan an FFT of order %1.",
                             order);
        }
        plans = pooled;
        if (use == ZEFTAFftUse::ForwardOnly) plans = FftPlans{{pooled.forward[0], pooled.forward[1]}, {}, {}, {}};
    }
    const auto address = reinterpret_cast<uintptr_t>(setupMemory);
    auto* s = reinterpret_cast<FftSetup*>((address + kSetupAlign - 1) & ~(kSetupAlign - 1));
    s->tag = FftSetup::kTag;
    s->n = 1 << order;
    s->plans = plans;
    setup = s;
    return nullptr;
}

void zeftaFftForward(double* data, const void* setup, double* work) {
    const auto* s = static_cast<const FftSetup*>(setup);
    const int32_t n = s->n;
    fftw_execute_dft_r2c(s->plans.forward[variantFor(data, work)], data,
                         reinterpret_cast<fftw_complex*>(work));
    // work: re0 im0(=0) re1 im1 ... re(N/2) im(N/2)(=0)  ->  data: re0 re(N/2) re1 im1 ...
    data[0] = work[0];
    data[1] = work[n];
    std::memcpy(data + 2, work + 2, static_cast<size_t>(n - 2) * sizeof(double));
}

void zeftaFftInverse(double* data, const void* setup, double* work) {
    const auto* s = static_cast<const FftSetup*>(setup);
    const int32_t n = s->n;
    work[0] = data[0];
    work[1] = 0.0;
    std::memcpy(work + 2, data + 2, static_cast<size_t>(n - 2) * sizeof(double));
    work[n] = data[1];
    work[n + 1] = 0.0;
    fftw_execute_dft_c2r(s->plans.inverse[variantFor(data, work)],
                         reinterpret_cast<fftw_complex*>(work), data);
}

namespace {

// The size N of a paired transform, or 0 when its lanes differ in size or any of its four
// arrays of N doubles overlaps another.
int32_t pairedSize(const void* setup0, const void* setup1, const double* const (&arrays)[4]) {
    const int32_t n = static_cast<const FftSetup*>(setup0)->n;
    if (static_cast<const FftSetup*>(setup1)->n != n) return 0;
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            if (arrays[a] < arrays[b] + n && arrays[b] < arrays[a] + n) return 0;
        }
    }
    return n;
}

// The whole split groups of the complex bins 1 ... N/2 - 1 of an N-point packed spectrum.
int32_t spectrumGroups(int32_t n) { return n >= 4 ? (n / 2 - 1) / 4 : 0; }

// The spectra of a paired forward transform, bins 1 ... N/2 - 1: X0 and X1 (packed, in data0
// and data1) from Z (split, in zr and zi). One form per instruction set, chosen at the first
// call, each with the operations of the one-bin loop.
void splitSpectraFrom(int32_t k, const double* zr, const double* zi, double* data0, double* data1, int32_t n) {
    for (; k < n / 2; ++k) {
        const double ar = zr[k], ai = zi[k], br = zr[n - k], bi = zi[n - k];
        data0[2 * k] = 0.5 * (ar + br);
        data0[2 * k + 1] = 0.5 * (ai - bi);
        data1[2 * k] = 0.5 * (ai + bi);
        data1[2 * k + 1] = 0.5 * (br - ar);
    }
}

// The complex spectrum W = C0 + i C1 of a paired inverse transform, bins 1 ... N/2 - 1 and
// their mirrors, from the packed spectra C0 and C1.
void joinSpectraFrom(int32_t k, const double* data0, const double* data1, double* wr, double* wi, int32_t n) {
    for (; k < n / 2; ++k) {
        const double ar = data0[2 * k], ai = data0[2 * k + 1];
        const double br = data1[2 * k], bi = data1[2 * k + 1];
        wr[k] = ar - bi;
        wi[k] = ai + br;
        wr[n - k] = ar + bi;
        wi[n - k] = br - ai;
    }
}

#if defined(__SSE2__)
// Bins k and k + 1 per step, their mirrors N - k and N - k - 1 loaded as one pair and swapped.
void splitSpectraSse2(const double* zr, const double* zi, double* data0, double* data1, int32_t n) {
    const int32_t h = n / 2;
    const __m128d half = _mm_set1_pd(0.5);
    int32_t k = 1;
    for (; k + 1 < h; k += 2) {
        const __m128d ar = _mm_loadu_pd(zr + k), ai = _mm_loadu_pd(zi + k);
        const __m128d br = _mm_shuffle_pd(_mm_loadu_pd(zr + n - k - 1), _mm_loadu_pd(zr + n - k - 1), 1);
        const __m128d bi = _mm_shuffle_pd(_mm_loadu_pd(zi + n - k - 1), _mm_loadu_pd(zi + n - k - 1), 1);
        const __m128d re0 = _mm_mul_pd(half, _mm_add_pd(ar, br)), im0 = _mm_mul_pd(half, _mm_sub_pd(ai, bi));
        const __m128d re1 = _mm_mul_pd(half, _mm_add_pd(ai, bi)), im1 = _mm_mul_pd(half, _mm_sub_pd(br, ar));
        _mm_storeu_pd(data0 + 2 * k, _mm_unpacklo_pd(re0, im0));
        _mm_storeu_pd(data0 + 2 * k + 2, _mm_unpackhi_pd(re0, im0));
        _mm_storeu_pd(data1 + 2 * k, _mm_unpacklo_pd(re1, im1));
        _mm_storeu_pd(data1 + 2 * k + 2, _mm_unpackhi_pd(re1, im1));
    }
    splitSpectraFrom(k, zr, zi, data0, data1, n);
}

void joinSpectraSse2(const double* data0, const double* data1, double* wr, double* wi, int32_t n) {
    const int32_t h = n / 2;
    int32_t k = 1;
    for (; k + 1 < h; k += 2) {
        const __m128d a0 = _mm_loadu_pd(data0 + 2 * k), a1 = _mm_loadu_pd(data0 + 2 * k + 2);
        const __m128d b0 = _mm_loadu_pd(data1 + 2 * k), b1 = _mm_loadu_pd(data1 + 2 * k + 2);
        const __m128d ar = _mm_unpacklo_pd(a0, a1), ai = _mm_unpackhi_pd(a0, a1);
        const __m128d br = _mm_unpacklo_pd(b0, b1), bi = _mm_unpackhi_pd(b0, b1);
        _mm_storeu_pd(wr + k, _mm_sub_pd(ar, bi));
        _mm_storeu_pd(wi + k, _mm_add_pd(ai, br));
        // Bins N - k - 1 and N - k: the mirrors of k + 1 and k.
        const __m128d mr = _mm_add_pd(ar, bi), mi = _mm_sub_pd(br, ai);
        _mm_storeu_pd(wr + n - k - 1, _mm_shuffle_pd(mr, mr, 1));
        _mm_storeu_pd(wi + n - k - 1, _mm_shuffle_pd(mi, mi, 1));
    }
    joinSpectraFrom(k, data0, data1, wr, wi, n);
}

// Four bins per step; the mirrors N - k - 3 ... N - k loaded as one vector and reversed.
#define QEL_FFT_AVX2 __attribute__((target("avx2")))
QEL_FFT_AVX2 inline __m256d reversed(__m256d v) { return _mm256_permute4x64_pd(v, 0x1B); }

// With Groups, the bins of each step are one split group (zeftaSplitComplex) and are stored as
// such, where the groups start: bin 1, 5, 9 ...
template <bool Groups>
QEL_FFT_AVX2 void splitSpectraAvx2(const double* zr, const double* zi, double* data0, double* data1, int32_t n) {
    const int32_t h = n / 2;
    const __m256d half = _mm256_set1_pd(0.5);
    int32_t k = 1;
    for (; k + 3 < h; k += 4) {
        const __m256d ar = _mm256_loadu_pd(zr + k), ai = _mm256_loadu_pd(zi + k);
        const __m256d br = reversed(_mm256_loadu_pd(zr + n - k - 3));
        const __m256d bi = reversed(_mm256_loadu_pd(zi + n - k - 3));
        const __m256d re0 = _mm256_mul_pd(half, _mm256_add_pd(ar, br));
        const __m256d im0 = _mm256_mul_pd(half, _mm256_sub_pd(ai, bi));
        const __m256d re1 = _mm256_mul_pd(half, _mm256_add_pd(ai, bi));
        const __m256d im1 = _mm256_mul_pd(half, _mm256_sub_pd(br, ar));
        if constexpr (Groups) {
            _mm256_storeu_pd(data0 + 2 * k, re0);
            _mm256_storeu_pd(data0 + 2 * k + 4, im0);
            _mm256_storeu_pd(data1 + 2 * k, re1);
            _mm256_storeu_pd(data1 + 2 * k + 4, im1);
        } else {
            // (re, im) of bins k, k + 2 and k + 1, k + 3, then in bin order.
            const __m256d a0 = _mm256_unpacklo_pd(re0, im0), a1 = _mm256_unpackhi_pd(re0, im0);
            const __m256d b0 = _mm256_unpacklo_pd(re1, im1), b1 = _mm256_unpackhi_pd(re1, im1);
            _mm256_storeu_pd(data0 + 2 * k, _mm256_permute2f128_pd(a0, a1, 0x20));
            _mm256_storeu_pd(data0 + 2 * k + 4, _mm256_permute2f128_pd(a0, a1, 0x31));
            _mm256_storeu_pd(data1 + 2 * k, _mm256_permute2f128_pd(b0, b1, 0x20));
            _mm256_storeu_pd(data1 + 2 * k + 4, _mm256_permute2f128_pd(b0, b1, 0x31));
        }
    }
    splitSpectraFrom(k, zr, zi, data0, data1, n);
}

// With Groups, the bins of each step are read as one split group.
template <bool Groups>
QEL_FFT_AVX2 void joinSpectraAvx2(const double* data0, const double* data1, double* wr, double* wi, int32_t n) {
    const int32_t h = n / 2;
    int32_t k = 1;
    auto parts = [](const double* d, __m256d& re, __m256d& im) QEL_FFT_AVX2 {
        if constexpr (Groups) {
            re = _mm256_loadu_pd(d);
            im = _mm256_loadu_pd(d + 4);
            return;
        }
        const __m256d lo = _mm256_loadu_pd(d), hi = _mm256_loadu_pd(d + 4);
        const __m256d t0 = _mm256_permute2f128_pd(lo, hi, 0x20);  // bins k and k + 2
        const __m256d t1 = _mm256_permute2f128_pd(lo, hi, 0x31);  // bins k + 1 and k + 3
        re = _mm256_unpacklo_pd(t0, t1);
        im = _mm256_unpackhi_pd(t0, t1);
    };
    for (; k + 3 < h; k += 4) {
        __m256d ar, ai, br, bi;
        parts(data0 + 2 * k, ar, ai);
        parts(data1 + 2 * k, br, bi);
        _mm256_storeu_pd(wr + k, _mm256_sub_pd(ar, bi));
        _mm256_storeu_pd(wi + k, _mm256_add_pd(ai, br));
        _mm256_storeu_pd(wr + n - k - 3, reversed(_mm256_add_pd(ar, bi)));
        _mm256_storeu_pd(wi + n - k - 3, reversed(_mm256_sub_pd(br, ai)));
    }
    joinSpectraFrom(k, data0, data1, wr, wi, n);
}
#undef QEL_FFT_AVX2

bool gBaselineForTests = false;

bool useAvx2() { return zeftaCpuHasAvx2() && !gBaselineForTests; }
#endif

// Spectra packed in the forms without split groups are put into them afterwards, and taken out
// of them before, in place.
void splitSpectra(const double* zr, const double* zi, double* data0, double* data1, int32_t n, bool groups) {
#if defined(__SSE2__)
    if (useAvx2()) {
        (groups ? splitSpectraAvx2<true> : splitSpectraAvx2<false>)(zr, zi, data0, data1, n);
        return;
    }
    splitSpectraSse2(zr, zi, data0, data1, n);
#else
    splitSpectraFrom(1, zr, zi, data0, data1, n);
#endif
    if (groups) {
        zeftaSplitComplex(data0 + 2, spectrumGroups(n));
        zeftaSplitComplex(data1 + 2, spectrumGroups(n));
    }
}

void joinSpectra(double* data0, double* data1, double* wr, double* wi, int32_t n, bool groups) {
#if defined(__SSE2__)
    if (useAvx2()) {
        (groups ? joinSpectraAvx2<true> : joinSpectraAvx2<false>)(data0, data1, wr, wi, n);
        return;
    }
#endif
    if (groups) {
        zeftaJoinComplex(data0 + 2, spectrumGroups(n));
        zeftaJoinComplex(data1 + 2, spectrumGroups(n));
    }
#if defined(__SSE2__)
    joinSpectraSse2(data0, data1, wr, wi, n);
#else
    joinSpectraFrom(1, data0, data1, wr, wi, n);
#endif
}

}  // namespace

int32_t zeftaFftSize(const void* setup) { return static_cast<const FftSetup*>(setup)->n; }

int32_t zeftaFftSplitGroups(const void* setup) { return spectrumGroups(zeftaFftSize(setup)); }

void zeftaFftUseBaselineForTests(bool baseline) {
#if defined(__SSE2__)
    gBaselineForTests = baseline;
#else
    (void)baseline;
#endif
}

void zeftaFftComplex(const void* setup, double* re, double* im, double* outRe, double* outIm) {
    const auto* s = static_cast<const FftSetup*>(setup);
    fftw_execute_split_dft(s->plans.split[variantFor(re, im, outRe, outIm)], re, im, outRe, outIm);
}

void zeftaFftComplexHalf(const void* setup, double* re, double* im, double* outRe, double* outIm) {
    const auto* s = static_cast<const FftSetup*>(setup);
    fftw_execute_split_dft(s->plans.splitHalf[variantFor(re, im, outRe, outIm)], re, im, outRe, outIm);
}

namespace {

[[gnu::always_inline]] inline void foldSpectrum(double* __restrict lowRe, double* __restrict lowIm,
                                                const double* __restrict highRe, const double* __restrict highIm,
                                                int32_t h, const double* __restrict c, const double* __restrict s) {
    if (c == nullptr) {
        for (int32_t k = 0; k < h; ++k) {
            lowRe[k] += highRe[k];
            lowIm[k] += highIm[k];
        }
        return;
    }
    for (int32_t k = 0; k < h; ++k) {
        const double a = lowRe[k] - highRe[k], b = lowIm[k] - highIm[k];
        lowRe[k] = a * c[k] - b * s[k];
        lowIm[k] = a * s[k] + b * c[k];
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void foldSpectrumAvx2(double* re, double* im, int32_t h, const double* c,
                                                          const double* s) {
    foldSpectrum(re, im, re + h, im + h, h, c, s);
}

// Four values a step, each twice: (v0 v0 v1 v1) (v2 v2 v3 v3).
__attribute__((target("avx2"))) int32_t spreadPairsAvx2(const double* values, double* out, int32_t count) {
    int32_t m = 0;
    for (; m + 4 <= count; m += 4) {
        const __m256d v = _mm256_loadu_pd(values + m);
        const __m256d lo = _mm256_unpacklo_pd(v, v), hi = _mm256_unpackhi_pd(v, v);
        _mm256_storeu_pd(out + 2 * m, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(out + 2 * m + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
    return m;
}
#endif

}  // namespace

void zeftaSpreadPairs(const double* values, double* out, int32_t count) {
    int32_t m = 0;
#if defined(__x86_64__)
    if (zeftaCpuHasAvx2()) m = spreadPairsAvx2(values, out, count);
#endif
    for (; m < count; ++m) out[2 * m] = out[2 * m + 1] = values[m];
}

void zeftaFoldSpectrum(double* re, double* im, int32_t h, const double* cosines, const double* sines) {
#if defined(__x86_64__)
    if (zeftaCpuHasAvx2() && zeftaCpuHasFma()) {
        foldSpectrumAvx2(re, im, h, cosines, sines);
        return;
    }
#endif
    foldSpectrum(re, im, re + h, im + h, h, cosines, sines);
}

namespace {

// even[m] = x[2m] for m < h; false (having stopped early) when an odd value x[2m + 1] is not
// zero (either sign).
bool compactStuffedFrom(int32_t m, const double* x, double* even, int32_t h) {
    for (; m < h; ++m) {
        if (x[2 * m + 1] != 0.0) return false;
        even[m] = x[2 * m];
    }
    return true;
}

#if defined(__SSE2__)
int32_t compactStuffedSse2(const double* x, double* even, int32_t h, bool& stuffed) {
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    int32_t m = 0;
    stuffed = true;
    for (; m + 8 <= h; m += 8) {
        __m128d odd = _mm_setzero_pd();
        for (int32_t j = 0; j < 8; j += 2) {
            const __m128d a = _mm_loadu_pd(x + 2 * (m + j)), b = _mm_loadu_pd(x + 2 * (m + j) + 2);
            _mm_storeu_pd(even + m + j, _mm_unpacklo_pd(a, b));
            odd = _mm_or_pd(odd, _mm_and_pd(magnitude, _mm_unpackhi_pd(a, b)));
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castpd_si128(odd), _mm_setzero_si128())) != 0xFFFF) {
            stuffed = false;
            return m;
        }
    }
    return m;
}

__attribute__((target("avx2"))) int32_t compactStuffedAvx2(const double* x, double* even, int32_t h,
                                                          bool& stuffed) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    int32_t m = 0;
    stuffed = true;
    for (; m + 16 <= h; m += 16) {
        __m256d odd = _mm256_setzero_pd();
        for (int32_t j = 0; j < 16; j += 4) {
            const __m256d a = _mm256_loadu_pd(x + 2 * (m + j)), b = _mm256_loadu_pd(x + 2 * (m + j) + 4);
            // (x0 x4 x2 x6) into order, and the odd values x1 x5 x3 x7.
            _mm256_storeu_pd(even + m + j, _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8));
            odd = _mm256_or_pd(odd, _mm256_and_pd(magnitude, _mm256_unpackhi_pd(a, b)));
        }
        if (!_mm256_testz_si256(_mm256_castpd_si256(odd), _mm256_castpd_si256(odd))) {
            stuffed = false;
            return m;
        }
    }
    return m;
}
#endif

bool compactStuffed(const double* x, double* even, int32_t h) {
    int32_t m = 0;
#if defined(__SSE2__)
    bool stuffed = true;
    m = (useAvx2() ? compactStuffedAvx2 : compactStuffedSse2)(x, even, h, stuffed);
    if (!stuffed) return false;
#endif
    return compactStuffedFrom(m, x, even, h);
}

}  // namespace

bool zeftaFftComplexStuffed(const void* setup, const double* re, const double* im, double* outRe, double* outIm,
                            bool repeat) {
    const auto* s = static_cast<const FftSetup*>(setup);
    const int32_t h = s->n / 2;
    // The even values side by side in the outputs' upper halves, transformed into the lower
    // halves (a contiguous transform of half the size is far cheaper than a strided one), and
    // the spectrum repeated.
    if (!compactStuffed(re, outRe + h, h) || !compactStuffed(im, outIm + h, h)) return false;
    fftw_execute_split_dft(s->plans.splitHalf[variantFor(outRe + h, outIm + h, outRe, outIm)], outRe + h, outIm + h,
                           outRe, outIm);
    if (!repeat) return true;
    std::memcpy(outRe + h, outRe, sizeof(double) * static_cast<size_t>(h));
    std::memcpy(outIm + h, outIm, sizeof(double) * static_cast<size_t>(h));
    return true;
}

// X0[k] = (Z[k] + conj Z[N-k]) / 2 and X1[k] = (Z[k] - conj Z[N-k]) / 2i; bins 0 and N/2 are
// real in both.
void zeftaFftPackPair(const void* setup, const double* zr, const double* zi, double* data0, double* data1,
                      bool splitGroups) {
    const int32_t n = zeftaFftSize(setup);
    const int32_t h = n / 2;
    data0[0] = zr[0];
    data1[0] = zi[0];
    data0[1] = zr[h];
    data1[1] = zi[h];
    splitSpectra(zr, zi, data0, data1, n, splitGroups);
}

// Z = X0 + i X1 over both halves of each spectrum (the upper one conjugate).
void zeftaFftUnpackPair(const void* setup, double* data0, double* data1, double* zr, double* zi, bool splitGroups) {
    const int32_t n = zeftaFftSize(setup);
    const int32_t h = n / 2;
    zr[0] = data0[0];
    zi[0] = data1[0];
    zr[h] = data0[1];
    zi[h] = data1[1];
    joinSpectra(data0, data1, zr, zi, n, splitGroups);
}

// Two real transforms as one complex one: z = x0 + i x1, whose spectrum Z gives both.
bool zeftaFftForwardPair(double* data0, double* data1, const void* setup0, const void* setup1,
                         double* work0, double* work1, bool splitGroups) {
    const int32_t n = pairedSize(setup0, setup1, {data0, data1, work0, work1});
    if (n == 0) return false;
    zeftaFftComplex(setup0, data0, data1, work0, work1);
    zeftaFftPackPair(setup0, work0, work1, data0, data1, splitGroups);
    return true;
}

// The inverse of two packed spectra C0, C1 as one complex transform of W = C0 + i C1: its real
// part is the first signal, its imaginary part the second. An inverse DFT is the forward one
// with real and imaginary parts swapped on both sides.
bool zeftaFftInversePair(double* data0, double* data1, const void* setup0, const void* setup1,
                         double* work0, double* work1, bool splitGroups) {
    const int32_t n = pairedSize(setup0, setup1, {data0, data1, work0, work1});
    if (n == 0) return false;
    zeftaFftUnpackPair(setup0, data0, data1, work0, work1, splitGroups);
    zeftaFftComplex(setup0, work1, work0, data1, data0);
    return true;
}

#if defined(__SSE2__)
namespace {

// Two bins per step with the real and the imaginary parts in separate lanes, so each product
// is two multiplies and one add or subtract per lane, the operations of the one-bin form.
struct ComplexPair {
    __m128d re, im;
};

inline ComplexPair productPair(const double* a, const double* b) {
    const __m128d a0 = _mm_loadu_pd(a), a1 = _mm_loadu_pd(a + 2);
    const __m128d b0 = _mm_loadu_pd(b), b1 = _mm_loadu_pd(b + 2);
    const __m128d ar = _mm_unpacklo_pd(a0, a1), ai = _mm_unpackhi_pd(a0, a1);
    const __m128d br = _mm_unpacklo_pd(b0, b1), bi = _mm_unpackhi_pd(b0, b1);
    return {_mm_sub_pd(_mm_mul_pd(ar, br), _mm_mul_pd(ai, bi)),
            _mm_add_pd(_mm_mul_pd(ar, bi), _mm_mul_pd(ai, br))};
}

}  // namespace
#endif

void zeftaMulComplex(const double* a, const double* b, double* out, int32_t count) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= count; k += 2) {
        const ComplexPair p = productPair(a + 2 * k, b + 2 * k);
        _mm_storeu_pd(out + 2 * k, _mm_unpacklo_pd(p.re, p.im));
        _mm_storeu_pd(out + 2 * k + 2, _mm_unpackhi_pd(p.re, p.im));
    }
#endif
    for (; k < count; ++k) {
        const double ar = a[2 * k], ai = a[2 * k + 1];
        const double br = b[2 * k], bi = b[2 * k + 1];
        out[2 * k] = ar * br - ai * bi;
        out[2 * k + 1] = ar * bi + ai * br;
    }
}

void zeftaAddProductComplex(const double* a, const double* b, double* io, int32_t count) {
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 <= count; k += 2) {
        const ComplexPair p = productPair(a + 2 * k, b + 2 * k);
        const __m128d io0 = _mm_loadu_pd(io + 2 * k), io1 = _mm_loadu_pd(io + 2 * k + 2);
        _mm_storeu_pd(io + 2 * k, _mm_add_pd(io0, _mm_unpacklo_pd(p.re, p.im)));
        _mm_storeu_pd(io + 2 * k + 2, _mm_add_pd(io1, _mm_unpackhi_pd(p.re, p.im)));
    }
#endif
    for (; k < count; ++k) {
        const double ar = a[2 * k], ai = a[2 * k + 1];
        const double br = b[2 * k], bi = b[2 * k + 1];
        io[2 * k] += ar * br - ai * bi;
        io[2 * k + 1] += ar * bi + ai * br;
    }
}

void zeftaSplitComplex(double* data, int32_t groups) {
    for (int32_t g = 0; g < groups; ++g) {
        double* d = data + 8 * g;
        const double r1 = d[2], i0 = d[1], r2 = d[4], i1 = d[3], r3 = d[6], i2 = d[5];
        d[1] = r1, d[2] = r2, d[3] = r3, d[4] = i0, d[5] = i1, d[6] = i2;
    }
}

void zeftaJoinComplex(double* data, int32_t groups) {
    for (int32_t g = 0; g < groups; ++g) {
        double* d = data + 8 * g;
        const double r1 = d[1], r2 = d[2], r3 = d[3], i0 = d[4], i1 = d[5], i2 = d[6];
        d[1] = i0, d[2] = r1, d[3] = i1, d[4] = r2, d[5] = i2, d[6] = r3;
    }
}

namespace {

// The products of split groups, one version per instruction set (the widest the processor has
// is chosen once, at the first call). Every version does the operations of the one-bin form
// (re = ar br - ai bi, im = ar bi + ai br, sums left to right) lane by lane, without fused
// multiply-adds, so all give the same bits.
#if defined(__SSE2__)
// Two bins' product in split groups (re at a, im at a + 4).
inline void splitProduct(const double* a, const double* b, __m128d& re, __m128d& im) {
    const __m128d ar = _mm_loadu_pd(a), ai = _mm_loadu_pd(a + 4);
    const __m128d br = _mm_loadu_pd(b), bi = _mm_loadu_pd(b + 4);
    re = _mm_sub_pd(_mm_mul_pd(ar, br), _mm_mul_pd(ai, bi));
    im = _mm_add_pd(_mm_mul_pd(ar, bi), _mm_mul_pd(ai, br));
}

void sumSplitGroupsSse2(const double* const* a, const double* const* b, int32_t pairs,
                        double* io, int32_t groups, bool accumulate, bool splitOut) {
    for (int32_t off = 0; off < 8 * groups; off += 4) {
        // Half a group, two bins: interleaved in io at off (split at re0 with splitOut), split
        // in a and b at re0.
        const int32_t re0 = (off & ~7) + (off & 4) / 2;
        __m128d re, im;
        int32_t p = 0;
        if (accumulate && splitOut) {
            re = _mm_loadu_pd(io + re0);
            im = _mm_loadu_pd(io + re0 + 4);
        } else if (accumulate) {
            const __m128d io0 = _mm_loadu_pd(io + off), io1 = _mm_loadu_pd(io + off + 2);
            re = _mm_unpacklo_pd(io0, io1);
            im = _mm_unpackhi_pd(io0, io1);
        } else if (pairs > 0) {
            splitProduct(a[0] + re0, b[0] + re0, re, im);
            p = 1;
        } else {
            re = im = _mm_setzero_pd();
        }
        for (; p < pairs; ++p) {
            __m128d pr, pi;
            splitProduct(a[p] + re0, b[p] + re0, pr, pi);
            re = _mm_add_pd(re, pr);
            im = _mm_add_pd(im, pi);
        }
        if (splitOut) {
            _mm_storeu_pd(io + re0, re);
            _mm_storeu_pd(io + re0 + 4, im);
        } else {
            _mm_storeu_pd(io + off, _mm_unpacklo_pd(re, im));
            _mm_storeu_pd(io + off + 2, _mm_unpackhi_pd(re, im));
        }
    }
}

// A group's sums as io holds them (interleaved, or split with SplitOut) into re and im.
template <bool SplitOut>
__attribute__((target("avx"))) inline void loadGroupAvx(const double* io, __m256d& re, __m256d& im) {
    if (SplitOut) {
        re = _mm256_loadu_pd(io);
        im = _mm256_loadu_pd(io + 4);
    } else {
        const __m256d lo = _mm256_loadu_pd(io), hi = _mm256_loadu_pd(io + 4);
        const __m256d t0 = _mm256_permute2f128_pd(lo, hi, 0x20);  // r0 i0 r2 i2
        const __m256d t1 = _mm256_permute2f128_pd(lo, hi, 0x31);  // r1 i1 r3 i3
        re = _mm256_unpacklo_pd(t0, t1);
        im = _mm256_unpackhi_pd(t0, t1);
    }
}

// The reverse of loadGroupAvx.
template <bool SplitOut>
__attribute__((target("avx"))) inline void storeGroupAvx(double* io, __m256d re, __m256d im) {
    if (SplitOut) {
        _mm256_storeu_pd(io, re);
        _mm256_storeu_pd(io + 4, im);
    } else {
        const __m256d t0 = _mm256_unpacklo_pd(re, im);  // r0 i0 r2 i2
        const __m256d t1 = _mm256_unpackhi_pd(re, im);  // r1 i1 r3 i3
        _mm256_storeu_pd(io, _mm256_permute2f128_pd(t0, t1, 0x20));
        _mm256_storeu_pd(io + 4, _mm256_permute2f128_pd(t0, t1, 0x31));
    }
}

// One group's product of split groups at a and b.
__attribute__((target("avx"))) inline void productAvx(const double* a, const double* b, __m256d& pr, __m256d& pi) {
    const __m256d ar = _mm256_loadu_pd(a), ai = _mm256_loadu_pd(a + 4);
    const __m256d br = _mm256_loadu_pd(b), bi = _mm256_loadu_pd(b + 4);
    pr = _mm256_sub_pd(_mm256_mul_pd(ar, br), _mm256_mul_pd(ai, bi));
    pi = _mm256_add_pd(_mm256_mul_pd(ar, bi), _mm256_mul_pd(ai, br));
}

// Pairs known at compile time: the products of one group unrolled, the pointers in registers.
template <int32_t Pairs, bool Accumulate, bool SplitOut>
__attribute__((target("avx"))) void sumSplitGroupsAvxOf(const double* const* a, const double* const* b,
                                                        double* io, int32_t groups) {
    const double* ap[Pairs];
    const double* bp[Pairs];
    for (int32_t p = 0; p < Pairs; ++p) {
        ap[p] = a[p];
        bp[p] = b[p];
    }
    for (int32_t off = 0; off < 8 * groups; off += 8) {
        __m256d re = _mm256_setzero_pd(), im = _mm256_setzero_pd();
        if (Accumulate) loadGroupAvx<SplitOut>(io + off, re, im);
        for (int32_t p = 0; p < Pairs; ++p) {
            __m256d pr, pi;
            productAvx(ap[p] + off, bp[p] + off, pr, pi);
            if (p == 0 && !Accumulate) {
                re = pr;
                im = pi;
            } else {
                re = _mm256_add_pd(re, pr);
                im = _mm256_add_pd(im, pi);
            }
        }
        storeGroupAvx<SplitOut>(io + off, re, im);
    }
}

template <bool Accumulate, bool SplitOut>
__attribute__((target("avx"))) void sumSplitGroupsAvxAcc(const double* const* a, const double* const* b,
                                                         int32_t pairs, double* io, int32_t groups) {
    switch (pairs) {
    case 0:
        if (!Accumulate) std::memset(io, 0, sizeof(double) * 8 * static_cast<size_t>(groups));
        return;
    case 1:
        return sumSplitGroupsAvxOf<1, Accumulate, SplitOut>(a, b, io, groups);
    case 2:
        return sumSplitGroupsAvxOf<2, Accumulate, SplitOut>(a, b, io, groups);
    case 3:
        return sumSplitGroupsAvxOf<3, Accumulate, SplitOut>(a, b, io, groups);
    default:
        // Three at a time, stored and taken up again: the same sums, left to right.
        sumSplitGroupsAvxOf<3, Accumulate, SplitOut>(a, b, io, groups);
        sumSplitGroupsAvxAcc<true, SplitOut>(a + 3, b + 3, pairs - 3, io, groups);
    }
}

__attribute__((target("avx"))) void sumSplitGroupsAvx(const double* const* a, const double* const* b,
                                                      int32_t pairs, double* io, int32_t groups,
                                                      bool accumulate, bool splitOut) {
    if (splitOut) {
        if (accumulate)
            sumSplitGroupsAvxAcc<true, true>(a, b, pairs, io, groups);
        else
            sumSplitGroupsAvxAcc<false, true>(a, b, pairs, io, groups);
    } else {
        if (accumulate)
            sumSplitGroupsAvxAcc<true, false>(a, b, pairs, io, groups);
        else
            sumSplitGroupsAvxAcc<false, false>(a, b, pairs, io, groups);
    }
}

// The AVX form where the CPU has it.
void sumSplitGroups(const double* const* a, const double* const* b, int32_t pairs, double* io,
                    int32_t groups, bool accumulate, bool splitOut) {
    (zeftaCpuHasAvx() && !gBaselineForTests ? sumSplitGroupsAvx : sumSplitGroupsSse2)(a, b, pairs, io, groups,
                                                                                      accumulate, splitOut);
}
#else
void sumSplitGroups(const double* const* a, const double* const* b, int32_t pairs, double* io,
                    int32_t groups, bool accumulate, bool splitOut) {
    for (int32_t off = 0; off < 8 * groups; off += 8) {
        for (int32_t lane = 0; lane < 4; ++lane) {
            const int32_t reAt = splitOut ? off + lane : off + 2 * lane;
            const int32_t imAt = splitOut ? off + 4 + lane : off + 2 * lane + 1;
            double re = accumulate ? io[reAt] : 0.0;
            double im = accumulate ? io[imAt] : 0.0;
            for (int32_t p = 0; p < pairs; ++p) {
                const double ar = a[p][off + lane], ai = a[p][off + 4 + lane];
                const double br = b[p][off + lane], bi = b[p][off + 4 + lane];
                const double pr = ar * br - ai * bi, pi = ar * bi + ai * br;
                re = (p == 0 && !accumulate) ? pr : re + pr;
                im = (p == 0 && !accumulate) ? pi : im + pi;
            }
            io[reAt] = re;
            io[imAt] = im;
        }
    }
}
#endif

}  // namespace

namespace {

// The sums of zeftaSumProductsComplex for the values from k on, one at a time.
void sumComplexFrom(int32_t k, const double* const* ar, const double* const* ai, const double* const* b,
                    int32_t pairs, double* outRe, double* outIm, int32_t count) {
    for (; k < count; ++k) {
        double re = 0.0, im = 0.0;
        for (int32_t p = 0; p < pairs; ++p) {
            const double xr = ar[p][k], xi = ai[p][k], yr = b[p][k], yi = b[p][count + k];
            const double pr = xr * yr - xi * yi, pi = xr * yi + xi * yr;
            re = p == 0 ? pr : re + pr;
            im = p == 0 ? pi : im + pi;
        }
        outRe[k] = re;
        outIm[k] = im;
    }
}

#if defined(__SSE2__)
// The complex sums in vectors of W doubles, GCC's vector extension: the pass below is inlined
// into one function per instruction set, whose vectors it then takes (the library is built
// without contraction, so products and sums stay unfused). Each form does the operations of the
// one-value form lane by lane.
template <int W>
struct SumLanes {
    typedef double V __attribute__((vector_size(W * sizeof(double))));
};

template <class V>
[[gnu::always_inline]] inline void loadLanes(V& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void storeLanes(double* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// Pairs 0 ... Count - 1 of the sums over values [0, end) (a whole number of steps), from the
// first pair on (First) or going on from the sums in outRe and outIm. Repeated: the sums of
// values k and half + k from a's values k, each read once for both. A step takes Outs vectors
// of W outputs (at k, k + W), or (Repeated) two: at k and half + k.
template <int W, int Count, bool First, bool Repeated, int Outs>
[[gnu::always_inline]] inline void sumComplexPass(const double* const* ar, const double* const* ai,
                                                  const double* const* b, int32_t count, int32_t end,
                                                  double* outRe, double* outIm) {
    using V = typename SumLanes<W>::V;
    constexpr int kOuts = Repeated ? 2 : Outs;
    constexpr int32_t kStep = Repeated ? W : Outs * W;
    const int32_t second = Repeated ? count / 2 : W;  // of the step's second outputs
    const double* xr[Count];
    const double* xi[Count];
    const double* yr[Count];
    const double* yi[Count];
    for (int j = 0; j < Count; ++j) {
        xr[j] = ar[j];
        xi[j] = ai[j];
        yr[j] = b[j];
        yi[j] = b[j] + count;
    }
    for (int32_t k = 0; k < end; k += kStep) {
        const int32_t at[2] = {k, k + second};
        V re[2], im[2];
        if (!First) {
            for (int u = 0; u < kOuts; ++u) {
                loadLanes(re[u], outRe + at[u]);
                loadLanes(im[u], outIm + at[u]);
            }
        }
        for (int j = 0; j < Count; ++j) {
            V a[2], c[2];
            loadLanes(a[0], xr[j] + k);
            loadLanes(c[0], xi[j] + k);
            if (Repeated) {
                a[1] = a[0];
                c[1] = c[0];
            } else if (kOuts == 2) {
                loadLanes(a[1], xr[j] + at[1]);
                loadLanes(c[1], xi[j] + at[1]);
            }
            for (int u = 0; u < kOuts; ++u) {
                V d, e;
                loadLanes(d, yr[j] + at[u]);
                loadLanes(e, yi[j] + at[u]);
                const V pr = a[u] * d - c[u] * e, pi = a[u] * e + c[u] * d;
                if (First && j == 0) {
                    re[u] = pr;
                    im[u] = pi;
                } else {
                    re[u] = re[u] + pr;
                    im[u] = im[u] + pi;
                }
            }
        }
        for (int u = 0; u < kOuts; ++u) {
            storeLanes(outRe + at[u], re[u]);
            storeLanes(outIm + at[u], im[u]);
        }
    }
}

// Pairs [p, pairs) of the sums, Count at a time (fewer for the last), going on from the stored ones.
template <int W, int Count, bool Repeated, int Outs>
[[gnu::always_inline]] inline void sumComplexRest(const double* const* ar, const double* const* ai,
                                                  const double* const* b, int32_t p, int32_t pairs,
                                                  int32_t count, int32_t end, double* outRe, double* outIm) {
    for (; p + Count <= pairs; p += Count)
        sumComplexPass<W, Count, false, Repeated, Outs>(ar + p, ai + p, b + p, count, end, outRe, outIm);
    if constexpr (Count > 1) sumComplexRest<W, Count - 1, Repeated, Outs>(ar, ai, b, p, pairs, count, end, outRe, outIm);
}

// The first Count (1 to 4) pairs of the sums, the first pass, and the rest Group at a time.
template <int W, int Group, bool Repeated, int Outs, int Count = Group>
[[gnu::always_inline]] inline void sumComplexFirst(const double* const* ar, const double* const* ai,
                                                   const double* const* b, int32_t pairs, int32_t count,
                                                   int32_t end, double* outRe, double* outIm) {
    if constexpr (Count > 1) {
        if (pairs < Count) {
            sumComplexFirst<W, Group, Repeated, Outs, Count - 1>(ar, ai, b, pairs, count, end, outRe, outIm);
            return;
        }
    }
    sumComplexPass<W, Count, true, Repeated, Outs>(ar, ai, b, count, end, outRe, outIm);
    if (pairs > Count) sumComplexRest<W, Group, Repeated, Outs>(ar, ai, b, Count, pairs, count, end, outRe, outIm);
}

// The vector part of zeftaSumProductsComplex, or with repeated of
// zeftaSumProductsComplexRepeated (values k and count/2 + k): the k it ends at. Group pairs a
// pass (as many as keep their pointers and vectors in registers), each later pass going on from
// the stored sums: the sums left to right.
template <int W, int Group, int Outs, bool Repeated>
[[gnu::always_inline]] inline int32_t sumComplexVectors(const double* const* ar, const double* const* ai,
                                                        const double* const* b, int32_t pairs, double* outRe,
                                                        double* outIm, int32_t count) {
    constexpr int32_t kStep = Repeated ? W : Outs * W;
    const int32_t end = (Repeated ? count / 2 : count) / kStep * kStep;
    if (pairs <= 0 || end == 0) return 0;
    sumComplexFirst<W, Group, Repeated, Outs>(ar, ai, b, pairs, count, end, outRe, outIm);
    return end;
}

// The forms' pass sizes, the fastest measured within the convolver: the AVX form's whole sums
// three pairs a pass, a vector a step (its sixteen registers hold no more), its repeated ones two
// pairs a pass; the AVX-512 form four pairs a pass.
int32_t sumComplexSse2(const double* const* ar, const double* const* ai, const double* const* b, int32_t pairs,
                       double* outRe, double* outIm, int32_t count, bool repeated) {
    return repeated ? sumComplexVectors<2, 2, 2, true>(ar, ai, b, pairs, outRe, outIm, count)
                    : sumComplexVectors<2, 2, 2, false>(ar, ai, b, pairs, outRe, outIm, count);
}

__attribute__((target("avx"))) int32_t sumComplexAvx(const double* const* ar, const double* const* ai,
                                                     const double* const* b, int32_t pairs, double* outRe,
                                                     double* outIm, int32_t count, bool repeated) {
    return repeated ? sumComplexVectors<4, 2, 2, true>(ar, ai, b, pairs, outRe, outIm, count)
                    : sumComplexVectors<4, 3, 1, false>(ar, ai, b, pairs, outRe, outIm, count);
}

__attribute__((target("avx512f"))) int32_t sumComplexAvx512(const double* const* ar, const double* const* ai,
                                                            const double* const* b, int32_t pairs, double* outRe,
                                                            double* outIm, int32_t count, bool repeated) {
    return repeated ? sumComplexVectors<8, 4, 2, true>(ar, ai, b, pairs, outRe, outIm, count)
                    : sumComplexVectors<8, 4, 2, false>(ar, ai, b, pairs, outRe, outIm, count);
}

// The widest form the processor has (SSE2 in the tests' baseline).
int32_t sumComplexWidest(const double* const* ar, const double* const* ai, const double* const* b, int32_t pairs,
                         double* outRe, double* outIm, int32_t count, bool repeated) {
    return (gBaselineForTests    ? sumComplexSse2
            : zeftaCpuHasAvx512() ? sumComplexAvx512
            : zeftaCpuHasAvx()    ? sumComplexAvx
                                  : sumComplexSse2)(ar, ai, b, pairs, outRe, outIm, count, repeated);
}
#endif

// The repeated form's values k and k + h from k on, one at a time.
void sumComplexRepeatedFrom(int32_t k, const double* const* ar, const double* const* ai, const double* const* b,
                            int32_t pairs, double* outRe, double* outIm, int32_t count) {
    const int32_t h = count / 2;
    for (; k < h; ++k) {
        for (const int32_t at : {k, h + k}) {
            double re = 0.0, im = 0.0;
            for (int32_t p = 0; p < pairs; ++p) {
                const double xr = ar[p][k], xi = ai[p][k], yr = b[p][at], yi = b[p][count + at];
                const double pr = xr * yr - xi * yi, pi = xr * yi + xi * yr;
                re = p == 0 ? pr : re + pr;
                im = p == 0 ? pi : im + pi;
            }
            outRe[at] = re;
            outIm[at] = im;
        }
    }
}

}  // namespace

void zeftaSumProductsComplexRepeated(const double* const* ar, const double* const* ai, const double* const* b,
                                     int32_t pairs, double* outRe, double* outIm, int32_t count) {
    int32_t k = 0;
#if defined(__SSE2__)
    k = sumComplexWidest(ar, ai, b, pairs, outRe, outIm, count, true);
#endif
    sumComplexRepeatedFrom(k, ar, ai, b, pairs, outRe, outIm, count);
}

void zeftaSumProductsComplex(const double* const* ar, const double* const* ai, const double* const* b,
                             int32_t pairs, double* outRe, double* outIm, int32_t count) {
    int32_t k = 0;
#if defined(__SSE2__)
    k = sumComplexWidest(ar, ai, b, pairs, outRe, outIm, count, false);
#endif
    sumComplexFrom(k, ar, ai, b, pairs, outRe, outIm, count);
}

void zeftaSumProductsSplit(const double* const* a, const double* const* b, int32_t pairs,
                           double* io, int32_t groups, bool accumulate, bool splitOut) {
    sumSplitGroups(a, b, pairs, io, groups, accumulate, splitOut);
}

}  // namespace qel
