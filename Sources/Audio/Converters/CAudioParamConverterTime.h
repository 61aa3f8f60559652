// The time converter ("audio:cvt-time"): times shown in display units with magnitude-based decimals.
#pragma once

#include <cstdint>

#include "Sources/Audio/Converters/CAudioParamConverterNumber.h"

namespace qel {

// The display number is t = value / `scale` (scale 0.001: seconds shown as milliseconds);
// f = whole(|t|).
//   valueToText   compact: f < 10 fromDouble(t, 1); f < 100 fromDouble(t, 0); else
//                 fromDouble(value x 0.001 / scale, 1) + "*" (the thousandfold unit);
//                 other forms: fromDouble(t, isPrecise + (isExact or f < 10 ? 2 :
//                 f >= 100 ? 0 : 1))
//   textToValue   plain number x scale, clamped; unparsable: m, ok false
//   parseValue    number x scale; unparsable: 0
//   mapping       isLog: logarithmic; else isExact: linear; else square law
class CAudioParamConverterTime : public CAudioParamConverterNumber {
public:
    static CObject* create(CClassTable* table);
    CAudioParamConverterTime() : CAudioParamConverterNumber(Mapping::square, 0.0) {}

    // CObject::init, then "is-log", "scale", "is-exact", "is-precise" in this order; a scale
    // that is not above 0 (or missing) fails with "Invalid scale %1 specified." (%1 the scale
    // with 4 decimals).
    CError* init() override;

    CString valueToText(const CAudioParamInfo& info, int32_t component, double value,
                        const CAudioParamData* data, int32_t textForm) const override;

    bool isLog = false;
    double scale = 0.0;  // internal units per display unit
    bool isExact = false;
    int32_t isPrecise = 0;  // 0 or 1: extra decimal in the full form

private:
    bool readValue(const CString& text, double& value) const override;
    // isLog: logarithmic; else isExact: linear; else square law.
    Mapping mapping() const override {
        if (isLog) return Mapping::log;
        return isExact ? Mapping::linear : Mapping::square;
    }
};

}  // namespace qel
