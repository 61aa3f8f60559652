// "audio:process-bypass-state": a condition on one or two parameter values that takes links and children out of a container.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CClassTable;
class CError;

// An interval counted in steps: "[" / "(" lower, ";", upper, optionally ";" step, "]" / ")".
// A bound is "*" (unbounded) or a decimal number ("-", digits, one "." or "," and digits);
// bounds are stored as bound / step rounded half away from zero; the step defaults to 0.01.
struct CAudioProcessBypassRange {
    bool present = false;
    int32_t lower = 0;
    bool lowerUnbounded = false;
    bool lowerInclusive = false;
    int32_t upper = 0;
    bool upperUnbounded = false;
    bool upperInclusive = false;
    double step = 0.01;

    // True when x (counted in steps) lies inside.
    bool contains(double x) const;
};

// Attributes: "id", "param" (required), "value" / "range", "and-param", "and-value" /
// "and-range", "is-multiband", "is-inverted", "is-group0", "is-and-group0". Read-only after init.
class CAudioProcessBypassStateDef : public CObject {
public:
    static CObject* create(CClassTable* table);
    CError* init() override;

    // Fills range from text; true only for a valid range text (range complete only then).
    static bool parseRange(CAudioProcessBypassRange& range, const CString& text);
    // The condition for the two values read (y unused without "and-param"), inversion applied.
    bool evaluate(double x, double y) const;

    int32_t id = 0;
    CString param;
    double value = 0.0;
    CAudioProcessBypassRange range;
    CString andParam;
    double andValue = 0.0;
    CAudioProcessBypassRange andRange;
    bool isMultiband = false;
    bool isInverted = false;
    bool isGroup0 = false;
    bool isAndGroup0 = false;
};

}  // namespace qel
