// Biquad and one-pole filter kernels whose coefficient changes glide over a raised-cosine sweep.
#include "Zefta/ZeftaBiquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qel {

int32_t zeftaGlideLength(double seconds, double sampleRate) {
    const double n = std::floor(seconds * sampleRate + 0.5);
    if (!(n >= 1.0)) return 1;  // also NaN and negative rates
    if (n > 1e9) return 1000000000;
    return static_cast<int32_t>(n);
}

namespace {

using std::numbers::pi;

// Sweep start shared by the update kernels and the queued restart: w(k) = 0.5 cos(pi k / N),
// so the target weight 0.5 - w rises from 0 at k = 0 to 1 at k = N.
struct GlideSweep {
    double value;
    double previous;
    double factor;
};

GlideSweep glideStart(int32_t length) {
    const double step = pi / length;
    return {0.5 * std::sin(pi / 2), 0.5 * std::sin(pi / 2 - step), 2.0 * std::cos(step)};
}

// Output sums of the biquad process kernels, from the canonical state w0, w1, w2.
struct FormCommon {
    static double out(double b0, double b1, double b2, double w0, double w1, double w2) {
        return b0 * w0 + b1 * w1 + b2 * w2;
    }
};
struct FormLowPass {
    static double out(double b0, double, double, double w0, double w1, double w2) {
        return b0 * (w0 + 2.0 * w1 + w2);
    }
};
struct FormHighPass {
    static double out(double b0, double, double, double w0, double w1, double w2) {
        return b0 * (w0 - 2.0 * w1 + w2);
    }
};
struct FormBandPass {
    static double out(double b0, double, double, double w0, double, double w2) {
        return b0 * (w0 - w2);
    }
};
struct FormNotch {
    static double out(double b0, double b1, double, double w0, double w1, double w2) {
        return b0 * (w0 + w2) + b1 * w1;
    }
};

// (b0, b1, b2, a1, a2) -> (b0, b1, b2, -a1, -a2).
void loadBiquadSet(double* dst, const double* coef) {
    dst[0] = coef[0];
    dst[1] = coef[1];
    dst[2] = coef[2];
    dst[3] = -coef[3];
    dst[4] = -coef[4];
}

// Glide part of a biquad block: runs while the sweep runs (restarting it once for a queued
// set) and returns the number of samples consumed. Everything it touches is copied into
// locals and stored back once.
template <class Form>
int32_t biquadGlide(ZEFTABiquadState* st, double* out, const double* in, int32_t n,
                    double (&c)[5], double& a1, double& a2) {
    double t[5];
    std::copy_n(st->target, 5, t);
    double b1 = st->stateB[0], b2 = st->stateB[1];
    double w = st->sweep, wp = st->sweepPrevious, f = st->sweepFactor;
    int32_t left = st->glideLeft;
    bool queued = st->queuedFlag != 0;
    int32_t i = 0;
    while (left > 0 && i < n) {
        const int32_t end = i + std::min(left, n - i);
        left -= end - i;
        for (; i < end; ++i) {
            const double x = in[i];
            const double u = 0.5 - w;  // weight of the target set
            const double v = 0.5 + w;  // weight of the current set
            const double k0 = u * t[0] + v * c[0];
            const double k1 = u * t[1] + v * c[1];
            const double k2 = u * t[2] + v * c[2];
            const double k3 = u * t[3] + v * c[3];
            const double k4 = u * t[4] + v * c[4];
            const double wa = k3 * a1 + k4 * a2 + x;
            const double ya = Form::out(k0, k1, k2, wa, a1, a2);
            a2 = a1;
            a1 = wa;
            const double wb = c[3] * b1 + c[4] * b2 + x;
            const double yb = Form::out(c[0], c[1], c[2], wb, b1, b2);
            b2 = b1;
            b1 = wb;
            out[i] = u * ya + v * yb;
            const double next = f * w - wp;
            wp = w;
            w = next;
        }
        if (left == 0) {
            std::copy_n(t, 5, c);
            if (queued) {
                std::copy_n(st->queued, 5, t);
                const GlideSweep s = glideStart(st->glideLength);
                w = s.value;
                wp = s.previous;
                f = s.factor;
                b1 = a1;
                b2 = a2;
                left = st->glideLength;
                queued = false;
            }
        }
    }
    std::copy_n(t, 5, st->target);
    st->stateB[0] = b1;
    st->stateB[1] = b2;
    st->sweep = w;
    st->sweepPrevious = wp;
    st->sweepFactor = f;
    st->glideLeft = left;
    st->queuedFlag = queued ? 1 : 0;
    return i;
}

// Operands: out, state, in. The steady part is the canonical direct form on state A.
template <class Form>
void biquadProcess(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTABiquadState*>(call->opData[1]);
    const double* in = call->opData[2];
    double c[5];
    std::copy_n(st->current, 5, c);
    double a1 = st->stateA[0], a2 = st->stateA[1];
    int32_t i = 0;
    if (st->glideLeft > 0) {
        i = biquadGlide<Form>(st, out, in, n, c, a1, a2);
        std::copy_n(c, 5, st->current);
    }
    const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4];
    for (; i < n; ++i) {
        // The recursion runs through a1 only: the older state and the input are summed first
        // (they are known a sample ahead), so each sample waits for one multiply and one add.
        const double w0 = c3 * a1 + (c4 * a2 + in[i]);
        out[i] = Form::out(c0, c1, c2, w0, a1, a2);
        a2 = a1;
        a1 = w0;
    }
    st->stateA[0] = a1;
    st->stateA[1] = a2;
}

