// CWindowSharedData: the view under the pointer, the hover chain, the key focus, the click
// window and the hint in the status line.
#include <algorithm>

#include "Platform/NativeWindow.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/CutTextHint.h"
#include "Sources/UI/Windows/CKeyboardHook.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"

namespace qel {

namespace {

double innerBorder(const CViewArea* area, int32_t index) {
    const float* value = area->valueAddresses[index];
    return value != nullptr ? static_cast<double>(*value) : 0.0;
}

// Clears a busy flag on every return.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

}  // namespace

CView* CWindowSharedData::viewNamed(const CString& name) {
    if (name.isEmpty()) return nullptr;
    return dynamic_cast<CView*>(findObject(name));
}

CWindowRenderer* CWindowSharedData::windowNamed(const CString& name) {
    if (name.isEmpty()) return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObject(name));
}

void CWindowSharedData::setPressedView(CView* view) { pressedViewName = view != nullptr ? view->fullName : CString(); }

void CWindowSharedData::setInterceptView(CView* view) {
    interceptViewName = view != nullptr ? view->fullName : CString();
}

CView* CWindowSharedData::getFocusView() { return viewNamed(focusViewName); }

// ---- The view under a point ------------------------------------------------------------------

CView* CWindowSharedData::findViewAt(double screenX, double screenY, bool hintMode) {
    CWindowRenderer* candidate = nullptr;
    for (const CString& name : windowRegistry) {
        CWindowRenderer* renderer = windowNamed(name);
        if (renderer == nullptr || renderer->getAttrBool("is-blocked")) continue;
        auto* root = dynamic_cast<CView*>(renderer->parent);
        if (root == nullptr || root->area == nullptr) continue;
        if (CError* err = renderer->updateWindowOrigin()) {
            reportError(err);
            CError::destroy(err);
        }
        const double x0 = renderer->actualX;
        const double y0 = renderer->actualY;
        const double w = root->area->totalRect.width;
        const double h = root->area->totalRect.height;
        if (screenX < x0 || screenY < y0 || screenX >= x0 + w || screenY >= y0 + h) continue;
        if (candidate == nullptr || !renderer->isBelow(candidate)) candidate = renderer;
    }
    if (candidate == nullptr) return nullptr;
    auto* root = static_cast<CView*>(candidate->parent);
    const CViewArea* area = root->area;
    const double lx = screenX - candidate->actualX;
    const double ly = screenY - candidate->actualY;
    const double w = area->totalRect.width;
    const double h = area->totalRect.height;
    if (lx < innerBorder(area, kVarInnerBorderLeft) + 1.0 || ly < innerBorder(area, kVarInnerBorderTop) + 1.0 ||
        lx > w - 1.0 - innerBorder(area, kVarInnerBorderRight) ||
        ly > h - 1.0 - innerBorder(area, kVarInnerBorderBottom)) {
        return nullptr;
    }
    if (root->sectorMap == nullptr) return nullptr;
    return root->sectorMap->findViewAt(lx, ly, hintMode);
}

// ---- Hover chain -------------------------------------------------------------------------------

