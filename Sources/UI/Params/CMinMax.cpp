// CMinMax: the displayed range, its following of two UI params and its ratio mapping.
#include "Sources/UI/Params/CMinMax.h"

#include <cmath>

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Holds the two ends of a displayed range and converts between values in it and ratios. The ends
// change by two routes, the attribute handlers through setEnd and the UI params through
// updateFromUIParams; both store first and send "min-max-update" afterwards, so a receiver reads
// the new range. The routes write the same two fields, so the later write wins. The mapping
// methods undo each other for a valid range and ratios from 0 up.
constexpr char kHeader[] = "Sources/UI/CMinMax";
constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

// The displayed number of element 0 of the UI param's own group.
double displayedNumber(CUIParamSource* param) {
    return param->getDisplayNumber(param->getElementData(0, -1).values[0], 0);
}

}  // namespace

void CMinMax::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("min", &attrThunk<CMinMax, &CMinMax::attrMin, kHeader, 1>);
    table->setAttrHandler("max", &attrThunk<CMinMax, &CMinMax::attrMax, kHeader, 2>);
}

CError* CMinMax::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    isLog = getAttrBool("is-log");
    scalePower = getAttrDouble("scale-power");
    return nullptr;
}

CError* CMinMax::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = sendEvent(CString("min-max-ready"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CMinMax::setEnd(double& end, double value) {
    // The tolerance is absolute: from 2 upwards neighbouring doubles lie further apart than this,
    // so there the test is plain equality.
    if (std::fabs(end - value) <= kEpsilon) return nullptr;
    end = value;
    if (CError* err = sendEvent(CString("min-max-update"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CMinMax::attrMin(CAttributeValue* value) { return setEnd(min, value->getReal(0.0)); }

CError* CMinMax::attrMax(CAttributeValue* value) { return setEnd(max, value->getReal(0.0)); }

void CMinMax::performRegisterUIParam(CUIParamSource* param) {
    auto* object = dynamic_cast<CObject*>(param);
    if (object == nullptr) return;
    const CString& name = object->getAttrString("name");
    if (name == "ui-param-min") uiParamMin = param;
    if (name == "ui-param-max") uiParamMax = param;
}

void CMinMax::setActive(CUIParamSource* param, bool isActive) {
    if (param == uiParamMin) minActive = isActive;
    if (param == uiParamMax) maxActive = isActive;
    if (param != uiParamMin && param != uiParamMax) return;
    // The activation callbacks return nothing, so an error ends here: it is reported, then
    // destroyed.
    if (CError* err = updateFromUIParams()) {
        reportError(err);
        CError::destroy(err);
    }
}

void CMinMax::onUIParamActivated(CUIParamSource* param) { setActive(param, true); }

void CMinMax::onUIParamDeactivated(CUIParamSource* param) { setActive(param, false); }

CError* CMinMax::performHandleUIParam(CUIParamSource*, int32_t, int32_t) {
    if (CError* err = updateFromUIParams()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CMinMax::updateFromUIParams() {
    // A single registered param does not drive the range; the ends set by the attributes stand
    // until both are known.
    if (uiParamMin == nullptr || uiParamMax == nullptr) return nullptr;
    double newMin = 0.0;
    double newMax = 0.0;
    if (minActive && maxActive) {
        newMin = displayedNumber(uiParamMin);
        newMax = displayedNumber(uiParamMax);
    }
    // Both ends are compared and stored together, so a move of both gives one event and no
    // receiver sees a new min beside an old max.
    if (std::fabs(min - newMin) <= kEpsilon && std::fabs(max - newMax) <= kEpsilon) return nullptr;
    min = newMin;
    max = newMax;
    if (CError* err = sendEvent(CString("min-max-update"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

bool CMinMax::hasSkew() const {
    return std::isfinite(scalePower) && scalePower > 0.0 && std::fabs(scalePower - 1.0) > kEpsilon;
}

double CMinMax::valueToRatio(double value) const {
    double t = 0.0;
    if (isLog) {
        if (min <= kEpsilon || max <= kEpsilon || value <= 0.0 || std::fabs(max - min) <= kEpsilon) return 0.0;
        // With min 20, max 20000 and value 200 this is ln 10 / ln 1000, a ratio of one third.
        t = (std::log(value) - std::log(min)) / std::log(max / min);
    } else {
        if (std::fabs(max - min) <= kEpsilon) return 0.0;
        t = (value - min) / (max - min);
    }
    // A negative base with a fractional exponent would give NaN, hence the 0 below the range. With
    // ends 0 and 10 and scalePower 2, value 5 gives 0.5 and then 0.25. Without a skew t is not
    // clamped: value 15 gives 1.5.
    if (hasSkew()) t = t < 0.0 ? 0.0 : std::pow(t, scalePower);
    return std::isfinite(t) ? t : 0.0;
}

double CMinMax::ratioToValue(double ratio) const {
    double t = ratio;
    // The inverse exponent: 0.25 with scalePower 2 goes back to 0.5.
    if (hasSkew()) t = t < 0.0 ? 0.0 : std::pow(t, 1.0 / scalePower);
    double value = 0.0;
    if (isLog) {
        if (min <= kEpsilon || max <= kEpsilon) return min;
        value = std::exp(std::log(max / min) * t + std::log(min));
    } else {
        value = min + (max - min) * t;
    }
    return std::isfinite(value) ? value : min;
}

}  // namespace qel
