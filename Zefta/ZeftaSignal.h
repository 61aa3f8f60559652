// Anti-denormal noise, mid/side coding, and the filtered-noise and sine generator kernels.
#pragma once

#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// Anti-denormal noise: operand 1 is one uint32 generator word (seeded by its owner), advanced
// per sample by w = w * 30013 + 30011 (mod 2^32); bit 23 of w picks +1e-11 or -1e-11.
void ZEFTA_denorm(CZEFTACall* call);   // out, word, in: out = in +- 1e-11
void ZEFTA_denormn(CZEFTACall* call);  // out, word: out = +- 1e-11

// Mid/side coding. msenc: mid out, side out, left in, right in; mid = (l + r) / 2,
// side = (l - r) / 2. msdec: left out, right out, mid in, side in; l = m + s, r = m - s.
void ZEFTA_msenc(CZEFTACall* call);
void ZEFTA_msdec(CZEFTACall* call);

// Sine oscillator state, fields in this order.
struct ZEFTASineState {
    double frequency;        // hertz, set by the caller
    double amplitude;        // set by the caller
    double amplitudeCopy;    // A, taken by the init
    double sweep;            // w(n)
    double previousSweep;    // w(n - 1)
    double sweepFactor;      // 2 cos(omega)
};
// Init (state; param = sample rate): sample k after the init is A sin(k * omega),
// omega = 2 pi frequency / fs.
void ZEFTA_sinei(CZEFTACall* call);
// out, state: one sine sample per element by the cosine sweep.
void ZEFTA_sine(CZEFTACall* call);

// Filtered-noise state (848 bytes), fields in this order. The uniform source is the universal
// generator of Marsaglia and Zaman; a one-pole low-pass shapes it.
struct ZEFTANoiseState {
    int32_t seed;           // set by the caller (an eight-byte field)
    int32_t reserved;
    double amplitude;       // set by the caller; the init doubles it in place
    double cutoff;          // hertz, set by the caller
    double lagTable[97];    // u[1] ... u[97]
    double c, cd, cm;
    int32_t lagI, lagJ;     // 1-based indexes into the lag table
    double y;               // low-pass value
    double k;               // low-pass coefficient
};
static_assert(sizeof(ZEFTANoiseState) == 848, "noise state layout");
// Init (state; param = sample rate).
void ZEFTA_fltnoisei(CZEFTACall* call);
// out, state: low-pass filtered uniform noise of peak amplitude "amplitude" (as given).
void ZEFTA_fltnoise(CZEFTACall* call);

}  // namespace qel
