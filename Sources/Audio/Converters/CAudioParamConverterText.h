// The text converter ("audio:cvt-text"): shows the string item that a value's key selects.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverter.h"

namespace qel {

// Values of string parameters are keys of items in the parameter's data.
//   valueToText   the string item of key whole(value) in data; empty when there is none, it is
//                 not a string item or data is null. The form is ignored.
//   textToValue   every text: 0, ok true (typed texts are not converted here)
//   parseValue    the same
//   mapping       linear between m and M
class CAudioParamConverterText : public CAudioParamConverter {
public:
    static CObject* create(CClassTable* table);

    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const override;
    double parseValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                      bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;
    double normToValue(const CAudioParamInfo& info, int32_t component,
                       double norm) const override;
    double valueToNorm(const CAudioParamInfo& info, int32_t component,
                       double value) const override;
};

}  // namespace qel
