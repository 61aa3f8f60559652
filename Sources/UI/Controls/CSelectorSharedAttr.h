// CSelectorSharedAttr ("ui:selector-shared-attr"): a selector whose selection is an integer kept
// in a shared attribute: a click on button i stores i + "value-incr", and the attribute "value"
// (bound to the stored value) moves the active button to "value" - "value-incr".
#pragma once

#include <cstdint>

#include "Sources/UI/Controls/CSelector.h"

namespace qel {

class CSharedAttribute;

// Only a user's click that changes the selection stores; a change of "value" (from this
// selector's own store or any other writer) only moves the mark. "value-incr" is read once,
// at initChilds; "shared-attribute" is resolved at each store and may be missing.
//
// Threads: GUI thread only; nothing is locked.
class CSelectorSharedAttr : public CSelector {
public:
    ~CSelectorSharedAttr() override;

    static CObject* create(CClassTable* table);
    // The selector's table plus the attribute "value".
    static void buildClassTable(CClassTable* table);

    CError* initChilds() override;
    CError* selectButton(int32_t index, bool isUserAction) override;
    virtual CError* attrValue(CAttributeValue* value);

    // ---- The record, after the selector's -------------------------------------------------
    CTarget<CSharedAttribute*> sharedAttribute;
    int32_t valueIncrement = 0;
};

}  // namespace qel