CError* CWindowSharedData::setMouseView(CView* view) {
    if (mouseUpdateBusy) {
        mouseUpdatePending = true;
        pendingMouseViewName = view != nullptr ? view->fullName : CString();
        return nullptr;
    }
    if (hoverChain.empty() ? view == nullptr : view != nullptr && viewNamed(hoverChain.front()) == view) {
        return nullptr;
    }
    CError* err = nullptr;
    {
        BusyScope busy(mouseUpdateBusy);
        std::vector<CString> chain;
        std::vector<CString> old = hoverChain;
        std::vector<CView*> entered;
        for (CView* v = view; v != nullptr; v = v->parentCView) {
            chain.push_back(v->fullName);
            auto it = std::find(old.begin(), old.end(), v->fullName);
            if (it != old.end()) {
                old.erase(it);
            } else if (!v->isDisabledInTree()) {
                entered.push_back(v);
            }
        }
        std::vector<CView*> exited;
        for (const CString& name : old) {
            CView* v = viewNamed(name);
            if (v == nullptr) continue;
            auto it = std::find(entered.begin(), entered.end(), v);
            if (it != entered.end()) {
                entered.erase(it);
            } else {
                exited.push_back(v);
            }
        }
        hoverChain = chain;
        // Each event may destroy views; every later one is looked up again by name.
        std::vector<CString> exitedNames;
        for (CView* v : exited) exitedNames.push_back(v->fullName);
        std::vector<CString> enteredNames;
        for (CView* v : entered) enteredNames.push_back(v->fullName);
        for (const CString& name : exitedNames) {
            if (CView* v = viewNamed(name)) err = v->runEvent(CString("mouse-exit"));
            if (err != nullptr) break;
        }
        for (size_t i = 0; err == nullptr && i < enteredNames.size(); ++i) {
            if (CView* v = viewNamed(enteredNames[i])) err = v->runEvent(CString("mouse-enter"));
        }
        for (size_t i = 1; err == nullptr && i < chain.size(); ++i) {
            if (CView* v = viewNamed(chain[i])) err = v->runEvent(CString("mouse-top-exit"));
        }
    }
    if (err != nullptr) {
        mouseUpdatePending = false;
        return QEL_PASS_NAMED(err, fullName);
    }
    if (mouseUpdatePending) {
        mouseUpdatePending = false;
        const CString pending = pendingMouseViewName;
        if (CError* e = setMouseView(viewNamed(pending))) return QEL_PASS_NAMED(e, fullName);
        return nullptr;
    }
    // The cut text read in front of the hint belongs to the view under the pointer, which may
    // change inside one view with a hint (the buttons of a row).
    if (isShowHints && !hintWindowName.isEmpty()) {
        if (CError* e = refreshHint()) {
            reportError(e);
            CError::destroy(e);
        }
    }
    return nullptr;
}

// ---- Key focus ---------------------------------------------------------------------------------

CError* CWindowSharedData::setFocusView(CWindowRenderer* window, CView* view, bool isTab) {
    if (focusUpdateBusy) return nullptr;
    BusyScope busy(focusUpdateBusy);
    CWindowRenderer* oldWindow = windowNamed(focusWindowName);
    CView* oldView = viewNamed(focusViewName);
    if (view == oldView && (view != nullptr || keyWindow == 0)) return nullptr;
    const CString newWindowName = window != nullptr ? window->fullName : CString();
    if (oldView != nullptr && oldWindow != nullptr &&
        std::find(windowRegistry.begin(), windowRegistry.end(), oldWindow->fullName) != windowRegistry.end()) {
        if (!oldView->isDisabledInTree()) {
            if (CError* err = oldView->runEvent(CString("blur"))) return QEL_PASS_NAMED(err, fullName);
        }
    }
    const bool takesFocus = view != nullptr && view->isFocusable && !view->isDisabledInTree();
    const uint64_t newKeyWindow = takesFocus && window != nullptr ? window->window : 0;
    // The key window this editor installed is released whatever became of its renderer (a
    // focused popup destroyed first leaves no window that keeps the keys). A move to another
    // view keeps or hands over the key window directly: giving the focus to the host in
    // between would come back to the editor as a focus loss of its own.
    if (keyWindow != 0 && keyWindow != newKeyWindow) {
        if (newKeyWindow == 0) CKeyboardHook::release(keyWindow);
        keyWindow = 0;
    }
    focusViewName = CString();
    if (takesFocus) {
        focusViewName = view->fullName;
        if (newKeyWindow != 0) {
            keyWindow = newKeyWindow;
            CWindowRenderer* main = getMainWindow();
            const uint64_t host = main != nullptr && main->isChildWindow ? main->outerWindow : 0;
            CKeyboardHook::install(keyWindow, host);
        }
        CAttributeMap p;
        p.getOrInsertCStr("is-tab").setInt(isTab ? 1 : 0);
        if (CError* err = view->runEventParams(CString("focus"), &p)) return QEL_PASS_NAMED(err, fullName);
    }
    focusWindowName = newWindowName;
    return nullptr;
}

void CWindowSharedData::takeWindowKeys(CWindowRenderer* window) {
    if (window == nullptr || window->window == 0 || window->isPopupWindow || window->isHelperWindow) return;
    if (getFocusView() != nullptr) return;
    CWindowRenderer* main = getMainWindow();
    const uint64_t host = main != nullptr && main->isChildWindow ? main->outerWindow : 0;
    CKeyboardHook::install(window->window, host);
}

