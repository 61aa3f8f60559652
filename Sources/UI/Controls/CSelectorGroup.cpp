// CSelectorGroup: group numbers of the buttons, both directions to the group selector, the
// label, the extra mouse buttons and the opposite selector's temporary push.
#include "Sources/UI/Controls/CSelectorGroup.h"

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
// Keeps a row of buttons, a linked group selector and a label on the same group. Selections pass
// through selectButton, which marks the button first and then, if the mark moved, writes the group
// and the label; "group-change" comes back through selectGroupButton, which turns a group into a
// button position. Titles carry numbers from 1 while the group selector counts from 0, so one is
// added or taken off at each crossing. The right-button handlers share rightPressedIndex and act
// on a second selector, with back links so that neither keeps a pointer to a dead one.
constexpr char kGroupHeader[] = "Sources/UI/Controls/CSelectorGroup";

// The integer parameter name of the map; ok false when missing or not an integer.
int32_t intParameter(CAttributeMap* parameters, const char* name, bool& ok) {
    ok = false;
    // Failure also returns 0, which is a valid value too, so callers have to test ok before they
    // use the result.
    if (parameters == nullptr) return 0;
    const CString text(parameters->getOrInsertCStr(name).toString());
    return toInt(text, 0, &ok);
}
}  // namespace

CSelectorGroup::~CSelectorGroup() {
    // Repeats the call in release(); when that has run and no new link was made since, both sides
    // are already empty and this does nothing.
    forgetOpposites();
    groupSelector.unbind();
    groupLabel.unbind();
}

void CSelectorGroup::release() {
    forgetOpposites();
    CSelector::release();
}

void CSelectorGroup::forgetOpposites() {
    // These selectors hold a raw pointer to this one; it has to be cleared while this object still
    // exists, or their next right click would use a dead object.
    for (CSelectorGroup* other : oppositeOf) {
        if (other->oppositeSelector == this) other->oppositeSelector = nullptr;
    }
    oppositeOf.setCount(0);
    if (oppositeSelector != nullptr) {
        CSmallArray<CSelectorGroup*>& back = oppositeSelector->oppositeOf;
        for (int32_t i = 0; i < back.count(); ++i) {
            if (back[i] != this) continue;
            // The last entry fills the gap, so removal does not keep the list's order; nothing
            // here depends on that order. setOppositeTempPushed adds this selector once per link,
            // so one removal is enough.
            back[i] = back[back.count() - 1];
            back.setCount(back.count() - 1);
            break;
        }
        oppositeSelector = nullptr;
    }
}

CObject* CSelectorGroup::create(CClassTable* table) { return createObject<CSelectorGroup>(table); }

void CSelectorGroup::buildClassTable(CClassTable* table) {
    using C = CSelectorGroup;
    CSelector::buildClassTable(table);
    // The path is a template argument, which cannot be a string literal; hence the named array at
    // the top.
    table->setEventParams("group-change", &eventParamsThunk<C, &C::onGroupChange, kGroupHeader, __LINE__>);
}

int32_t CSelectorGroup::groupNumber(const CString& realTitle) {
    int32_t at = -1;
    // Scanning from the end lets a label contain ';' itself: "A;B;12" gives 12, not the text after
    // the first separator.
    for (int32_t i = realTitle.length() - 1; i >= 0; --i) {
        if (realTitle.charAt(i) == ';') {
            at = i;
            break;
        }
    }
    bool ok = false;
    const int32_t number = toInt(at < 0 ? realTitle : mid(realTitle, at + 1, -1), 0, &ok);
    return ok ? number : 0;
}

