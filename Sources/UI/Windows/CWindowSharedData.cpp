// CWindowSharedData: popup requests, hit tests across windows and the hovered chain.
#include "Sources/UI/Windows/CWindowSharedData.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/UI/Windows/CSectorMap.h"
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

CView* CWindowSharedData::findViewAt(double screenX, double screenY, bool /*flag*/) {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        auto* root = dynamic_cast<CView*>((*it)->parent);
        if (root == nullptr || root->sectorMap == nullptr) continue;
        auto* hit = dynamic_cast<CView*>(
            root->sectorMap->findViewAt(screenX - (*it)->actualX, screenY - (*it)->actualY));
        if (hit == nullptr) continue;
        if (CView* redirect = hit->redirectTarget.tryGet()) return redirect;
        return hit;
    }
    return nullptr;
}

CError* CWindowSharedData::setMouseWindow(CView* view) {
    std::vector<CString> chain;
    for (CView* v = view; v != nullptr; v = v->parentCView) chain.push_back(v->fullName);
    if (!hoveredChain.empty() && !chain.empty() && hoveredChain.front() == chain.front()) {
        return nullptr;
    }
    auto contains = [](const std::vector<CString>& list, const CString& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    const std::vector<CString> previous = hoveredChain;
    hoveredChain = chain;
    for (const CString& name : previous) {
        if (contains(chain, name)) continue;
        if (auto* v = dynamic_cast<CView*>(findObject(name))) {
            if (CError* err = v->runEvent(CString("mouse-exit"))) return QEL_PASS_NAMED(err, fullName);
        }
    }
    for (const CString& name : chain) {
        if (contains(previous, name)) continue;
        auto* v = dynamic_cast<CView*>(findObject(name));
        if (v == nullptr || v->isDisabledInTree()) continue;
        if (CError* err = v->runEvent(CString("mouse-enter"))) return QEL_PASS_NAMED(err, fullName);
    }
    for (size_t i = 1; i < chain.size(); ++i) {
        if (auto* v = dynamic_cast<CView*>(findObject(chain[i]))) {
            if (CError* err = v->runEvent(CString("mouse-top-exit"))) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

// ---- Entries the window renderer uses ----

void CWindowSharedData::setMainWindow(CWindowRenderer* renderer) {
    mainWindowName = renderer != nullptr ? renderer->fullName : CString();
}

void CWindowSharedData::setOpener(CObject* opener, CWindowRenderer* popup) {
    popupOpenerName = opener != nullptr ? opener->fullName : CString();
    popupWindowName = popup != nullptr ? popup->fullName : CString();
}

CError* CWindowSharedData::setHintView(CView* view, CWindowRenderer* /*renderer*/) {
    hintViewName = view != nullptr ? view->fullName : CString();
    return nullptr;
}

CError* CWindowSharedData::setFocusView(CWindowRenderer* renderer, CView* /*view*/, bool /*isTab*/) {
    focusWindowName = renderer != nullptr ? renderer->fullName : CString();
    return nullptr;
}

CWindowRenderer* CWindowSharedData::rendererNamed(const CString& name) {
    return name.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(name));
}

// ---- end of the renderer's entries ----

}  // namespace qel
