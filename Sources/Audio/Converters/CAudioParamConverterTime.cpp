// The time converter: display-unit texts with magnitude-based decimals and three mappings.
#include "Sources/Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

#include "Sources/Core/CStringOps.h"

namespace qel {

// Shows times in a display unit and reads them back, with both directions using the scale that
// init checks. The flags read there also steer the full form's decimals and the mapping() override
// that the base class asks for the curve.
CObject* CAudioParamConverterTime::create(CClassTable* table) {
    return createObject<CAudioParamConverterTime>(table);
}

CError* CAudioParamConverterTime::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    isLog = getAttrBool("is-log");
    scale = getAttrDouble("scale");
    isExact = getAttrBool("is-exact");
    isPrecise = getAttrBool("is-precise") ? 1 : 0;
    // Written as a negated comparison so that NaN is rejected along with 0 and negative scales;
    // valueToText divides by this number.
    if (!(scale > 0.0)) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioParamConverterTime_init_InvalidScale Invalid scale "
                               "%1 specified.",
                               fromDouble(scale, 4));
    }
    return nullptr;
}

CString CAudioParamConverterTime::valueToText(const CAudioParamInfo&, int32_t, double value,
                                              const CAudioParamData*, int32_t textForm) const {
    const double t = value / scale;
    // The magnitude decides the digits, so -5 and 5 are formatted alike.
    const int32_t f = whole(std::fabs(t));
    if (textForm == 1) {
        if (f < 10) return fromDouble(t, 1);
        if (f < 100) return fromDouble(t, 0);
        // Example: 2.5 with scale 0.001 is t = 2500, shown as "2.5*".
        CString text = fromDouble(value * 0.001 / scale, 1);
        append(text, "*");
        return text;
    }
    int32_t decimals = 1;
    // isExact is tested first, so large numbers keep two decimals as well. Otherwise 5 gets two,
    // 50 one and 250 none, before isPrecise adds its extra one.
    if (isExact || f < 10) {
        decimals = 2;
    } else if (f >= 100) {
        decimals = 0;
    }
    return fromDouble(t, isPrecise + decimals);
}

bool CAudioParamConverterTime::readValue(const CString& text, double& value) const {
    double number = 0.0;
    if (!parseNumber(text, number)) return false;
    value = number * scale;
    return true;
}

}  // namespace qel
