// CView: popups, window close requests, pointer, window and error-message operations.
#include <cmath>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/ThreadLocalObject.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Views/LayoutScale.h"

namespace qel {

// Opens, replaces and closes a view's popup, passes popup results on, answers window close
// requests, and reads or moves the pointer. Most requests travel as named events with an attribute
// map, and an error comes back as a CError pointer that is passed up with the view's name, null
// meaning success. popupWindowName links the steps: onPopupCreated stores it, and onPopupToggle
// uses it to find the popup that must close or be waited for. showErrorMessage builds on the same
// path by raising "popup-toggle" on its own view. Pointer positions are kept in the window shared
// data in screen coordinates and turned into view coordinates on reading.
bool skipNextPointerMove = false;

namespace {

// Reading through this helper inserts the key when it is absent, so code that must tell a missing
// key from an empty one asks hasParam first.
CAttributeValue& param(CAttributeMap* map, const char* key) { return map->getOrInsertCStr(key); }

bool hasParam(CAttributeMap* map, const char* key) {
    return map->find(CString(key)) != nullptr;
}

// The views whose "popup-result" is running on this thread, innermost last: a forward that
// comes back to one of them is a cycle, however many views it passed through.
std::vector<const CView*>& popupResultChain() {
    struct PopupResultChain {
        std::vector<const CView*> views;
    };
    return platform::ThreadLocalObject<PopupResultChain>::get().views;
}

// Halves move away from zero on both sides: 2.5 gives floor(3.0) = 3, and -2.5 gives -floor(3.0) =
// -3.
double roundHalfAway(double x) { return x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x); }

}  // namespace

// ---- Window object --------------------------------------------------------------------------

CWindowRenderer* CView::getWindowRenderer() { return dynamic_cast<CWindowRenderer*>(findWindowObject()); }

// Zero stands for no window: either no window object is found or it is not a CWindowRenderer.
uint64_t CView::getWindowHandle() {
    CWindowRenderer* renderer = getWindowRenderer();
    return renderer ? renderer->window : 0;
}

// ---- Popups ---------------------------------------------------------------------------------

