// CWindowRenderer: the window object of a window tree as far as the views use it.
#include "Sources/UI/Windows/CWindowRenderer.h"

#include "Sources/Core/CError.h"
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
    originX = screenX;
    originY = screenY;
    if (CError* err = setAttrReal(CString("actual-x"), originX, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("actual-y"), originY, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
