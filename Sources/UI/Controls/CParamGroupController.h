// CParamGroupController ("ui:param-group-controller"): copies the current parameter group of a
// fixed set of parameters into another group, or resets it, each command as one undo step.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CTarget.h"

namespace qel {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

// The set: built once in initChilds from the children in child order. A child with a
// non-empty "bridge" adds one link to that bridge (resolved from the child); otherwise its
// "object" names another controller (resolved from this one) whose links are copied, in its
// order. A controller named that way must have built its own list first.
//
// Commands (events): "copy-group" ("text": an item text whose part after the last ";", or the
// whole text, is the 1-based destination group) and "reset-group". Each sends, in this order,
// "create-undo-data", one "change-param" (copy) or "reset-param" (reset) per resolved bridge
// tagged with the step's id, and "submit-undo-data". The current group follows the selector's
// "group-change". While the selector stands at no group (a negative index) both commands do
// nothing: a reset of a negative group would reach every group. Commands report no error to
// their sender. GUI thread only; no locks.
class CParamGroupController : public CObject {
public:
    static CObject* create(CClassTable* table);
    // "release-child-bridged", "group-change", "copy-group", "reset-group".
    static void buildClassTable(CClassTable* table);

    ~CParamGroupController() override;
    CError* initChilds() override;
    // Destroys the links of the set, last first, then CObject::release.
    void release() override;

    virtual CError* onGroupChange(CAttributeMap* parameters);
    virtual CError* copyGroup(CAttributeMap* parameters);
    virtual CError* resetGroup();

    // Undo titles ("title" T, current group S, destination D).
    static CString copyTitle(const CString& source, const CString& destination, const CString& title);
    static CString resetTitle(const CString& source, const CString& title);

    CPtrArrayOf<CTarget<CParamBridge*>> bridges;  // owned links
    CTarget<CParamGroupSelector*> groupSelector;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    int32_t groupIndex = 0;

private:
    void addLink(CObject* owner, const CString& path);
};

}  // namespace qel
