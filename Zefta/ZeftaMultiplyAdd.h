// The multiply-adds r = a b + c of the kernels' recursions: rounded twice (ZeftaPlainOps), or
// once where the processor fuses them (ZeftaFusedOps). A kernel runs with one of them
// throughout, in every form (one channel, paired, each vector width), so that its forms agree
// bit for bit; fused, a recursion waits on one operation per step rather than two. Operands by
// reference, so that 256-bit vectors are never passed by value to code built without AVX.
#pragma once

#include "Zefta/ZeftaLanes.h"

#if defined(QEL_ZEFTA_LANES)
#include <immintrin.h>
#endif

namespace qel {

struct ZeftaPlainOps {
    template <class T>
    [[gnu::always_inline]] static void madd(T& r, const T& a, const T& b, const T& c) {
        r = a * b + c;
    }
};

#if defined(QEL_ZEFTA_LANES)
// Built for FMA: inlined only into callers built for it.
struct ZeftaFusedOps {
    __attribute__((target("fma"))) static void madd(double& r, const double& a, const double& b, const double& c) {
        r = __builtin_fma(a, b, c);
    }
    __attribute__((target("fma"))) static void madd(__m128d& r, const __m128d& a, const __m128d& b,
                                                    const __m128d& c) {
        r = _mm_fmadd_pd(a, b, c);
    }
    __attribute__((target("avx,fma"))) static void madd(__m256d& r, const __m256d& a, const __m256d& b,
                                                        const __m256d& c) {
        r = _mm256_fmadd_pd(a, b, c);
    }
};
#endif

}  // namespace qel
