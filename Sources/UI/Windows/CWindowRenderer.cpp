// CWindowRenderer: the window object of a window tree as far as the views use it.
#include "Sources/UI/Windows/CWindowRenderer.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Windows/CKeyboardHook.h"
#include "Sources/UI/Windows/CWindowSharedData.h"

namespace qel {

double uiClock = 0.0;

namespace {

template <int32_t CWindowRenderer::*Counter>
CError* countEvent(CObject* object) {
    ++(static_cast<CWindowRenderer*>(object)->*Counter);
    return nullptr;
}

CError* onUpdateWindowOrigin(CObject* object) {
    if (CError* err = static_cast<CWindowRenderer*>(object)->updateWindowOrigin()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

void CWindowRenderer::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("content-ready", &countEvent<&CWindowRenderer::contentReadyCount>);
    table->setEvent("update-window-bounds", &countEvent<&CWindowRenderer::boundsUpdateCount>);
    table->setEvent("close-window", &countEvent<&CWindowRenderer::closeRequestCount>);
    table->setEvent("focus-lost", &countEvent<&CWindowRenderer::focusLostCount>);
    table->setEvent("popup-close", &countEvent<&CWindowRenderer::popupCloseCount>);
    table->setEvent("update-window-origin", &onUpdateWindowOrigin);
    using R = CWindowRenderer;
    table->setEvent("activate-window", [](CObject* o) { return static_cast<R*>(o)->onActivateWindow(); });
    table->setEvent("auto-click-timer", [](CObject* o) { return static_cast<R*>(o)->onAutoClickTimer(); });
    table->setEventParams("change-key-focus",
                          [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onChangeKeyFocus(p); });
    table->setEvent("close-app", [](CObject* o) { return static_cast<R*>(o)->onCloseApp(); });
    table->setEvent("deactivate-timer", [](CObject* o) { return static_cast<R*>(o)->onDeactivateTimer(); });
    table->setEvent("deactivate-window", [](CObject* o) { return static_cast<R*>(o)->onDeactivateWindow(); });
    table->setEventParams("key-press", [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onKeyPress(p); });
    table->setEventParams("key-release",
                          [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onKeyRelease(p); });
    table->setEventParams("mouse-button",
                          [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onMouseButton(p); });
    table->setEvent("mouse-exit", [](CObject* o) { return static_cast<R*>(o)->onMouseExit(); });
    table->setEventParams("mouse-move", [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onMouseMove(p); });
    table->setEventParams("mouse-wheel",
                          [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onMouseWheel(p); });
    table->setEventParams("mouse-xbutton",
                          [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onMouseXButton(p); });
    table->setEvent("perform-close-window", [](CObject* o) { return static_cast<R*>(o)->onPerformCloseWindow(); });
    table->setEventParams("popup-changed",
                          [](CObject* o, CAttributeMap* p) { return static_cast<R*>(o)->onPopupChanged(p); });
    table->setEvent("reset-auto-click", [](CObject* o) { return static_cast<R*>(o)->onResetAutoClick(); });
}

CError* CWindowRenderer::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    frameCounter = 0;
    if (parent != nullptr) {
        if (CError* err = parent->setAttribute(CString("window"), fullName, true)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    m_sharedData = dynamic_cast<CWindowSharedData*>(findObject(CString("ui.window-shared-data")));
    if (m_sharedData != nullptr) CError::destroy(m_sharedData->registerWindow(this));
    return nullptr;
}

void CWindowRenderer::release() {
    if (m_sharedData != nullptr) CError::destroy(m_sharedData->unregisterWindow(this));
    m_sharedData = nullptr;
    CObject::release();
}

CError* CWindowRenderer::updateWindowOrigin() {
    originX = actualX = screenX;
    originY = actualY = screenY;
    if (CError* err = setAttrReal(CString("actual-x"), originX, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("actual-y"), originY, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

bool CWindowRenderer::isBelow(CWindowRenderer*) { return false; }

void CWindowRenderer::hideContent(bool) {
    isShown = false;
    if (window != 0) {
        CKeyboardHook::release(window);
        platform::destroyWindow(window);
    }
    nativeWindow = window = 0;
}

}  // namespace qel
