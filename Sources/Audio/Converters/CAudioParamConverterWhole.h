// The common body of the converters of whole values named by a list (enumeration, preset).
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

// Values are whole numbers; state i names the value m + i, with i = whole(value) - whole(m).
// The four operations that do not depend on the names:
//   textToValue   integer text (parseInteger), the value itself (not an index), clamped;
//                 unparsable: whole(m) clamped, ok false. State names are not recognised.
//   parseValue    integer text; unparsable: 0
//   normToValue   whole(m + norm x (M - m)); valueToNorm linear
// A class supplies valueToText from its names. Pure once initialised, any thread.
class CAudioParamConverterWhole : public CAudioParamConverter {
public:
    double textToValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                       bool* ok) const final;
    double parseValue(const CAudioParamInfo& info, int32_t component, const CString& text,
                      bool* ok) const final;
    double normToValue(const CAudioParamInfo& info, int32_t component, double norm) const final;
    double valueToNorm(const CAudioParamInfo& info, int32_t component,
                       double value) const final;

    // "Reserve" when i is outside names (also when there are none); else shortNames[i] for
    // form 2 and stateNames[i] otherwise.
    static CString stateText(const CStringArray& stateNames, const CStringArray& shortNames,
                             const CAudioParamInfo& info, int32_t component, double value,
                             int32_t textForm);

    CStringArray stateNames;  // long names, index 0 for the value m
    CStringArray shortNames;  // one per long name (host display)

protected:
    CAudioParamConverterWhole() = default;

    // Index of value within the states: whole(value) - whole(m), in 64 bits so that extreme
    // values never overflow into a valid index.
    static int64_t stateIndex(const CAudioParamInfo& info, int32_t component, double value);
};

}  // namespace qel