// One-pole outputs from the input x, the new low-pass value y and the gain g.
enum class OnePoleForm { LowPass, HighPass, HighPassGain };

template <OnePoleForm F>
double onePoleOut(double x, double y, double g) {
    if constexpr (F == OnePoleForm::LowPass) {
        (void)x;
        (void)g;
        return y;
    } else if constexpr (F == OnePoleForm::HighPass) {
        (void)g;
        return x - y;
    } else {
        return (x - y) * g;
    }
}

// Operands: out, state, in.
template <OnePoleForm F>
void onePoleProcess(CZEFTACall* call) {
    const int32_t n = call->length;
    if (n <= 0) return;
    double* out = call->opData[0];
    auto* st = reinterpret_cast<ZEFTAOnePoleState*>(call->opData[1]);
    const double* in = call->opData[2];
    double k = st->k, g = st->g, y = st->y;
    int32_t i = 0;
    if (st->glideLeft > 0) {
        double tk = st->targetK, tg = st->targetG;
        double w = st->sweep, wp = st->sweepPrevious, f = st->sweepFactor;
        int32_t left = st->glideLeft;
        bool queued = st->queuedFlag != 0;
        while (left > 0 && i < n) {
            const int32_t end = i + std::min(left, n - i);
            left -= end - i;
            for (; i < end; ++i) {
                const double x = in[i];
                const double u = 0.5 - w;
                const double v = 0.5 + w;
                const double kc = u * tk + v * k;
                const double gc = u * tg + v * g;
                y = y + (x - y) * kc;
                out[i] = onePoleOut<F>(x, y, gc);
                const double next = f * w - wp;
                wp = w;
                w = next;
            }
            if (left == 0) {
                k = tk;
                g = tg;
                if (queued) {
                    tk = st->queuedK;
                    tg = st->queuedG;
                    const GlideSweep s = glideStart(st->glideLength);
                    w = s.value;
                    wp = s.previous;
                    f = s.factor;
                    left = st->glideLength;
                    queued = false;
                }
            }
        }
        st->k = k;
        st->g = g;
        st->targetK = tk;
        st->targetG = tg;
        st->sweep = w;
        st->sweepPrevious = wp;
        st->sweepFactor = f;
        st->glideLeft = left;
        st->queuedFlag = queued ? 1 : 0;
    }
    for (; i < n; ++i) {
        const double x = in[i];
        y = y + (x - y) * k;
        out[i] = onePoleOut<F>(x, y, g);
    }
    st->y = y;
}

}  // namespace

void ZEFTA_fltbiqi(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTABiquadState*>(call->opData[0]);
    loadBiquadSet(st->current, call->opData[1]);
    st->stateA[0] = 0.0;
    st->stateA[1] = 0.0;
    st->glideLength = zeftaGlideLength(kZEFTABiquadGlideSeconds, call->param);
    st->glideLeft = 0;
    st->queuedFlag = 0;
}

void ZEFTA_fltbiqu(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTABiquadState*>(call->opData[0]);
    const double* coef = call->opData[1];
    if (st->glideLeft != 0) {
        loadBiquadSet(st->queued, coef);
        st->queuedFlag = 1;
        return;
    }
    const GlideSweep s = glideStart(st->glideLength);
    st->sweep = s.value;
    st->sweepPrevious = s.previous;
    st->sweepFactor = s.factor;
    st->glideLeft = st->glideLength;
    st->stateB[0] = st->stateA[0];
    st->stateB[1] = st->stateA[1];
    loadBiquadSet(st->target, coef);
}

void ZEFTA_fltbiqcommon(CZEFTACall* call) { biquadProcess<FormCommon>(call); }
void ZEFTA_fltbiqlp(CZEFTACall* call) { biquadProcess<FormLowPass>(call); }
void ZEFTA_fltbiqhp(CZEFTACall* call) { biquadProcess<FormHighPass>(call); }
void ZEFTA_fltbiqbp(CZEFTACall* call) { biquadProcess<FormBandPass>(call); }
void ZEFTA_fltbiqnotch(CZEFTACall* call) { biquadProcess<FormNotch>(call); }

void ZEFTA_fltlphp1i(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAOnePoleState*>(call->opData[0]);
    const double* coef = call->opData[1];  // b0, b1, a1
    st->k = 1.0 + coef[2];
    st->g = coef[1] / coef[2];
    st->y = 0.0;
    st->glideLength = zeftaGlideLength(kZEFTAOnePoleGlideSeconds, call->param);
    st->glideLeft = 0;
    st->queuedFlag = 0;
}

void ZEFTA_fltlphp1u(CZEFTACall* call) {
    auto* st = reinterpret_cast<ZEFTAOnePoleState*>(call->opData[0]);
    const double* coef = call->opData[1];
    const double k = 1.0 + coef[2];
    const double g = coef[1] / coef[2];
    if (st->glideLeft != 0) {
        st->queuedK = k;
        st->queuedG = g;
        st->queuedFlag = 1;
        return;
    }
    const GlideSweep s = glideStart(st->glideLength);
    st->sweep = s.value;
    st->sweepPrevious = s.previous;
    st->sweepFactor = s.factor;
    st->glideLeft = st->glideLength;
    st->targetK = k;
    st->targetG = g;
}

void ZEFTA_fltlp1(CZEFTACall* call) { onePoleProcess<OnePoleForm::LowPass>(call); }
void ZEFTA_flthp1(CZEFTACall* call) { onePoleProcess<OnePoleForm::HighPass>(call); }
void ZEFTA_flthp1g(CZEFTACall* call) { onePoleProcess<OnePoleForm::HighPassGain>(call); }

}  // namespace qel
