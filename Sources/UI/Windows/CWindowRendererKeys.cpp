// CWindowRenderer: keys, key focus, activation, closing and popups.
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CKeyboardHook.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

using inputparams::readBool;
using inputparams::find;

// Turns the window's key, focus, activation and closing events into calls on the shared window
// data and on views. A key event first updates the shared modifier state, then goes to the modal
// window if this one is blocked, then to the focused view, and what the view hands back is tried
// as a key of the window itself. The attribute "is-key-taken" in the event map carries the answer
// back and also marks the map as routed. Popups, opener and focus live in CWindowSharedData, which
// may be gone, so handlers test it before use. Closing is asked for with a "close-window" event,
// while onPerformCloseWindow does the teardown.
constexpr int32_t kKeyEscape = 0x7F01;
constexpr int32_t kKeyEnter = 0x7F06;

}  // namespace

// ---- Keys ----------------------------------------------------------------------------------------

int32_t CWindowRenderer::editingKeyCode(int32_t k, bool ctrl, bool shift) {
    // With Ctrl held, a listed letter in either case becomes one editing code, and an unlisted key
    // becomes 0, which routeKeyEvent leaves to the host. Ctrl+Enter therefore presses no default
    // button: 0x7F06 falls to the default branch.
    if (ctrl) {
        switch (k) {
            case 'A': case 'a': k = 0x7F14; break;
            case 'X': case 'x': k = 0x7F15; break;
            case 'C': case 'c': k = 0x7F16; break;
            case 'V': case 'v': k = 0x7F17; break;
            case 'Z': case 'z': k = 0x7F18; break;
            case 'Y': case 'y': k = 0x7F19; break;
            case 0x7F02: k = 0x7F16; break;
            default: k = 0; break;
        }
    }
    // Runs after the Ctrl step because it works on that step's result: Ctrl+Shift+Z first becomes
    // 0x7F18 and then 0x7F19, the same code as Ctrl+Y. With Ctrl and Shift both held, 0x7F02 has
    // already become 0x7F16, so the first test no longer matches.
    if (shift) {
        if (k == 0x7F02) k = 0x7F17;
        if (k == 0x7F18) k = 0x7F19;
    }
    if (k == 0x7F0F || k == 0x7F10) k = 0;
    return k;
}

// Both key events: the modifier flags change even when the key goes no further; a window
// under a modal window takes no keys (and leaves them to the host).
CError* CWindowRenderer::handleKeyEvent(CAttributeMap* parameters, bool isPress) {
    if (CWindowSharedData* shared = windowSharedData.tryGet()) shared->hidInfo.updateModifiersFromEvent(parameters);
    if (getAttrBool("is-blocked")) {
        // The keys belong to the modal window that blocks this one (it opened from a click
        // here, so the keys of the windowing system are still here).
        CWindowSharedData* shared = windowSharedData.tryGet();
        CWindowRenderer* modal = shared != nullptr ? shared->getModalWindow() : nullptr;
        if (modal != nullptr && modal != this && !modal->getAttrBool("is-blocked")) {
            // Calls routeKeyEvent and not handleKeyEvent, since the modifiers were updated above
            // from this same map.
            return modal->routeKeyEvent(parameters, isPress);
        }
        // Leaves an explicit 0 for the host, but keeps an answer that an earlier routing of this
        // map has already written.
        if (parameters != nullptr && find(parameters, "is-key-taken") == nullptr) {
            parameters->getOrInsertCStr("is-key-taken").setInt(0);
        }
        return nullptr;
    }
    return routeKeyEvent(parameters, isPress);
}

