// The frequency converter ("audio:cvt-freq"): hertz with a "k" form, logarithmic mapping.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// Values in hertz.
//   valueToText   formatFreq(value, textForm)
//   textToValue   plain number, or a plain number followed by "k"/"K" (x 1000), clamped;
//                 unparsable: m, ok false ("k" alone and the empty text read as 0)
//   parseValue    the same rule unclamped; unparsable: 0
//   mapping       logarithmic between m and M
class CAudioParamConverterFreq : public CAudioParamConverterNumber {
public:
    static CObject* create(CClassTable* table);
    CAudioParamConverterFreq() : CAudioParamConverterNumber(Mapping::log, 0.0) {}

    // The frequency text, with r10 = whole(10 x):
    //   mode 1:  r10 <= 9999 "x" (0 decimals); r10 < 100000 "x/1000" (1 decimal) + "k";
    //            else "x/1000" (0 decimals) + "k"
    //   else:    r10 < 1000 "x" (1 decimal); whole(x) < 1000 "x" (0 decimals);
    //            whole(x / 10) >= 1000 "x/1000" (1 decimal) + "k"; else (2 decimals) + "k"
    // Pure; any thread (the equaliser read-out calls it with mode 0).
    static CString formatFreq(double value, int32_t mode);

    // The suffix rule shared by both parsing operations.
    static bool parseFreq(const CString& text, double& value);

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;

private:
    bool readValue(const CString& text, double& value) const override;
};

}  // namespace qel
