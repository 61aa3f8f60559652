// Real-FFT transform kernels and the convolution kernels of the FFT convolution engine.
#pragma once

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// data (in place, N doubles), set-up record (CZEFTARealDFTPlan::setupHandle), work buffer
// (CZEFTARealDFTPlan::workHandle). Length and parameter are not used. Forward gives the packed
// layout of ZEFTAFftProvider.h; inverse takes it back to N times the signal.
void ZEFTA_rdftf(CZEFTACall* call);
void ZEFTA_rdfti(CZEFTACall* call);
// Paired forms (ZeftaLanes.h): the operands of two calls, lane 0 then lane 1, both of one size;
// the results of two calls up to rounding, from one complex transform. Lanes whose buffers
// overlap, share a work buffer or differ in size run one after the other. Param 1 gives the
// forward spectra as ZEFTA_convsplit then leaves them for all their bins, and has the inverse
// take its spectra in that layout (param 0: packed).
void ZEFTA_rdftfx2(CZEFTACall* call);
void ZEFTA_rdftix2(CZEFTACall* call);

// Transform buffer T, previous block P, input x (three different buffers); length
// zeftaConvLength(c, log2 H); param g. For i < c: T[H + i] = P[i]; P[i] = T[i] = g x[i].
void ZEFTA_convacquire(CZEFTACall* call);
// The same on data pointers, called directly: t, p and x are three different buffers.
void zeftaConvAcquire(double* t, double* p, const double* x, int32_t c, int32_t h, double g);
// Out spectrum, spectrum a, spectrum b, all packed spectra of 2H points; length
// zeftaConvLength(e, log2 H); param the first bin d (rounded half up). Multiplies bins
// d ... d + e - 1 (bins 0 and H as real numbers), out = a * b, or out += a * b for
// ZEFTA_convmultadd. The caller keeps d + e <= H + 1.
void ZEFTA_convmult(CZEFTACall* call);
void ZEFTA_convmultadd(CZEFTACall* call);
// A packed spectrum of 2H points, in place; length zeftaConvLength(e, log2 H), e <= H + 1.
// Puts the complex bins below e that form whole groups of four from bin 1 on ((1 ... 4),
// (5 ... 8) ...) into split groups (zeftaSplitComplex); bins 0 and H and the complex bins
// after the last whole group keep their interleaved places.
void ZEFTA_convsplit(CZEFTACall* call);
// Out spectrum (interleaved), then up to three pairs of spectra a0, b0, a1, b1, a2, b2 in the
// layout ZEFTA_convsplit gives them for the same length (pairs from the first operand naming
// no buffer on are left out), all of 2H points; length zeftaConvLength(e, log2 H), e <= H + 1;
// param 0: out = a0 b0 + a1 b1 + a2 b2, 1: out = out + a0 b0 + a1 b1 + a2 b2, over bins
// 0 ... e - 1 (bins 0 and H as real numbers), in one pass and added left to right: the values
// of ZEFTA_convmult for the first pair and ZEFTA_convmultadd for each further one on the
// interleaved spectra. Param 2 and 3: as 0 and 1 with out in the layout of its operands.
void ZEFTA_convmultsum(CZEFTACall* call);
// The sums of ZEFTA_convmultsum over any number of pairs, called directly: out = inputs[0]
// parts[0] + ... + inputs[pairs - 1] parts[pairs - 1] (plus out with accumulate; splitOut as
// param 2), e and H as the kernel's length gives them. The bits of ZEFTA_convmultsum calls over
// the pairs three at a time. out may equal no operand.
void zeftaConvSumProducts(int32_t e, int32_t h, double* out, const double* const* inputs, const double* const* parts,
                          int32_t pairs, bool accumulate, bool splitOut);

}  // namespace qel
