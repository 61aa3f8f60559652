// Glowrine tube-stage kernels: two soft-knee curves blended by a filtered control signal.
#include "Zefta/ZeftaGlowrine.h"

#include <algorithm>
#include <numbers>

namespace qel {

void ZEFTA_glowrinei(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(call->opData[0]);
    st->curveA = zeftaKneeShape(st->slopeA, st->kneeA);
    st->curveB = zeftaKneeShape(st->slopeB, st->kneeB);
    const double b = st->inputBias, m0 = st->blendBase;
    const double fa0 = zeftaGlowrineCurve(st->curveA, b);
    st->offset = fa0 + (zeftaGlowrineCurve(st->curveB, b) - fa0) * m0;

    const double p = st->autoGainPoint;
    const double e = st->inputGain * p + b;
    const double fae = zeftaGlowrineCurve(st->curveA, e);
    const double level =
        fae + (zeftaGlowrineCurve(st->curveB, e) - fae) * (p * st->blendSlope + m0) - st->offset;
    const double gain = 1.0 / level;
    // An auto-gain point whose output equals the offset (P = 0 among others) leaves nothing to
    // normalise to; the stage then runs at unity gain rather than at an infinite one.
    st->normGain = std::isfinite(gain) ? gain : 1.0;

    const double k = onePoleCoef(2.0 * std::numbers::pi * st->feedFrequency / call->param);
    st->k = st->invert ? -k : k;
    st->running = 0.0;
}

void ZEFTA_glowrinec(CZEFTACall* call) {
    reinterpret_cast<ZEFTAGlowrineState*>(call->opData[0])->running = 0.0;
}

// Operands: out, state, in, control. The running value holds the previous output (before
// the gain), so the control path feeds back from the stage itself.
void ZEFTA_glowrine(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(call->opData[1]);
    const double* in = call->opData[2];
    const double* control = call->opData[3];
    const ZEFTAKneeShape ca = st->curveA, cb = st->curveB;
    const double gain = st->inputGain, bias = st->inputBias, d0 = st->offset;
    const double m0 = st->blendBase, m1 = st->blendSlope, k = st->k, norm = st->normGain;
    double r = st->running;
    for (int32_t i = 0; i < n; ++i) {
        const double v = in[i] * gain + bias;
        const double a = zeftaGlowrineCurve(ca, v);
        const double b = zeftaGlowrineCurve(cb, v);
        const double p = r + (control[i] - r) * k;
        // Held within the bound, so an unstable loop saturates instead of diverging.
        const double y = std::clamp(a - d0 + (b - a) * (p * m1 + m0),
                                    -kZEFTAGlowrineRunningLimit, kZEFTAGlowrineRunningLimit);
        r = y;
        out[i] = y * norm;
    }
    st->running = r;
}

// Operands: out, state, in, control. The running value is the low-passed control, and the
// blend follows the control's part above the feed frequency.
void ZEFTA_glowrine2(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAGlowrineState*>(call->opData[1]);
    const double* in = call->opData[2];
    const double* control = call->opData[3];
    const ZEFTAKneeShape ca = st->curveA, cb = st->curveB;
    const double gain = st->inputGain, bias = st->inputBias, d0 = st->offset;
    const double m0 = st->blendBase, m1 = st->blendSlope, makeup = st->outputGain;
    // An inverted coefficient would put the low-pass pole at 1 - k outside the unit circle and
    // the running value would grow without bound; this form always smooths with |k|.
    const double k = std::fabs(st->k);
    double r = st->running;
    for (int32_t i = 0; i < n; ++i) {
        const double c = control[i];
        r = r + (c - r) * k;
        const double v = in[i] * gain + bias;
        const double a = zeftaGlowrineCurve(ca, v);
        const double b = zeftaGlowrineCurve(cb, v);
        out[i] = (a - d0 + ((c - r) * m1 + m0) * (b - a)) * makeup;
    }
    st->running = r;
}

}  // namespace qel
