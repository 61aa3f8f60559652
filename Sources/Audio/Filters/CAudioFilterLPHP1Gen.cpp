// The one-pole generator: the pole from the -3 dB frequency, and the three first-order stages.
#include "Sources/Audio/Filters/CAudioFilterLPHP1Gen.h"

#include <cmath>

#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"

namespace qel {

namespace {
// Designs one first-order stage per generate call from a single named value, "freq". The type that
// init reads and checks picks both the formula in design and the kernel set in kernelSetId, so the
// two must stay in step. design writes its result only on success, and generate appends the stage
// only after that, so a refused design leaves the output unchanged.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinus3dB = 0.7079457843841379;  // 10^(-3/20)
}  // namespace

CObject* CAudioFilterLPHP1Gen::create(CClassTable* table) {
    return createObject<CAudioFilterLPHP1Gen>(table);
}

CError* CAudioFilterLPHP1Gen::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    type = getAttrInt("type");
    if (type < 0 || type > 2) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type "
                               "'%1' specified.",
                               getAttrString("type"));
    }
    return nullptr;
}

int32_t CAudioFilterLPHP1Gen::kernelSetId(int32_t type) {
    switch (type) {
        case 0: return kFilterSetLowPass1;
        case 1: return kFilterSetHighPass1;
        // Stands for type 2: generate asks for an id only after design has refused types outside 0
        // to 2.
        default: return kFilterSetHighPass1Gain;
    }
}

bool CAudioFilterLPHP1Gen::design(int32_t type, double sampleRate, double freq, double coefs[3]) {
    // The negated comparison also refuses a sample rate that is not a number.
    if (type < 0 || type > 2 || !(sampleRate > 0.0)) return false;
    const double w0 = freq * kTwoPi / sampleRate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    // g = 2 - c, q = 1 - g + sqrt(g^2 - 1), written with 1 - c = 2 sin^2(w0 / 2) so that low
    // frequencies (g near 1) do not lose their digits to cancellation.
    const double h = std::sin(0.5 * w0);
    const double oneMinusC = 2.0 * h * h;
    // With g = 1 + oneMinusC, the product under the root is g^2 - 1. At a quarter of the sample
    // rate oneMinusC is 1, so q = sqrt(3) - 1 = 0.732 and the pole p is 0.268.
    const double q = std::sqrt(oneMinusC * (2.0 + oneMinusC)) - oneMinusC;
    const double p = 1.0 - q;
    double out[3];
    if (type == 0) {
        // Since q = 1 - p, the gain at frequency 0 is q / (1 - p) = 1.
        out[0] = q;
        out[1] = 0.0;
    } else if (type == 1) {
        // Opposite coefficients put a zero at z = 1, which blocks a constant signal.
        out[0] = p;
        out[1] = -p;
    } else {
        // Magnitude of the type 1 response at w0 (sqrt(p / 2)); 0 at freq 0, refused below.
        const double re = p - p * c, im = p * s;
        const double dre = 1.0 - p * c;
        // Scales the high-pass so that its magnitude at w0 is exactly kMinus3dB. For p = 0.268 the
        // unscaled magnitude is 0.366, so k is 1.934 and b0 becomes 0.518.
        const double k = kMinus3dB / std::sqrt((re * re + im * im) / (dre * dre + im * im));
        out[0] = p * k;
        out[1] = -p * k;
    }
    out[2] = -p;
    for (double x : out) {
        // Also catches a frequency that is not a number, which passes through sin and cos, and
        // type 2 at frequency 0, where k comes from 0 / 0.
        if (!std::isfinite(x)) return false;
    }
    coefs[0] = out[0];
    coefs[1] = out[1];
    coefs[2] = out[2];
    return true;
}

void CAudioFilterLPHP1Gen::generate(CGenArrayOutput& output, double sampleRate,
                                    const double* values, int32_t valueCount,
                                    const CFilterValueNames& names,
                                    CZEFTAContext* context, const double*) const {
    double freq = 0.0;
    if (!findValue(names, values, valueCount, "freq", freq)) return;
    double coefs[3];
    if (!design(type, sampleRate, freq, coefs)) return;
    CGenArrayElement* stage = appendStage(output);
    stage->kernels = CZEFTAFilterWorkspace::attach(context, kernelSetId(type));
    stage->numerator.add(coefs[0]);
    stage->numerator.add(coefs[1]);
    stage->denominator.add(coefs[2]);
}

}  // namespace qel
