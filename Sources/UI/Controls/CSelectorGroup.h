// CSelectorGroup ("ui:selector-group"): the row of buttons that picks the current channel group.
// Each button's title is a group's label, ";" and its group number; the active button's group is
// written to the parameter group selector, whose "group-change" moves the mark back; the label
// reads "Group" or "No groups"; the extra mouse buttons step through the row (wrapping); a right
// press can be mirrored onto an opposite group selector.
#pragma once

#include <cstdint>

#include "Sources/UI/Controls/CSelector.h"

namespace qel {

class CParamGroupSelector;
class CTextView;

// Every change of the active button, whatever its cause, is written to the group selector; the
// group selector ignores writes made while it delivers "group-change", and an unchanged mark
// writes nothing, so the two directions never loop.
//
// The opposite: looked up from "group-selector-opposite" at the first right-button event that
// needs it. The two selectors know of each other while both live: when either goes away, the
// other's link to it is cleared (the next need looks the path up again).
//
// Threads: GUI thread only; nothing is locked.
class CSelectorGroup : public CSelector {
public:
    ~CSelectorGroup() override;

    static CObject* create(CClassTable* table);
    // The selector's table plus the event "group-change".
    static void buildClassTable(CClassTable* table);

    CError* initChilds() override;
    void release() override;

    CError* reapplySelection() override;
    CError* selectButton(int32_t index, bool isUserAction) override;
    // Marks the first button and its label without writing its group: the group selector keeps
    // the group the user chose and checks it against the groups in use itself, so that it
    // returns to it when that group is in use again.
    CError* selectFirstAfterRebuild() override;
    CError* onButtonEnter(CAttributeMap* parameters) override;
    CError* onButtonExit(CAttributeMap* parameters) override;
    CError* onButtonCancelledR(CAttributeMap* parameters) override;
    CError* onButtonPressedR(CAttributeMap* parameters) override;
    CError* onButtonReleasedR(CAttributeMap* parameters) override;
    CError* onButtonXButton(CAttributeMap* parameters) override;
    virtual CError* onGroupChange(CAttributeMap* parameters);

    // Activates the first button whose group number is groupIndex + 1; none: nothing changes.
    CError* selectGroupButton(int32_t groupIndex, bool isUserAction);
    CError* setOppositeTempPushed(int32_t index, bool pushed);
    // The group number of a title: the integer after its last ';' (the whole text without one),
    // 0 when that is no integer.
    static int32_t groupNumber(const CString& realTitle);

    // ---- The record, after the selector's -------------------------------------------------
    int32_t rightPressedIndex = -1;
    CTarget<CTextView*> groupLabel;
    CSelectorGroup* oppositeSelector = nullptr;  // not owned; cleared when it goes away
    CTarget<CParamGroupSelector*> groupSelector;
    CSmallArray<CSelectorGroup*> oppositeOf;     // selectors whose opposite this one is

private:
    void forgetOpposites();
    bool isMarkOnly = false;  // selectButton marks and labels but writes no group
};

}  // namespace qel