CError* CWindowRenderer::onKeyPress(CAttributeMap* parameters) {
    if (CError* err = handleKeyEvent(parameters, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onKeyRelease(CAttributeMap* parameters) {
    if (CError* err = handleKeyEvent(parameters, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Returns an error only for a failed handler; whether the key was used is told through
// "is-key-taken" in the map, 1 for used and 0 for left to the host. A null map is accepted: the
// lookups are given null and the answer is dropped.
CError* CWindowRenderer::routeKeyEvent(CAttributeMap* parameters, bool isPress) {
    // A map that was routed once (by this window or another) is not routed again.
    if (parameters != nullptr && find(parameters, "is-key-taken") != nullptr) return nullptr;
    auto answer = [parameters](bool taken) {
        if (parameters != nullptr) parameters->getOrInsertCStr("is-key-taken").setInt(taken ? 1 : 0);
    };
    // Written before the first return, so that each path below leaves the map marked as routed,
    // with 0 as the answer until something takes the key.
    answer(false);
    const bool alt = readBool(parameters, "is-alt");
    const bool ctrl = readBool(parameters, "is-ctrl");
    const bool shift = readBool(parameters, "is-shift");
    CAttributeValue* code = find(parameters, "keycode");
    const int32_t k = editingKeyCode(code != nullptr ? code->getInt(0) : 0, ctrl, shift);
    if (k == 0) return nullptr;
    CWindowSharedData* shared = windowSharedData.tryGet();
    CView* target = shared != nullptr ? shared->getFocusView() : nullptr;
    CWindowRenderer* targetWindow = target != nullptr ? target->getWindowRenderer() : nullptr;
    // A focused view that is disabled, or whose window is blocked, counts as no focus, so Escape
    // and Enter still work on the window. Only presses get that far; otherwise one keystroke would
    // act twice, on press and on release.
    if (target == nullptr || target->isDisabledInTree() ||
        (targetWindow != nullptr && targetWindow->getAttrBool("is-blocked"))) {
        if (!isPress || shared == nullptr) return nullptr;
        bool taken = false;
        if (CError* err = runWindowKey(*shared, k, taken)) return QEL_PASS_NAMED(err, fullName);
        answer(taken);
        return nullptr;
    }
    // The view gets a fresh map with the translated key code, so its own "is-key-taken" can be
    // told apart from the one already set in the caller's map.
    CAttributeMap event;
    event.getOrInsertCStr("is-alt").setInt(alt ? 1 : 0);
    event.getOrInsertCStr("is-ctrl").setInt(ctrl ? 1 : 0);
    event.getOrInsertCStr("is-shift").setInt(shift ? 1 : 0);
    event.getOrInsertCStr("keycode").setInt(k);
    // Set before the handler runs: if the view fails, the error goes up and the key still counts
    // as taken.
    answer(true);
    if (CError* err = target->runEventParams(CString(isPress ? "key-press" : "key-release"), &event)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // The view handed the key back: the window's own keys apply, as with no view focused.
    CAttributeValue* taken = find(&event, "is-key-taken");
    // A view that writes nothing keeps the key, because the default read here is 1. It must set 0
    // explicitly to hand the key back.
    if (taken == nullptr || taken->getInt(1) != 0 || !isPress || shared == nullptr) return nullptr;
    bool used = false;
    if (CError* err = runWindowKey(*shared, k, used)) return QEL_PASS_NAMED(err, fullName);
    answer(used);
    return nullptr;
}

// Escape closes the open popup (list, menu, keyboard), else this window unless it is the main
// window; Enter presses the window's default button (the root view's "default-button-path",
// relative to the root view) as a click does. Every other key is left to the host.
CError* CWindowRenderer::runWindowKey(CWindowSharedData& shared, int32_t k, bool& taken) {
    taken = false;
    if (k == kKeyEscape) {
        // An open popup goes first, so one Escape closes the popup and the next one closes the
        // window under it. With no popup, the main window leaves the key untaken.
        CWindowRenderer* closing = shared.getTopWindow();
        if (closing == nullptr && shared.getMainWindow() != this) closing = this;
        if (closing == nullptr) return nullptr;
        taken = true;
        if (CError* err = closing->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    if (k != kKeyEnter || parent == nullptr) return nullptr;
    const CString& path = parent->getAttrString("default-button-path");
    if (path.isEmpty()) return nullptr;
    // The leading dot makes the path relative to the root view: "buttons.ok" is looked up as
    // ".buttons.ok".
    CString name(".");
    append(name, path);
    auto* button = dynamic_cast<CView*>(parent->findObject(name));
    // A path that leads to no view, or to a disabled one, leaves the key to the host.
    if (button == nullptr || button->isDisabledInTree()) return nullptr;
    taken = true;
    CAttributeMap none;
    if (CError* err = button->runEventParams(CString("mouse-release"), &none)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Key focus -----------------------------------------------------------------------------------

CError* CWindowRenderer::onChangeKeyFocus(CAttributeMap* parameters) {
    CView* target = nullptr;
    if (CAttributeValue* name = find(parameters, "key-focus-view")) {
        const CString& text = name->toString();
        // A name that is missing, empty or not that of a view leaves the target null, and
        // setFocusView is still called with this window and no view.
        if (!text.isEmpty()) target = dynamic_cast<CView*>(findObject(text));
    }
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    if (CError* err = shared->setFocusView(this, target, readBool(parameters, "is-tab"))) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CWindowRenderer::onFocusLost() {
    // Losses up to and including the time in focusLostIgnoredUntil are skipped, so the focus
    // survives them.
    if (!(uiClock > focusLostIgnoredUntil)) return nullptr;
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    if (CError* err = shared->setFocusView(nullptr, nullptr, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Activation ----------------------------------------------------------------------------------

CError* CWindowRenderer::onActivateWindow() {
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    CView* popupRoot = shared->getTopWindowView();
    CWindowRenderer* popup = shared->getTopWindow();
    // A secondary window the windowing system activates gets its keys.
    if (!isMainWindow) shared->takeWindowKeys(this);
    if (popupRoot == nullptr || popup == nullptr || parent == nullptr) return nullptr;
    // Activating a window whose root lies in the popup's own tree must not close the popup. The
    // mark set by onDeactivateWindow is cleared here, so the next onDeactivateTimer finds 0 and
    // does nothing.
    if (!parent->isSelfOrDescendantOf(popupRoot->fullName)) return nullptr;
    if (CError* err = popup->setAttrInt(CString("popup-deactivated"), 0, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onDeactivateWindow() {
    CWindowSharedData* shared = windowSharedData.tryGet();
    // Marks the popup instead of closing it at once; the close waits for the timer tick, which
    // gives onActivateWindow time to withdraw it.
    if (shared == nullptr || shared->getTopWindow() != this) return nullptr;
    if (CError* err = setAttrInt(CString("popup-deactivated"), 1, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onDeactivateTimer() {
    if (!getAttrBool("popup-deactivated")) return nullptr;
    if (CError* err = runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Closing and popups --------------------------------------------------------------------------

CError* CWindowRenderer::onCloseApp() {
    CWindowSharedData* shared = windowSharedData.tryGet();
    CWindowRenderer* main = shared != nullptr ? shared->getMainWindow() : nullptr;
    // A main window embedded in a host window is not closed from here.
    if (main == nullptr || main->isChildWindow || main->parent == nullptr) return nullptr;
    if (CError* err = main->parent->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onCloseWindow() {
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    if (CError* err = shared->closeWindow(this)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onPerformCloseWindow() {
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (isPopupWindow && shared != nullptr) {
        // The opener is told while its name is still stored; setOpener below clears it.
        if (CObject* opener = shared->openerViewName.isEmpty() ? nullptr : findObject(shared->openerViewName)) {
            if (CError* err = opener->runEvent(CString("popup-closed"))) return QEL_PASS_NAMED(err, fullName);
        }
        shared->setOpener(nullptr, nullptr);
    }
    // A window that goes while it holds the key focus gives the keys back first.
    if (shared != nullptr && shared->focusWindowName == fullName) {
        if (CError* err = shared->setFocusView(nullptr, nullptr, false)) return QEL_PASS_NAMED(err, fullName);
    }
    // Keys held by this window go to the secondary window it opened from, where the user
    // returns; from a window opened by the main window they go back to the host.
    if (window != 0 && CKeyboardHook::window() == window && shared != nullptr) {
        // The owner is found through the parent chain, so this has to happen before the window's
        // root is released at the end.
        CWindowRenderer* owner = findOwnerRenderer();
        if (owner != nullptr && owner != this && !owner->isMainWindow && !owner->isPopupWindow) {
            shared->takeWindowKeys(owner);
        }
    }
    if (window != 0) CKeyboardHook::release(window);
    hideContent(true);
    if (shared != nullptr && parent != nullptr) {
        // A queued popup that fails to open is reported and dropped, so that the closing window is
        // still released.
        if (CError* err = shared->openQueuedPopup(parent->fullName)) {
            reportError(err);
            CError::destroy(err);
        }
    }
    // Comes last, since the steps above still use the parent and this renderer.
    if (parent != nullptr) parent->postSelfRelease();
    return nullptr;
}

CError* CWindowRenderer::onPopupChanged(CAttributeMap* parameters) {
    CObject* opener = nullptr;
    CWindowRenderer* popupWindow = nullptr;
    if (CAttributeValue* v = find(parameters, "opener")) {
        if (!v->toString().isEmpty()) opener = findObject(v->toString());
    }
    if (CAttributeValue* v = find(parameters, "popup")) {
        CObject* popup = v->toString().isEmpty() ? nullptr : findObject(v->toString());
        if (popup != nullptr) {
            const CString& windowName = popup->getAttrString("window");
            // Two lookups are needed: the popup's "window" attribute names its renderer, and that
            // name is resolved from the popup, not from this window.
            if (!windowName.isEmpty()) popupWindow = dynamic_cast<CWindowRenderer*>(popup->findObject(windowName));
        }
    }
    // Called with nulls as well, so a change without opener or popup clears the stored pair.
    if (CWindowSharedData* shared = windowSharedData.tryGet()) shared->setOpener(opener, popupWindow);
    return nullptr;
}

CError* CWindowRenderer::onPopupClose() {
    CWindowSharedData* shared = windowSharedData.tryGet();
    CWindowRenderer* top = shared != nullptr ? shared->getTopWindow() : nullptr;
    if (top == nullptr) return nullptr;
    if (CError* err = top->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
