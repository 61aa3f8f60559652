// AVX-512 operations that GCC 12's intrinsics header builds from an undefined vector (and
// -Wmaybe-uninitialized then reports wherever they are inlined), in zero-masked forms that
// compute the same values with all lanes selected. For the kernels' AVX-512 forms only.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define QEL_ZEFTA_AVX512 __attribute__((target("avx512f"), always_inline))

namespace qel {

inline constexpr __mmask8 kZefta512All = 0xFF;

QEL_ZEFTA_AVX512 inline __m512d zefta512Sqrt(__m512d x) { return _mm512_maskz_sqrt_pd(kZefta512All, x); }

// maxpd: b where a is not above it, NaN included.
QEL_ZEFTA_AVX512 inline __m512d zefta512Max(__m512d a, __m512d b) { return _mm512_maskz_max_pd(kZefta512All, a, b); }

// Four values in both halves.
QEL_ZEFTA_AVX512 inline __m512d zefta512Twice(__m256d x) { return _mm512_maskz_broadcast_f64x4(kZefta512All, x); }

// The low (half 0) or high (half 1) four values.
template <int Half>
QEL_ZEFTA_AVX512 inline __m256d zefta512Half(__m512d x) {
    return _mm512_maskz_extractf64x4_pd(0xF, x, Half);
}

}  // namespace qel

#undef QEL_ZEFTA_AVX512
#endif
