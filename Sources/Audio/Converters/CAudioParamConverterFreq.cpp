// The frequency converter: hertz and kilohertz texts, the "k" suffix and the logarithmic mapping.
#include "Sources/Audio/Converters/CAudioParamConverterFreq.h"

#include "Sources/Core/CStringOps.h"

namespace qel {

// Turns hertz into short display text and typed text back into hertz. The form asked of
// valueToText goes straight to formatFreq as its mode, and readValue hands its text to parseFreq;
// neither helper keeps state.
CObject* CAudioParamConverterFreq::create(CClassTable* table) {
    return createObject<CAudioParamConverterFreq>(table);
}

CString CAudioParamConverterFreq::formatFreq(double x, int32_t mode) {
    const int32_t r10 = whole(10.0 * x);
    CString text;
    if (mode == 1) {
        if (r10 <= 9999) return fromDouble(x, 0);
        text = fromDouble(x * 0.001, r10 < 100000 ? 1 : 0);
    } else {
        // The rounded value is tested, so 99.97 (r10 = 1000) prints as "100" and not "100.0".
        // Above that, 1234 gives "1.23k" and 12345 gives "12.3k".
        if (r10 < 1000) return fromDouble(x, 1);
        if (whole(x) < 1000) return fromDouble(x, 0);
        text = fromDouble(x * 0.001, whole(0.1 * x) >= 1000 ? 1 : 2);
    }
    append(text, "k");
    return text;
}

bool CAudioParamConverterFreq::parseFreq(const CString& text, double& value) {
    const int32_t length = text.length();
    if (length > 0) {
        const uint16_t last = text.charAt(length - 1);
        if (last == 'k' || last == 'K') {
            // Parsed into a local so that a bad number before the suffix leaves `value` untouched;
            // "2,5k" gives 2500.
            double number = 0.0;
            if (!parseNumber(mid(text, 0, length - 1), number)) return false;
            value = number * 1000.0;
            return true;
        }
    }
    return parseNumber(text, value);
}

CString CAudioParamConverterFreq::valueToText(const CAudioParamInfo&, int32_t, double value,
                                              const CAudioParamData*, int32_t textForm) const {
    return formatFreq(value, textForm);
}

bool CAudioParamConverterFreq::readValue(const CString& text, double& value) const {
    return parseFreq(text, value);
}

}  // namespace qel
