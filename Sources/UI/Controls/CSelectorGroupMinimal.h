// CSelectorGroupMinimal ("ui:selector-group-minimal"): the compact channel-group selector: one
// button (its child value selector) shows the current group and offers the groups in use in a
// popup; the view keeps the parameter group selector, the value selector and its own hint (the
// channels of the current group) in step, and is hidden unless minimal infrastructure is on.
#pragma once

#include <cstdint>

#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CParamGroupSelector;
class CValueList;

// The value selector answers the "popup-result" it is sent with a "popup-result" back to this
// view, from inside selectGroup; the stored pair (shownGroupIndex, shownPosition) and the group
// selector's own guard end that re-entry after one round.
//
// Threads: GUI thread only; nothing is locked.
class CSelectorGroupMinimal : public CView {
public:
    ~CSelectorGroupMinimal() override;

    static CObject* create(CClassTable* table);
    // The view's table plus "is-min-infrastructure", "update" and "update-hint".
    static void buildClassTable(CClassTable* table);

    CError* initChilds() override;
    CError* onPopupResult(CAttributeMap* parameters) override;
    virtual CError* attrIsMinInfrastructure(CAttributeValue* value);
    virtual CError* onUpdate(CAttributeMap* parameters);
    virtual CError* onUpdateHint(CAttributeMap* parameters);

    // Shows group g in the value selector (when the shown pair changes) and makes it current.
    CError* selectGroup(int32_t g);
    // The hint template with every "%s" replaced by the joined channels (never rescanning an
    // inserted text).
    static CString fillHint(const CString& hintTemplate, const CString& channels);

    // ---- The record, after the view's ------------------------------------------------------
    CTarget<CValueList*> channelList;
    CTarget<CValueList*> groupList;
    CString hintTemplate;
    int32_t shownGroupIndex = 0;
    int32_t shownPosition = 0;
    CTarget<CParamGroupSelector*> groupSelector;
    // Set while onUpdate shows the group selector's current group: its own group is not set
    // on it again (the group it waits to return to stays).
    bool isShowingCurrent = false;
};

}  // namespace qel