bool CWindowSharedData::holdsWindowKeys() {
    const platform::WindowHandle keys = CKeyboardHook::window();
    if (keys == 0) return false;
    for (const CString& name : windowRegistry) {
        CWindowRenderer* renderer = windowNamed(name);
        if (renderer != nullptr && renderer->window == keys) return true;
    }
    return false;
}

// ---- Click window ------------------------------------------------------------------------------

void CWindowSharedData::setClickWindow(CWindowRenderer* window) {
    clickWindowName = window != nullptr ? window->fullName : CString();
}

CWindowRenderer* CWindowSharedData::getClickWindow() { return windowNamed(clickWindowName); }

// ---- Hints -------------------------------------------------------------------------------------


CError* CWindowSharedData::setHintView(CView* view, CWindowRenderer* window) {
    if (!isShowHints) return nullptr;
    if (view == viewNamed(hintViewName)) return nullptr;
    hintViewName = view != nullptr ? view->fullName : CString();
    if (window == nullptr && view != nullptr) window = view->getWindowRenderer();
    if (window == nullptr) window = windowNamed(hintWindowName);
    if (window == nullptr) return nullptr;
    hintWindowName = window->fullName;
    // A hint found without a move in the window (one opened under the pointer, a layout change)
    // still goes when the pointer leaves: the leave is asked for here as a move asks for it.
    if (view != nullptr && window->window != 0 && !window->isPointerTracked) {
        window->isPointerTracked = true;
        platform::trackPointerLeave(window->window);
    }
    if (CError* err = refreshHint()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowSharedData::handOverHint(CWindowRenderer* closing) {
    hintViewName = CString();
    hintWindowName = CString();
    CObject* root = closing->parent;
    CView* opener = root != nullptr ? viewNamed(root->getAttrString("opener")) : nullptr;
    CWindowRenderer* openerWindow = opener != nullptr ? opener->getWindowRenderer() : nullptr;
    if (openerWindow == nullptr || openerWindow == closing) return nullptr;
    // The closing window is out of the registry already: what the pointer is over now is
    // found in the windows that stay.
    CView* under = findViewAt(hidInfo.x, hidInfo.y, true);
    if (under != nullptr && under->getWindowRenderer() != openerWindow) under = nullptr;
    if (under != nullptr) {
        if (CError* err = setHintView(under, openerWindow)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    hintWindowName = openerWindow->fullName;
    if (CError* err = refreshHint()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowSharedData::refreshHint() {
    CWindowRenderer* window = windowNamed(hintWindowName);
    if (window == nullptr || window->parent == nullptr) return nullptr;
    CObject* root = window->parent;
    CString path(".");
    append(path, root->getAttrString("window-status-path"));
    CObject* status = root->findObject(path);
    // A popup without a status line of its own (a list) shows its hints in the status line of
    // the window it was opened from.
    for (int32_t hop = 0; hop < 8 && status != nullptr && status->getAttrBool("is-hidden"); ++hop) {
        CView* opener = viewNamed(root->getAttrString("opener"));
        CWindowRenderer* openerWindow = opener != nullptr ? opener->getWindowRenderer() : nullptr;
        if (openerWindow == nullptr || openerWindow == window || openerWindow->parent == nullptr) break;
        window = openerWindow;
        root = window->parent;
        CString openerPath(".");
        append(openerPath, root->getAttrString("window-status-path"));
        status = root->findObject(openerPath);
    }
    if (status == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window "
                               "status object.");
    }
    CString text;
    for (CView* v = viewNamed(hintViewName); v != nullptr; v = v->parentCView) {
        if (!v->hint.isEmpty()) {
            text = v->hint;
            break;
        }
    }
    // A text that the view under the pointer (or a label inside it, such as a button's) shows
    // cut is read whole in front of the hint.
    CView* under = !hoverChain.empty() ? viewNamed(hoverChain.front()) : nullptr;
    if (under == nullptr) under = viewNamed(hintViewName);
    if (under != nullptr) {
        CString whole = wholeTextWhenCut(*under);
        for (int32_t i = 0; whole.isEmpty() && i < under->children.count(); ++i) {
            if (auto* child = dynamic_cast<CView*>(under->children[i])) whole = wholeTextWhenCut(*child);
        }
        if (!whole.isEmpty()) {
            if (!text.isEmpty()) {
                append(whole, " - ");
                append(whole, text);
            }
            text = whole;
        }
    }
    if (status->getAttrString("title") == text) return nullptr;
    if (CError* err = status->setAttribute(CString("title"), text, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
