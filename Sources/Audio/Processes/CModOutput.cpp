// Output process: latency report and the copy of its input channels into host buffers.
#include "Sources/Audio/Processes/CModOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/ZeftaCpu.h"

namespace qel {

void CModOutput::update() {
    if (reconfigured && env != nullptr) env->latency = static_cast<uint32_t>(inputLatency);
}

namespace {
// The last guard before the host's buffers: a value that is not finite is written as silence,
// and a 32-bit sample is held within the range of float (a larger double would become an
// infinity there). The graph keeps its values finite; this only keeps a fault of it away from
// the host. The test is a comparison (false for NaN and the infinities), so that the loops
// below run as vector loops.
inline double finiteOrSilence(double v) { return std::fabs(v) <= std::numeric_limits<double>::max() ? v : 0.0; }

inline float hostFloat(double v) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(finiteOrSilence(v), -kFloatMax, kFloatMax));
}

#if defined(__x86_64__)
// The two-at-a-time loop of hostFloat below four at a time, over [0, n - n % 4); returns where
// it stopped.
__attribute__((target("avx"))) int32_t hostFloatsAvx(float* out, const double* src, int32_t n) {
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
    const __m256d lo = _mm256_set1_pd(-kFloatMax), hi = _mm256_set1_pd(kFloatMax);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(src + i);
        const __m256d finite = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(v, magnitude), largest, _CMP_LE_OS), v);
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_min_pd(hi, _mm256_max_pd(lo, finite))));
    }
    return i;
}
#endif

// Writes n values from frame `frame` of channel ch on: one loop per buffer layout and sample
// type, the layout's tests made once per call rather than once per sample.
void writeSamples(void* const* buffers, bool is64, bool interleaved, int32_t channels, int32_t ch, int32_t frame,
                  const double* src, int32_t n) {
    void* base = interleaved ? buffers[0] : buffers[ch];
    if (base == nullptr) return;
    const int64_t stride = interleaved ? channels : 1;
    const int64_t first = interleaved ? static_cast<int64_t>(frame) * channels + ch : frame;
    if (is64) {
        double* out = static_cast<double*>(base) + first;
        if (stride == 1) {
            for (int32_t i = 0; i < n; ++i) out[i] = finiteOrSilence(src[i]);
        } else {
            for (int32_t i = 0; i < n; ++i) out[i * stride] = finiteOrSilence(src[i]);
        }
    } else {
        float* out = static_cast<float*>(base) + first;
        if (stride == 1) {
            int32_t i = 0;
#if defined(__x86_64__)
            if (n >= 4 && zeftaCpuHasAvx()) i = hostFloatsAvx(out, src, n);
#endif
#if defined(__SSE2__)
            // hostFloat two samples at a time: the magnitude test as a mask, then
            // maxpd(-max, v) and minpd(max, v), which select as std::clamp does.
            constexpr double kFloatMax = std::numeric_limits<float>::max();
            const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
            const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
            const __m128d lo = _mm_set1_pd(-kFloatMax), hi = _mm_set1_pd(kFloatMax);
            for (; i + 2 <= n; i += 2) {
                const __m128d v = _mm_loadu_pd(src + i);
                const __m128d finite = _mm_and_pd(_mm_cmple_pd(_mm_and_pd(v, magnitude), largest), v);
                const __m128 f = _mm_cvtpd_ps(_mm_min_pd(hi, _mm_max_pd(lo, finite)));
                _mm_storel_pi(reinterpret_cast<__m64*>(out + i), f);
            }
#endif
            for (; i < n; ++i) out[i] = hostFloat(src[i]);
        } else {
            for (int32_t i = 0; i < n; ++i) out[i * stride] = hostFloat(src[i]);
        }
    }
}

void writeSilence(void* const* buffers, bool is64, bool interleaved, int32_t channels, int32_t ch, int32_t frame,
                  int32_t n) {
    static constexpr double kZeros[256] = {};
    for (int32_t done = 0; done < n; done += 256) {
        writeSamples(buffers, is64, interleaved, channels, ch, frame + done, kZeros, std::min(256, n - done));
    }
}
}  // namespace

void CModOutput::writeRound(void* const* buffers, int32_t* written, int32_t requested) {
    if (mainInput == nullptr || buffers == nullptr) return;
    for (int32_t k = 0; k < mainInput->channelCount; ++k) {
        const CChannelChunk* c = mainInput->channelChunks[k];
        const int32_t ch = mainInput->mixed[k].key;
        if (ch < 0 || ch >= channelCount) continue;
        const int32_t n = std::min(requested - written[ch], frames);
        if (n <= 0) continue;
        const double* src = kernel->resolve(c->handle);
        if (src != nullptr) writeSamples(buffers, is64Bit, isInterleaved, channelCount, ch, written[ch], src, n);
        written[ch] += n;
    }
}

void CModOutput::finishBlock(void* const* buffers, const int32_t* written, int32_t requested) {
    if (buffers == nullptr) return;
    for (int32_t ch = 0; ch < channelCount; ++ch) {
        const int32_t from = std::max(written[ch], 0);
        if (from < requested) writeSilence(buffers, is64Bit, isInterleaved, channelCount, ch, from, requested - from);
    }
}

}  // namespace qel
