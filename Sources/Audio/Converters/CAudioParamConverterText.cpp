// The text converter: string items selected by key, any text accepted, linear mapping.
#include "Sources/Audio/Converters/CAudioParamConverterText.h"

#include "Sources/Audio/Params/CAudioParamData.h"

namespace qel {

// Looks up the text of a string parameter, whose value is the key of an item in the parameter's
// data. Text goes out only: both parsing methods ignore their input and report success with 0, so
// ok says nothing about the text. The class derives from the general converter because the
// one-number base makes its parsing methods final.
CObject* CAudioParamConverterText::create(CClassTable* table) {
    return createObject<CAudioParamConverterText>(table);
}

double CAudioParamConverterText::textToValue(const CAudioParamInfo&, int32_t, const CString&,
                                             bool* ok) const {
    if (ok) *ok = true;
    return 0.0;
}

double CAudioParamConverterText::parseValue(const CAudioParamInfo&, int32_t, const CString&,
                                            bool* ok) const {
    if (ok) *ok = true;
    return 0.0;
}

CString CAudioParamConverterText::valueToText(const CAudioParamInfo&, int32_t, double value,
                                              const CAudioParamData* data, int32_t) const {
    // Without data there is nothing to look the key up in, so the text is empty.
    if (data == nullptr) return CString();
    return data->getString(whole(value));
}

double CAudioParamConverterText::normToValue(const CAudioParamInfo& info, int32_t component,
                                             double norm) const {
    // The key is treated as an ordinary number here, and valueToNorm uses the same linear mapping
    // to stay its inverse.
    return mapNormToValue(Mapping::linear, info, component, norm);
}

double CAudioParamConverterText::valueToNorm(const CAudioParamInfo& info, int32_t component,
                                             double value) const {
    return mapValueToNorm(Mapping::linear, info, component, value);
}

}  // namespace qel
