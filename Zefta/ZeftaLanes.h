// Two-lane support of the paired kernels: the recursions of two channels in the two halves of
// one SSE2 register, so that they run side by side through the same operations the one-channel
// kernel applies, and give the same values bit for bit.
//
// A paired kernel takes the operands of its one-channel kernel for lane 0 (operands 0 .. n-1),
// then those for lane 1 (operands n .. 2n-1), and one length for both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QEL_ZEFTA_LANES 1
#endif

namespace qel {

// Runs the one-channel kernel once per lane of a paired call (`perLane` operands each): the
// paired kernels' form where SSE2 is missing, and their fall-back for states they do not
// handle side by side.
inline void zeftaRunEachLane(CZEFTACall* call, ZEFTAKernelFn single, int32_t perLane) {
    CZEFTACall lane = *call;
    single(&lane);
    for (int32_t k = 0; k < perLane; ++k) lane.opData[k] = call->opData[perLane + k];
    single(&lane);
}

// True when neither lane of a paired call writes memory that the other lane uses. Operand k of
// either lane spans bytes[k] bytes; bit k of `written` marks the operands a lane writes. Two
// single calls in a row would see each other's results where they share memory, which the
// side-by-side loop does not reproduce: such calls run lane by lane.
inline bool zeftaLanesApart(const CZEFTACall* call, int32_t perLane, const size_t* bytes,
                            int32_t written) {
    auto overlap = [&](int32_t a, int32_t b) {
        const auto pa = reinterpret_cast<uintptr_t>(call->opData[a]);
        const auto pb = reinterpret_cast<uintptr_t>(call->opData[b]);
        return pa < pb + bytes[b % perLane] && pb < pa + bytes[a % perLane];
    };
    for (int32_t w = 0; w < perLane; ++w) {
        if ((written >> w & 1) == 0) continue;
        for (int32_t k = 0; k < perLane; ++k) {
            if (overlap(w, perLane + k) || overlap(perLane + w, k)) return false;
        }
    }
    return true;
}

#if defined(QEL_ZEFTA_LANES)

using ZEFTALanes = __m128d;  // lane 0 in the low half; + - * / work element-wise

inline ZEFTALanes zeftaLanes(double lane0, double lane1) { return _mm_set_pd(lane1, lane0); }
inline ZEFTALanes zeftaLanesSplat(double v) { return _mm_set1_pd(v); }
inline ZEFTALanes zeftaLoadLanes(const double* lane0, const double* lane1, int32_t i) {
    return _mm_loadh_pd(_mm_load_sd(lane0 + i), lane1 + i);
}
inline void zeftaStoreLanes(double* lane0, double* lane1, int32_t i, ZEFTALanes v) {
    _mm_storel_pd(lane0 + i, v);
    _mm_storeh_pd(lane1 + i, v);
}
inline double zeftaLane0(ZEFTALanes v) { return _mm_cvtsd_f64(v); }
inline double zeftaLane1(ZEFTALanes v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
// Per lane: mask set ? a : b (masks from the _mm_cmp*_pd comparisons).
inline ZEFTALanes zeftaSelect(ZEFTALanes mask, ZEFTALanes a, ZEFTALanes b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

#endif

}  // namespace qel
