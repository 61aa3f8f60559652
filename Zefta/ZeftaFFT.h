// Real-FFT transform kernels and the convolution kernels of the FFT convolution engine.
#pragma once

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// data (in place, N doubles), set-up record (CZEFTARealDFTPlan::setupHandle), work buffer
// (CZEFTARealDFTPlan::workHandle). Length and parameter are not used. Forward gives the packed
// layout of ZEFTAFftProvider.h; inverse takes it back to N times the signal.
void ZEFTA_rdftf(CZEFTACall* call);
void ZEFTA_rdfti(CZEFTACall* call);

// Transform buffer T, previous block P, input x; length zeftaConvLength(c, log2 H); param g.
// For i < c: T[H + i] = P[i]; P[i] = T[i] = g x[i].
void ZEFTA_convacquire(CZEFTACall* call);
// Out spectrum, spectrum a, spectrum b, all packed spectra of 2H points; length
// zeftaConvLength(e, log2 H); param the first bin d (rounded half up). Multiplies bins
// d ... d + e - 1 (bins 0 and H as real numbers), out = a * b, or out += a * b for
// ZEFTA_convmultadd. The caller keeps d + e <= H + 1.
void ZEFTA_convmult(CZEFTACall* call);
void ZEFTA_convmultadd(CZEFTACall* call);

}  // namespace qel
