// The ratio converter ("audio:cvt-ratio"): compression "n:1" and expansion "1:n" ratios.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// Values below 1 are compression ratios (shown as 1 / value followed by ":1"), values from 1
// on expansion ratios ("1:" followed by the value). Tree limits are written as ratios, so a
// range such as "1:1" .. "20:1" has its minimum (0.999) above its maximum (0.05).
//   valueToText   c = 1 for the compact form, else `decimals`; r = whole(1000 / value):
//                 r > 1000: fromDouble(1 / value, r > 9999 ? c - 1 : c) + ":1";
//                 else "1:" + fromDouble(value, whole(10 value) >= 100 ? c - 1 : c)
//   textToValue   parseRatio, clamped; unparsable: m, ok false
//   parseValue    parseRatio; unparsable: 0.5
//   mapping       tan(atan m + norm x (atan M - atan m)); back by the arctangents
class CAudioParamConverterRatio : public CAudioParamConverterNumber {
public:
    static CObject* create(CClassTable* table);
    CAudioParamConverterRatio() : CAudioParamConverterNumber(Mapping::arctan, 0.5) {}

    // CObject::init, then "decimals" (0 when absent); outside 1..10 fails with "Invalid decimals
    // %1 specified." (%1 the attribute's text), so a converter without it fails.
    CError* init() override;

    // "a:b" (b / a) or "a" (1 / a): parts split at ":" with empty parts dropped and each part
    // trimmed; other part counts, unparsable parts and a divisor of 0 fail. A result within
    // 0.001 of 1 becomes 1.001 above 1 and 0.999 otherwise. Pure; value untouched on failure.
    static bool parseRatio(const CString& text, double& value);

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;

    int32_t decimals = 0;

private:
    bool readValue(const CString& text, double& value) const override;
};

}  // namespace qel
