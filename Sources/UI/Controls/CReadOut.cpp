// CReadOut: the read-out's binding, display text, typed entry and mouse editing.
#include "Sources/UI/Controls/CReadOut.h"

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Controls/CUIParamController.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Text/CTextWrapper.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {
// Ties a text view to one element of a UI parameter. init creates the parameter child and, if
// asked, a mouse controller; initChilds then selects the element, which sets the enabled state and
// the first text. Value changes arrive in performHandleUIParam and end up in "title", while typed
// text goes the other way through notifyTextChanged. Mouse events go to the controller first and
// then to the text view.
constexpr char kReadOutHeader[] = "Sources/UI/Controls/CReadOut";

// For callers that can't return an error or choose to carry on: reports it and then destroys it,
// so err must not be used afterwards. Null is accepted.
void logError(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}
}  // namespace

CObject* CReadOut::create(CClassTable* table) { return createObject<CReadOut>(table); }

void CReadOut::buildClassTable(CClassTable* table) {
    using C = CReadOut;
    CTextView::buildClassTable(table);
    table->setAttrHandler("element", &attrThunk<C, &C::attrElement, kReadOutHeader, 1>);
}

CError* CReadOut::init() {
    if (CError* err = CTextView::init()) return QEL_PASS_NAMED(err, fullName);
    // No element is selected until initChilds, so selecting element 0 there counts as a change and
    // refreshes the view.
    element = -1;
    const CString bridge = getAttrString("bridge");
    const CString groupSelector = getAttrString("group-selector");
    const CString shared = getAttrString("shared-attribute");
    hasSharedAttribute = !shared.isEmpty();
    // Without a binding no child is created, uiParam stays null and the view acts as a plain text
    // field.
    if (bridge.isEmpty() && shared.isEmpty()) return nullptr;

    CAttributeMap attributes;
    attributes.getOrInsertCStr("bridge").setText(bridge);
    attributes.getOrInsertCStr("group-selector").setText(groupSelector);
    attributes.getOrInsertCStr("shared-attribute").setText(shared);
    const CString& sharedName = getAttrString("shared-attribute-name");
    if (!sharedName.isEmpty()) {
        CString expression("{*/");
        append(expression, shared);
        append(expression, " ");
        append(expression, sharedName);
        append(expression, "}");
        attributes.getOrInsertCStr("shared-attribute-value").setText(expression);
    }
    CUIParam* param = nullptr;
    CError* err = createChild(param, getAttrString("ui-param-tag"), CString("ui-param"), true, &attributes);
    if (param != nullptr) param->pendingAttributes = nullptr;  // the map dies with this call
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);

    if (getAttrBool("needs-ui-param-controller")) {
        CAttributeMap controllerAttributes;
        // param is used only after the error return above, since a failed creation may leave it
        // null.
        controllerAttributes.getOrInsertCStr("ui-param").setText(param->fullName);
        CObject* made = nullptr;
        CError* failed = createChild(made, getAttrString("ui-param-controller-tag"),
                                     CString("ui-param-controller"), true, &controllerAttributes);
        if (made != nullptr) made->pendingAttributes = nullptr;
        // A missing controller only costs the mouse editing, so the failure is logged and init
        // still succeeds. The cast below then gives null, which the mouse handlers check for.
        logError(failed);
        controller = dynamic_cast<CUIParamController*>(made);
    }
    return nullptr;
}

CError* CReadOut::initChilds() {
    if (CError* err = CTextView::initChilds()) return QEL_PASS_NAMED(err, fullName);
    setElement(getAttrInt("element"));
    return nullptr;
}

CError* CReadOut::attrElement(CAttributeValue* value) {
    if (value == nullptr) return nullptr;
    if (state < kStateChildsInitialized) return nullptr;  // initChilds reads it
    setElement(value->getInt(0));
    return nullptr;
}

void CReadOut::updateEnabled(bool recompute) {
    // With recompute the parameter checks its binding again; otherwise its isActive flag is taken
    // as it stands, which is enough when the parameter itself has just reported a change.
    const bool active = uiParam != nullptr && (recompute ? uiParam->updateActive() : uiParam->isActive);
    logError(setDisabled(element < 0 || !active));
}

void CReadOut::setElement(int32_t index) {
    // Without a UI parameter the index is dropped and not kept for later.
    if (uiParam == nullptr || index == element) return;
    element = index;
    updateEnabled(true);
    // Called directly because a new element needs new text even though no value changed. The range
    // 0, 0 has no effect, as the handler ignores it.
    logError(performHandleUIParam(uiParam, 0, 0));
}

