// The FIR low-pass generator: windowed-sinc taps, the spectral self-convolution and its real FFT.
#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "Sources/Audio/Filters/CFIRLPDesignCache.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// 2^kMaxPower taps from a single tap already reach kMaxWorkCount.
constexpr int32_t kMaxPower = 30;

// In-place radix-2 FFT of m complex values (re, im interleaved), m a power of two;
// sign -1 forward, +1 backward (unscaled).
void complexFFT(double* z, int32_t m, int sign) {
    for (int32_t i = 1, j = 0; i < m; ++i) {
        int32_t bit = m >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
    }
    for (int32_t len = 2; len <= m; len <<= 1) {
        const int32_t half = len >> 1;
        const double step = sign * kTwoPi / len;
        for (int32_t j = 0; j < half; ++j) {
            const double wr = std::cos(step * j), wi = std::sin(step * j);
            for (int32_t start = 0; start < m; start += len) {
                double* a = z + 2 * (start + j);
                double* b = z + 2 * (start + j + half);
                const double tr = b[0] * wr - b[1] * wi;
                const double ti = b[0] * wi + b[1] * wr;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

}  // namespace

CObject* CAudioFilterFIRLPGen::create(CClassTable* table) {
    return createObject<CAudioFilterFIRLPGen>(table);
}

void CAudioFilterFIRLPGen::realFFT(double* x, int32_t n) {
    const int32_t m = n / 2;
    complexFFT(x, m, -1);
    // Split Z = FFT(even + i odd) into X[k] = E[k] + W^k O[k], W = e^(-2 pi i / n).
    const double z0r = x[0], z0i = x[1];
    x[0] = z0r + z0i;
    x[1] = z0r - z0i;
    for (int32_t k = 1; k <= m / 2; ++k) {
        const int32_t j = m - k;
        const double zkr = x[2 * k], zki = x[2 * k + 1];
        const double zjr = x[2 * j], zji = x[2 * j + 1];
        const double er = 0.5 * (zkr + zjr), ei = 0.5 * (zki - zji);
        // O = (Zk - conj Zj) / 2i
        const double dr = 0.5 * (zkr - zjr), di = 0.5 * (zki + zji);
        const double orr = di, oi = -dr;
        const double wr = std::cos(kTwoPi * k / n), wi = -std::sin(kTwoPi * k / n);
        const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        // X[k] = E + W^k O; X[j] = conj(E) + W^j conj(O) = conj(E - W^k O)
        x[2 * k] = er + tr;
        x[2 * k + 1] = ei + ti;
        x[2 * j] = er - tr;
        x[2 * j + 1] = -(ei - ti);
    }
}

void CAudioFilterFIRLPGen::realInverseFFT(double* x, int32_t n) {
    const int32_t m = n / 2;
    const double x0 = x[0], xh = x[1];
    x[0] = 0.5 * (x0 + xh);
    x[1] = 0.5 * (x0 - xh);
    for (int32_t k = 1; k <= m / 2; ++k) {
        const int32_t j = m - k;
        const double xkr = x[2 * k], xki = x[2 * k + 1];
        const double xjr = x[2 * j], xji = x[2 * j + 1];
        // E = (Xk + conj Xj) / 2; O = (Xk - conj Xj) W^-k / 2
        const double er = 0.5 * (xkr + xjr), ei = 0.5 * (xki - xji);
        const double dr = 0.5 * (xkr - xjr), di = 0.5 * (xki + xji);
        const double wr = std::cos(kTwoPi * k / n), wi = std::sin(kTwoPi * k / n);
        const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        // Z[k] = E + i O; Z[j] = conj(E) + i conj(O)
        x[2 * k] = er - oi;
        x[2 * k + 1] = ei + orr;
        x[2 * j] = er + oi;
        x[2 * j + 1] = -ei + orr;
    }
    complexFFT(x, m, +1);
    const double scale = 1.0 / m;
    for (int32_t i = 0; i < n; ++i) x[i] *= scale;
}

bool CAudioFilterFIRLPGen::plan(double sampleRate, double length, double freq, int32_t power,
                                CFIRLPPlan& out) {
    if (!(sampleRate > 0.0) || !(length > 0.0) || !(freq > 0.0)) return false;
    const double X = sampleRate * sampleRate * length / freq * 0.125;
    if (!std::isfinite(X) || !(X > 0.0)) return false;
    const double v = std::floor(X);
    const int32_t P = power > 0 ? power : 0;
    if (P > kMaxPower || v > (kMaxWorkCount - 1) / 2) return false;
    const int64_t taps = 2 * static_cast<int64_t>(v) + 1;
    const int64_t total = taps << P;
    int64_t work = taps;
    if (P > 0) {
        work = 1;
        while (work < total) work <<= 1;
    }
    if (work > kMaxWorkCount) return false;
    out.halfWidth = X;
    out.omega = freq * kTwoPi / sampleRate;
    out.half = static_cast<int32_t>(v);
    out.power = P;
    out.tapCount = static_cast<int32_t>(total);
    out.workCount = static_cast<int32_t>(work);
    out.delay = static_cast<int32_t>(static_cast<int64_t>(v) << P);
    return true;
}

void CAudioFilterFIRLPGen::design(const CFIRLPPlan& p, double* work) {
    const int32_t v = p.half;
    const double X = p.halfWidth, w = p.omega;
    for (int32_t k = 0; k <= 2 * v; ++k) {
        const int32_t n = k - v;
        // Blackman window stretched so that its zeros fall at n = +-X.
        const double win = 0.42 + 0.5 * std::cos(kPi * n / X) + 0.08 * std::cos(2 * kPi * n / X);
        work[k] = n == 0 ? w * win / kPi : std::sin(w * n) * win / (kPi * n);
    }
    if (p.power <= 0) return;
    const int32_t N = p.workCount;
    for (int32_t k = 2 * v + 1; k < N; ++k) work[k] = 0.0;
    realFFT(work, N);
    for (int32_t round = 0; round < p.power; ++round) {
        work[0] *= work[0];
        work[1] *= work[1];
        for (int32_t k = 2; k < N; k += 2) {
            const double re = work[k], im = work[k + 1];
            work[k] = re * re - im * im;
            work[k + 1] = 2 * re * im;
        }
    }
    realInverseFFT(work, N);
}

void CAudioFilterFIRLPGen::generate(CGenArrayOutput& output, double sampleRate,
                                    const double* values, int32_t valueCount,
                                    const CFilterValueNames& names, CZEFTAContext*, const double*) const {
    double length = 0.0, freq = 0.0, powerValue = 0.0;
    if (!findValue(names, values, valueCount, "length", length)) return;
    if (!findValue(names, values, valueCount, "freq", freq)) return;
    int32_t power = 0;
    if (findValue(names, values, valueCount, "power", powerValue)) {
        const double rounded = roundToInt(powerValue);
        if (!(rounded <= kMaxPower)) return;  // too many copies to index (or not a number)
        power = rounded > 0 ? static_cast<int32_t>(rounded) : 0;
    }
    CFIRLPPlan p;
    if (!plan(sampleRate, length, freq, power, p)) return;
    CGenArrayElement* stage = appendStage(output);
    stage->kernels = nullptr;
    // A design made before (by this instance or another) is copied; a new one is made in the
    // stage's own tap array, where its transform runs, then kept and the array cut to the taps.
    stage->numerator.setCount(p.tapCount);
    if (!CFIRLPDesignCache::find(p, stage->numerator.data())) {
        stage->numerator.setCount(p.workCount);
        design(p, stage->numerator.data());
        CFIRLPDesignCache::keep(p, stage->numerator.data());
        stage->numerator.setCount(p.tapCount);
    }
    output.latency += p.delay;
}

}  // namespace qel
