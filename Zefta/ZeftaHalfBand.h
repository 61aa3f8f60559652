// Polyphase IIR half-band filter kernels (2 to 16 coefficients) and the 2x rate-change kernels.
#pragma once

#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// State of a half-band stage with N coefficients (M = N / 2 all-pass sections per path).
// H(z) = 1/2 (A(z^2) + z^-1 B(z^2)), each section (c + z^-2) / (1 + c z^-2).
//
//   x --+--> [A1]-->[A2]--> ... -->[AM]--------------> (+) --> * 0.5 --> out
//       '--> [B1]-->[B2]--> ... -->[BM]--> z^-1 ------> ^
//
// Every ring holds the values a section input or output took; the entry at `position` is the
// one stored two samples earlier. Ring j of a path is the input (j = 0) or the output of
// section j. 8 * (5N + 9) + 4 bytes, padded to the kernel set's size.
template <int N>
struct ZEFTAHalfBandState {
    static_assert(N >= 2 && N <= 16 && N % 2 == 0);
    static constexpr int kSections = N / 2;

    double coef[N];                        // path A's M, then path B's M
    double previousB;                      // path B's output of the previous sample
    double ringsA[(kSections + 1) * 4];
    double ringsB[(kSections + 1) * 4];
    int32_t position;                      // read index 0-3, shared by all rings
};

// State bytes of the half-band kernel set for N coefficients: 160, 240, ... 720.
constexpr int32_t zeftaHalfBandStateBytes(int n) { return 40 * n + 80; }

static_assert(sizeof(ZEFTAHalfBandState<2>) == zeftaHalfBandStateBytes(2));
static_assert(sizeof(ZEFTAHalfBandState<16>) == zeftaHalfBandStateBytes(16));

// Init (operands: state, N coefficients; param ignored): copies the coefficients and clears
// every ring, so it is also the update kernel (the filter restarts from silence).
void ZEFTA_flthbf2i(CZEFTACall* call);
void ZEFTA_flthbf4i(CZEFTACall* call);
void ZEFTA_flthbf6i(CZEFTACall* call);
void ZEFTA_flthbf8i(CZEFTACall* call);
void ZEFTA_flthbf10i(CZEFTACall* call);
void ZEFTA_flthbf12i(CZEFTACall* call);
void ZEFTA_flthbf14i(CZEFTACall* call);
void ZEFTA_flthbf16i(CZEFTACall* call);

// Process (operands: out, state, in; length n). Audio thread; out may equal in.
void ZEFTA_flthbf2(CZEFTACall* call);
void ZEFTA_flthbf4(CZEFTACall* call);
void ZEFTA_flthbf6(CZEFTACall* call);
void ZEFTA_flthbf8(CZEFTACall* call);
void ZEFTA_flthbf10(CZEFTACall* call);
void ZEFTA_flthbf12(CZEFTACall* call);
void ZEFTA_flthbf14(CZEFTACall* call);
void ZEFTA_flthbf16(CZEFTACall* call);

// Operands: out (2n), in (n); length n input samples: out[2i] = 2 in[i], out[2i + 1] = 0.
void ZEFTA_interp2(CZEFTACall* call);
// Operands: out (n), in (2n); length n output samples: out[i] = in[2i] (decim2) or
// in[2i + 1] (decim2s).
void ZEFTA_decim2(CZEFTACall* call);
void ZEFTA_decim2s(CZEFTACall* call);

}  // namespace qel
