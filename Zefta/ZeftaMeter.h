// Level meter, RMS detector, spectrum accumulator and Hann window kernels.
#pragma once

#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// Meter state (160 bytes). Every level is a squared (power) value. The caller writes the
// fields up to `mode` and runs ZEFTA_meteri; history length and segment length are at least 1.
//
// Per sample: mean square m, release follower f, segment extreme e. At each segment end e is
// written into the history ring (operand 0, N doubles, written downwards) and `result`
// becomes the extreme of the last N segment extremes, held in `windowExtreme` for `hold`
// further segments before the ring is rescanned.
struct ZEFTAMeterState {
    double initialLevel;      // caller: start value of every level and of the history
    int32_t historyLength;    // caller: N
    int32_t segmentLength;    // caller: samples per segment
    double integrationTime;   // caller: seconds, mean square
    double releaseTime;       // caller: seconds; below 0.0001 the release is immediate
    double slowTime;          // caller: seconds, slow average of the ratio forms
    uint8_t mode;             // caller: ratio form on (meterc) or active (meterd)
    double meanSquare;        // of input a
    double meanSquareB;       // of input b (meterd)
    double follower;          // release follower (instantaneous ratio in meterd)
    double slowAverage;
    double result;            // extreme over the history window
    double integrationCoef;
    double releaseCoef;
    double slowCoef;
    double segmentExtreme;
    int32_t reservedLast;     // N - 1
    int32_t samplesLeft;      // in the current segment
    double reservedInitial;   // initial level
    double windowExtreme;
    int32_t hold;             // segments for which the window extreme stays valid
    int32_t writePosition;    // next history index to write
    int32_t reservedLength;   // N
    int32_t lastIndex;        // N - 1
};
static_assert(sizeof(ZEFTAMeterState) == 160);

// RMS detector state: frequency (caller, hertz), coefficient, two cascaded mean squares.
struct ZEFTARmsState {
    double frequency;
    double coef;
    double meanSquare1;
    double meanSquare2;
};
static_assert(sizeof(ZEFTARmsState) == 32);

// Hann window state: half amplitude and the cosine sweep of the weight.
struct ZEFTAWindowState {
    double halfAmplitude;
    double sweep;
    double sweepPrevious;
    double sweepFactor;
};
static_assert(sizeof(ZEFTAWindowState) == 32);

// The integration constant of the meters: a time T becomes onePoleCoef(2 pi / (fs * c * T)).
inline constexpr double kZEFTAMeterTimeScale = 1.3643161;

// Meter init (operands: history, state; param: sample rate).
void ZEFTA_meteri(CZEFTACall* call);
// Peak meter (operands: history, state, in; length n). Audio thread.
void ZEFTA_meter(CZEFTACall* call);
// Minimum (gain-reduction) meter; with the mode byte set it meters x^2 over its slow average.
// The ratio forms stay finite: over a slow average of 0 a ratio reads 1 for a zero numerator,
// else 1e300.
void ZEFTA_meterc(CZEFTACall* call);
// Ratio of two mean squares (operands: history, state, in a, in b); with the mode byte clear it
// only integrates both.
void ZEFTA_meterd(CZEFTACall* call);
// As above, then out[0], out[1] (operand 2) = square roots of the follower and of the extreme
// (times the parameter for sub and subc).
void ZEFTA_metersub(CZEFTACall* call);
void ZEFTA_metersubc(CZEFTACall* call);
void ZEFTA_metersubd(CZEFTACall* call);

// RMS detectors (operands: out, state, in): out = sqrt(mean square) + 1e-15; rms2 cascades two
// mean squares. Init (param: sample rate) and clear take the state alone.
void ZEFTA_rms(CZEFTACall* call);
void ZEFTA_rms2(CZEFTACall* call);
void ZEFTA_rmsi(CZEFTACall* call);
void ZEFTA_rmsc(CZEFTACall* call);
// The same for two channels in one pass (operands: out, state, in of channel 0, then of
// channel 1); each channel's output and state are those of its own single call.
void ZEFTA_rmsx2(CZEFTACall* call);
void ZEFTA_rms2x2(CZEFTACall* call);
// Tests only: the widest vectors the paired detectors take their roots in, 512, 256 or 128
// bits (each form only where the processor has it); 0 returns to the widest form. Not for the
// audio thread.
void zeftaRmsRootsWidthForTests(int32_t bits);

// Spectrum accumulators (operands: accumulator of n bins, packed real spectrum of 2 (n - 1)
// points; length n >= 2): bin 0 and bin n - 1 are the real elements 0 and 1, bin k the pair
// at 2k, 2k + 1. Per bin with power P: average (param a), sum, maximum, peak with release.
void ZEFTA_specavg(CZEFTACall* call);
void ZEFTA_specadd(CZEFTACall* call);
void ZEFTA_specmax(CZEFTACall* call);
void ZEFTA_specrtmax(CZEFTACall* call);

// Window init (operand: state; length N; param: amplitude A) and window (operands: out, state,
// in): sample k after the init is weighted by A sin^2(pi k / N), a periodic Hann window.
void ZEFTA_windowi(CZEFTACall* call);
void ZEFTA_window(CZEFTACall* call);

}  // namespace qel
