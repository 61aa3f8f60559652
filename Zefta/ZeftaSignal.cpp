// Anti-denormal noise, mid/side coding, filtered noise and sine kernels.
#include "Zefta/ZeftaSignal.h"

#include <cmath>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Zefta/ZeftaCpu.h"

namespace qel {

namespace {
// Kernels that take their buffers and state from the operands of a call and process its length in
// samples. The sine and noise generators need their init kernel run first: it turns the caller's
// settings into coefficients and starting values in the state. The generators and the dither then
// copy what changes into locals, loop, and write it back, so that successive calls continue one
// sequence whatever the block lengths. The dither passes its word from an eight-lane loop to a
// four-lane loop to a single-step loop, all giving the same samples; mid/side coding keeps no
// state.
constexpr uint32_t nextWord(uint32_t w) { return w * 30013u + 30011u; }

// Four steps of nextWord at once: w -> a^4 w + c (a^3 + a^2 + a + 1), modulo 2^32.
constexpr uint32_t kWordA = 30013u, kWordC = 30011u;
constexpr uint32_t kWordA4 = kWordA * kWordA * kWordA * kWordA;
constexpr uint32_t kWordC4 = kWordC * (kWordA * kWordA * kWordA + kWordA * kWordA + kWordA + 1u);
constexpr uint32_t nextWord4(uint32_t w) { return w * kWordA4 + kWordC4; }
static_assert(nextWord4(12345u) == nextWord(nextWord(nextWord(nextWord(12345u)))));

// Eight steps at once, for the eight lanes of the AVX2 form.
constexpr uint32_t kWordA8 = kWordA4 * kWordA4;
// Four steps applied twice: A4 (A4 w + C4) + C4 = A4^2 w + C4 (A4 + 1). Unsigned overflow supplies
// the modulus.
constexpr uint32_t kWordC8 = kWordC4 * (kWordA4 + 1u);
static_assert(12345u * kWordA8 + kWordC8 == nextWord4(nextWord4(12345u)));

// The noise of one sample: in - 1e-11, plus (bit 23 of the word) * 2^23 * 2.38418579101563e-18.
// The product is formed once here, so that every form adds the same two values.
constexpr uint32_t kDitherBit = 0x800000u;
// 2^23 * 2.38418579101563e-18 is about 2e-11, so a set bit turns the offset of -1e-11 into +1e-11.
constexpr double kDitherUp = static_cast<double>(kDitherBit) * 2.38418579101563e-18;
// The subtraction comes before the addition here and in the vector form; another order could round
// differently and the forms would no longer agree.
inline double dither(double x, uint32_t word) { return x - 1e-11 + ((word & kDitherBit) != 0 ? kDitherUp : 0.0); }

// Samples [0, n - n % 8) with the words of eight lanes, each eight steps ahead per pass; the
// word of the last sample done goes back to *w.
#if defined(__x86_64__)
__attribute__((target("avx2"))) int32_t denormAvx2(double* out, const double* in, int32_t n, uint32_t* w) {
    alignas(32) uint32_t start[8];
    // A sample uses the word after the advance, so lane 0 starts one step past *w and lane 7 eight
    // steps past it.
    start[0] = nextWord(*w);
    for (int j = 1; j < 8; ++j) start[j] = nextWord(start[j - 1]);
    __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
    const __m256i a8 = _mm256_set1_epi32(static_cast<int32_t>(kWordA8));
    const __m256i c8 = _mm256_set1_epi32(static_cast<int32_t>(kWordC8));
    const __m256i bit = _mm256_set1_epi32(static_cast<int32_t>(kDitherBit));
    const __m256d up = _mm256_set1_pd(kDitherUp);
    const __m256d down = _mm256_set1_pd(1e-11);
    int32_t i = 0;
    __m256i last = lanes;
    for (; i + 8 <= n; i += 8) {
        // All ones in a lane whose bit 23 is set, widened to the two halves' 64-bit lanes.
        const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(lanes, bit), bit);
        // Sign extension turns a 32-bit lane of all ones into 64 ones, a full mask for one double;
        // a clear lane becomes +0.0 after the AND.
        const __m256d loSet = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(set)));
        const __m256d hiSet = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(set, 1)));
        const __m256d lo = _mm256_sub_pd(_mm256_loadu_pd(in + i), down);
        const __m256d hi = _mm256_sub_pd(_mm256_loadu_pd(in + i + 4), down);
        _mm256_storeu_pd(out + i, _mm256_add_pd(lo, _mm256_and_pd(loSet, up)));
        _mm256_storeu_pd(out + i + 4, _mm256_add_pd(hi, _mm256_and_pd(hiSet, up)));
        // Kept before the lanes move on: these are the words just used, and lane 7 belongs to the
        // pass's last sample.
        last = lanes;
        lanes = _mm256_add_epi32(_mm256_mullo_epi32(lanes, a8), c8);
    }
    if (i > 0) *w = static_cast<uint32_t>(_mm256_extract_epi32(last, 7));
    return i;
}
#endif
}  // namespace

