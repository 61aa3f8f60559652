// CButton: class table, states, mouse handling and the value of the push button.
#include "Sources/UI/Controls/CButton.h"

#include <cmath>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CSharedAttribute.h"
#include "Sources/UI/Params/CUIParam.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

// Keeps a button's value, press state, shadow and disabled state in step while mouse events,
// attribute changes and UI param updates all act on them. The class table routes names to the
// handlers, and init reads the flags and binds the targets that later steps rely on. Value changes
// from either side meet in setActive, whose writeBack flag stops a param's own change from being
// sent back to it. Presses and releases share handlePress and handleRelease. Methods return null
// on success, and the first error ends the sequence with the earlier changes still in place.
constexpr char kButtonHeader[] = "Sources/UI/Controls/CButton";

bool equals(const CString& text, const char* literal) { return text == CString(literal); }

}  // namespace

CButton::CButton() = default;
CButton::~CButton() = default;

CObject* CButton::create(CClassTable* table) { return createObject<CButton>(table); }

void CButton::buildClassTable(CClassTable* table) {
    CView::buildClassTable(table);
    using B = CButton;
    // The header name and __LINE__ are template arguments, so each registration has a thunk with
    // its own location. The name has to be a constexpr array with linkage, because a string
    // literal cannot be a template argument.
    table->setAttrHandler("image-set-index", &attrThunk<B, &B::attrImageSetIndex, kButtonHeader, __LINE__>);
    table->setAttrHandler("is-active", &attrThunk<B, &B::attrIsActive, kButtonHeader, __LINE__>);
    table->setAttrHandler("is-item-list-empty", &attrThunk<B, &B::attrIsItemListEmpty, kButtonHeader, __LINE__>);
    table->setAttrHandler("is-temp-pushed", &attrThunk<B, &B::attrIsTempPushed, kButtonHeader, __LINE__>);
    table->setAttrHandler("selected-item", &attrThunk<B, &B::attrSelectedItem, kButtonHeader, __LINE__>);
    table->setAttrHandler("title", &attrThunk<B, &B::attrTitle, kButtonHeader, __LINE__>);
    table->setAttrHandler("ui-style-shadow-hidden",
                          &attrThunk<B, &B::attrUiStyleShadowHidden, kButtonHeader, __LINE__>);
    table->setEvent("item-list-updated", &eventThunk<B, &B::onItemListUpdated, kButtonHeader, __LINE__>);
    table->setEventParams("popup-toggle-check-press",
                          &eventParamsThunk<B, &B::onPopupToggleCheckPress, kButtonHeader, __LINE__>);
    table->setEvent("popup-toggle-check-release",
                    &eventThunk<B, &B::onPopupToggleCheckRelease, kButtonHeader, __LINE__>);
    table->setEvent("shared-attr-toggle", &eventThunk<B, &B::onSharedAttrToggle, kButtonHeader, __LINE__>);
}

// ---- Initialisation ---------------------------------------------------------------------------

