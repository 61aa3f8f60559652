// CViewBaseCtlEvents: input flags and the default handling of input events.
#include "Sources/UI/Views/CViewBaseCtlEvents.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
constexpr char kStateHeader[] = "Sources/UI/CViewBaseState";
constexpr char kCtlHeader[] = "Sources/UI/CViewBaseCtlEvents";
using E = CViewBaseCtlEvents;
using S = CViewBaseState;
}  // namespace

void CViewBaseCtlEvents::buildClassTable(CClassTable* table) {
    CViewBasePlacement::buildClassTable(table);
    table->setEventParams("set-state", &eventParamsThunk<S, &S::onSetState, kStateHeader, 103>);
    table->setEvent("timer", &eventThunk<S, &S::onTimer, kStateHeader, 112>);
    table->setEventParams("unset-state", &eventParamsThunk<S, &S::onUnsetState, kStateHeader, 122>);
    table->setAttrHandler("is-click-through", &attrThunk<E, &E::attrIsClickThrough, kCtlHeader, 105>);
    table->setEvent("blur", &eventThunk<E, &E::onBlur, kCtlHeader, 113>);
    table->setEventParams("focus", &eventParamsThunk<E, &E::onFocus, kCtlHeader, 121>);
    table->setEventParams("key-press", &eventParamsThunk<E, &E::onKeyPress, kCtlHeader, 133>);
    table->setEventParams("key-release", &eventParamsThunk<E, &E::onKeyRelease, kCtlHeader, 145>);
    table->setEvent("mouse-cancel", &eventThunk<E, &E::onMouseCancel, kCtlHeader, 154>);
    table->setEvent("mouse-cancel-r", &eventThunk<E, &E::onMouseCancelR, kCtlHeader, 163>);
    table->setEvent("mouse-enter", &eventThunk<E, &E::onMouseEnter, kCtlHeader, 171>);
    table->setEvent("mouse-exit", &eventThunk<E, &E::onMouseExit, kCtlHeader, 179>);
    table->setEvent("mouse-top-exit", &eventThunk<E, &E::onMouseTopExit, kCtlHeader, 187>);
    table->setEventParams("mouse-move", &eventParamsThunk<E, &E::onMouseMove, kCtlHeader, 204>);
    table->setEventParams("mouse-press", &eventParamsThunk<E, &E::onMousePress, kCtlHeader, 217>);
    table->setEventParams("mouse-press-r", &eventParamsThunk<E, &E::onMousePressR, kCtlHeader, 230>);
    table->setEventParams("mouse-release", &eventParamsThunk<E, &E::onMouseRelease, kCtlHeader, 241>);
    table->setEventParams("mouse-release-r", &eventParamsThunk<E, &E::onMouseReleaseR, kCtlHeader, 252>);
    table->setEventParams("mouse-wheel", &eventParamsThunk<E, &E::onMouseWheel, kCtlHeader, 262>);
    table->setEventParams("mouse-xbutton-press", &eventParamsThunk<E, &E::onMouseXButtonPress, kCtlHeader, 274>);
    table->setEventParams("mouse-xbutton-release", &eventParamsThunk<E, &E::onMouseXButtonRelease, kCtlHeader, 286>);
}

CError* CViewBaseCtlEvents::init() {
    if (CError* err = CViewBaseState::init()) return QEL_PASS_NAMED(err, fullName);
    isClickThrough = getAttrBool("is-click-through");
    isFocusable = getAttrBool("is-focusable");
    isIntercepting = getAttrBool("is-intercepting");
    isInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
    return nullptr;
}

CError* CViewBaseCtlEvents::attrIsClickThrough(CAttributeValue* value) {
    isClickThrough = value->getBool(false);
    return nullptr;
}

CError* CViewBaseCtlEvents::onBlur() { return nullptr; }
CError* CViewBaseCtlEvents::onFocus(CAttributeMap*) { return nullptr; }
CError* CViewBaseCtlEvents::onKeyPress(CAttributeMap*) { return nullptr; }
CError* CViewBaseCtlEvents::onKeyRelease(CAttributeMap*) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseTopExit() { return nullptr; }
CError* CViewBaseCtlEvents::onMouseWheel(CAttributeMap*) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseXButtonPress(CAttributeMap*) { return nullptr; }
CError* CViewBaseCtlEvents::onMouseXButtonRelease(CAttributeMap*) { return nullptr; }

CError* CViewBaseCtlEvents::onMouseCancel() {
    if (CError* err = runCommand(CString("mouse-cancel"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseCancelR() {
    if (CError* err = runCommand(CString("mouse-cancel-r"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseEnter() {
    if (CError* err = runCommand(CString("mouse-enter"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setState(CString("hover"), false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseExit() {
    if (CError* err = runCommand(CString("mouse-exit"), nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = unsetState(CString("hover"), false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseMove(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-move"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMousePress(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-press"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMousePressR(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-press-r"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseRelease(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-release"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseReleaseR(CAttributeMap* parameters) {
    if (CError* err = runCommand(CString("mouse-release-r"), parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CObject* CViewBaseCtlEvents::findWindowObject() {
    if (rootView == nullptr) return nullptr;
    const CString& path = rootView->getAttrString("window");
    if (path.isEmpty()) return nullptr;
    return findObject(path);
}

CError* CViewBaseCtlEvents::sendFocusLost() {
    CObject* window = findWindowObject();
    if (window == nullptr) return nullptr;
    if (CError* err = window->runEvent(CString("focus-lost"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