void ZEFTA_denorm(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* word = reinterpret_cast<uint32_t*>(call->opData[1]);
    const double* in = call->opData[2];
    uint32_t w = *word;
    int32_t i = 0;
#if defined(__x86_64__)
    if (n >= 8 && zeftaCpuHasAvx2()) i = denormAvx2(out, in, n, &w);
#endif
    // With n = 15 the vector form does 8 samples, this block 4 and the last loop 3; without AVX2
    // this block does 12 and the last loop 3.
    if (n - i >= 4) {
        // Four interleaved sequences, each four words ahead: the same words, without one
        // multiply's wait per sample.
        uint32_t lane[4];
        lane[0] = nextWord(w);
        for (int j = 1; j < 4; ++j) lane[j] = nextWord(lane[j - 1]);
        for (; i + 4 <= n; i += 4) {
            for (int j = 0; j < 4; ++j) out[i + j] = dither(in[i + j], lane[j]);
            // Saved before the lanes advance, so that the single-step loop and the next call go on
            // from the last word used.
            w = lane[3];
            for (uint32_t& l : lane) l = nextWord4(l);
        }
    }
    for (; i < n; ++i) {
        w = nextWord(w);
        out[i] = dither(in[i], w);
    }
    *word = w;
}

void ZEFTA_denormn(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* word = reinterpret_cast<uint32_t*>(call->opData[1]);
    uint32_t w = *word;
    for (int32_t i = 0; i < n; ++i) {
        w = nextWord(w);
        // The mask and shift leave bit 23 alone as 0 or 1, giving -1e-11 or +1e-11.
        out[i] = static_cast<double>((w & 0xFFFFFFu) >> 23) * 2e-11 - 1e-11;
    }
    *word = w;
}

void ZEFTA_msenc(CZEFTACall* call) {
    const int32_t n = call->length;
    double* mid = call->opData[0];
    double* side = call->opData[1];
    const double* left = call->opData[2];
    const double* right = call->opData[3];
    for (int32_t i = 0; i < n; ++i) {
        const double l = left[i];
        const double r = right[i];
        // s = (l - r) / 2, and r + s is then (l + r) / 2. For l = 1 and r = 0.5, s is 0.25 and mid
        // 0.75, which msdec turns back into 1 and 0.5. Both inputs are read before either output
        // is written, so a channel pair can be coded in place.
        const double s = (r - l) * -0.5;
        side[i] = s;
        mid[i] = r + s;
    }
}

void ZEFTA_msdec(CZEFTACall* call) {
    const int32_t n = call->length;
    double* left = call->opData[0];
    double* right = call->opData[1];
    const double* mid = call->opData[2];
    const double* side = call->opData[3];
    for (int32_t i = 0; i < n; ++i) {
        const double m = mid[i];
        const double s = side[i];
        left[i] = m + s;
        right[i] = m - s;
    }
}