CError* CView::onPopupToggle(CAttributeMap* p) {
    CString previousPopup;
    // A queued request (a message) waits while this view's popup is a modal window: the
    // window on screen is not closed under the user, and the request opens when it goes.
    CString waitFor;
    if (param(p, "is-popup-queued").getBool(false) && !popupWindowName.isEmpty()) {
        CObject* popup = findObject(popupWindowName);
        if (popup != nullptr && popup->parent != nullptr && popup->parent->getAttrBool("is-modal-window")) {
            // A non-empty waitFor steers the rest of the method: the close step is skipped, and
            // the finished request is queued instead of opened.
            waitFor = popup->parent->fullName;
        }
    }
    if (!popupWindowName.isEmpty() && waitFor.isEmpty()) {
        if (CObject* popup = findObject(popupWindowName)) {
            previousPopup = popup->fullName;
            // If closing fails, popupWindowName is left as it was, so a later toggle still finds
            // the same popup.
            if (CError* err = popup->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
            // A plain toggle ends here: the second request only closes the popup. With
            // "is-popup-toggle-always-create" the method goes on to open a new one and hands the
            // closed popup's name to openWindow.
            if (!param(p, "is-popup-toggle-always-create").getBool(false)) {
                popupWindowName = CString();
                popupOpen = false;
                return nullptr;
            }
        } else {
            // The name is stale because its popup no longer exists. It is cleared and the request
            // goes on, so a single toggle is enough to open the popup again.
            popupWindowName = CString();
            popupOpen = false;
        }
    }
    const CString popupTag = param(p, "popup-tag").toString();
    if (popupTag.isEmpty()) return nullptr;
    CObject* window = findWindowObject();
    if (window == nullptr) return nullptr;
    const double ax = window->getAttrDouble("actual-x");
    const double ay = window->getAttrDouble("actual-y");
    const bool showErrors = param(p, "do-showerror").getBool(false);
    const bool manual = param(p, "is-manual-coords").getBool(false);
    const bool sameWidth = param(p, "is-same-width").getBool(false);
    const double sx = param(p, "shift-x").getReal(0.0);
    const double sy = param(p, "shift-y").getReal(0.0);
    const double widthModifier = param(p, "width-modif").getReal(0.0);

    // Placement is written to a copy, so the caller's map does not receive the window coordinates.
    // The keys erased below are instructions for this method; what remains travels on to the new
    // window.
    CAttributeMap copy(*p);
    for (const char* key : {"do-showerror", "is-manual-coords", "is-same-width", "shift-x",
                            "shift-y", "tag", "width-modif"}) {
        if (CAttributeMap::Node* node = copy.find(CString(key))) copy.erase(node);
    }
    copy.getOrInsertCStr("opener").setText(fullName);
    const double s = layoutUiScale();
    const CLayoutRect& t = area->totalRect;
    // Manual coordinates count from the window's origin; otherwise the popup starts at the view's
    // lower left corner. Shifts are unscaled and are multiplied by the UI scale: with ay 100, t.y
    // 40, height 20, sy 2 and s 1.5, window-y is 100 + 40 + 20 + 3 = 163.
    if (manual) {
        copy.getOrInsertCStr("window-x").setReal(ax + sx * s);
        copy.getOrInsertCStr("window-y").setReal(ay + sy * s);
    } else {
        copy.getOrInsertCStr("window-x").setReal(ax + t.x + sx * s);
        copy.getOrInsertCStr("window-y").setReal(ay + t.y + t.height + sy * s);
        const double rootHeight = rootView && rootView->area ? rootView->area->totalRect.height : 0.0;
        // A view whose centre lies in the lower half of the root view also gets "constrain-y", a
        // position above its top edge. With the numbers above and a root height of 80, the centre
        // 50 exceeds 40 and the value is 100 + 40 - 3 - 3 = 134.
        if (t.y + t.height * 0.5 > rootHeight * 0.5) {
            copy.getOrInsertCStr("constrain-y").setReal(ay + t.y - sy * s - sy * s);
        }
    }
    if (sameWidth) {
        // The width is handed over unscaled, so the scaled view width is divided by s. A width of
        // 300, a modifier of 10 and a scale of 1.5 give (300 + 15) / 1.5 = 210.
        copy.getOrInsertCStr("popup-width").setReal((t.width + widthModifier * s) / s);
    } else {
        copy.getOrInsertCStr("popup-width").setText(CString("compact"));
    }
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr) return nullptr;
    // The counter also advances for a queued request, so its window name is reserved now and a
    // popup opened while it waits gets a different one.
    ++shared->popupCounter;
    CString windowName("popup-");
    append(windowName, fromInt(shared->popupCounter, 1, 10));
    if (!waitFor.isEmpty()) {
        shared->queuePopup(waitFor, fullName, popupTag, windowName, copy, showErrors);
        return nullptr;
    }
    if (CError* err = shared->openWindow(fullName, popupTag, windowName, copy, previousPopup, showErrors)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CView::onPopupCreated(CAttributeMap* p) {
    // This is the name that the next onPopupToggle looks up, whether or not the window counts as a
    // popup; popupOpen alone records that difference.
    popupWindowName = param(p, "window").toString();
    popupOpen = param(p, "is-popup").getBool(false);
    return nullptr;
}

// popupWindowName is not cleared here. The next onPopupToggle notices that the object is gone and
// clears it then.
CError* CView::onPopupClosed() { return nullptr; }

CError* CView::onPopupResult(CAttributeMap* p) {
    std::vector<const CView*>& chain = popupResultChain();
    // hasParam comes first because param would insert an empty "source", which would then equal
    // the name of a view without one.
    bool cycle = hasParam(p, "source") && param(p, "source").toString() == fullName;
    for (const CView* v : chain) cycle = cycle || v == this;
    if (cycle) {
        CString line("Infinite loop caused by popup-result-target");
        if (!fullName.isEmpty()) {
            append(line, " // ");
            append(line, fullName);
        }
        writeLogLine(line);
        return nullptr;
    }
    // The view joins the chain only after the cycle check, or it would find itself there. The
    // guard below removes it on each return path, including the error returns, so a failed result
    // does not block the next one.
    chain.push_back(this);
    struct Pop {
        std::vector<const CView*>& chain;
        ~Pop() { chain.pop_back(); }
    } pop{chain};

    // The order is the view's own command, then the forward, then closing the window. An error in
    // one step stops the later ones, so the window stays open when the result could not be
    // handled.
    if (CError* err = runCommand(CString("popup-result"), p)) return QEL_PASS_NAMED(err, fullName);
    const CString& targetPath = getAttrString("popup-result-target");
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath)) {
        // "source" has to name this view for the next receiver's cycle check; the copy keeps the
        // caller's map unchanged.
        CAttributeMap copy(*p);
        copy.getOrInsertCStr("source").setText(fullName);
        if (CError* err = target->runEventParams(CString("popup-result"), &copy)) {
            return QEL_PASS_NAMED(err, fullName);
        }
    }
    CObject* window = findWindowObject();
    if (window == nullptr) return nullptr;
    if (CError* err = window->runEvent(CString("popup-close"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CView::onRequestViewAreaUpdates() {
    viewAreaUpdatesRequested = true;
    return nullptr;
}

CError* CView::onCloseWindow() {
    CObject* window = findWindowObject();
    if (window == nullptr) return nullptr;
    if (CError* err = window->runEvent(CString("close-window"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CView::onPreCloseWindow(CAttributeMap* p) {
    if (CError* err = answerCloseRequest(p, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Both answers take the same route: the closer named in the request gets an event carrying the
// same "queue-id" and this view's name, by which it can match the reply. An empty or unknown
// closer path is an error, since nobody could be answered.
CError* CView::answerCloseRequest(CAttributeMap* p, bool confirm) {
    const int32_t queueId = param(p, "queue-id").getInt(0);
    const CString closerPath = param(p, "window-closer").toString();
    CObject* closer = closerPath.isEmpty() ? nullptr : findObject(closerPath);
    if (closer == nullptr) {
        CError* err = QEL_ERROR_NAMED(fullName, "@qelstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                                      closerPath, resolveFullName(closerPath));
        return QEL_PASS_NAMED(err, fullName);
    }
    CAttributeMap reply;
    reply.getOrInsertCStr("queue-id").setInt(queueId);
    reply.getOrInsertCStr("window").setText(fullName);
    if (CError* err = closer->runEventParams(CString(confirm ? "confirm-close-window" : "deny-close-window"), &reply)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// ---- Pointer --------------------------------------------------------------------------------

bool CView::getMousePosInView(CViewPoint& point, bool useClip) {
    CWindowRenderer* renderer = getWindowRenderer();
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (renderer == nullptr || !renderer->isContentShown || shared == nullptr) {
        point = CViewPoint{-1.0, -1.0};
        return false;
    }
    // The origin is refreshed before the subtraction below, as the window may have moved. A
    // failure is reported and destroyed here, and the calculation goes on with the origin the
    // renderer holds.
    if (CError* err = renderer->updateWindowOrigin()) {
        reportError(err);
        CError::destroy(err);
    }
    const CLayoutRect& r = useClip ? area->clipRect : area->totalRect;
    // Screen position minus window origin minus view origin: a pointer at 500, a window at 300 and
    // a view at 120 give 80. The point is filled in even when the result is false.
    point.x = shared->hidInfo.x - renderer->actualX - r.x;
    point.y = shared->hidInfo.y - renderer->actualY - r.y;
    // The tolerance of 0.01 takes in both edges, so a point exactly at r.width still counts as
    // inside.
    return point.x > -0.01 && point.y > -0.01 && point.x < r.width + 0.01 && point.y < r.height + 0.01;
}

// The result points into the shared window data, so changes made through it are seen by the other
// users of that data; showCursor relies on this.
CHIDInfo* CView::getMouseState() {
    CWindowSharedData* shared = windowSharedData.get();
    return shared ? &shared->hidInfo : nullptr;
}

void CView::setCursorPos(const CViewPoint& point, bool ignoreNextMove) {
    // The point is in screen coordinates, and a negative coordinate makes the whole call do
    // nothing, including the update of skipNextPointerMove.
    if (point.x < 0.0 || point.y < 0.0) return;
    if (CWindowSharedData* shared = windowSharedData.get()) {
        shared->hidInfo.pointerMovedByProgram(point.x, point.y);
    }
    // Set before the warp, so the flag is already in place when the move arrives. Passing false
    // clears a flag left by an earlier call.
    skipNextPointerMove = ignoreNextMove;
    platform::warpPointer(static_cast<int32_t>(roundHalfAway(point.x)),
                          static_cast<int32_t>(roundHalfAway(point.y)));
}

void CView::setCursorPosWithOriginUpdate(const CViewPoint& point, bool ignoreNextMove) {
    CObject* window = findWindowObject();
    if (window == nullptr) return;
    if (CError* err = window->runEvent(CString("update-window-origin"))) {
        reportError(err);
        CError::destroy(err);
    }
    // The point is relative to the view. Adding the freshly updated window origin and the view's
    // offset gives the screen position setCursorPos expects.
    const CViewPoint screen{window->getAttrDouble("actual-x") + area->totalRect.x + point.x,
                            window->getAttrDouble("actual-y") + area->totalRect.y + point.y};
    setCursorPos(screen, ignoreNextMove);
}

CError* CView::sendUpdateScroller() {
    if (CError* err = sendEvent(CString("update-scroller"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CView::showCursor(bool show) {
    CHIDInfo* hid = getMouseState();
    // An unchanged state returns early, so the platform is called only when visibility really
    // switches.
    if (hid == nullptr || hid->isPointerShown == show) return;
    hid->isPointerShown = show;
    platform::showPointer(show);
}

CError* CView::forwardMouseWheel(CAttributeMap* parameters) {
    CView* bar = scrollerVTarget.tryGet();
    if (bar == nullptr) return nullptr;
    if (CError* err = bar->runEventParams(CString("mouse-wheel"), parameters)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Returns false only for a null error; true means there was an error to show, even if the popup
// failed to open. The error is not destroyed here.
bool CView::showErrorMessage(CError* error, const CString& title, bool copyAllowed) {
    if (error == nullptr) return false;
    CString text;
    errorToText(error, text, debugLogEnabled());
    CAttributeMap p;
    p.getOrInsertCStr("do-showerror").setBool(false);
    // With this flag an open popup is replaced instead of merely toggled shut. Together with the
    // queued flag below, the message waits if that popup is a modal window.
    p.getOrInsertCStr("is-popup-toggle-always-create").setBool(true);
    p.getOrInsertCStr("is-popup-queued").setBool(true);
    const CString tag = getAttrString("win-error-message-tag");
    p.getOrInsertCStr("popup-tag").setText(tag.isEmpty() ? CString("ui:win-error-message") : tag);
    if (!title.isEmpty()) p.getOrInsertCStr("title").setText(trimmed(title));
    p.getOrInsertCStr("is-copy-to-clipboard-hidden").setBool(!copyAllowed);
    p.getOrInsertCStr("title-message").setText(trimmed(text));
    p.getOrInsertCStr("owner-window").setText(rootView ? rootView->fullName : fullName);
    if (CError* err = runEventParams(CString("popup-toggle"), &p)) {
        // The failure is reported rather than shown, because another call to this method could
        // fail in the same way and repeat without end.
        reportError(err);
        CError::destroy(err);
    }
    return true;
}

}  // namespace qel
