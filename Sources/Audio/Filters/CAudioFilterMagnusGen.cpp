// The matched-biquad generator: three families of peak and band-pass designs that prescribe the gain at 0 Hz, the centre and half the sample rate.
#include "Sources/Audio/Filters/CAudioFilterMagnusGen.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

// Turns a frequency, a gain and a width in octaves into one biquad stage whose gain at 0 Hz, at
// the centre and at half the sample rate is set directly. init() reads and checks the type,
// generate() looks up the three values by name, and design() picks the family. Each family first
// works out the gain wanted at half the sample rate, then solves for coefficients that meet it.
// The formulas do not test their square roots and divisions: a NaN or infinity runs through to
// normaliseBiquad(), whose refusal keeps the stage out of the output.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi2 = 9.869604401089358;         // pi^2
constexpr double kTwoPi2 = 19.739208802178716;     // 2 pi^2
constexpr double kPi4 = 97.40909103400243;         // pi^4
constexpr double kInvTwoPi = 0.15915494309189535;  // 1 / (2 pi)
constexpr double kHalfUp = 0.5000000000000001;     // 0.7071067811865476^2
constexpr double kHalfDown = 0.4999999999999999;   // 1 - 0.7071067811865476^2
constexpr double kHalfPiSquaredNeg = -kPi2 * kHalfUp;
// Centre and lower-edge limits of family A (0.49 and 0.48 in single precision), and of
// family B relative to half the sample rate.
constexpr double kLimitCentreA = 0.49000000953674316;
constexpr double kLimitEdgeA = 0.47999998927116394;
constexpr double kLimitCentreB = 0.99;
constexpr double kLimitEdgeB = 0.98;

double sq(double x) { return x * x; }

void setDesign(CBiquadDesign& d, double b0, double b1, double b2, double a0, double a1,
               double a2) {
    d = {b0, b1, b2, a0, a1, a2, 0};
}

// Family A: frequencies as angles. U = freq / fs, R = half the width in octaves.
void familyA(int32_t type, double U, double R, double G, CBiquadDesign& d) {
    // The clamp keeps w0 below pi, where tan(w0 / 2) has its pole. At 48000 Hz a freq of 23760 Hz
    // (U = 0.495) is designed as if it were about 23520 Hz.
    const double w0 = kTwoPi * std::min(kLimitCentreA, U);
    // Only the lower band edge enters the design, R octaves below the centre: with bw = 2, R is 1
    // and the edge lies at half of freq.
    const double wl = kTwoPi * std::min(kLimitEdgeA, U * std::pow(0.5, R));
    const double W = w0 * w0;
    const double L = wl * wl;
    const double T = sq(std::tan(w0 / 2));
    // Squared half-angle tangent of w0^2 / pi, the frequency as far below w0 on a log axis as pi
    // is above it. For U = 0.25 that is pi / 4, so the argument here is pi / 8.
    const double X = sq(std::tan(W * kInvTwoPi));
    if (type == 0) {
        const double G2 = G * G;
        // Equals G up to rounding, so the band edge has half the peak's decibels; a negative gain
        // becomes NaN here and the stage is dropped later.
        const double B2 = std::sqrt(G) * std::sqrt(G);  // squared band-edge gain
        const double P = kTwoPi2 * L * (G2 - 1) * W;
        const double Q = (B2 - G2) * L * (kPi4 + W * W);
        const double S = (1 - B2) * kPi2 * (L * L + W * W);
        // Squared gain at half the sample rate, a mean of B2, 1 and G2 weighted by P, Q and S.
        const double N2 = (B2 * P + Q + G2 * S) / (P + Q + S);
        const double G1 = std::sqrt(N2);
        const double k = 1 / ((G2 - 1) * X);
        // X cancels against the X inside k, which leaves sqrt((G2 - N2) / (G2 - 1)). This is why G
        // must not be 1.
        const double r = std::sqrt((G2 - N2) * (G2 - 1)) * std::fabs(X * k);
        const double W2 = T * r;
        const double A2 = T * (2 * (r - 1) - (1 - N2) * T * k);
        const double An = std::sqrt(A2);
        const double Bn =
            std::sqrt((2 * G1 * (1 - G1) - (G2 - 1) * W2 * (1 - N2) * k) * W2 + N2 * A2);
        // Bn and An cancel in the sums that give the gain at the two ends. At z = 1 both
        // polynomials sum to 4 W2, so the gain at 0 Hz is 1; at z = -1 they give 4 G1 and 4, so it
        // is G1 at half the sample rate.
        setDesign(d, G1 + Bn + W2, 2 * (W2 - G1), G1 - Bn + W2, An + 1 + W2, 2 * (W2 - 1),
                  1 - An + W2);
    } else {
        const double LW = kTwoPi2 * L * W;
        // Squared gain at half the sample rate for a centre gain of 1; the numerator is -(pi^2 /
        // 2) (L - W)^2 up to rounding.
        const double E = (kHalfUp * LW + (L * L + W * W) * kHalfPiSquaredNeg) /
                         ((-kHalfDown * L) * (W * W + kPi4) + LW + (L * L + W * W) * kHalfPiSquaredNeg);
        const double G1 = std::sqrt(E);
        const double kx = 1 / X;
        const double r = std::sqrt(1 - E) * std::fabs(X * kx);
        const double W2 = T * r;
        const double A2 = T * (2 * (r - 1) + E * T * kx);
        const double An = std::sqrt(A2);
        const double Bn = std::sqrt((-2 * G1 * G1 + E * W2 * kx) * W2 + E * A2);
        // The numerator sums to 0 at z = 1, which gives the zero at 0 Hz. G scales the numerator
        // alone, so a negative gain merely flips the polarity here.
        setDesign(d, G * (G1 + Bn), -2 * G1 * G, G * (G1 - Bn), An + 1 + W2, 2 * (W2 - 1),
                  1 - An + W2);
    }
}

