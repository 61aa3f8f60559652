// CButtonAB ("ui:button-ab"): the button that switches the plug-in between its parameter sets A
// and B, and shows which one is in force.
#pragma once

#include <cstdint>

#include "Sources/Core/CTarget.h"
#include "Sources/UI/Controls/CButton.h"

namespace qel {

// A click toggles the state, writes it to the UI param ".ui-param-ab-state" (0 for A, 1 for B)
// and runs "on-ab" on the plug-in control "ui.plugin-control", which exchanges the current
// values with the spare set on the audio side. A change of that parameter from the audio side
// moves the button to the state it names (its value rounded half away from zero: 0 is A,
// anything else B) without running "on-ab".
//
// Looks: in state B the button and its copy button ("copy-button-path", resolved on every use)
// carry the view state "b-state"; the active side's label (".labels.a" or ".labels.b") is bold.
// While held, ".labels" moves one pixel down and right ("inner-border" "LT1", else "BR1").
//
// GUI thread only; no locks.
class CButtonAB : public CButton {
public:
    // Creator of "ui:button-ab"; builder: the button's table, then "copy-button-ready".
    static CObject* create(CClassTable* table);
    static void buildClassTable(CClassTable* table);

    // The button's init; declares ".ui-param-ab-state" (a missing one disables nothing), binds the
    // copy button (or waits for its "view-ready") and finds the plug-in control.
    CError* init() override;
    // The view's initChilds; finds the labels and shows the initial state.
    CError* initChilds() override;
    // Toggles the state with notification, then the button's release.
    CError* onMouseRelease(CAttributeMap* parameters) override;
    CError* onPushedChange(bool pushed) override;
    CError* onUIParamUpdate(const UIParamUpdate& update) override;
    // Appended: gives a copy button created after this one the state's looks.
    virtual CError* onCopyButtonReady();

    // A real change stores the state and, with notify, writes the parameter and runs "on-ab";
    // every call then applies the view states and the label titles.
    CError* setABState(bool a, bool notify);

    // ---- The record, after the button's -------------------------------------------------------
    bool isA = true;
    int32_t abParamId = -1;
    CTarget<CButton*> copyButton;
    CView* labelsView = nullptr;
    CView* labelAView = nullptr;
    CView* labelBView = nullptr;
    CObject* pluginControl = nullptr;  // "ui.plugin-control"; its class answers "on-ab" and "on-copy"
};

}  // namespace qel
