// CSelectorScale ("ui:selector-scale"): the row of percentage buttons ("80%", "100%", "125%")
// that chooses the UI scale. A click on another button stores its factor with four decimals
// through the shared attribute; "scale" (bound to the stored factor) marks the nearest button.
#pragma once

#include <cstdint>

#include "Sources/UI/Controls/CSelector.h"

namespace qel {

class CSharedAttribute;

// Threads: GUI thread only; nothing is locked.
class CSelectorScale : public CSelector {
public:
    ~CSelectorScale() override;

    static CObject* create(CClassTable* table);
    // The selector's table plus the attribute "scale".
    static void buildClassTable(CClassTable* table);

    CError* initChilds() override;
    CError* selectButton(int32_t index, bool isUserAction) override;
    virtual CError* attrScale(CAttributeValue* value);
    // "active-button" := the button whose factor is nearest to x (the first of equals; -1
    // without buttons).
    CError* selectNearestButton(double x);

    // Percentage of a title: every "%" removed, then an optional leading "-", digits and an
    // optional "," or "." with digits; anything else gives 0.
    static double titlePercentage(const CString& title);
    double buttonFactor(int32_t index);

    // ---- The record, after the selector's -------------------------------------------------
    CTarget<CSharedAttribute*> sharedAttribute;
};

}  // namespace qel
