// CMinMax ("ui:min-max"): a displayed range (min, max, linear or logarithmic, with a skew)
// that views draw against; it can follow two UI params named "ui-param-min" and "ui-param-max".
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

// Attributes: "min", "max" (handlers; each change of an end by more than 2^-52 sends
// "min-max-update"), "is-log" and "scale-power" (read once in init). "min-max-ready" goes out
// once the children are built.
//
// With both UI params registered the range follows them: while both are active the ends are
// the numbers they display for element 0 of their own group, else 0 to 0; every activation,
// deactivation and change re-reads them and announces a change with one "min-max-update".
//
// Mapping: valueToRatio / ratioToValue are the rules every view uses. A degenerate range
// (equal ends, or a logarithmic one whose ends or value are not positive) maps to 0 instead of
// dividing by zero, so no NaN or infinity reaches a pixel position; a skew that is not a
// positive finite number counts as none.
//
// GUI thread only; views read the four fields directly while they render.
class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<CMinMax>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    CError* initChilds() override;

    virtual CError* attrMin(CAttributeValue* value);
    virtual CError* attrMax(CAttributeValue* value);

    void performRegisterUIParam(CUIParamSource* param) override;
    void onUIParamActivated(CUIParamSource* param) override;
    void onUIParamDeactivated(CUIParamSource* param) override;
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    CError* updateFromUIParams();
    double valueToRatio(double value) const;
    double ratioToValue(double ratio) const;

    bool isLog = false;
    double min = 0.0;
    double max = 0.0;
    double scalePower = 0.0;
    CUIParamSource* uiParamMin = nullptr;  // not owned
    CUIParamSource* uiParamMax = nullptr;  // not owned
    bool minActive = false;
    bool maxActive = false;

private:
    bool hasSkew() const;
    void setActive(CUIParamSource* param, bool isActive);
    CError* setEnd(double& end, double value);
};

}  // namespace qel
