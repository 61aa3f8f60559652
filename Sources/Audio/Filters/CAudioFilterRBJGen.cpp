// The cookbook biquad generator: settings at init, the eleven designs and the stage they make.
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"

#include <cmath>

namespace qel {

namespace {

// The values every design reads, computed once per call.
struct RBJValues {
    double A;      // sqrt(gain)
    double B;      // "bw" as given
    double c, s;   // cos w0, sin w0
    // Sets the bandwidth: in most designs a0 and a2 are 1 plus and minus this value, so a larger
    // alpha means stronger damping.
    double alpha;
    double K;      // 2 sqrt(A) alpha
    bool isInverted;
};

using RBJDesignFn = void (*)(const RBJValues& v, CBiquadDesign& d);

// Writes all seven fields, since generate() passes in a design it has not filled. The kind is
// later added to 11 to pick the kernel set.
void set(CBiquadDesign& d, double b0, double b1, double b2, double a0, double a1, double a2,
         int32_t kind) {
    d = {b0, b1, b2, a0, a1, a2, kind};
}

// Flips the polarity and leaves the magnitude alone; only the low-pass and high-pass call it.
void invertIf(const RBJValues& v, CBiquadDesign& d) {
    if (!v.isInverted) return;
    d.b0 = -d.b0;
    d.b1 = -d.b1;
    d.b2 = -d.b2;
}

// At z = 1 both polynomials sum to 2 (1 - c), so the gain at 0 Hz is 1; the numerator is zero at
// half the sample rate.
void lowPass(const RBJValues& v, CBiquadDesign& d) {
    const double c = v.c, al = v.alpha;
    set(d, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al, 1);
    invertIf(v, d);
}
void highPass(const RBJValues& v, CBiquadDesign& d) {
    const double c = v.c, al = v.alpha;
    set(d, (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al, 2);
    invertIf(v, d);
}
// Both band-passes have b1 = 0 and b2 = -b0, and so share kind 3.
void bandPassPeak(const RBJValues& v, CBiquadDesign& d) {
    const double al = v.alpha;
    set(d, al, 0, -al, 1 + al, -2 * v.c, 1 - al, 3);
}
void bandPassSkirt(const RBJValues& v, CBiquadDesign& d) {
    const double al = v.alpha;
    set(d, v.s / 2, 0, -v.s / 2, 1 + al, -2 * v.c, 1 - al, 3);
}
// The zeros lie on the unit circle at +-w0, which gives complete rejection there.
void notch(const RBJValues& v, CBiquadDesign& d) {
    const double al = v.alpha;
    set(d, 1, -2 * v.c, 1, 1 + al, -2 * v.c, 1 - al, 4);
}
// The numerator is the denominator in reverse order, so the magnitude is 1 at every frequency.
void allPass(const RBJValues& v, CBiquadDesign& d) {
    const double al = v.alpha;
    set(d, 1 - al, -2 * v.c, 1 + al, 1 + al, -2 * v.c, 1 - al, 0);
}
// At w0 the gain is (al A) / (al / A) = A^2, the given gain: for gain 4, A is 2. Gains g and 1 / g
// swap numerator and denominator and so cancel in series.
void peaking(const RBJValues& v, CBiquadDesign& d) {
    const double al = v.alpha, A = v.A;
    set(d, 1 + al * A, -2 * v.c, 1 - al * A, 1 + al / A, -2 * v.c, 1 - al / A, 0);
}
// The gain is A^2 at 0 Hz and 1 at half the sample rate; highShelf has these two swapped.
void lowShelf(const RBJValues& v, CBiquadDesign& d) {
    const double A = v.A, c = v.c, K = v.K;
    set(d, A * ((A + 1) - (A - 1) * c + K), 2 * A * ((A - 1) - (A + 1) * c),
        A * ((A + 1) - (A - 1) * c - K), (A + 1) + (A - 1) * c + K, -2 * ((A - 1) + (A + 1) * c),
        (A + 1) + (A - 1) * c - K, 0);
}
void highShelf(const RBJValues& v, CBiquadDesign& d) {
    const double A = v.A, c = v.c, K = v.K;
    set(d, A * ((A + 1) + (A - 1) * c + K), -2 * A * ((A - 1) + (A + 1) * c),
        A * ((A + 1) + (A - 1) * c - K), (A + 1) - (A - 1) * c + K, 2 * ((A - 1) - (A + 1) * c),
        (A + 1) - (A - 1) * c - K, 0);
}
// Poles at radius B and angle +-w0, zeros at the reciprocal radius, scaled by B^2: flat
// magnitude. b2 and a2 are evaluated as written (1 and B^2 up to rounding).
void allPassRadius(const RBJValues& v, CBiquadDesign& d) {
    // B comes from "bw" and is a pole radius here, so a stable stage needs it below 1. A zero
    // radius makes the divisions below not finite.
    const double B = v.B, c = v.c, s = v.s, B2 = B * B;
    const double cb = c / B, sb = s / B;
    set(d, B2, -2 * cb * B2, B2 * (cb * cb + sb * sb), 1, -2 * c * B, (c * B) * (c * B) + (s * B) * (s * B),
        0);
}
// Magnitude 1 at 0 Hz and at half the sample rate, s / alpha at w0.
void unitEdgeResonance(const RBJValues& v, CBiquadDesign& d) {
    const double al = v.alpha;
    set(d, -v.c, 2, -v.c, 1 + al, -2 * v.c, 1 - al, 0);
}

// Indexed by type, so the order must follow the table in the header. A missing entry would compile
// and leave a null pointer at the end.
constexpr RBJDesignFn kDesigns[CAudioFilterRBJGen::kTypeCount] = {
    lowPass, highPass, bandPassPeak, bandPassSkirt, notch,           allPass,
    peaking, lowShelf, highShelf,    allPassRadius, unitEdgeResonance};

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

CObject* CAudioFilterRBJGen::create(CClassTable* table) {
    return createObject<CAudioFilterRBJGen>(table);
}

CError* CAudioFilterRBJGen::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    type = getAttrInt("type");
    if (type < 0 || type >= kTypeCount) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type "
                               "'%1' specified.",
                               getAttrString("type"));
    }
    // Read only once the type is accepted; after an error the flags keep their earlier values.
    isQ = getAttrBool("is-q");
    isType2 = getAttrBool("is-type2");
    isInverted = getAttrBool("is-inverted");
    return nullptr;
}