CError* CButton::init() {
    if (CError* err = CFrame::init()) return QEL_PASS_NAMED(err, fullName);
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    // The id is kept because updateDisabled, setActive and onUIParamUpdate all find or recognise
    // the activity param by it.
    activityParamId = declareUIParam(CString(".ui-param-activity"), true);
    isPicture = getAttrBool("is-picture");
    isXButtonAllowed = getAttrBool("is-x-button-allowed");
    if (isPicture) {
        const CString& h = getAttrString("pic-alignment-h");
        // The codes match those alignedImagePosition tests: 0 centres, 1 takes the far edge, and
        // -1 the near edge. Any other text, "left" included, falls to -1.
        picAlignmentH = equals(h, "center") ? 0 : equals(h, "right") ? 1 : -1;
        const CString& v = getAttrString("pic-alignment-v");
        picAlignmentV = equals(v, "center") ? 0 : equals(v, "bottom") ? 1 : -1;
    }
    isInverse = getAttrBool("is-inverse");
    isCheckbox = getAttrBool("is-checkbox");
    isRightClickAllowed = getAttrBool("is-right-click-allowed");
    itemList.init(this, CString(), CString(), nullptr, CString("item-list"));
    // Both kinds of list are brought to the same event, which the class table sends to
    // onItemListUpdated.
    itemList.listenEvent(CString("dynamic-list-updated"), CString("item-list-updated"));
    itemList.listenEvent(CString("values-changed"), CString("item-list-updated"));
    // Runs last because it reads the item list, which has to be bound first.
    if (CError* err = updateItemListState()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Attributes -------------------------------------------------------------------------------

CError* CButton::attrIsDisabled(CAttributeValue* value) {
    // The incoming value is handed on directly, so the result does not depend on when the
    // attribute itself is stored.
    if (CError* err = updateDisabled(value->getBool(false))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::attrImageSetIndex(CAttributeValue* value) {
    imageSetIndex = value->getInt(0);
    // A plain frame does not show the image, so there only the index is kept and no repaint is
    // asked for.
    if (isPicture) invalidate();
    return nullptr;
}

CError* CButton::attrIsItemListEmpty(CAttributeValue* /*value*/) {
    // The argument is not needed: updateDisabled reads "is-item-list-empty" itself and only lacks
    // the "is-disabled" value, which is fetched here.
    if (CError* err = updateDisabled(getAttrBool("is-disabled"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::attrIsActive(CAttributeValue* value) {
    // A change made through the attribute is passed on to the UI param, unlike one that arrives in
    // onUIParamUpdate.
    if (CError* err = setActive(value->getBool(false), true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::attrIsTempPushed(CAttributeValue* value) {
    const bool pushed = value->getBool(false);
    if (pushed == isTempPushed) return nullptr;
    isTempPushed = pushed;
    CError* err = pushed ? setState(CString("temp-pushed"), false) : unsetState(CString("temp-pushed"), false);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::attrSelectedItem(CAttributeValue* /*value*/) {
    if (CError* err = updateItemListState()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::attrTitle(CAttributeValue* /*value*/) {
    if (CError* err = updateItemListState()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::attrUiStyleShadowHidden(CAttributeValue* /*value*/) {
    // Passing the current press state keeps the shadow hidden when the style attribute changes
    // during a press.
    if (CError* err = updateShadow(isPressed)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::onItemListUpdated() {
    if (CError* err = updateItemListState()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- State ------------------------------------------------------------------------------------

CError* CButton::storeBool(const char* name, bool value, bool runHandler) {
    CAttributeValue stored;
    stored.setBool(value);
    return applyAttribute(CString(name), stored, runHandler);
}

CUIParamSource* CButton::activeParam(int32_t id) {
    // Null covers three cases: paths not registered, some declared param inactive, or an unknown
    // id. Callers take it as "nothing to read or write", not as an error.
    if (!usesRegisteredPaths || !isAllActive) return nullptr;
    const auto found = declaredParams.find(id);
    return found != declaredParams.end() ? found->second.param : nullptr;
}

CError* CButton::updateDisabled(bool isDisabledValue) {
    // Starts true so that a button without a usable activity param is not disabled for lacking
    // one.
    bool activity = true;
    if (CUIParamSource* param = activeParam(activityParamId)) activity = param->updateActive();
    // The condition groups as (isDisabledValue || !activity) ? true : attribute, so the list
    // attribute is read only when the first two leave the button enabled. With false, active and
    // an empty list the result is still disabled.
    const bool disabled = isDisabledValue || !activity ? true : getAttrBool("is-item-list-empty");
    if (CError* err = setDisabled(disabled)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::updateShadow(bool pushed) {
    // An active button looks held down and loses its shadow; a checkbox keeps it while on and
    // loses it only when pushed or when the style hides it.
    const bool hidden = getAttrBool("ui-style-shadow-hidden") || pushed || (isActive && !isCheckbox);
    if (CError* err = storeBool("is-shadow-hidden", hidden, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::setActive(bool active, bool writeBack) {
    if (active == isActive) return nullptr;
    // Must be stored before the steps below. updateShadow reads it, and if the write to the param
    // comes back through onUIParamUpdate, the comparison there already finds the new value and
    // stops.
    isActive = active;
    if (CError* err = updateShadow(isPressed)) return QEL_PASS_NAMED(err, fullName);
    if (writeBack) {
        // The edit calls need a CUIParam, so a null param or another kind of source gives null
        // here and the write is skipped, while the view state is still updated.
        if (auto* param = dynamic_cast<CUIParam*>(activeParam(activityParamId))) {
            param->setPendingChange(0, -1, nullptr);
            CUIParamValues values;
            values.values[0] = active ? 1.0 : 0.0;
            CError* err = param->setValues(0, values, -1);
            // Called before err is looked at, so a failed setValues still closes the edit.
            param->endEdit();
            if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        }
    }
    // The two flags act as an exclusive or: with isInverse set, turning the value on clears the
    // "active" state and turning it off sets it.
    CError* err = isActive != isInverse ? setState(CString("active"), false) : unsetState(CString("active"), false);
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::onUIParamUpdate(const UIParamUpdate& update) {
    // Updates for other ids are ignored without error, which lets a subclass declare its own param
    // and call this method first.
    if (update.id != activityParamId || update.param == nullptr) return nullptr;
    const double value = update.param->getValues(0, -1).values[0];
    // Rounded half away from zero: on from |value| >= 0.5.
    const bool on = std::fabs(value) >= 0.5;
    if (on == isActive) return nullptr;
    // The handler is kept from running because attrIsActive would call setActive with write-back
    // and send the param's own value back to it. The next step applies the change without that.
    if (CError* err = storeBool("is-active", on, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setActive(on, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Does nothing here; a subclass overrides it to move its own parts with the pushed look, as
// CButtonAB does with its labels.
CError* CButton::onPushedChange(bool /*pushed*/) { return nullptr; }

// ---- Mouse ------------------------------------------------------------------------------------

CError* CButton::handlePress(const char* eventName) {
    // Set before the commands run, so that one which ends the press can clear it and the test
    // after them can tell. In that case neither the pushed state nor the shadow is touched.
    isPressed = true;
    if (CError* err = runCommand(CString(eventName), nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (!isPressed) return nullptr;  // the commands ended the press (a popup opened)
    if (CError* err = setState(CString("pushed"), false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = onPushedChange(true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateShadow(true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::handleRelease(const char* eventName) {
    // Cleared first, so a command that changes the value reaches updateShadow with the button
    // already released.
    isPressed = false;
    if (CError* err = runCommand(CString(eventName), nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = unsetState(CString("pushed"), false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = onPushedChange(false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = updateShadow(false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::onMousePress(CAttributeMap* /*parameters*/) { return handlePress("mouse-press"); }

CError* CButton::onMousePressR(CAttributeMap* /*parameters*/) {
    // When right clicks are not allowed, the event counts as handled: no command runs, isPressed
    // stays as it is and null is returned.
    return isRightClickAllowed ? handlePress("mouse-press-r") : nullptr;
}

CError* CButton::onMouseRelease(CAttributeMap* /*parameters*/) { return handleRelease("mouse-release"); }

CError* CButton::onMouseReleaseR(CAttributeMap* /*parameters*/) {
    return isRightClickAllowed ? handleRelease("mouse-release-r") : nullptr;
}

// Undoes the press exactly as a release does but runs only the "mouse-cancel" commands, so an
// action bound to "mouse-release" does not happen.
CError* CButton::onMouseCancel() { return handleRelease("mouse-cancel"); }

CError* CButton::onMouseCancelR() { return isRightClickAllowed ? handleRelease("mouse-cancel-r") : nullptr; }

CError* CButton::onMouseEnter() {
    if (isDisabledInTree()) return nullptr;
    // The pointer has come back during a press: the pushed look, the hook and the shadow are
    // restored, but the press commands are not run again.
    if (isPressed) {
        if (CError* err = setState(CString("hover pushed"), false)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = onPushedChange(true)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = updateShadow(true)) return QEL_PASS_NAMED(err, fullName);
    } else if (CError* err = setState(CString("hover"), false)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = runCommand(CString("mouse-enter"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CButton::onMouseExit() {
    if (isDisabledInTree()) return nullptr;
    // Only the look is dropped. isPressed stays true, which is how onMouseEnter knows to restore
    // it if the pointer returns before the release.
    if (isPressed) {
        if (CError* err = unsetState(CString("hover pushed"), false)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = onPushedChange(false)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = updateShadow(false)) return QEL_PASS_NAMED(err, fullName);
    } else if (CError* err = unsetState(CString("hover"), false)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = runCommand(CString("mouse-exit"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
