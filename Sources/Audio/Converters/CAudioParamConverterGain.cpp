// The gain converter: decibel texts of linear factors and the logarithmic mapping.
#include "Sources/Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

#include "Sources/Core/CStringOps.h"

namespace qel {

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

double CAudioParamConverterGain::textToValue(const CAudioParamInfo& info, int32_t component,
                                             const CString& text, bool* ok) const {
    double decibels = 0.0;
    const bool parsed = parseNumber(text, decibels);
    return parsedInRange(info, component, parsed, std::exp(decibels / kDecibelFactor), ok);
}

double CAudioParamConverterGain::parseValue(const CAudioParamInfo&, int32_t, const CString& text,
                                            bool* ok) const {
    double decibels = 0.0;
    const bool parsed = parseNumber(text, decibels);
    return parsedOr(parsed, std::exp(decibels / kDecibelFactor), 1.0, ok);
}

CString CAudioParamConverterGain::valueToText(const CAudioParamInfo&, int32_t, double value,
                                              const CAudioParamData*, int32_t textForm) const {
    return fromDouble(std::log(value) * kDecibelFactor, textForm == 1 ? 0 : decimals);
}

double CAudioParamConverterGain::normToValue(const CAudioParamInfo& info, int32_t component,
                                             double norm) const {
    return mapNormToValue(Mapping::log, info, component, norm);
}

double CAudioParamConverterGain::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                             double value) const {
    return mapValueToNorm(Mapping::log, info, component, value);
}

}  // namespace qel