bool CAudioFilterRBJGen::design(int32_t type, bool isQ, bool isType2, bool isInverted,
                                double sampleRate, double freq, double gain, double bw,
                                CBiquadDesign& out) {
    if (type < 0 || type >= kTypeCount) return false;
    if (!(sampleRate > 0.0) || freq + freq > sampleRate) return false;
    RBJValues v{};
    // Only the peaking and shelf designs read A or K, so the other types ignore the gain.
    v.A = std::sqrt(gain);
    v.B = bw;
    const double w0 = freq * kTwoPi / sampleRate;
    v.s = std::sin(w0);
    v.c = std::cos(w0);
    const double ln2 = std::log(2.0);
    // is-q wins when is-type2 is set as well. K is 2 sqrt(A) alpha in all three branches.
    if (isQ) {
        v.alpha = v.s / (2 * v.B);
        v.K = v.s * std::sqrt(v.A) / v.B;
    } else if (isType2) {
        // One octave at a quarter of the sample rate (s = 1) gives sinh(0.3466) = 0.354.
        v.alpha = v.s * std::sinh(v.B * 0.5 * ln2);
        v.K = v.alpha * 2 * std::sqrt(v.A);
    } else {
        // The factor w0 / s offsets the narrowing of the band towards half the sample rate: the
        // same octave gives sinh(0.5444) = 0.572. At freq 0 it is 0 / 0, and generate() drops the
        // result.
        v.alpha = v.s * std::sinh(v.B * 0.5 * w0 * ln2 / v.s);
        v.K = v.alpha * 2 * std::sqrt(v.A);
    }
    v.isInverted = isInverted;
    // The range test at the top is what makes this index valid.
    kDesigns[type](v, out);
    return true;
}

void CAudioFilterRBJGen::generate(CGenArrayOutput& output, double sampleRate,
                                  const double* values, int32_t valueCount,
                                  const CFilterValueNames& names, CZEFTAContext* context,
                                  const double*) const {
    double freq = 0.0, gain = 0.0, bw = 0.0;
    if (!findValue(names, values, valueCount, "freq", freq)) return;
    if (freq + freq > sampleRate) return;
    if (!findValue(names, values, valueCount, "gain", gain)) return;
    if (!findValue(names, values, valueCount, "bw", bw)) return;
    CBiquadDesign d;
    if (!design(type, isQ, isType2, isInverted, sampleRate, freq, gain, bw, d)) return;
    double coefs[5];
    // Not finite: the cookbook bandwidth form at (or within rounding of) half the sample rate,
    // a zero width or a negative gain.
    if (!normaliseBiquad(d, coefs)) return;
    // Gives 11 for the general form and 12 to 15 for low-pass, high-pass, band-pass and notch.
    appendBiquad(output, coefs, 11 + d.kind, context);
}

}  // namespace qel