// Family B: frequencies relative to half the sample rate.
void familyB(int32_t type, double U, double R, double G, CBiquadDesign& d) {
    double V = std::min(kLimitCentreB, U + U);
    double D = std::min(kLimitEdgeB, 2 * U * std::pow(0.5, R));
    // E2 below is the squared gain at a quarter of the sample rate. With the centre exactly there
    // it equals the squared centre gain, and k would divide by zero. So 12000 Hz at 48000 Hz (V =
    // 0.5) is designed at V = 0.495, and D takes the same factor to keep its ratio to V.
    if (std::fabs(V - 0.5) < 0.01) {
        V *= 0.99;
        D *= 0.99;
    }
    const double T = sq(std::tan(V * kHalfPi));
    const double V2 = V * V, D2 = D * D, V4 = V2 * V2, D4 = D2 * D2;
    if (type == 1) {
        const double G2 = G * G;
        const double B2 = std::sqrt(G) * std::sqrt(G);
        const double P = (G2 - B2) * D2;
        const double s1 = (B2 - 1) * (D4 + V4);
        const double s2 = D2 * (1 - G2) * (2 * V2);
        const double s3 = s1 + s2;
        const double s4 = G2 * s1 + B2 * s2;
        // N2 and E2 are one formula at two frequencies x relative to half the sample rate: the
        // factor is x^2 + V4 / x^2, which is 1 + V4 at x = 1 and 0.25 + 4 V4 at x = 0.5.
        const double N2 = (s4 + (1 + V4) * P) / ((1 + V4) * P + s3);
        const double E2 = (s4 + (4 * V4 + 0.25) * P) / (s3 + (4 * V4 + 0.25) * P);
        const double G1 = std::sqrt(N2);
        const double Qf = std::sqrt((1 - G2) / (N2 - G2));
        const double k = 1 / ((E2 - G2) * (N2 - G2));
        const double h = 2 * T * (N2 - G2);
        const double m = (E2 - G2) * Qf * h;
        const double c = (1 - G2) * (N2 - E2) + T * T * (N2 - G2) * (1 - E2);
        const double e = (G2 - 1) * h;
        const double An = std::sqrt(k * (c + e + m));
        const double Bn = std::sqrt((G2 * c + E2 * e + G1 * m) * k);
        // Same end-point check as in family A, with Qf as an extra scale: 4 T over 4 T at 0 Hz
        // gives 1, and 4 G1 Qf over 4 Qf at half the sample rate gives G1.
        setDesign(d, T + Bn + G1 * Qf, 2 * (T - G1 * Qf), T - Bn + G1 * Qf, Qf + An + T,
                  2 * (T - Qf), Qf - An + T);
    } else {
        // The band-pass has centre gain 1 and does not read G.
        const double s1 = -D2 * (2 * V2);
        const double s2 = kHalfUp * (D4 + V4);
        const double s3 = kHalfUp * s1 + s2;
        const double s4 = s2 + s1;
        const double P = kHalfDown * D2;
        const double N2 = s3 / ((1 + V4) * P + s4);
        const double E2 = s3 / ((4 * V4 + 0.25) * P + s4);
        const double G1 = std::sqrt(N2);
        const double Qf = std::sqrt(-1 / (N2 - 1));
        const double k = 1 / ((N2 - 1) * (E2 - 1));
        const double h = 2 * T * (N2 - 1);
        const double m = (E2 - 1) * Qf * h;
        const double c = -(N2 - E2) - T * T * (N2 - 1) * E2;
        const double An = std::sqrt(k * (m + c + h));
        const double Bn = std::sqrt((E2 * h + c) * k);
        setDesign(d, Bn + G1 * Qf, -2 * G1 * Qf, G1 * Qf - Bn, An + Qf + T, 2 * (T - Qf),
                  Qf - An + T);
    }
}

