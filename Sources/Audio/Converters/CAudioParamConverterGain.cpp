// The gain converter: decibel texts of linear factors and the logarithmic mapping.
#include "Sources/Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

#include "Sources/Core/CStringOps.h"

namespace qel {

// Shows linear gain factors as decibels and reads typed decibels back as factors. init fixes the
// number of decimals that valueToText uses in the full form, so it must succeed first. valueToText
// and readValue are inverses through the same kDecibelFactor; readValue is called from the base
// class's textToValue and parseValue, which handle clamping and the fallback.
CObject* CAudioParamConverterGain::create(CClassTable* table) {
    return createObject<CAudioParamConverterGain>(table);
}

CError* CAudioParamConverterGain::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    decimals = getAttrInt("decimals");
    if (decimals < 0 || decimals > 10) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamConverterGain_init_InvalidDecimals Invalid "
                               "decimals %1 specified.",
                               getAttrString("decimals"));
    }
    return nullptr;
}

CString CAudioParamConverterGain::valueToText(const CAudioParamInfo&, int32_t, double value,
                                              const CAudioParamData*, int32_t textForm) const {
    // Needs a value above 0, as the logarithm of 0 is minus infinity. Example: 0.5 gives -0.6931 x
    // 8.6859 = -6.02 dB.
    return fromDouble(std::log(value) * kDecibelFactor, textForm == 1 ? 0 : decimals);
}

bool CAudioParamConverterGain::readValue(const CString& text, double& value) const {
    double decibels = 0.0;
    if (!parseNumber(text, decibels)) return false;
    // The exponential is above 0 for ordinary decibel numbers, negative ones included, which keeps
    // the logarithm in valueToText defined.
    value = std::exp(decibels / kDecibelFactor);
    return true;
}

}  // namespace qel
