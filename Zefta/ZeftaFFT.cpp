// Real-FFT transform kernels and convolution kernels.
#include "Zefta/ZeftaFFT.h"

#include <algorithm>
#include <cmath>

#include "Zefta/ZEFTAFftProvider.h"
#include "Zefta/ZeftaCpu.h"
#include "Zefta/ZeftaLanes.h"

namespace qel {

void ZEFTA_rdftf(CZEFTACall* call) {
    zeftaFftForward(call->opData[0], call->opData[1], call->opData[2]);
}

void ZEFTA_rdfti(CZEFTACall* call) {
    zeftaFftInverse(call->opData[0], call->opData[1], call->opData[2]);
}

void ZEFTA_rdftfx2(CZEFTACall* call) {
    double* const* op = call->opData;
    const bool groups = call->param != 0.0;
    // A false return means the pair transform did not take these operands. The single transforms
    // below then work in place on the same data, so they rely on both lanes still holding their
    // input.
    if (zeftaFftForwardPair(op[0], op[3], op[1], op[4], op[2], op[5], groups)) return;
    zeftaRunEachLane(call, ZEFTA_rdftf, 3);
    // The single transforms write the packed layout, so the split layout asked for has to be made
    // afterwards. Adding 2 skips pair 0, whose two slots hold the real bins 0 and H.
    if (groups) {
        zeftaSplitComplex(op[0] + 2, zeftaFftSplitGroups(op[1]));
        zeftaSplitComplex(op[3] + 2, zeftaFftSplitGroups(op[4]));
    }
}

void ZEFTA_rdftix2(CZEFTACall* call) {
    double* const* op = call->opData;
    const bool groups = call->param != 0.0;
    if (zeftaFftInversePair(op[0], op[3], op[1], op[4], op[2], op[5], groups)) return;
    // This mirrors the forward fallback: the single inverse reads packed spectra only, so the
    // split groups are joined before it runs. Joining afterwards would shuffle time samples.
    if (groups) {
        zeftaJoinComplex(op[0] + 2, zeftaFftSplitGroups(op[1]));
        zeftaJoinComplex(op[3] + 2, zeftaFftSplitGroups(op[4]));
    }
    zeftaRunEachLane(call, ZEFTA_rdfti, 3);
}

namespace {

// Three different buffers (the kernel's contract), which lets the loop run in vectors.
inline void acquireBlock(double* __restrict t, double* __restrict p, const double* __restrict x, int32_t c,
                         int32_t h, double g) {
    for (int32_t i = 0; i < c; ++i) {
        // The old block must move to the upper half before P[i] is overwritten below, or T would
        // hold the new input twice.
        t[h + i] = p[i];
        const double v = g * x[i];
        p[i] = v;
        t[i] = v;
    }
}

#if defined(__x86_64__)
// The same loop four values to an instruction.
__attribute__((target("avx"))) void acquireBlockAvx(double* t, double* p, const double* x, int32_t c, int32_t h,
                                                    double g) {
    acquireBlock(t, p, x, c, h, g);
}
#endif

}  // namespace

void zeftaConvAcquire(double* t, double* p, const double* x, int32_t c, int32_t h, double g) {
#if defined(__x86_64__)
    if (zeftaCpuHasAvx()) {
        acquireBlockAvx(t, p, x, c, h, g);
        return;
    }
#endif
    acquireBlock(t, p, x, c, h, g);
}

void ZEFTA_convacquire(CZEFTACall* call) {
    zeftaConvAcquire(call->opData[0], call->opData[1], call->opData[2], zeftaConvCount(call->length),
                     1 << zeftaConvLog2Half(call->length), call->param);
}

namespace {

template <bool Accumulate>
void convMultiply(CZEFTACall* call) {
    int32_t e = zeftaConvCount(call->length);
    const int32_t h = 1 << zeftaConvLog2Half(call->length);
    // floor(x + 0.5) rounds the first bin half up, so a param of 2.5 gives d = 3.
    auto d = static_cast<int32_t>(std::floor(call->param + 0.5));
    double* out = call->opData[0];
    const double* a = call->opData[1];
    const double* b = call->opData[2];
    if (e <= 0) return;
    // Pair 0 holds two unrelated real numbers, and a complex product would mix them. Each is
    // therefore multiplied alone, and the complex loop starts at pair 1 or later.
    if (d == 0) {  // bin 0 is real, in pair 0's first slot
        if (Accumulate)
            out[0] += a[0] * b[0];
        else
            out[0] = a[0] * b[0];
        --e;
        d = 1;
    }
    if (e <= 0) return;
    // Taking bin 0 off leaves d + e unchanged, so this test still sees the end of the range. With
    // H = 8, d = 0, e = 9, bin 0 leaves d = 1, e = 8; then 1 + 8 = 9 takes bin 8 here and leaves e
    // = 7, the complex bins 1 to 7.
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

namespace {

// The groups of four of the complex bins 1 ... e - 1 of a 2H-point spectrum that
// ZEFTA_convsplit converts.
int32_t splitGroups(int32_t e, int32_t h) {
    // Bin H is not complex, hence the limit to h. For e = 9, h = 8 this gives 7 complex bins and
    // one group (bins 1 to 4), with bins 5 to 7 left interleaved. For e of 1 or less the count is
    // not positive and no group results.
    const int32_t complexBins = std::min(e, h) - 1;
    return complexBins > 0 ? complexBins / 4 : 0;
}

}  // namespace

void ZEFTA_convsplit(CZEFTACall* call) {
    const int32_t e = zeftaConvCount(call->length);
    const int32_t h = 1 << zeftaConvLog2Half(call->length);
    // The group count depends on e and H, so a spectrum split here must be summed with the same
    // count. With H = 16, e = 17 splits bins 1 to 12, while a sum with e = 10 would read bin 9 as
    // interleaved.
    zeftaSplitComplex(call->opData[0] + 2, splitGroups(e, h));
}

void zeftaConvSumProducts(int32_t e, int32_t h, double* out, const double* const* inputs, const double* const* parts,
                          int32_t pairs, bool accumulate, bool splitOut) {
    if (e <= 0) return;
    const double* const* a = inputs;
    const double* const* b = parts;
    // Real bins 0 and H, in pair 0's two slots.
    auto realBin = [&](int32_t i) {
        double sum = accumulate ? out[i] : 0.0;
        for (int32_t p = 0; p < pairs; ++p) {
            const double v = a[p][i] * b[p][i];
            // The first product is assigned rather than added to 0.0, because 0.0 + -0.0 gives
            // +0.0 and would lose the sign that ZEFTA_convmult keeps.
            sum = (p == 0 && !accumulate) ? v : sum + v;
        }
        out[i] = sum;
    };
    realBin(0);
    if (e == h + 1) realBin(1);
    // The complex bins after the last whole group are interleaved.
    for (int32_t k = 4 * splitGroups(e, h) + 1; k < std::min(e, h); ++k) {
        double re = accumulate ? out[2 * k] : 0.0;
        double im = accumulate ? out[2 * k + 1] : 0.0;
        for (int32_t p = 0; p < pairs; ++p) {
            const double ar = a[p][2 * k], ai = a[p][2 * k + 1];
            const double br = b[p][2 * k], bi = b[p][2 * k + 1];
            const double pr = ar * br - ai * bi, pi = ar * bi + ai * br;
            re = (p == 0 && !accumulate) ? pr : re + pr;
            im = (p == 0 && !accumulate) ? pi : im + pi;
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    // The whole split groups, each with its parts' places from double 2 on.
    constexpr int32_t kMaxPairs = 64;
    const double* bc[kMaxPairs] = {};
    const double* ac[kMaxPairs] = {};
    const int32_t groups = splitGroups(e, h);
    for (int32_t done = 0; done < pairs || (done == 0 && pairs == 0);) {
        // Pass by pass of at most kMaxPairs pairs: the same sums, left to right.
        const int32_t n = std::min(kMaxPairs, pairs - done);
        // 150 pairs run as passes of 64, 64 and 22. With no pairs the body still runs once with n
        // = 0, and the break below ends the loop, since done would stay 0.
        for (int32_t p = 0; p < n; ++p) {
            bc[p] = parts[done + p] + 2;
            ac[p] = inputs[done + p] + 2;
        }
        // Passes after the first must add to what the earlier ones left in out, whatever the
        // caller's accumulate says.
        zeftaSumProductsSplit(ac, bc, n, out + 2, groups, accumulate || done > 0, splitOut);
        if (n == 0) break;
        done += n;
    }
}

void ZEFTA_convmultsum(CZEFTACall* call) {
    const int32_t e = zeftaConvCount(call->length);
    const int32_t h = 1 << zeftaConvLog2Half(call->length);
    // Bit 0 of the mode accumulates and bit 1 selects split output, so a param of 3 does both. A
    // param below 0.5 or a NaN fails the compare and gives 0, without reaching the integer cast.
    const int32_t mode = call->param >= 0.5 ? static_cast<int32_t>(call->param + 0.5) : 0;
    double* out = call->opData[0];
    const double* a[3];
    const double* b[3];
    int32_t pairs = 0;
    // The count is tested first, so operands past index 6 are not read. A null in either half of a
    // pair ends the list, even if a later pair is present.
    while (pairs < 3 && call->opData[1 + 2 * pairs] && call->opData[2 + 2 * pairs]) {
        a[pairs] = call->opData[1 + 2 * pairs];
        b[pairs] = call->opData[2 + 2 * pairs];
        ++pairs;
    }
    zeftaConvSumProducts(e, h, out, a, b, pairs, (mode & 1) != 0, (mode & 2) != 0);
}

}  // namespace qel
