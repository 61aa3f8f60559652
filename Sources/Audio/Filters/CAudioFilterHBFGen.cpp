// The half-band generator: coefficient lists read at init, one all-pass cascade stage per call.
#include "Sources/Audio/Filters/CAudioFilterHBFGen.h"

#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Reads two coefficient lists from tree attributes and copies them unchanged into one new stage
// per generate call; nothing is computed from the sample rate or the values. init fills a and b
// through parseList and checks their lengths, and generate only reads them, so init has to finish
// before the first generate.
CAudioFilterHBFGen::~CAudioFilterHBFGen() {
    a.destroy(0);
    b.destroy(0);
}

CObject* CAudioFilterHBFGen::create(CClassTable* table) {
    return createObject<CAudioFilterHBFGen>(table);
}

void CAudioFilterHBFGen::parseList(const CString& text, CDoubleArray& out) {
    CStringArray parts;
    // The comma separates entries here, so the decimal comma that parseNumberPart accepts never
    // reaches it: "0,5" gives the two coefficients 0 and 5.
    split(text, parts, ',', true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        double value = 0.0;
        // A malformed part still takes up its position, so later coefficients do not move:
        // "0.1,x,0.3" gives 0.1, 0, 0.3.
        if (!CAudioFilterGen::parseNumberPart(parts[i], value)) value = 0.0;
        out.add(value);
    }
}

CError* CAudioFilterHBFGen::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    // parseList appends, so without this a repeated init would add the new entries behind the old
    // ones.
    a.setCount(0);
    b.setCount(0);
    parseList(getAttrString("a"), a);
    // Malformed entries count as entries: "x" yields one zero and passes this test.
    if (a.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterHBFGen_init_NoCoeffsA Not enough 'a' "
                               "coefficients defined.");
    }
    parseList(getAttrString("b"), b);
    if (b.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterHBFGen_init_NoCoeffsB Not enough 'b' "
                               "coefficients defined.");
    }
    if (a.count() != b.count()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterHBFGen_init_CoeffsCountError Coefficient count "
                               "should match in 'a' and 'b' coefficient lists.");
    }
    // The half-band kernels run at most 16 coefficients; a longer list has no kernel set.
    if (a.count() > kMaxCoefficients) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioFilterHBFGen_init_TooManyCoeffs Too many "
                               "coefficients defined (at most %1 per list).",
                               kMaxCoefficients);
    }
    return nullptr;
}

void CAudioFilterHBFGen::generate(CGenArrayOutput& output, double, const double*, int32_t,
                                  const CFilterValueNames&, CZEFTAContext* context, const double*) const {
    // init refuses other lengths; a generator that never passed init appends nothing.
    if (a.isEmpty() || a.count() > kMaxCoefficients || a.count() != b.count()) return;
    CGenArrayElement* stage = appendStage(output);
    // The id is the length of one list, not the sum of both: four coefficients in a and four in b
    // select id 4.
    stage->kernels = CZEFTAFilterWorkspace::attach(context, a.count());
    for (double c : a) stage->numerator.add(c);
    for (double c : b) stage->denominator.add(c);
}

}  // namespace qel
