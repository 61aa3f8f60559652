// Filter generators: stage records, the generator output and the helpers every design shares.
#include "Sources/Audio/Filters/CAudioFilterGen.h"

#include <cmath>

#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

// Supplies what the concrete generators build on: a design looks up its inputs by name with
// findValue, computes its coefficients, and appends a stage through appendStage or appendBiquad
// once it has succeeded, so a refused design leaves the output as it was. Stages are heap objects
// held by pointer in the output, which deletes them in reset and again through reset in its
// destructor. A stage in turn hands its coefficient buffer back to the context recorded beside the
// handle, so that context must outlive the stage.
CGenArrayElement::~CGenArrayElement() {
    if (coefHandle != kZEFTANoBuffer && coefContext != nullptr) coefContext->releaseBuffer(coefHandle);
    numerator.destroy(0);
    denominator.destroy(0);
}

CGenArrayOutput::~CGenArrayOutput() {
    reset();
    stages.destroy(0);
}

void CGenArrayOutput::reset() {
    // Last first, each slot nulled before its stage goes.
    for (int32_t i = stages.count() - 1; i >= 0; --i) {
        CGenArrayElement* stage = stages[i];
        stages[i] = nullptr;
        delete stage;
    }
    stages.setCount(0);
    latency = 0;
}

CGenArrayElement* CAudioFilterGen::appendStage(CGenArrayOutput& output) {
    CGenArrayElement* stage = new CGenArrayElement();
    // The list holds the same pointer that is returned, so callers fill the stage in place after
    // it has joined the output.
    output.stages.add(stage);
    return stage;
}

bool CAudioFilterGen::findValue(const CFilterValueNames& names, const double* values,
                                int32_t count, const char* name, double& value) {
    const CFilterValueNames::Node* node = names.find(name);
    // With count 3 only indexes 0 to 2 are readable. On failure value keeps what the caller put
    // there.
    if (node == nullptr || node->value < 0 || node->value >= count || values == nullptr) return false;
    value = values[node->value];
    return true;
}

bool CAudioFilterGen::normaliseBiquad(const CBiquadDesign& d, double out[5]) {
    const double raw[6] = {d.b0, d.b1, d.b2, d.a0, d.a1, d.a2};
    // The raw values are tested before dividing because an infinite a0 would turn finite values
    // into 0, which the second test would accept.
    for (double x : raw) {
        if (!std::isfinite(x)) return false;
    }
    if (d.a0 == 0.0) return false;
    const double norm[5] = {d.b0 / d.a0, d.b1 / d.a0, d.b2 / d.a0, d.a1 / d.a0, d.a2 / d.a0};
    // Finite inputs can still overflow in the division: b0 = 1e200 over a0 = 1e-200 gives
    // infinity.
    for (double x : norm) {
        if (!std::isfinite(x)) return false;
    }
    for (int i = 0; i < 5; ++i) out[i] = norm[i];
    return true;
}

void CAudioFilterGen::appendBiquad(CGenArrayOutput& output, const double coefs[5],
                                   int32_t kernelSetId, CZEFTAContext* context) {
    CGenArrayElement* stage = appendStage(output);
    stage->kernels = CZEFTAFilterWorkspace::attach(context, kernelSetId);
    // Same order as normaliseBiquad writes: b0 b1 b2, then a1 a2. The two denominator entries mark
    // the stage as a biquad.
    stage->numerator.add(coefs[0]);
    stage->numerator.add(coefs[1]);
    stage->numerator.add(coefs[2]);
    stage->denominator.add(coefs[3]);
    stage->denominator.add(coefs[4]);
}

bool CAudioFilterGen::parseNumberPart(const CString& part, double& value) {
    // Digits beyond these limits would overflow the 64-bit accumulators; further fraction
    // digits lie below double precision and are dropped, a longer integer part is malformed.
    constexpr int32_t kMaxDigits = 18;
    const int32_t length = part.length();
    if (length == 0) return false;
    int32_t i = 0;
    const bool negative = part.charAt(0) == '-';
    if (negative) ++i;
    int64_t whole = 0;
    int32_t wholeDigits = 0;
    while (i < length && part.charAt(i) >= '0' && part.charAt(i) <= '9') {
        // Leading zeros count towards the limit as well.
        if (++wholeDigits > kMaxDigits) return false;
        whole = whole * 10 + (part.charAt(i) - '0');
        ++i;
    }
    int64_t fraction = 0;
    int32_t fractionDigits = 0;
    if (i < length && (part.charAt(i) == '.' || part.charAt(i) == ',')) {
        ++i;
        while (i < length && part.charAt(i) >= '0' && part.charAt(i) <= '9') {
            // Surplus digits are still stepped over, so i reaches the end and the part is not
            // taken for malformed.
            if (fractionDigits < kMaxDigits) {
                fraction = fraction * 10 + (part.charAt(i) - '0');
                ++fractionDigits;
            }
            ++i;
        }
    }
    if (i != length) return false;
    double scale = 1.0;
    for (int32_t k = 0; k < fractionDigits; ++k) scale *= 10.0;
    // For "-12.05", whole is 12, fraction 5 and scale 100, giving 12 + 0.05. The sign comes last
    // because in "-0.5" whole is 0 and could not carry it.
    double result = static_cast<double>(whole) + static_cast<double>(fraction) / scale;
    value = negative ? -result : result;
    return true;
}

}  // namespace qel