CError* CSelectorGroup::initChilds() {
    // The base builds the buttons and makes a first selection before the two links below are set
    // up; the group selector's own group is therefore applied again at the end.
    if (CError* err = CSelector::initChilds()) return QEL_PASS_NAMED(err, fullName);
    rightPressedIndex = -1;
    groupLabel.init(this, CString(), CString(), nullptr, CString("group-label"));
    groupSelector.init(this, CString(), CString(), nullptr, CString("group-selector"));
    groupSelector.listenEvent(CString("group-change"), CString("group-change"));
    if (groupSelector.tryGet() != nullptr) {
        if (CError* err = reapplySelection()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CSelectorGroup::reapplySelection() {
    CParamGroupSelector* selector = groupSelector.tryGet();
    if (selector == nullptr) return nullptr;
    // Goes by group, not by the old position as the base does: after a rebuild the same group may
    // sit on another button.
    if (CError* err = selectGroupButton(selector->groupIndex, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroup::selectGroupButton(int32_t groupIndex, bool isUserAction) {
    if (buttons.isEmpty()) {
        // With no buttons the mark goes to -1, and if it was not there already, selectButton
        // writes group 0 and shows "No groups".
        if (CError* err = selectButton(-1, true)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    for (int32_t i = 0; i < buttons.count(); ++i) {
        // For groupIndex 2 the title "Drums;3" matches, since its number is 3.
        if (groupNumber(buttons[i]->getAttrString("real-title")) != groupIndex + 1) continue;
        if (CError* err = selectButton(i, isUserAction)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    return nullptr;
}

CError* CSelectorGroup::selectButton(int32_t index, bool) {
    const int32_t old = activeIndex;
    if (CError* err = markActiveButton(index)) return QEL_PASS_NAMED(err, fullName);
    // Compares the resulting mark, not the argument, because markActiveButton turns an index that
    // names no button into -1. The mark is already in place when the group is written below, so a
    // "group-change" arriving from that write finds the same button active and stops here.
    if (activeIndex == old) return nullptr;
    CParamGroupSelector* selector = isMarkOnly ? nullptr : groupSelector.tryGet();
    if (selector != nullptr) {
        // The title "Drums;3" writes group 2; no active button writes group 0.
        const int32_t group =
            activeIndex < 0 ? 0 : groupNumber(buttons[activeIndex]->getAttrString("real-title")) - 1;
        if (CError* err = selector->setGroupIndex(group)) return QEL_PASS_NAMED(err, fullName);
    }
    if (CTextView* label = groupLabel.tryGet()) {
        const CString title(activeIndex < 0 ? "No groups" : "Group");
        if (CError* err = label->setAttribute(CString("title"), title, true)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CSelectorGroup::selectFirstAfterRebuild() {
    isMarkOnly = true;
    CError* err = selectButton(0, true);
    // Cleared before the error is looked at, so a failed selection does not stop later ones from
    // writing their group.
    isMarkOnly = false;
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroup::onGroupChange(CAttributeMap* parameters) {
    if (CError* err = selectGroupButton(indexParameter(parameters), false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroup::onButtonXButton(CAttributeMap* parameters) {
    bool ok = false;
    const int32_t x = intParameter(parameters, "xbutton", ok);
    // Value 1 steps forward and 2 back; with another or unreadable value the position stays as it
    // is, and selecting it again changes nothing.
    int32_t n = activeIndex;
    if (ok && x == 1) n = activeIndex + 1;
    if (ok && x == 2) n = activeIndex - 1;
    const int32_t count = buttons.count();
    // With 4 buttons, a step forward from 3 gives 4 and wraps to 0, and a step back from 0 gives
    // -1 and wraps to 3. The empty row is tested first, since count - 1 and 0 would name no button
    // there.
    if (count == 0) {
        n = -1;
    } else if (n < 0) {
        n = count - 1;
    } else if (n >= count) {
        n = 0;
    }
    if (CError* err = selectButton(n, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroup::setOppositeTempPushed(int32_t index, bool pushed) {
    if (oppositeSelector == nullptr) {
        const CString path(getAttrString("group-selector-opposite"));
        if (path.isEmpty()) return nullptr;
        auto* found = dynamic_cast<CSelectorGroup*>(findObject(path));
        if (found == nullptr) {
            CString narrowPath(path);
            // The %s of the log format takes narrow text, so a wide path is converted in a copy. A
            // path that finds nothing is logged but is no error, and the lookup is tried again
            // next time.
            if (narrowPath.isWide()) narrowPath.narrow();
            debugLogNamed(fullName, "Opposite group selector not found: %s", narrowPath.narrowData());
            return nullptr;
        }
        oppositeSelector = found;
        // Registers the back link that forgetOpposites of the other selector needs to clear this
        // pointer.
        found->oppositeOf.add(this);
    }
    // The index comes from this row, and the opposite row may be shorter; -1 from an unreadable
    // parameter also ends here.
    if (index < 0 || index >= oppositeSelector->buttons.count()) return nullptr;
    if (CError* err = oppositeSelector->buttons[index]->setAttrInt(CString("is-temp-pushed"), pushed ? 1 : 0, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CSelectorGroup::onButtonPressedR(CAttributeMap* parameters) {
    rightPressedIndex = indexParameter(parameters);
    if (CError* err = setOppositeTempPushed(rightPressedIndex, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroup::onButtonExit(CAttributeMap* parameters) {
    const int32_t index = indexParameter(parameters);
    // Leaving the pressed button lifts the mirrored push but keeps rightPressedIndex, so
    // onButtonEnter can push it again when the pointer returns.
    if (index != rightPressedIndex) return nullptr;
    if (CError* err = setOppositeTempPushed(index, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroup::onButtonEnter(CAttributeMap* parameters) {
    const int32_t index = indexParameter(parameters);
    if (index != rightPressedIndex) return nullptr;
    if (CError* err = setOppositeTempPushed(index, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CSelectorGroup::onButtonReleasedR(CAttributeMap* parameters) {
    const int32_t index = indexParameter(parameters);
    rightPressedIndex = -1;
    // The push is taken back before the selection. This call may also be the one that finds the
    // opposite, so the pointer is tested after it.
    if (CError* err = setOppositeTempPushed(index, false)) return QEL_PASS_NAMED(err, fullName);
    if (oppositeSelector != nullptr) {
        // Selects by position in the row, not by group number: a right click on button 2 picks
        // button 2 of the opposite row.
        if (CError* err = oppositeSelector->selectButton(index, true)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CSelectorGroup::onButtonCancelledR(CAttributeMap* parameters) {
    const int32_t index = indexParameter(parameters);
    // Ends the press like a release, but selects nothing on the opposite side.
    rightPressedIndex = -1;
    if (CError* err = setOppositeTempPushed(index, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
