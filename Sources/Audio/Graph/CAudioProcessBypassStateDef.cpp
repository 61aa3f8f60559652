// Bypass-state definitions: range syntax, validation and evaluation of the condition.
#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"

#include <cmath>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// "-"? digits ("." | "," digits)?  (a lone "-" reads as 0). False for anything else.
bool parseNumber(const CString& text, double& out) {
    // Scans from left to right with a single index; out is written only after the whole text has
    // matched, so a failed call leaves the caller's value untouched. Empty text ends in the branch
    // that finds no digits and fails.
    int32_t i = 0;
    const int32_t n = text.length();
    bool negative = false;
    if (i < n && text.charAt(i) == '-') {
        negative = true;
        ++i;
    }
    double v = 0.0;
    bool digits = false;
    while (i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9') {
        v = v * 10.0 + (text.charAt(i) - '0');
        digits = true;
        ++i;
    }
    if (i < n && (text.charAt(i) == '.' || text.charAt(i) == ',')) {
        ++i;
        // Each fractional digit is weighted a tenth of the one before: "1.25" gives 1 + 2 * 0.1 +
        // 5 * 0.01.
        double scale = 0.1;
        bool fraction = false;
        while (i < n && text.charAt(i) >= '0' && text.charAt(i) <= '9') {
            v += (text.charAt(i) - '0') * scale;
            scale *= 0.1;
            fraction = true;
            ++i;
        }
        // A separator needs at least one digit after it, so "5." fails, while ".5" passes because
        // leading digits are not required on this path.
        if (!fraction) return false;
    } else if (!digits && !(negative && n == 1)) {
        return false;
    }
    // Leftover characters reject the text, so "1.5x" is not read as 1.5.
    if (i != n) return false;
    out = negative ? -v : v;
    return true;
}

// Turns one bound into a whole number of steps: "0.5" with step 0.01 becomes 50. For "*" only the
// flag is set and bound keeps its old number, which contains() then ignores. The step has to be
// known before this is called.
bool parseBound(const CString& text, double step, int32_t& bound, bool& unbounded) {
    if (text.length() == 1 && text.charAt(0) == '*') {
        unbounded = true;
        return true;
    }
    double v = 0.0;
    if (!parseNumber(text, v)) return false;
    unbounded = false;
    bound = roundToNearestInt(v / step);
    return true;
}

}  // namespace

// Rounds x to the same step grid as the stored bounds, so the comparison is between integers and
// inclusiveness is decided per step. For "(0.5;1]" with step 0.01, 0.504 rounds to 50 and is
// outside, while 0.506 rounds to 51 and is inside.
bool CAudioProcessBypassRange::contains(double x) const {
    const int32_t n = roundToNearestInt(x / step);
    const bool lowerOk = lowerUnbounded || (lowerInclusive ? n >= lower : n > lower);
    const bool upperOk = upperUnbounded || (upperInclusive ? n <= upper : n < upper);
    return lowerOk && upperOk;
}

CObject* CAudioProcessBypassStateDef::create(CClassTable* table) {
    return createObject<CAudioProcessBypassStateDef>(table);
}

bool CAudioProcessBypassStateDef::parseRange(CAudioProcessBypassRange& r, const CString& text) {
    const int32_t n = text.length();
    // The shortest valid text, "[*;*]", has five characters; this also makes the first and last
    // character reads valid.
    if (n < 5) return false;
    const uint16_t open = text.charAt(0);
    const uint16_t close = text.charAt(n - 1);
    if ((open != '[' && open != '(') || (close != ']' && close != ')')) return false;
    r.lowerInclusive = open == '[';
    r.upperInclusive = close == ']';
    CStringArray parts;
    split(mid(text, 1, n - 2), parts, ';', true);
    // The step is settled before either bound, because both bounds are divided by it. In
    // "[0;1;0.5]" the upper bound is therefore stored as 2.
    if (parts.count() == 2) {
        r.step = 0.01;
    } else if (parts.count() == 3) {
        if (!parseNumber(parts[2], r.step)) return false;
    } else {
        return false;
    }
    if (!parseBound(parts[0], r.step, r.lower, r.lowerUnbounded)) return false;
    if (!parseBound(parts[1], r.step, r.upper, r.upperUnbounded)) return false;
    // Compares step counts, not the written numbers, so equal bounds pass. With an unbounded side
    // there is nothing to order.
    if (!r.lowerUnbounded && !r.upperUnbounded && r.upper < r.lower) return false;
    // Set last, since evaluate() picks the range test over the plain value by this flag.
    r.present = true;
    return true;
}

CError* CAudioProcessBypassStateDef::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    id = getAttrInt("id");
    param = getAttrString("param");
    if (param.isEmpty()) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid "
                               "parameter name specified.");
    }
    // A non-empty range takes precedence: "value" is not even read then, and a malformed range
    // fails init instead of falling back to it.
    const CString rangeText = getAttrString("range");
    if (rangeText.isEmpty()) {
        value = getAttrDouble("value");
    } else if (!parseRange(range, rangeText)) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid "
                               "'range' attribute value '%1' specified.",
                               rangeText);
    }
    // Parsed whether or not "and-param" is given, so a malformed "and-range" is an error even
    // where evaluate() would not use it.
    const CString andRangeText = getAttrString("and-range");
    if (andRangeText.isEmpty()) {
        andValue = getAttrDouble("and-value");
    } else if (!parseRange(andRange, andRangeText)) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid "
                               "'and-range' attribute value '%1' specified.",
                               andRangeText);
    }
    andParam = getAttrString("and-param");
    isMultiband = getAttrBool("is-multiband");
    isInverted = getAttrBool("is-inverted");
    isGroup0 = getAttrBool("is-group0");
    isAndGroup0 = getAttrBool("is-and-group0");
    return nullptr;
}

bool CAudioProcessBypassStateDef::evaluate(double x, double y) const {
    // Each condition is tested by its own range, or by its value within 0.1.
    bool holds = range.present ? range.contains(x) : std::fabs(x - value) <= 0.1;
    if (!andParam.isEmpty()) {
        holds = holds && (andRange.present ? andRange.contains(y) : std::fabs(y - andValue) <= 0.1);
    }
    // Inversion applies to the combined result, not to each condition: with both parameters in
    // use, an inverted state holds as soon as one of them fails to match.
    return holds != isInverted;
}

}  // namespace qel
