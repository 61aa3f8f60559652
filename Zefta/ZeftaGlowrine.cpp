// Glowrine tube-stage kernels: two soft-knee curves blended by a filtered control signal.
#include "Zefta/ZeftaGlowrine.h"

#include <algorithm>
#include <numbers>

#include "Zefta/ZeftaLanes.h"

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

namespace {

enum class GlowrineForm { SelfFed, MakeUp };

#if defined(QEL_ZEFTA_LANES)

// A knee shape per lane: the fields the curve reads.
struct GlowrineCurveLanes {
    ZEFTALanes x0, x1, sPlusOne, cy, cy2;
};

GlowrineCurveLanes glowrineCurveLanes(const ZEFTAKneeShape& lane0, const ZEFTAKneeShape& lane1) {
    return {zeftaLanes(lane0.x0, lane1.x0), zeftaLanes(lane0.x1, lane1.x1),
            zeftaLanes(lane0.sPlusOne, lane1.sPlusOne), zeftaLanes(lane0.cy, lane1.cy),
            zeftaLanes(lane0.cy2, lane1.cy2)};
}

// zeftaGlowrineCurve per lane: the masks pick, per lane, the piece the scalar branches would
// take (a NaN input fails both compares and takes the arc, as there). The arc and its root are
// computed only when a lane lies in the knee; there the other lane's radicand may be negative,
// and it takes the root of +0 instead, while the knee lanes keep exactly the scalar radicand.
inline ZEFTALanes glowrineCurve(const GlowrineCurveLanes& c, ZEFTALanes v) {
    const ZEFTALanes below = _mm_cmple_pd(v, c.x0);
    const ZEFTALanes above = _mm_cmpge_pd(v, c.x1);
    const ZEFTALanes outside = _mm_or_pd(below, above);
    ZEFTALanes y = _mm_or_pd(_mm_and_pd(below, v), _mm_and_pd(above, _mm_mul_pd(c.sPlusOne, v)));
    if (_mm_movemask_pd(outside) != 0x3) {
        const ZEFTALanes d = _mm_sub_pd(v, c.x0);
        const ZEFTALanes radicand = _mm_andnot_pd(outside, _mm_sub_pd(c.cy2, _mm_mul_pd(d, d)));
        const ZEFTALanes arc = _mm_add_pd(_mm_add_pd(v, c.cy), _mm_sqrt_pd(radicand));
        y = _mm_or_pd(y, _mm_andnot_pd(outside, arc));
    }
    return y;
}

#endif

// Both channels' stages side by side (operands: out, state, in, control of lane 0, then of
// lane 1), with the operations of the one-channel kernel `single` in its order per lane.
template <GlowrineForm F>
void glowrinePair(CZEFTACall* call, ZEFTAKernelFn single) {
    const int32_t n = call->length;
    if (n <= 0) return;
#if defined(QEL_ZEFTA_LANES)
    double* const* op = call->opData;
    auto* s0 = reinterpret_cast<ZEFTAGlowrineState*>(op[1]);
    auto* s1 = reinterpret_cast<ZEFTAGlowrineState*>(op[5]);
    // One state for both lanes, or lane 1 reading what lane 0 writes: one call after the other
    // is what the pair stands for, and only that order gives it.
    if (s0 == s1 || op[0] == op[6] || op[0] == op[7]) {
        zeftaRunEachLane(call, single, 4);
        return;
    }
    double* out0 = op[0];
    double* out1 = op[4];
    const double* in0 = op[2];
    const double* in1 = op[6];
    const double* control0 = op[3];
    const double* control1 = op[7];
    const auto lanes = [&](double ZEFTAGlowrineState::*field) {
        return zeftaLanes(s0->*field, s1->*field);
    };
    const GlowrineCurveLanes ca = glowrineCurveLanes(s0->curveA, s1->curveA);
    const GlowrineCurveLanes cb = glowrineCurveLanes(s0->curveB, s1->curveB);
    const ZEFTALanes gain = lanes(&ZEFTAGlowrineState::inputGain);
    const ZEFTALanes bias = lanes(&ZEFTAGlowrineState::inputBias);
    const ZEFTALanes d0 = lanes(&ZEFTAGlowrineState::offset);
    const ZEFTALanes m0 = lanes(&ZEFTAGlowrineState::blendBase);
    const ZEFTALanes m1 = lanes(&ZEFTAGlowrineState::blendSlope);
    const ZEFTALanes k = F == GlowrineForm::MakeUp ? zeftaLanes(std::fabs(s0->k), std::fabs(s1->k))
                                                   : lanes(&ZEFTAGlowrineState::k);
    const ZEFTALanes scale = lanes(F == GlowrineForm::MakeUp ? &ZEFTAGlowrineState::outputGain
                                                             : &ZEFTAGlowrineState::normGain);
    // std::clamp(x, lo, hi) is min(max(x, lo), hi) with max(x, lo) = x < lo ? lo : x and
    // min(t, hi) = hi < t ? hi : t; maxpd(lo, x) and minpd(hi, t) are those selections, a NaN
    // passing through both.
    const ZEFTALanes lo = zeftaLanesSplat(-kZEFTAGlowrineRunningLimit);
    const ZEFTALanes hi = zeftaLanesSplat(kZEFTAGlowrineRunningLimit);
    ZEFTALanes r = lanes(&ZEFTAGlowrineState::running);
    for (int32_t i = 0; i < n; ++i) {
        const ZEFTALanes c = zeftaLoadLanes(control0, control1, i);
        const ZEFTALanes v = _mm_add_pd(_mm_mul_pd(zeftaLoadLanes(in0, in1, i), gain), bias);
        const ZEFTALanes a = glowrineCurve(ca, v);
        const ZEFTALanes b = glowrineCurve(cb, v);
        const ZEFTALanes ad = _mm_sub_pd(a, d0);
        const ZEFTALanes ba = _mm_sub_pd(b, a);
        ZEFTALanes y;
        if constexpr (F == GlowrineForm::MakeUp) {
            r = _mm_add_pd(r, _mm_mul_pd(_mm_sub_pd(c, r), k));
            const ZEFTALanes blend = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(c, r), m1), m0);
            y = _mm_mul_pd(_mm_add_pd(ad, _mm_mul_pd(blend, ba)), scale);
        } else {
            const ZEFTALanes p = _mm_add_pd(r, _mm_mul_pd(_mm_sub_pd(c, r), k));
            const ZEFTALanes blend = _mm_add_pd(_mm_mul_pd(p, m1), m0);
            r = _mm_min_pd(hi, _mm_max_pd(lo, _mm_add_pd(ad, _mm_mul_pd(ba, blend))));
            y = _mm_mul_pd(r, scale);
        }
        zeftaStoreLanes(out0, out1, i, y);
    }
    s0->running = zeftaLane0(r);
    s1->running = zeftaLane1(r);
#else
    zeftaRunEachLane(call, single, 4);
#endif
}

}  // namespace

void ZEFTA_glowrinex2(CZEFTACall* call) { glowrinePair<GlowrineForm::SelfFed>(call, ZEFTA_glowrine); }

void ZEFTA_glowrine2x2(CZEFTACall* call) { glowrinePair<GlowrineForm::MakeUp>(call, ZEFTA_glowrine2); }

}  // namespace qel
