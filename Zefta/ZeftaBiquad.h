// Biquad and one-pole filter kernels whose coefficient changes glide over a raised-cosine sweep.
#pragma once

#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// Glide times: an update reaches its new coefficients over this many seconds.
inline constexpr double kZEFTABiquadGlideSeconds = 0.025;
inline constexpr double kZEFTAOnePoleGlideSeconds = 0.015;

// Glide length in samples, floor(seconds * fs + 0.5), never below 1: a length of 0 would leave
// the sweep factor undefined and an update would never take effect (rates below ~20 Hz).
int32_t zeftaGlideLength(double seconds, double sampleRate);

// State of one biquad stage (200 bytes), owned by the filter module as a buffer slot.
// Coefficient sets hold b0, b1, b2, -a1, -a2 of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
//
//   current set --(sweep w: 0.5 -> -0.5 over N samples)--> target set   [queued set waits]
//   output = (0.5 - w) * y(state A, blended set) + (0.5 + w) * y(state B, current set)
struct ZEFTABiquadState {
    double current[5];
    double stateA[2];   // w1, w2 of the running filter
    double stateB[2];   // w1, w2 of the copy that keeps the current set during a glide
    double target[5];
    double reserved;
    double sweep;          // w, from 0.5 down to -0.5 during a glide
    double sweepPrevious;
    double sweepFactor;    // 2 cos(pi / N)
    int32_t glideLeft;     // 0 when no glide runs
    double queued[5];
    uint8_t queuedFlag;    // 1 when the queued set is valid
    int32_t glideLength;   // N
};
static_assert(sizeof(ZEFTABiquadState) == 200);

// State of one first-order stage (104 bytes). k is the smoothing coefficient (1 + a1), g the
// high-pass gain (b1 / a1) of (b0 + b1 z^-1) / (1 + a1 z^-1).
struct ZEFTAOnePoleState {
    double k;
    double g;
    double y;              // running low-pass value
    double targetK;
    double targetG;
    double reserved;
    double sweep;
    double sweepPrevious;
    double sweepFactor;
    int32_t glideLeft;
    double queuedK;
    double queuedG;
    uint8_t queuedFlag;
    int32_t glideLength;
};
static_assert(sizeof(ZEFTAOnePoleState) == 104);

inline constexpr int32_t kZEFTABiquadStateBytes = 200;
inline constexpr int32_t kZEFTAOnePoleStateBytes = 104;

// Init (operands: state, coefficients b0 b1 b2 a1 a2; param: sample rate): fresh state, no
// glide. Set-up thread or audio thread; never allocates.
void ZEFTA_fltbiqi(CZEFTACall* call);
// Update (operands: state, coefficients; param ignored): starts a glide to the new set, or
// queues it (latest wins) while a glide runs. Audio thread.
void ZEFTA_fltbiqu(CZEFTACall* call);
// Process (operands: out, state, in; length n). Audio thread; out may equal in.
void ZEFTA_fltbiqcommon(CZEFTACall* call);  // b0 w0 + b1 w1 + b2 w2
void ZEFTA_fltbiqlp(CZEFTACall* call);      // b0 (w0 + 2 w1 + w2)
void ZEFTA_fltbiqhp(CZEFTACall* call);      // b0 (w0 - 2 w1 + w2)
void ZEFTA_fltbiqbp(CZEFTACall* call);      // b0 (w0 - w2)
void ZEFTA_fltbiqnotch(CZEFTACall* call);   // b0 (w0 + w2) + b1 w1
// Paired process (operands: out, state, in of one channel, then of another; length n): what
// the one-channel kernel gives on each, bit for bit, with the two recursions side by side.
// Lanes that share memory run one after the other, as two calls would.
void ZEFTA_fltbiqcommonx2(CZEFTACall* call);
void ZEFTA_fltbiqlpx2(CZEFTACall* call);
void ZEFTA_fltbiqhpx2(CZEFTACall* call);
void ZEFTA_fltbiqbpx2(CZEFTACall* call);
void ZEFTA_fltbiqnotchx2(CZEFTACall* call);
// Tests only: true makes the paired biquad kernels run their SSE2 form even where the processor
// has AVX2; false returns to the widest form. Not for the audio thread.
void zeftaBiquadUseBaselineForTests(bool baseline);

// One-pole init (operands: state, coefficients b0 b1 a1; param: sample rate) and update.
void ZEFTA_fltlphp1i(CZEFTACall* call);
void ZEFTA_fltlphp1u(CZEFTACall* call);
// One-pole process (operands: out, state, in; length n): y += (x - y) k, then
void ZEFTA_fltlp1(CZEFTACall* call);    // out = y
void ZEFTA_flthp1(CZEFTACall* call);    // out = x - y
void ZEFTA_flthp1g(CZEFTACall* call);   // out = (x - y) g
// Paired one-pole process (operands: out, state, in of one channel, then of another).
void ZEFTA_fltlp1x2(CZEFTACall* call);
void ZEFTA_flthp1x2(CZEFTACall* call);
void ZEFTA_flthp1gx2(CZEFTACall* call);

}  // namespace qel