// Family C: the parametric equaliser with prescribed Nyquist gain, from a reference gain G0,
// peak gain Gp, band-edge gain GB, centre f0 and width df (cycles per sample).
void familyC(double G0, double Gp, double GB, double f0, double df, CBiquadDesign& d) {
    const double w0 = kTwoPi * f0;
    const double dw = kTwoPi * df;
    // The absolute differences let one set of formulas serve boosts and cuts, where Gp lies above
    // or below GB and G0.
    const double F = std::fabs(Gp * Gp - GB * GB);
    const double F00 = std::fabs(GB * GB - G0 * G0);
    const double G00 = std::fabs(Gp * Gp - G0 * G0);
    const double wp = sq(w0 * w0 - kPi2);
    // Squared, this is a mean of G0^2 and Gp^2. A narrow width pulls G1 towards G0; a centre at
    // half the sample rate makes wp zero and G1 equal to Gp.
    const double G1 = std::sqrt((G0 * G0 * wp * F + Gp * Gp * kPi2 * F00 * dw * dw) /
                                (wp * F + kPi2 * F00 * dw * dw));
    const double F11 = std::fabs(GB * GB - G1 * G1);
    const double G11 = std::fabs(Gp * Gp - G1 * G1);
    const double W2 = std::sqrt(G11 / G00) * sq(std::tan(w0 / 2));
    const double DW = (1 + std::sqrt(F00 / F11) * W2) * std::tan(dw / 2);
    const double C = F11 * DW * DW - 2 * W2 * (std::fabs(GB * GB - G0 * G1) - std::sqrt(F00 * F11));
    const double Dd = 2 * W2 * (std::fabs(Gp * Gp - G0 * G1) - std::sqrt(G00 * G11));
    const double B = std::sqrt((Gp * Gp * C + GB * GB * Dd) / F);
    const double A = std::sqrt((C + Dd) / F);
    // At z = 1 the sums are 4 G0 W2 and 4 W2, so the gain at 0 Hz is G0; at z = -1 they are 4 G1
    // and 4.
    setDesign(d, G1 + B + G0 * W2, -2 * (G1 - G0 * W2), G1 - B + G0 * W2, 1 + A + W2,
              -2 * (1 - W2), 1 - A + W2);
}

}  // namespace

CObject* CAudioFilterMagnusGen::create(CClassTable* table) {
    return createObject<CAudioFilterMagnusGen>(table);
}

CError* CAudioFilterMagnusGen::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    // A rejected value stays in type, but design() tests the range again and refuses it.
    type = getAttrInt("type");
    if (type < 0 || type >= kTypeCount) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterMagnusGen_init_InvalidType Invalid filter "
                               "type '%1' specified.",
                               getAttrString("type"));
    }
    return nullptr;
}

bool CAudioFilterMagnusGen::design(int32_t type, double sampleRate, double freq, double gain,
                                   double bw, CBiquadDesign& out) {
    if (type < 0 || type >= kTypeCount) return false;
    // Written as a negation so that a NaN sample rate is refused too. A freq of exactly half the
    // rate passes.
    if (!(sampleRate > 0.0) || freq + freq > sampleRate) return false;
    const double U = freq / sampleRate;
    const double R = bw * 0.5;
    double G = gain;
    // A flat peak would divide by zero: it is designed as a very slight cut.
    if (type <= 2 && std::fabs(G - 1) < 0.001) G = 0.999;
    switch (type) {
        case 0:
        case 3:
            familyA(type, U, R, G, out);
            break;
        case 1:
        case 4:
            familyB(type, U, R, G, out);
            break;
        case 2:
            // The width is the distance between the two edges in cycles per sample: with bw = 1 it
            // is (1.4142 - 0.7071) U, about 707 Hz for a 1000 Hz centre.
            familyC(1.0, G, std::sqrt(G), U, U * (std::exp2(R) - std::pow(0.5, R)), out);
            break;
        default: {
            const double f0 = std::min(0.5, U);
            // Only the upper edge is cut at half the sample rate: f0 = 0.4 with bw = 1 gives 0.5 -
            // 0.2828 = 0.2172. The band edge is 3 dB down.
            familyC(0.0, 1.0, 0.7071067811865476, f0,
                    std::min(0.5, std::exp2(R) * f0) - std::pow(0.5, R) * f0, out);
            break;
        }
    }
    return true;
}

void CAudioFilterMagnusGen::generate(CGenArrayOutput& output, double sampleRate,
                                     const double* values, int32_t valueCount,
                                     const CFilterValueNames& names,
                                     CZEFTAContext* context, const double*) const {
    double freq = 0.0, gain = 0.0, bw = 0.0;
    if (!findValue(names, values, valueCount, "freq", freq)) return;
    if (freq + freq > sampleRate) return;
    // Types 4 and 5 do not use the gain, yet a call without it appends nothing.
    if (!findValue(names, values, valueCount, "gain", gain)) return;
    if (!findValue(names, values, valueCount, "bw", bw)) return;
    CBiquadDesign d;
    if (!design(type, sampleRate, freq, gain, bw, d)) return;
    double coefs[5];
    // Not finite: a square root of a negative or a zero denominator (type 2 at exactly half
    // the sample rate, gains or widths outside the product's ranges).
    if (!normaliseBiquad(d, coefs)) return;
    appendBiquad(output, coefs, 11, context);
}

}  // namespace qel
