// The common body of the whole-value converters: integer texts and the whole-value mapping.
#include "Sources/Audio/Converters/CAudioParamConverterWhole.h"

namespace qel {

// Handles whole-number values whose names sit in two parallel lists. Typed and tree texts are read
// as integers, never as names; stateText goes the other way, using stateIndex to turn a value into
// a list position relative to the range's minimum. A subclass fills the lists before its texts are
// asked for.
int64_t CAudioParamConverterWhole::stateIndex(const CAudioParamInfo& info, int32_t component,
                                              double value) {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    // Widening the first operand makes the subtraction 64-bit. With minimum -2, value 1 gives
    // index 3.
    return int64_t(whole(value)) - whole(m);
}

double CAudioParamConverterWhole::textToValue(const CAudioParamInfo& info, int32_t component,
                                              const CString& text, bool* ok) const {
    double m = 0.0, M = 0.0;
    getRange(info, component, m, M);
    int32_t number = 0;
    const bool parsed = parseInteger(text, number);
    if (ok) *ok = parsed;
    // The substitute is clamped too, since rounding can leave the range: a minimum of 0.4 becomes
    // 0 and is brought back to 0.4.
    return clampToRange(parsed ? double(number) : double(whole(m)), m, M);
}

double CAudioParamConverterWhole::parseValue(const CAudioParamInfo&, int32_t, const CString& text,
                                             bool* ok) const {
    int32_t number = 0;
    const bool parsed = parseInteger(text, number);
    return parsedOr(parsed, double(number), 0.0, ok);
}

double CAudioParamConverterWhole::normToValue(const CAudioParamInfo& info, int32_t component,
                                              double norm) const {
    // Snaps to a whole value after mapping: with a range of 0 to 3, 0.4 maps to 1.2 and gives 1,
    // which valueToNorm returns as 0.333.
    return double(whole(mapNormToValue(Mapping::linear, info, component, norm)));
}

double CAudioParamConverterWhole::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                              double value) const {
    return mapValueToNorm(Mapping::linear, info, component, value);
}

CString CAudioParamConverterWhole::stateText(const CStringArray& stateNames,
                                             const CStringArray& shortNames,
                                             const CAudioParamInfo& info, int32_t component,
                                             double value, int32_t textForm) {
    const int64_t i = stateIndex(info, component, value);
    // Both counts are checked because the lists are separate public fields. Passing this test also
    // means the index fits in 32 bits.
    if (i < 0 || i >= stateNames.count() || i >= shortNames.count()) return CString("Reserve");
    const int32_t index = static_cast<int32_t>(i);
    // Only form 2 takes the short name; the compact form 1 gets the long one.
    return textForm == 2 ? shortNames[index] : stateNames[index];
}

}  // namespace qel