void CReadOut::performRegisterUIParam(CUIParamSource* param) {
    // Sources of another class are ignored, and uiParam stays as it was.
    if (auto* own = dynamic_cast<CUIParam*>(param)) uiParam = own;
}

void CReadOut::onUIParamActivated(CUIParamSource* param) {
    if (param != nullptr && param == uiParam) updateEnabled(false);
}

// Both notices can share one handler because the state is read from the parameter, not taken from
// which notice came.
void CReadOut::onUIParamDeactivated(CUIParamSource* param) { onUIParamActivated(param); }

CString CReadOut::displayText() {
    CString text;
    if (element != -1 && uiParam != nullptr) uiParam->getValueText(element, text, -1, -1);
    return text;
}

CError* CReadOut::performHandleUIParam(CUIParamSource* param, int32_t, int32_t) {
    // Notices from any source but the read-out's own parameter are ignored.
    if (param == nullptr || param != uiParam) return nullptr;
    CString text = displayText();
    if (text.isEmpty()) text = getAttrString("default-value");
    valueText = text;
    if (CError* err = setAttribute(CString("title"), valueText, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// "-" and "-.," return true; "-5" and an empty text return false.
bool CReadOut::isSignOrSeparatorOnly(const CString& text) {
    if (text.isEmpty()) return false;
    for (int32_t i = 0; i < text.length(); ++i) {
        const uint16_t c = text.charAt(i);
        if (c != '-' && c != '.' && c != ',') return false;
    }
    return true;
}

CError* CReadOut::notifyTextChanged() {
    CString entry;
    // Only the first paragraph counts as the entry; without a wrapper or a paragraph the entry is
    // empty.
    if (wrapper != nullptr && wrapper->paragraphCount() > 0) entry = trimmed(wrapper->getParagraph(0).text);
    if (uiParam != nullptr) {
        const CString old = trimmed(displayText());
        // Clearing the field enters the default value, which then goes through the same comparison
        // as typed text.
        if (entry.isEmpty()) entry = getAttrString("default-value");
        // The old text goes back first, so an entry that is skipped or refused doesn't stay in the
        // field. An accepted one is shown when the new value comes through performHandleUIParam.
        if (CError* err = setAttribute(CString("title"), old, true)) return QEL_PASS_NAMED(err, fullName);
        if (!(entry == old) && !isSignOrSeparatorOnly(entry)) {
            // These three calls form one edit and must stay in this order: open it, set the value,
            // close it.
            uiParam->setPendingChange(0, -1, nullptr);
            uiParam->setValueText(element, entry);
            uiParam->endEdit();
        }
    } else if (!hasSharedAttribute) {
        // A plain field keeps what was typed. With a shared attribute but no UI parameter the
        // title is left alone.
        if (CError* err = setAttribute(CString("title"), entry, true)) return QEL_PASS_NAMED(err, fullName);
    }
    // Runs last, so whoever hears of the entry finds the value and the title already updated.
    if (CError* err = CTextView::notifyTextChanged()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Mouse editing through the controller -----------------------------------------------------------

CError* CReadOut::onMousePress(CAttributeMap* parameters) {
    // The edit opens here, follows the moves in onMouseMove and is closed by onMouseRelease.
    if (controller != nullptr) controller->beginEdit(1, element, 1, nullptr);
    if (CError* err = CTextView::onMousePress(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CReadOut::onMouseMove(CAttributeMap* parameters) {
    if (controller != nullptr) {
        // Shift is read again on each move, so it can be pressed or let go in the middle of a
        // drag.
        controller->dragEdit(inputparams::readBool(parameters, "is-shift"), false, true);
    }
    if (CError* err = CTextView::onMouseMove(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CReadOut::onMouseRelease(CAttributeMap* parameters) {
    if (controller != nullptr) controller->endEdit();
    if (CError* err = CTextView::onMouseRelease(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CReadOut::onMouseWheel(CAttributeMap* parameters) {
    if (controller != nullptr) {
        // The element is passed along because a wheel step has no beginEdit before it to name one.
        controller->wheelEdit(inputparams::readReal(parameters, "delta"), element, 1,
                                       inputparams::readBool(parameters, "is-shift"));
    }
    if (CError* err = CTextView::onMouseWheel(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
