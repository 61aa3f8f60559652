// CButtonAB: the A/B state, its parameter, the exchange on the audio side and the looks.
#include "Sources/UI/Controls/CButtonAB.h"

#include <cmath>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Holds the A/B choice in isA and keeps the parameter, the plug-in control, the view states and
// the label titles in line with it. A click, a parameter update, the first display and a late copy
// button all go through setABState; only the click passes notify, so only it writes the parameter
// and runs "on-ab". init prepares the parameter and the outside objects, and initChilds then finds
// the labels and shows the state for the first time.
constexpr char kButtonABHeader[] = "Sources/UI/Controls/CButtonAB";

}  // namespace

CObject* CButtonAB::create(CClassTable* table) { return createObject<CButtonAB>(table); }

void CButtonAB::buildClassTable(CClassTable* table) {
    CButton::buildClassTable(table);
    using B = CButtonAB;
    table->setEvent("copy-button-ready", &eventThunk<B, &B::onCopyButtonReady, kButtonABHeader, __LINE__>);
}

CError* CButtonAB::init() {
    if (CError* err = CButton::init()) return QEL_PASS_NAMED(err, fullName);
    // The button's own activity path never gets a UI param here: a missing one must not
    // disable the button.
    isMissingAllowed = true;
    abParamId = declareUIParam(CString(".ui-param-ab-state"), true);
    copyButton.init(this, CString(), CString(), nullptr, CString("copy-button-path"));
    if (copyButton.resolve() == nullptr) {
        // An empty path means there is no copy button to wait for, so no listener is added.
        const CString path = CString::copy(getAttrString("copy-button-path"));
        if (!path.isEmpty()) listenObject(resolveFullName(path), CString("view-ready"), CString("copy-button-ready"));
    }
    if (CError* err = findObjectChecked(pluginControl, CString("ui.plugin-control"))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CButtonAB::initChilds() {
    if (CError* err = CButton::initChilds()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(labelsView, CString(".labels"))) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(labelAView, CString(".labels.a"))) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(labelBView, CString(".labels.b"))) return QEL_PASS_NAMED(err, fullName);
    // Passing the current value skips the change branch, so this only applies the looks and
    // neither writes nor notifies.
    if (CError* err = setABState(isA, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButtonAB::setABState(bool a, bool notify) {
    if (a != isA) {
        // Stored before the write: if setValues leads back into onUIParamUpdate, that call finds
        // no change and merely applies the looks again.
        isA = a;
        if (notify) {
            if (CUIParamSource* param = activeParam(abParamId)) {
                CUIParamValues values;
                // The number runs opposite to the flag: isA true is written as 0 and false as 1.
                // The write comes before "on-ab", so the control's handler runs with the parameter
                // already set.
                values.values[0] = isA ? 0.0 : 1.0;
                if (CError* err = param->setValues(0, values, -1)) return QEL_PASS_NAMED(err, fullName);
            }
            if (pluginControl != nullptr) {
                if (CError* err = pluginControl->runEvent(CString("on-ab"))) return QEL_PASS_NAMED(err, fullName);
            }
        }
    }
    CButton* copy = copyButton.resolve();
    const CString state("b-state");
    // The cast gives both list elements one type, which the braced list needs. The copy button may
    // be null and is skipped, while this button is always updated.
    for (CButton* view : {static_cast<CButton*>(this), copy}) {
        if (view == nullptr) continue;
        CError* err = isA ? view->unsetState(state, false) : view->setState(state, false);
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    }
    if (labelAView != nullptr && labelBView != nullptr) {
        // Both titles are rewritten each time, so the bold mark leaves one side as it reaches the
        // other: A gives "[B]A[/B]" and "B", B gives "A" and "[B]B[/B]".
        if (CError* err = labelAView->setAttribute("title", isA ? "[B]A[/B]" : "A", true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
        if (CError* err = labelBView->setAttribute("title", isA ? "B" : "[B]B[/B]", true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

CError* CButtonAB::onMouseRelease(CAttributeMap* parameters) {
    // Toggled before the base release, so commands bound to "mouse-release" run with the new state
    // in force. Cancel is not overridden, so a cancelled press leaves the state alone.
    if (CError* err = setABState(!isA, true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = CButton::onMouseRelease(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButtonAB::onPushedChange(bool pushed) {
    // The labels are optional and are not looked up until initChilds, so a null view is no error.
    if (labelsView == nullptr) return nullptr;
    if (CError* err = labelsView->setAttribute("inner-border", pushed ? "LT1" : "BR1", true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CButtonAB::onUIParamUpdate(const UIParamUpdate& update) {
    // The base goes first to handle the activity param; it ignores the A/B id, which is dealt with
    // below.
    if (CError* err = CButton::onUIParamUpdate(update)) return QEL_PASS_NAMED(err, fullName);
    if (update.id != abParamId || update.param == nullptr) return nullptr;
    // Rounded half away from zero: 0 is A, any other whole number B.
    const double value = update.param->getValues(0, -1).values[0];
    // Values of 0.4 and -0.4 select A, while 0.5 and 1 select B. Without notify, the value is not
    // written back to the parameter it came from.
    if (CError* err = setABState(std::fabs(value) < 0.5, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButtonAB::onCopyButtonReady() {
    if (CError* err = setABState(isA, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