void ZEFTA_sinei(CZEFTACall* call) {
    auto* s = reinterpret_cast<ZEFTASineState*>(call->opData[0]);
    const double omega = 2.0 * std::numbers::pi * s->frequency / call->param;
    const double a = s->amplitude;
    s->amplitudeCopy = a;
    s->sweep = a * std::sin(0.0);
    // The value one sample before the start: the recurrence sin((n + 1) w) = 2 cos(w) sin(n w) -
    // sin((n - 1) w) needs two past values. At a quarter of the sample rate the pair is 0 and -A,
    // and the next value is A.
    s->previousSweep = a * std::sin(-omega);
    s->sweepFactor = 2.0 * std::cos(omega);
}

void ZEFTA_sine(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* s = reinterpret_cast<ZEFTASineState*>(call->opData[1]);
    // Only the two sweep values change and are written back. Frequency and amplitude are not read
    // here, so a new setting takes effect at the next init.
    CZEFTACosineSweep sweep{s->sweep, s->previousSweep, s->sweepFactor};
    for (int32_t i = 0; i < n; ++i) out[i] = sweep.step();
    s->sweep = sweep.value;
    s->previousSweep = sweep.previous;
}

void ZEFTA_fltnoisei(CZEFTACall* call) {
    auto* s = reinterpret_cast<ZEFTANoiseState*>(call->opData[0]);
    s->k = onePoleCoef(2.0 * std::numbers::pi * s->cutoff / call->param);

    int32_t ij = s->seed % 31329;
    int32_t kl = (s->seed / 31329) % 30082;
    // A negative remainder lies above -31329 and so has bit 15 set. Seed -1 gives ij = -1 and
    // takes the fixed pair, the same one that seed 293648519 yields.
    if ((ij & 0x8000) || kl < 0 || kl > 30081) {
        ij = 1802;
        kl = 9373;
    }
    // i and j land in 2..178, k in 1..178 and l in 0..168. None of i, j, k is 0, and 179 is prime,
    // so the products below never fall to 0. The pair 1802, 9373 gives 12, 34, 56, 78.
    int32_t i = (ij / 177) % 177 + 2;
    int32_t j = ij % 177 + 2;
    int32_t k = (kl / 169) % 178 + 1;
    int32_t l = kl % 169;
    // Each entry is a binary fraction in [0, 1) built from 24 bits, highest first. The four seeds
    // run on from entry to entry, so the fill order is part of the sequence.
    for (double& entry : s->lagTable) {
        double sum = 0.0;
        double t = 0.5;
        for (int bit = 0; bit < 24; ++bit) {
            const int32_t m = ((i * j) % 179 * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32) sum += t;
            t *= 0.5;
        }
        entry = sum;
    }
    s->c = 0.021602869033813477;
    s->cd = 0.45623308420181274;
    s->cm = 0.9999998211860657;
    s->lagI = 97;
    s->lagJ = 33;
    // The generator centres its uniform value to +-0.5, so the doubled factor restores the
    // requested peak. The caller must write the amplitude again before another init: 0.5 becomes 1
    // here and would become 2.
    s->amplitude *= 2.0;
    s->y = 0.0;
}

void ZEFTA_fltnoise(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* s = reinterpret_cast<ZEFTANoiseState*>(call->opData[1]);
    double* u = s->lagTable;  // u[1] ... u[97] of the generator are u[0] ... u[96] here
    int32_t i = s->lagI;
    int32_t j = s->lagJ;
    double c = s->c;
    const double cd = s->cd;
    const double cm = s->cm;
    const double amp = s->amplitude;
    const double k = s->k;
    double y = s->y;
    for (int32_t x = 0; x < n; ++x) {
        double d = u[i - 1] - u[j - 1];
        // A difference of exactly 0 wraps too and becomes 1.
        if (d <= 0.0) d += 1.0;
        u[i - 1] = d;
        // Both indexes step down together and wrap from 1 to 97, which keeps their distance around
        // the table constant.
        if (--i == 0) i = 97;
        if (--j == 0) j = 97;
        c -= cd;
        if (c < 0.0) c += cm;
        double r = d - c;
        if (r < 0.0) r += 1.0;
        // One-pole step: y moves by the fraction k of its distance to the new centred value.
        y += ((r - 0.5) * amp - y) * k;
        out[x] = y;
    }
    s->lagI = i;
    s->lagJ = j;
    s->c = c;
    s->y = y;
}

}  // namespace qel
