// CSelector: the abstract base of the button-row selectors. It builds one button child per entry
// of a title list (or "button-count" buttons titled "?") from run-time templates, keeps at most
// one of them marked active, and turns a click on a button into a selection whose meaning
// belongs to the subclass.
#pragma once

#include <cstdint>

#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/UI/Views/CView.h"

namespace qel {

class CValueList;

// Button i is the child "button<i>" made from the template named by "button-tag", with a
// "run-event-params" holder whose "param" record carries "index" = i, and seven view commands
// that run "button-released", "button-cancelled-r", "button-pressed-r", "button-released-r",
// "button-enter", "button-exit" and "button-xbutton" on the selector.
//
// Rebuilds: the buttons of the previous row are retired (moved out of `buttons`) and destroyed
// later through one event posted to the selector itself, which destroys exactly the retired
// objects (by identity, never by their names: new buttons carry the same names meanwhile).
// `buttons` therefore never holds a button whose destruction is pending, and after a failed
// rebuild it holds only the buttons made.
//
// activeIndex: -2 after construction and while a rebuild forces a new selection, -1 when no
// button is active, else the marked button.
//
// Threads: GUI thread only; nothing is locked.
class CSelector : public CView {
public:
    ~CSelector() override;

    // The view's table, then "active-button" and the eight button and rebuild events.
    static void buildClassTable(CClassTable* table);

    // View initialisation, the separator, the title-list link (its "values-changed" runs
    // "rebuild-buttons"), the buttons, then selectButton("active-button", false).
    CError* initChilds() override;

    // ---- Virtual operations ---------------------------------------------------------------
    // selectButton(activeIndex, false); run after every rebuild.
    virtual CError* reapplySelection();
    // Marks the button (markActiveButton) and does what the selection means.
    virtual CError* selectButton(int32_t index, bool isUserAction) = 0;
    // After a rebuild whose active position now shows another entry: selectButton(0, true).
    virtual CError* selectFirstAfterRebuild();
    virtual CError* attrActiveButton(CAttributeValue* value);
    virtual CError* onButtonEnter(CAttributeMap* parameters);
    virtual CError* onButtonExit(CAttributeMap* parameters);
    virtual CError* onButtonCancelledR(CAttributeMap* parameters);
    virtual CError* onButtonPressedR(CAttributeMap* parameters);
    // A click: selectButton("index", true); an index that names no button changes nothing.
    virtual CError* onButtonReleased(CAttributeMap* parameters);
    virtual CError* onButtonReleasedR(CAttributeMap* parameters);
    virtual CError* onButtonXButton(CAttributeMap* parameters);
    virtual CError* onRebuildButtons(CAttributeMap* parameters);
    // Handler of the posted release: destroys the retired buttons that are still children.
    CError* onReleaseRetired(CAttributeMap* parameters);

    // ---- Operations -----------------------------------------------------------------------
    CError* buildButtons();
    // index == activeIndex: nothing. Else activeIndex := index when it names a button (else
    // -1) and every button's "is-active" follows.
    CError* markActiveButton(int32_t index);

    // Shown part and identity of a title split at the last occurrence of separator (both the
    // whole title when separator is empty or absent).
    static CString shownTitle(const CString& title, const CString& separator);
    static CString titleIdentity(const CString& title, const CString& separator);
    // The "index" parameter read by the attribute integer rule; -1 when missing or malformed.
    static int32_t indexParameter(CAttributeMap* parameters);

    // ---- The record, after the view's ------------------------------------------------------
    int32_t activeIndex = -2;
    CSmallArray<CObject*> buttons;         // not owned (children), in index order
    CTarget<CValueList*> titleList;
    CString separator;
    CSmallArray<CObject*> retiredButtons;  // children whose posted release is pending
};

}  // namespace qel
