// Arithmetic, mixing and cross-fade kernels: the element-wise plumbing of the audio graph.
#pragma once

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// Element-wise kernels (operand 0 the destination, then a, b, c, d; n = length, g = param).
// In place (destination equal to a source) is allowed; partially overlapping operands are
// worked through in ascending element order. Audio thread; never allocate.
void ZEFTA_copy(CZEFTACall* call);       // out = a
void ZEFTA_addcid(CZEFTACall* call);     // io += a[0] (read once)
void ZEFTA_add2(CZEFTACall* call);       // out = a + b
void ZEFTA_add2i(CZEFTACall* call);      // io += a
void ZEFTA_add3(CZEFTACall* call);       // out = a + b + c
void ZEFTA_add4(CZEFTACall* call);       // out = a + b + c + d
void ZEFTA_add2mul1c(CZEFTACall* call);  // out = a * g + b
void ZEFTA_add2mul(CZEFTACall* call);    // out = (a + b) * g
void ZEFTA_add3mul(CZEFTACall* call);    // out = (a + b + c) * g
void ZEFTA_max2(CZEFTACall* call);       // out = a > b ? a : b
void ZEFTA_max3(CZEFTACall* call);
void ZEFTA_max4(CZEFTACall* call);
void ZEFTA_min2(CZEFTACall* call);       // out = a < b ? a : b
void ZEFTA_min3(CZEFTACall* call);
void ZEFTA_min4(CZEFTACall* call);
void ZEFTA_mix(CZEFTACall* call);        // out = (a - b) * g + b
void ZEFTA_mulc(CZEFTACall* call);       // out = a * g
void ZEFTA_mul2(CZEFTACall* call);       // out = a * b
void ZEFTA_mul2addi(CZEFTACall* call);   // io = a * b + io
void ZEFTA_div2(CZEFTACall* call);       // out = a / b (no guard against zero)
void ZEFTA_fill0(CZEFTACall* call);      // out = +0.0
void ZEFTA_fillc(CZEFTACall* call);      // out = g
void ZEFTA_filld(CZEFTACall* call);      // out = a[0] (read once)

// Cross-fade state (operand 1 of ZEFTA_xfade, operand 0 of ZEFTA_xfadei): three doubles.
struct ZEFTACrossFadeState {
    double weight;          // w: the weight of a is 0.5 + w, of b 0.5 - w
    double previousWeight;  // w(-1)
    double stepFactor;      // 2 cos(pi / N)
};
// Init: fade length N = length, start phase p = param: w = 0.5 cos(2 pi p), the sweep moving
// by pi / N per sample.
void ZEFTA_xfadei(CZEFTACall* call);
// out, state, b, a: out = (0.5 - w) b + (0.5 + w) a, w advanced by the cosine sweep (not
// clamped: the caller switches to ZEFTA_copy after N samples).
void ZEFTA_xfade(CZEFTACall* call);

}  // namespace qel
