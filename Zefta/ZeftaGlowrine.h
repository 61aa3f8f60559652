// Glowrine tube-stage kernels: two soft-knee curves blended by a filtered control signal.
#pragma once

#include <cmath>
#include <cstdint>

#include "Zefta/CZEFTAKernel.h"
#include "Zefta/ZeftaDynamics.h"

namespace qel {

// Glowrine state (224 bytes, 28 eight-byte fields). The caller writes the parameter fields
// (marked "caller") and runs ZEFTA_glowrinei; the kernels own the rest.
//
//   x --> * gain + bias --> v --+--> fA(v) = a --.
//                               '--> fB(v) = b --+--> a - d0 + (b - a) * (p * m1 + m0) --> out
//   control c --> one-pole (k) ------------------ p ----'
struct ZEFTAGlowrineState {
    double slopeA;         // caller: slope of curve A above its knee (1 / ratio)
    double slopeB;         // caller
    double kneeA;          // caller: knee width of curve A
    double kneeB;          // caller
    double inputBias;      // caller: b, added to the scaled input
    double blendBase;      // caller: m0, blend position at zero control
    double inputGain;      // caller: G, input scale
    double blendSlope;     // caller: m1, blend change per unit of control
    double autoGainPoint;  // caller: P, input level normalised to an output of 1
    double k;              // init: control smoothing coefficient, negative when inverted
    double offset;         // init: d0, output at zero input and zero control
    double running;        // kernels: R
    double normGain;       // init: normalising gain of ZEFTA_glowrine
    ZEFTAKneeShape curveA; // init
    ZEFTAKneeShape curveB; // init
    uint8_t invert;        // caller: 1 when the control path is inverted (eight-byte field)
    double feedFrequency;  // caller: hertz
    double outputGain;     // caller: make-up gain of ZEFTA_glowrine2
};
static_assert(sizeof(ZEFTAGlowrineState) == 224);

// Curve of a tube stage: the identity below the knee, slope s + 1 above it, v plus the knee
// arc between.
inline double zeftaGlowrineCurve(const ZEFTAKneeShape& c, double v) {
    if (v <= c.x0) return v;
    if (v >= c.x1) return c.sPlusOne * v;
    const double d = v - c.x0;
    return v + c.cy + std::sqrt(c.cy2 - d * d);
}

// Bound of the running value of ZEFTA_glowrine (120 dB above full scale). Its recursion feeds
// the previous output back with the gain (b - a) * m1 * (1 - k), which settings inside the
// parameter ranges can push above 1 for some input levels; the value then would grow to
// infinity and NaN. Stable settings never come near the bound, so it changes nothing for them.
//
// ZEFTA_glowrine2 holds its shaped value (before the make-up gain) within the same bound: its
// blend follows the control, so above the knees the output grows with the product of input and
// control, and stages in series (each band's input is the next band's control) would raise a
// loud signal to ever higher powers. It takes its control within the bound as well, so that its
// low-pass (at a few hertz in the clean settings) never holds more than the bound and a huge
// control sample cannot keep the blend at its extreme for seconds after it passed.
inline constexpr double kZEFTAGlowrineRunningLimit = 1e6;

// Process (operands: out, state, in, control; length n). Audio thread.
void ZEFTA_glowrine(CZEFTACall* call);   // control blended with the previous output, normalised
void ZEFTA_glowrine2(CZEFTACall* call);  // control minus its low-pass, make-up gain
// The same for two channels in one pass (operands: those of one channel for lane 0, then for
// lane 1; length n), bit for bit what one call per channel gives.
void ZEFTA_glowrinex2(CZEFTACall* call);
void ZEFTA_glowrine2x2(CZEFTACall* call);
// Tests only: true makes ZEFTA_glowrine2 and ZEFTA_glowrine2x2 shape on the SSE2 baseline even
// where the processor has AVX2; false returns to the widest form. Not for the audio thread.
void zeftaGlowrineUseBaselineForTests(bool baseline);
// Init (operand: state; param: sample rate) and clear of the running value (operand: state).
// The process kernels clear a running value that is not finite at the end of their call.
void ZEFTA_glowrinei(CZEFTACall* call);
void ZEFTA_glowrinec(CZEFTACall* call);

}  // namespace qel
