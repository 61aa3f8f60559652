// Envelope-follower and gain-computer kernels of the compander's compressor stages.
#pragma once

#include <cmath>
#include <cstdint>

#include "Zefta/CZEFTAKernel.h"

namespace qel {

// Gives the gain computers' vector forms the C library's vector logarithm and exponential
// (libmvec, loaded at the first call) where the build takes them from there; until then, and
// where the library or one of its functions is missing, they take our own. The result is the
// same within the bounds both keep. Once per process is enough, later calls cost nothing; any
// thread but an audio thread (the first call loads a library). Every kernel context calls it.
void zeftaPrepareVectorMath();

// Envelope follower state (224 bytes): four cascaded one-pole followers whose rates depend on
// the distance between input and level, blended by the punch weights.
//
//   in --> [L1] --> [L2] --> [L3] --> [L4]
//           |w1      |w2      |w3      |1     E = (w1 L1 + w2 L2 + w3 L3 + L4) * norm
//
// The caller writes the fields up to `feedback` into a fresh record before the init or update
// kernel; the kernels own the rest.
struct ZEFTAEnvelopeState {
    double attackTime;    // seconds; halved in place by the init and update kernels
    double releaseTime;   // seconds; halved likewise
    int32_t attackMode;   // 0 plain, 1 rate scaled by the level ratio, 2 by one minus it
    int32_t releaseMode;
    uint8_t startHigh;    // 1: levels start (and are cleared) at 1.0, else at 0.0
    double minimumRate;   // lower bound of the rate shape
    double punch;         // 0 to 1, selects the stage weights
    uint8_t feedback;     // 1: feedback detection
    double level[4];      // L1 ... L4
    double coef[8];       // attack, release coefficient of stage 1, then of stages 2, 3, 4
    double weight[3];     // w1, w2, w3 (stage 4 always 1)
    double norm;          // 1 / (1 + w1 + w2 + w3)
    double envelope;      // E, the last output level
    double attackShape[2];   // a0, a1
    double releaseShape[2];  // r0, r1
};
static_assert(sizeof(ZEFTAEnvelopeState) == 224);

// Knee shape of a gain curve (48 bytes), shared by the gain computers and the tube-stage
// curves: levels in dB relative to the threshold; the gain is 0 dB below the knee, s * L above
// it, and between them the arc of the circle of centre (x0, cy) and radius |cy|, which touches
// both lines.
struct ZEFTAKneeShape {
    double s;          // slope - 1 after limiting
    double sPlusOne;
    double x0;         // -K / 2, start of the knee
    double cy;         // centre height of the knee circle (<= 0)
    double x1;         // end of the knee
    double cy2;        // squared radius
};

// Gain curve of the gain computers (72 bytes).
struct ZEFTAGainCurve {
    double threshold;  // T, dB (caller)
    double slope;      // r = 1 / ratio, 0 to 1 (caller)
    double knee;       // K, dB (caller)
    ZEFTAKneeShape shape;
};
static_assert(sizeof(ZEFTAGainCurve) == 72);

// The knee shape of slope r (limited to 0.002 ... 0.9999, below that s = -1) and knee width
// K. Pure; allocates nothing.
ZEFTAKneeShape zeftaKneeShape(double slope, double knee);

// Gain in dB of the shape for a level L in dB above the threshold.
inline double zeftaKneeGainDb(const ZEFTAKneeShape& k, double level) {
    if (level <= k.x0) return 0.0;
    if (level >= k.x1) return k.s * level;
    const double d = level - k.x0;
    return k.cy + std::sqrt(k.cy2 - d * d);
}

// Gain computers (operands: gain out, curve, level in; length n). Audio thread.
void ZEFTA_alphacomp(CZEFTACall* call);    // L = 20 log10 x - T, out = 10^(g/20)
void ZEFTA_alphacompe(CZEFTACall* call);   // L = 20 log10 x - T, out = 1 / 10^(g/20)
void ZEFTA_alphacompd(CZEFTACall* call);   // L = T - 20 log10 x, out = 10^(g/20)
void ZEFTA_alphacompde(CZEFTACall* call);  // L = T - 20 log10 x, out = 1 / 10^(g/20)
// Curve init (operand: curve): derives s ... cy^2 from T, r, K.
void ZEFTA_alphacompi(CZEFTACall* call);

// Envelope followers (operands: out, state, in[, hold level]; length n). Audio thread.
void ZEFTA_alphaenv(CZEFTACall* call);      // follows rising levels
void ZEFTA_alphaenvinv(CZEFTACall* call);   // follows falling levels
void ZEFTA_alphaenvinv2(CZEFTACall* call);  // as inv, stage 1 holds while h < L
// The same for two channels in one pass (operands of lane 0, then of lane 1; one length),
// giving exactly what one call per lane gives. Audio thread.
void ZEFTA_alphaenvx2(CZEFTACall* call);
void ZEFTA_alphaenvinvx2(CZEFTACall* call);
void ZEFTA_alphaenvinv2x2(CZEFTACall* call);
// Tests only: true makes the followers without feedback run the baseline's pipeline even where
// the processor has AVX2; false returns to the AVX2 form. Not for the audio thread.
void zeftaEnvelopeUseBaselineForTests(bool baseline);
// Init (operand: state; param: sample rate), update (operands: new state, previous state;
// param: sample rate; the levels carry over) and clear (operand: state).
void ZEFTA_alphaenvi(CZEFTACall* call);
void ZEFTA_alphaenvu(CZEFTACall* call);
void ZEFTA_alphaenvc(CZEFTACall* call);

}  // namespace qel
