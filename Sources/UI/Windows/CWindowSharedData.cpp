// CWindowSharedData: popup requests, hit tests across windows and the hovered chain.
#include "Sources/UI/Windows/CWindowSharedData.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

CError* CWindowSharedData::openWindow(const CString& openerName, const CString& popupTag,
                                      const CString& windowName, const CAttributeMap& attributes,
                                      const CString& previousPopupName, bool showErrors) {
    CPopupRequest* slot = nullptr;
    for (CPopupRequest& r : pendingPopups) {
        if (r.openerName == openerName && r.popupTag == popupTag) slot = &r;
    }
    if (slot == nullptr) {
        pendingPopups.emplace_back();
        slot = &pendingPopups.back();
    }
    slot->openerName = openerName;
    slot->popupTag = popupTag;
    slot->windowName = windowName;
    slot->attributes.copyFrom(attributes);
    slot->previousPopupName = previousPopupName;
    slot->showErrors = showErrors;
    return nullptr;
}

void CWindowSharedData::registerWindow(CWindowRenderer* renderer) {
    if (std::find(m_windows.begin(), m_windows.end(), renderer) == m_windows.end()) {
        m_windows.push_back(renderer);
    }
}

void CWindowSharedData::unregisterWindow(CWindowRenderer* renderer) {
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), renderer), m_windows.end());
}

void CWindowSharedData::setMainWindow(CWindowRenderer* renderer) {
    mainWindowName = renderer != nullptr ? renderer->fullName : CString();
}

CWindowRenderer* CWindowSharedData::getMainWindow() { return windowNamed(mainWindowName); }

void CWindowSharedData::setOpener(CObject* opener, CWindowRenderer* popup) {
    popupOpenerName = opener != nullptr ? opener->fullName : CString();
    popupWindowName = popup != nullptr ? popup->fullName : CString();
}

CWindowRenderer* CWindowSharedData::getTopWindow() { return windowNamed(popupWindowName); }

CView* CWindowSharedData::getTopWindowView() {
    CWindowRenderer* top = getTopWindow();
    return top != nullptr ? dynamic_cast<CView*>(top->parent) : nullptr;
}

CError* CWindowSharedData::closeWindow(CWindowRenderer* renderer) {
    if (renderer == nullptr) return nullptr;
    if (CError* err = renderer->runEvent(CString("perform-close-window"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
