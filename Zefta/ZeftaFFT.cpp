// Real-FFT transform kernels and convolution kernels.
#include "Zefta/ZeftaFFT.h"

#include <cmath>

#include "Zefta/ZEFTAFftProvider.h"

namespace qel {

void ZEFTA_rdftf(CZEFTACall* call) {
    zeftaFftForward(call->opData[0], call->opData[1], call->opData[2]);
}

void ZEFTA_rdfti(CZEFTACall* call) {
    zeftaFftInverse(call->opData[0], call->opData[1], call->opData[2]);
}

void ZEFTA_convacquire(CZEFTACall* call) {
    const int32_t c = zeftaConvCount(call->length);
    const int32_t h = 1 << zeftaConvLog2Half(call->length);
    const double g = call->param;
    double* t = call->opData[0];
    double* p = call->opData[1];
    const double* x = call->opData[2];
    for (int32_t i = 0; i < c; ++i) {
        t[h + i] = p[i];
        const double v = g * x[i];
        p[i] = v;
        t[i] = v;
    }
}

namespace {

template <bool Accumulate>
void convMultiply(CZEFTACall* call) {
    int32_t e = zeftaConvCount(call->length);
    const int32_t h = 1 << zeftaConvLog2Half(call->length);
    auto d = static_cast<int32_t>(std::floor(call->param + 0.5));
    double* out = call->opData[0];
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    if (e <= 0) return;
    if (d == 0) {  // bin 0 is real, in pair 0's first slot
        if (Accumulate)
            out[0] += a[0] * b[0];
        else
            out[0] = a[0] * b[0];
        --e;
        d = 1;
    }
    if (e <= 0) return;
    if (d + e == h + 1) {  // bin H is real, in pair 0's second slot
        if (Accumulate)
            out[1] += a[1] * b[1];
        else
            out[1] = a[1] * b[1];
        --e;
    }
    if (Accumulate)
        zeftaAddProductComplex(a + 2 * d, b + 2 * d, out + 2 * d, e);
    else
        zeftaMulComplex(a + 2 * d, b + 2 * d, out + 2 * d, e);
}

}  // namespace

void ZEFTA_convmult(CZEFTACall* call) { convMultiply<false>(call); }
void ZEFTA_convmultadd(CZEFTACall* call) { convMultiply<true>(call); }

}  // namespace qel
