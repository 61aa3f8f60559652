// The common body of the one-number converters.
#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// Carries out text parsing and range mapping for converters whose text is one number. textToValue
// and parseValue both go through the virtual readValue and differ only afterwards: the first fits
// the result to the parameter's range, the second ignores the range and uses the fixed fallback.
double CAudioParamConverterNumber::textToValue(const CAudioParamInfo& info, int32_t component,
                                               const CString& text, bool* ok) const {
    double value = 0.0;
    const bool parsed = readValue(text, value);
    // A failed parse is passed on instead of returning early, so the helper settles both the
    // substitute value and ok.
    return parsedInRange(info, component, parsed, value, ok);
}

double CAudioParamConverterNumber::parseValue(const CAudioParamInfo&, int32_t, const CString& text,
                                              bool* ok) const {
    double value = 0.0;
    const bool parsed = readValue(text, value);
    return parsedOr(parsed, value, fallback, ok);
}

bool CAudioParamConverterNumber::readValue(const CString& text, double& value) const {
    return parseNumber(text, value);
}

double CAudioParamConverterNumber::normToValue(const CAudioParamInfo& info, int32_t component,
                                               double norm) const {
    // Asks the virtual mapping() on each call, so a subclass can choose the curve from attributes
    // read in its init. valueToNorm must ask the same way to remain the inverse.
    return mapNormToValue(mapping(), info, component, norm);
}

double CAudioParamConverterNumber::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                               double value) const {
    return mapValueToNorm(mapping(), info, component, value);
}

}  // namespace qel
