// CUIParamConverter ("ui:ui-param-converter"): copies the value of its UI param into an
// attribute of another object of the editor tree, shifted by an increment and optionally
// rounded to an integer.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/UI/States/CUIParamUpdateHandler.h"

namespace qel {

// Attributes read at every update (no handlers): "target" (path, "^" the parent; required),
// "attr" (the attribute written; empty: nothing is written), "incr" (added to the value; an
// integer in integer mode, a real otherwise; 0 when absent). Read once in init: "is-integer"
// (round half away from zero and write an integer) and "is-ignore-negative" (in integer mode,
// results below 0 are not written).
//
// Every UI param registered with the converter reaches onUIParamChange (plain mode); activity
// alone writes nothing. GUI thread only; no locks.
class CUIParamConverter : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CClassTable* table) { return createObject<CUIParamConverter>(table); }

    CError* init() override;

    void performRegisterUIParam(CUIParamSource*) override {}
    // Element `first` of the UI param's own group (relative to its element) goes to the
    // target's attribute; the run's length is not used.
    CError* performHandleUIParam(CUIParamSource* param, int32_t first, int32_t count) override;

    bool isIgnoreNegative = false;
    bool isInteger = false;
};

}  // namespace qel
