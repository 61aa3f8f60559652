// The FIR low-pass generator ("audio:fltgen-firlp"): a Blackman-windowed sinc, optionally self-convolved.
#pragma once

#include <cstdint>

#include "Sources/Audio/Filters/CAudioFilterGen.h"

namespace qel {

class CClassTable;

// The size of one design, known before any tap is computed.
struct CFIRLPPlan {
    double halfWidth = 0.0;  // X: window half-width in samples, fs^2 L / f / 8
    double omega = 0.0;      // w: cut-off in radians per sample
    int32_t half = 0;        // v = floor(X): taps either side of the centre
    int32_t power = 0;       // P: the taps are convolved with themselves to 2^P copies
    int32_t tapCount = 0;    // (2v + 1) 2^P
    int32_t workCount = 0;   // doubles the design needs: tapCount, or the transform size N
    int32_t delay = 0;       // centre tap after the power step: v 2^P
};

// Values: "length" L in seconds and "freq" f in Hz (required), "power" (optional, rounded half
// away from zero; absent or <= 0: none). Appends one FIR stage (kernels null, empty
// denominator, taps in the numerator) and adds its group delay to latency. No test against the
// sample rate; a window half-width that is not a positive finite number (f, L or fs not
// positive) and designs too large to index with 32 bits append nothing.
class CAudioFilterFIRLPGen : public CAudioFilterGen {
public:
    // Largest transform / tap buffer a design may ask for (doubles).
    static constexpr int32_t kMaxWorkCount = 1 << 30;

    static CObject* create(CClassTable* table);

    void generate(CGenArrayOutput& output, double sampleRate, const double* values,
                  int32_t valueCount, const CFilterValueNames& names,
                  CZEFTAContext* context, const double* points) const override;

    // Sizes the design; false when refused. Pure.
    static bool plan(double sampleRate, double length, double freq, int32_t power,
                     CFIRLPPlan& out);
    // Computes the taps into work (plan.workCount doubles); the first plan.tapCount are the
    // result. Pure; allocates nothing (the power step's transform runs in place in work).
    static void design(const CFIRLPPlan& plan, double* work);

    // In-place real FFT of n doubles (n a power of two >= 2), packed layout: [0] bin 0,
    // [1] bin n/2, then re, im of bins 1 .. n/2 - 1. The inverse undoes the forward exactly
    // (it includes the 1/n). Pure; allocates nothing.
    static void realFFT(double* data, int32_t n);
    static void realInverseFFT(double* data, int32_t n);
};

}  // namespace qel
