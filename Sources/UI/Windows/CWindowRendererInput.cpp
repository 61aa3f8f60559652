// CWindowRenderer: pointer dispatch across the editor's windows (capture, pressed view,
// intercepting view, click-through and decorative views, blocked windows, hover, auto-click).
#include <atomic>

#include "Platform/NativeWindow.h"
#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/InputParams.h"

namespace qel {

namespace {

using inputparams::copy;
using inputparams::find;
using inputparams::readBool;
using inputparams::readInt;
using inputparams::readReal;

// Equal to the value captureButton holds while no button owns the pointer, so the comparisons
// below work directly on that shared field.
constexpr int32_t kNoButton = CWindowSharedData::kNoPointerCapture;

// Inside V: V itself or a descendant of it by full name; false without V.
bool inside(CObject* view, CObject* container) {
    // The test includes the container itself. Without an opener or popup root it is false, so a
    // caller that negates it treats every view as lying outside.
    return view != nullptr && container != nullptr && view->isSelfOrDescendantOf(container->fullName);
}

// A null window counts as not blocked, so callers that go on to use the window test it for null
// themselves.
bool isBlocked(CWindowRenderer* window) { return window != nullptr && window->getAttrBool("is-blocked"); }

// Takes ownership of the error and ends it here. Used where a failed origin refresh must not cost
// the view its event, which then goes out with the origin the window holds.
void logAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// "x" and "y" of a view event: the pointer relative to the view's total rectangle.
void putViewCoordinates(CAttributeMap& map, double x, double y, CWindowRenderer* window, CView* view) {
    // Converts screen to window to view: pointer x 500, window origin 300 and view left edge 120
    // give 80. Callers refresh the window's origin first, since an outdated actualX shifts every
    // coordinate. The result is negative when the pointer is left of the view, as in a captured
    // drag.
    map.getOrInsertCStr("x").setReal(x - window->actualX - view->area->totalRect.x);
    map.getOrInsertCStr("y").setReal(y - window->actualY - view->area->totalRect.y);
}

// Set by every text view made, in any editor on any thread: the same function each time.
std::atomic<bool (*)(CView*)> s_isTextView{nullptr};

// A press into a secondary window raises it above the editor's other windows, and the open
// popups and on-screen keyboards above it again: without a window manager (tiling and embedded
// setups) nothing else does, and the window the keys go to is then the one in sight.
void raiseOnPress(CWindowRenderer* r) {
    // Main, popup and helper windows keep their place in the stack, and a blocked window is not
    // brought forward by a press.
    if (r->window == 0 || r->isMainWindow || r->isPopupWindow || r->isHelperWindow || isBlocked(r)) return;
    CWindowSharedData* shared = r->windowSharedData.tryGet();
    if (shared == nullptr) return;
    // With move and size switched off the four zeros in the calls below are ignored. No activation
    // means that raising a window does not by itself move the keyboard focus.
    constexpr uint32_t kRaise = platform::kPosNoMove | platform::kPosNoSize | platform::kPosNoActivate |
                                platform::kPosNoOwnerZOrder;
    platform::setWindowPos(r->window, 0, 0, 0, 0, kRaise);
    // Runs after the pressed window has been raised, so popups and helpers end up above it. Among
    // themselves they stack in the order of openWindows(), the last one on top.
    for (const CString& name : shared->openWindows()) {
        CWindowRenderer* other = shared->windowNamed(name);
        if (other != nullptr && other != r && other->window != 0 && (other->isPopupWindow || other->isHelperWindow)) {
            platform::setWindowPos(other->window, 0, 0, 0, 0, kRaise);
        }
    }
}

}  // namespace

// Relaxed order is enough: the pointer is the only thing handed over, and each store writes the
// same function.
void CWindowRenderer::setTextViewTest(bool (*test)(CView* view)) { s_isTextView.store(test, std::memory_order_relaxed); }

// Until a test is installed every view counts as no text view, so a right press moves the focus
// like a left one and auto-click finds no target.
bool CWindowRenderer::isTextView(CView* view) {
    bool (*test)(CView*) = s_isTextView.load(std::memory_order_relaxed);
    return view != nullptr && test != nullptr && test(view);
}

// ---- Buttons ---------------------------------------------------------------------------------

CError* CWindowRenderer::onMouseButton(CAttributeMap* parameters) {
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    // Done before any early return, so that the shared pointer state follows events that are
    // otherwise dropped. deliverButton reads its position again for the hit tests after the
    // handler.
    shared->hidInfo.updateFromEvent(parameters);
    noteOnTop(false);
    const int32_t b = readInt(parameters, "button");
    const bool down = readBool(parameters, "is-button-down");
    if (CError* err = updateWindowOrigin()) return QEL_PASS_NAMED(err, fullName);
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");

    // The capture: one button at a time owns the pointer from its press to its release.
    if (down) {
        raiseOnPress(this);
        // A second press of the button that already holds the capture means its release did not
        // get here. The old capture is dropped and the press handled as a new one.
        if (b == shared->captureButton) {
            shared->captureButton = kNoButton;
            platform::releaseCapture();
        }
        // While the left button is held, a right press ends here, and its release ends in the
        // branch below because it does not match captureButton.
        if (shared->captureButton != kNoButton) return nullptr;
        shared->captureButton = b;
        platform::setCapture(window);
    } else {
        // Only the owning button's release goes on. A release with no capture at all still clears
        // the intercepting view, so that it cannot hold the pointer with no button down.
        if (b != shared->captureButton) {
            if (shared->captureButton == kNoButton) shared->setInterceptView(nullptr);
            return nullptr;
        }
        shared->captureButton = kNoButton;
        platform::releaseCapture();
    }

    // These pointers hold only until the next event is run, as a handler may destroy views. Past
    // such a call, views are found again by full name.
    CView* hit = shared->findViewAt(x, y, false);
    CView* intercept = shared->viewNamed(shared->interceptViewName);
    CView* pressed = shared->viewNamed(shared->pressedViewName);
    CObject* opener = shared->openerViewName.isEmpty() ? nullptr : shared->findObject(shared->openerViewName);
    CView* popupRoot = shared->getTopWindowView();

    if (intercept != nullptr) {
        // An intercepting view takes the event from whatever lies under the pointer. If it allows
        // its children, a hit inside it stays as it is, and a miss stays null instead of becoming
        // the interceptor.
        if (!intercept->isInterceptingAllowChilds || (hit != nullptr && !inside(hit, intercept))) hit = intercept;
        if (!down) shared->setInterceptView(nullptr);
        if (down && hit == nullptr) return nullptr;
    } else {
        while (hit != nullptr && hit->isClickThrough) hit = hit->parentCView;
        // A press that meets nothing but click-through views, or no view, closes the top popup and
        // is used up by that.
        if (down && hit == nullptr) {
            if (popupRoot != nullptr) {
                if (CError* err = popupRoot->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
            }
            return nullptr;
        }
    }

    if (down) {
        // A press outside an open popup closes it first and then still reaches the view that was
        // hit. Closing can destroy that view, hence the lookup by name afterwards.
        if (popupRoot != nullptr && opener != nullptr && !inside(hit, popupRoot)) {
            const CString hitName = hit->fullName;
            if (CError* err = popupRoot->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
            hit = shared->viewNamed(hitName);
            if (hit == nullptr) return nullptr;
        }
        if (CError* err = deliverButton(hit, parameters, b, true)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }

    // Release.
    if (pressed != nullptr) {
        const bool isDisabled = pressed->isDisabledInTree();
        // Pressing the opener, dragging into its popup and releasing there is one gesture, so the
        // opener gets no cancel for it.
        const bool dropDown = pressed == opener && inside(hit, popupRoot);
        // Releasing away from the pressed view cancels the press, for example when a button is
        // pressed and the pointer dragged off it. A disabled view gets no cancel.
        if (hit != pressed && !dropDown && !isDisabled) {
            const CString hitName = hit != nullptr ? hit->fullName : CString();
            const CString pressedName = pressed->fullName;
            if (CError* err = pressed->runEvent(CString(b == 'L' ? "mouse-cancel" : "mouse-cancel-r"))) {
                return QEL_PASS_NAMED(err, fullName);
            }
            // The cancel may have opened, closed or destroyed views: look everything up again.
            hit = shared->viewNamed(hitName);
            pressed = shared->viewNamed(pressedName);
            opener = shared->openerViewName.isEmpty() ? nullptr : shared->findObject(shared->openerViewName);
            popupRoot = shared->getTopWindowView();
        }
        // Clears only the shared record. The local pointer is still needed below to decide who
        // gets the release.
        shared->setPressedView(nullptr);
    }
    bool toPopup = false;
    // A release over the opener of an open popup is swallowed, unless the opener has the drop-down
    // behaviour disabled.
    if (popupRoot != nullptr && opener != nullptr && hit != nullptr && hit == opener) {
        if (!opener->getAttrBool("is-drop-down-behavior-disabled")) return nullptr;
        toPopup = true;
    }
    if (!toPopup) {
        if (hit == nullptr) return nullptr;
        toPopup = popupRoot != nullptr && opener != nullptr;
        // Without a popup, a release over a descendant of the pressed view in the same window
        // counts as one on the pressed view itself, so the equality test further down accepts it.
        if (popupRoot == nullptr && pressed != nullptr && hit != pressed &&
            hit->isDescendantOf(pressed->fullName) && hit->rootCView != nullptr && pressed->rootCView != nullptr &&
            hit->rootCView->getAttrString("window") == pressed->rootCView->getAttrString("window")) {
            hit = pressed;
        }
    }
    // The end of the drop-down gesture: the popup's view gets the release although the press went
    // to the opener.
    if (toPopup && pressed != nullptr && inside(pressed, opener) && inside(hit, popupRoot)) {
        if (CError* err = deliverButton(hit, parameters, b, false)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    // hit is not null here, so a release without a pressed view matches nothing and is dropped.
    if (hit == pressed) {
        if (CError* err = deliverButton(hit, parameters, b, false)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// The target must not be null, as it is used before any check. Its window w can differ from this
// one: capture brings events here for views of other windows, so coordinates are taken relative to
// w.
CError* CWindowRenderer::deliverButton(CView* target, CAttributeMap* parameters, int32_t b, bool down) {
    CWindowSharedData* shared = windowSharedData.tryGet();
    CWindowRenderer* w = target->getWindowRenderer();
    if (shared == nullptr || w == nullptr || isBlocked(w)) return nullptr;
    logAndDrop(w->updateWindowOrigin());
    CAttributeMap m;
    putViewCoordinates(m, readReal(parameters, "x"), readReal(parameters, "y"), w, target);
    copy(parameters, m, "is-alt");
    copy(parameters, m, "is-ctrl");
    copy(parameters, m, "is-shift");
    if (down) {
        // Recorded before the disabled test below: a disabled view still becomes the pressed view
        // and can take the focus, but gets no button event.
        shared->setPressedView(target);
        // A right press on a text view leaves the focus and the click window alone. A press
        // arriving through a helper window sets the click window but does not move the focus.
        if (b == 'L' || (b == 'R' && !isTextView(target))) {
            if (!isHelperWindow) {
                const CString targetName = target->fullName;
                if (CError* err = shared->setFocusView(this, target, false)) return QEL_PASS_NAMED(err, fullName);
                // Changing the focus can run handlers that destroy the target, so it is looked up
                // again and the press ends if it is gone.
                target = shared->viewNamed(targetName);
                if (target == nullptr) return nullptr;
                shared->takeWindowKeys(w);
            }
            shared->setClickWindow(this);
        }
        if (target->isIntercepting) shared->setInterceptView(target);
        copy(parameters, m, "is-double-click");
    }
    // Any button other than 'L' gets the "-r" names, so 'R' going up is "mouse-release-r". A
    // positive xbutton replaces the name just below.
    const char* name = b == 'L' ? (down ? "mouse-press" : "mouse-release") : (down ? "mouse-press-r" : "mouse-release-r");
    const int32_t xbutton = readInt(parameters, "xbutton");
    if (xbutton > 0) {
        m.getOrInsertCStr("xbutton").setInt(xbutton);
        copy(parameters, m, "is-xbutton1");
        copy(parameters, m, "is-xbutton2");
        name = readBool(parameters, "is-button-down") ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    if (target->isDisabledInTree()) return nullptr;
    const CString targetName = target->fullName;
    const CString windowName = w->fullName;
    if (CError* err = target->runEventParams(CString(name), &m)) return QEL_PASS_NAMED(err, fullName);
    // What the handler changed is laid out before the hit tests below.
    target = shared->viewNamed(targetName);
    if (target != nullptr && target->area != nullptr) {
        if (CError* err = target->area->update()) {
            return QEL_PASS_NAMED(appendErrorAt(err, "Sources/UI/CViewBasePlacement", 479, targetName), fullName);
        }
    }
    const CHIDInfo& hid = shared->hidInfo;
    CView* under = shared->findViewAt(hid.x, hid.y, false);
    // Hover changes only if another view now lies under the pointer, for example after the handler
    // moved, closed or opened something.
    if (under != target) {
        if (CError* err = shared->setMouseView(under)) return QEL_PASS_NAMED(err, fullName);
    }
    CView* hint = shared->findViewAt(hid.x, hid.y, true);
    if (hint != shared->viewNamed(targetName)) {
        if (CError* err = shared->setHintView(hint, nullptr)) return QEL_PASS_NAMED(err, fullName);
        // The window is found again by name because the calls before may have closed it. With the
        // flag cleared, an exit before the next move takes the short branch of onMouseExit, which
        // only removes the hint.
        if (CWindowRenderer* again = shared->windowNamed(windowName)) again->isPointerInside = false;
    }
    return nullptr;
}

// Shares the capture and target rules of the other buttons; the "xbutton" parameter makes
// deliverButton choose the event names.
CError* CWindowRenderer::onMouseXButton(CAttributeMap* parameters) {
    if (CError* err = onMouseButton(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Moves and the wheel ---------------------------------------------------------------------

CError* CWindowRenderer::onMouseMove(CAttributeMap* parameters) {
    if (skipNextPointerMove) {
        skipNextPointerMove = false;
        return nullptr;
    }
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    shared->hidInfo.updateFromEvent(parameters);
    noteOnTop(false);
    if (CError* err = updateWindowOrigin()) return QEL_PASS_NAMED(err, fullName);
    const double x = readReal(parameters, "x");
    const double y = readReal(parameters, "y");
    CView* intercept = shared->viewNamed(shared->interceptViewName);
    CView* hit = shared->findViewAt(x, y, false);
    CView* hintView = shared->findViewAt(x, y, true);
    if (intercept != nullptr &&
        (!intercept->isInterceptingAllowChilds || (hit != nullptr && !inside(hit, intercept)))) {
        hit = intercept;
        // The hint follows the interceptor only while the pointer is hidden; a visible pointer
        // keeps the hint of the view under it.
        if (!shared->hidInfo.isPointerShown) hintView = intercept;
    }
    // Over no view the move counts as leaving the window. onMouseExit then changes nothing as long
    // as an intercepting view exists.
    if (hit == nullptr) {
        if (CError* err = onMouseExit()) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    while (hit != nullptr && hit->isDecorative) hit = hit->parentCView;
    if (hit == nullptr) return nullptr;
    CWindowRenderer* w = hit->getWindowRenderer();
    if (isBlocked(w)) return nullptr;
    const CString hitName = hit->fullName;
    const CString hintName = hintView != nullptr ? hintView->fullName : CString();
    CWindowRenderer* top = shared->getTopWindow();
    if (top != nullptr && w != top) {
        CObject* opener = shared->openerViewName.isEmpty() ? nullptr : shared->findObject(shared->openerViewName);
        // For a view outside both the top window and the popup's opener, hover and hint change
        // before the move event instead of only after it. Those calls may destroy the view, so hit
        // and w are fetched anew.
        if (!inside(hit, opener)) {
            if (CError* err = shared->setMouseView(hit)) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = shared->setHintView(shared->viewNamed(hintName), nullptr)) return QEL_PASS_NAMED(err, fullName);
            hit = shared->viewNamed(hitName);
            if (hit == nullptr) return nullptr;
            w = hit->getWindowRenderer();
        }
    }
    if (w == nullptr) return nullptr;
    // Set on the window of the view that was hit, which under capture need not be the one that
    // received the message.
    w->isPointerInside = true;
    // A disabled view gets no move or wheel event, but hover and hint below still follow the
    // pointer onto it.
    if (!hit->isDisabledInTree()) {
        logAndDrop(w->updateWindowOrigin());
        CAttributeMap m;
        m.getOrInsertCStr("button").setInt(shared->captureButton);
        copy(parameters, m, "is-button-l");
        copy(parameters, m, "is-button-r");
        copy(parameters, m, "is-alt");
        copy(parameters, m, "is-ctrl");
        copy(parameters, m, "is-shift");
        putViewCoordinates(m, x, y, w, hit);
        const int32_t delta = readInt(parameters, "delta");
        const char* name = "mouse-move";
        if (delta != 0) {
            // Only the direction is passed on: a delta of 240 becomes 1, and -120 becomes -1.
            m.getOrInsertCStr("delta").setInt(delta < 0 ? -1 : 1);
            name = "mouse-wheel";
        }
        if (CError* err = hit->runEventParams(CString(name), &m)) return QEL_PASS_NAMED(err, fullName);
    }
    // Looked up by name because the handler may have removed the view; hover is then cleared with
    // null.
    if (CError* err = shared->setMouseView(shared->viewNamed(hitName))) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = shared->setHintView(shared->viewNamed(hintName), nullptr)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// A non-zero "delta" turns the move into "mouse-wheel", so the wheel obeys the same interception,
// blocking and hover rules.
CError* CWindowRenderer::onMouseWheel(CAttributeMap* parameters) {
    if (CError* err = onMouseMove(parameters)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onMouseExit() {
    CWindowSharedData* shared = windowSharedData.tryGet();
    // A view that intercepts the pointer keeps it; a stale intercept name does not.
    if (shared == nullptr || getAttrBool("is-blocked") || shared->viewNamed(shared->interceptViewName) != nullptr) {
        return nullptr;
    }
    // The hint goes with the pointer, also when the last move inside changed it (which leaves
    // the pointer untracked until the next move).
    if (!isPointerInside) {
        // Only the window that the shared hint belongs to may remove it here, so a late exit does
        // not take away another window's hint.
        if (shared->hintWindowName != fullName) return nullptr;
        if (CError* err = shared->setHintView(nullptr, this)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    isPointerInside = false;
    if (CError* err = shared->setMouseView(nullptr)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = shared->setHintView(nullptr, this)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// ---- Auto-click -----------------------------------------------------------------------------

CError* CWindowRenderer::onAutoClickTimer() {
    const double timeout = parent != nullptr ? parent->getAttrDouble("auto-click-timeout") : 0.0;
    // A value under 1 means not armed yet, so this tick only sets the deadline: clock 10 and
    // timeout 0.5 give 10.5. While clock plus timeout stays under 1, the following ticks arm it
    // again.
    if (autoClickTime < 1.0) {
        autoClickTime = uiClock + timeout;
        return nullptr;
    }
    if (autoClickTime > uiClock) return nullptr;
    // Set again before the target is checked, so a tick that finds no text view also waits a full
    // timeout. Due at 10.5 and run at 10.6, the next one is due at 11.1.
    autoClickTime = uiClock + timeout;
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return nullptr;
    const CHIDInfo& hid = shared->hidInfo;
    CView* target = shared->findViewAt(hid.x, hid.y, false);
    while (target != nullptr && target->isClickThrough) target = target->parentCView;
    if (target == nullptr || !isTextView(target) || target->isDisabledInTree()) return nullptr;
    CWindowRenderer* w = target->getWindowRenderer();
    // Each window's timer serves its own views only, so two open windows do not both click the
    // same view. This also covers a view without a window.
    if (w != this || isBlocked(w)) return nullptr;
    logAndDrop(updateWindowOrigin());
    CAttributeMap m;
    putViewCoordinates(m, hid.x, hid.y, this, target);
    if (CError* err = target->runEventParams(CString("auto-click"), &m)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Pushes the next auto-click a full timeout away from now, whether or not one was already due.
CError* CWindowRenderer::onResetAutoClick() {
    autoClickTime = uiClock + (parent != nullptr ? parent->getAttrDouble("auto-click-timeout") : 0.0);
    return nullptr;
}

}  // namespace qel
