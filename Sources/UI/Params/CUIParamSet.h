// CUIParamSet: one undo step out of a gesture that changes several audio parameters; a plain
// member of the control that does such gestures (control arrays, the control surface).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Sources/Core/CString.h"

namespace qel {

class CAudioInterfaceClient;
class CUIParam;

// The set keeps one undo step open on the audio side at all times; the bridges of its members
// tag their changes with it. Per gesture: restartChange (closes the open step, opens a
// mergeable one), add for each UI param the gesture reaches, their setters, then submitChange
// with a title or flushChange to drop the step. A step that no member's bridge changed under is
// removed, never submitted. attachClient comes first. GUI thread only; nothing fails.
class CUIParamSet {
public:
    // Stores the client and opens the first (plain) step; returns its id.
    int32_t attachClient(CAudioInterfaceClient* newClient);
    // A UI param with a bridge joins once; its bridge adopts the open step.
    void add(CUIParam* param);
    int32_t restartChange();
    int32_t submitChange(const CString& title);
    int32_t flushChange();
    CString makeTitle(const CString& title) const;

    std::vector<CUIParam*> params;  // not owned, in the order added
    CAudioInterfaceClient* client = nullptr;  // not owned
    std::map<CString, std::vector<CString>> changedParams;  // by group name, code-value order
    bool isSingleGroupOnly = true;
    int32_t undoId = -1;

private:
    // Submits (with the title) or removes the open step, as the members changed.
    void closeStep(const CString& title);
    // Releases the members and opens the next step (kind 1: mergeable).
    int32_t reopen(bool mergeable);
};

}  // namespace qel
