// Polyphase IIR half-band filter kernels (2 to 16 coefficients) and the 2x rate-change kernels.
#include "Zefta/ZeftaHalfBand.h"

#include <algorithm>
#include <iterator>

namespace qel {

namespace {

template <int N>
void halfBandInit(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAHalfBandState<N>*>(call->opData[0]);
    std::copy_n(call->opData[1], N, st->coef);
    st->previousB = 0.0;
    std::fill(std::begin(st->ringsA), std::end(st->ringsA), 0.0);
    std::fill(std::begin(st->ringsB), std::end(st->ringsB), 0.0);
    st->position = 3;
}

// One path of M all-pass sections on input x. one[j] and two[j] are ring j's values one and
// two samples ago (ring 0 the path input, ring j the output of section j); they shift by one
// sample. Returns the output of the last section.
template <int M>
inline double allpassCascade(double x, const double (&c)[M], double (&one)[M + 1],
                             double (&two)[M + 1]) {
    double next[M + 1];
    next[0] = x;
#pragma GCC unroll 16
    for (int k = 1; k <= M; ++k) next[k] = (next[k - 1] - two[k]) * c[k - 1] + two[k - 1];
#pragma GCC unroll 16
    for (int j = 0; j <= M; ++j) {
        two[j] = one[j];
        one[j] = next[j];
    }
    return next[M];
}

// The rings are read into locals (the two live entries of each) for the block and written
// back at the final ring position; entries older than two samples are never read again.
template <int N>
void halfBandProcess(CZEFTACall* call) {
    constexpr int M = N / 2;
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAHalfBandState<N>*>(call->opData[1]);
    const double* in = call->opData[2];

    double ca[M], cb[M];
    std::copy_n(st->coef, M, ca);
    std::copy_n(st->coef + M, M, cb);
    double oneA[M + 1], twoA[M + 1], oneB[M + 1], twoB[M + 1];
    const int32_t r = st->position & 3;
    const int32_t rOne = (r - 1) & 3;  // where the previous sample stored
    for (int j = 0; j <= M; ++j) {
        twoA[j] = st->ringsA[j * 4 + r];
        oneA[j] = st->ringsA[j * 4 + rOne];
        twoB[j] = st->ringsB[j * 4 + r];
        oneB[j] = st->ringsB[j * 4 + rOne];
    }
    double prevB = st->previousB;
    for (int32_t i = 0; i < n; ++i) {
        const double x = in[i];
        const double ya = allpassCascade<M>(x, ca, oneA, twoA);
        out[i] = 0.5 * (ya + prevB);
        prevB = allpassCascade<M>(x, cb, oneB, twoB);
    }
    const int32_t rEnd = (r - n) & 3;
    const int32_t rEndOne = (rEnd - 1) & 3;
    for (int j = 0; j <= M; ++j) {
        st->ringsA[j * 4 + rEnd] = twoA[j];
        st->ringsA[j * 4 + rEndOne] = oneA[j];
        st->ringsB[j * 4 + rEnd] = twoB[j];
        st->ringsB[j * 4 + rEndOne] = oneB[j];
    }
    st->previousB = prevB;
    st->position = rEnd;
    // A state that is no longer finite restarts from silence (see zeftaAllFinite): the live
    // entries, the previous path-B output and, below them, the older entries of the rings.
    bool finite = zeftaAllFinite(prevB);
    for (int j = 0; j <= M; ++j) finite = finite && zeftaAllFinite(oneA[j], twoA[j], oneB[j], twoB[j]);
    if (!finite) {
        st->previousB = 0.0;
        std::fill(std::begin(st->ringsA), std::end(st->ringsA), 0.0);
        std::fill(std::begin(st->ringsB), std::end(st->ringsB), 0.0);
    }
}

}  // namespace

void ZEFTA_flthbf2i(CZEFTACall* call) { halfBandInit<2>(call); }
void ZEFTA_flthbf4i(CZEFTACall* call) { halfBandInit<4>(call); }
void ZEFTA_flthbf6i(CZEFTACall* call) { halfBandInit<6>(call); }
void ZEFTA_flthbf8i(CZEFTACall* call) { halfBandInit<8>(call); }
void ZEFTA_flthbf10i(CZEFTACall* call) { halfBandInit<10>(call); }
void ZEFTA_flthbf12i(CZEFTACall* call) { halfBandInit<12>(call); }
void ZEFTA_flthbf14i(CZEFTACall* call) { halfBandInit<14>(call); }
void ZEFTA_flthbf16i(CZEFTACall* call) { halfBandInit<16>(call); }

void ZEFTA_flthbf2(CZEFTACall* call) { halfBandProcess<2>(call); }
void ZEFTA_flthbf4(CZEFTACall* call) { halfBandProcess<4>(call); }
void ZEFTA_flthbf6(CZEFTACall* call) { halfBandProcess<6>(call); }
void ZEFTA_flthbf8(CZEFTACall* call) { halfBandProcess<8>(call); }
void ZEFTA_flthbf10(CZEFTACall* call) { halfBandProcess<10>(call); }
void ZEFTA_flthbf12(CZEFTACall* call) { halfBandProcess<12>(call); }
void ZEFTA_flthbf14(CZEFTACall* call) { halfBandProcess<14>(call); }
void ZEFTA_flthbf16(CZEFTACall* call) { halfBandProcess<16>(call); }

void ZEFTA_interp2(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    const double* in = call->opData[1];
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = 2.0 * in[i];
        out[2 * i + 1] = 0.0;
    }
}

void ZEFTA_decim2(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    const double* in = call->opData[1];
    for (int32_t i = 0; i < n; ++i) out[i] = in[2 * i];
}

void ZEFTA_decim2s(CZEFTACall* call) {
    const int32_t n = call->length;
    double* out = call->opData[0];
    const double* in = call->opData[1];
    for (int32_t i = 0; i < n; ++i) out[i] = in[2 * i + 1];
}

}  // namespace qel
