// CWindowRenderer: native window creation, alignment, monitor clamp and stored positions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/Core/CSystem.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/PlaceBesideEditor.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

namespace {

// Decides where a window opens, creates its native window, keeps it on the monitor and saves its
// position. The windowpos functions do the arithmetic on plain rectangles; the renderer methods
// feed them from attributes and native calls and write the results back. On first show a position
// passes through alignment, placement beside the main window, the stored offset and the title bar
// check, in that order, before createWindow uses it. Later changes go through alignWindow, which
// moves at once or leaves isMovePending set. The clamp shift made by keepOnMonitor is remembered,
// so that the saved offset is the position before clamping.
constexpr uint32_t kChunkIdText = chunkId("dstr");
// These flags keep the stacking order and the activation as they are, so a move does not raise the
// window or take the focus. Position and size both apply unless a caller adds kPosNoMove.
constexpr uint32_t kMoveFlags = platform::kPosNoZOrder | platform::kPosNoActivate |
                                platform::kPosNoCopyBits | platform::kPosNoOwnerZOrder |
                                platform::kPosNoSendChanging;  // 0x714

// Whole-string comparison. For the text "bottom-center" and the literal "bottom" the loop ends at
// 6, which differs from the length 13, so a shared prefix is no match.
bool equalsText(const CString& text, const char* literal) {
    int32_t i = 0;
    for (; literal[i] != '\0'; ++i) {
        if (i >= text.length() || text.charAt(i) != static_cast<uint8_t>(literal[i])) return false;
    }
    return i == text.length();
}

// A missing view or area gives a default Rect, so the alignment can be computed without an opener.
windowpos::Rect totalOf(CView* view) {
    if (view == nullptr || view->area == nullptr) return {};
    const CLayoutRect& r = view->area->totalRect;
    return {r.x, r.y, r.width, r.height};
}

// Reading and storing a position must pass the same flag, or the saved offset is looked up in the
// other store.
CApplicationData& storeFor(bool globally) {
    if (globally) return g_globalData;
    return g_localData;
}

// Takes ownership of the error: it is destroyed here and must not be used afterwards. Null is
// accepted, so a call's result can be passed straight in.
void logAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

// The screen rectangle of the title bar (".title-bar") of another open tool window; false for
// the window itself, the main window, popups, windows not shown and windows without a title bar.
bool titleBarOf(CWindowRenderer* other, CWindowRenderer* self, platform::Rect& title) {
    if (other == nullptr || other == self || other->isMainWindow || other->isPopupWindow || other->window == 0) {
        return false;
    }
    auto* otherRoot = dynamic_cast<CView*>(other->parent);
    auto* bar = otherRoot != nullptr ? dynamic_cast<CView*>(otherRoot->findObject(CString(".title-bar"))) : nullptr;
    platform::Rect r;
    if (bar == nullptr || bar->area == nullptr || platform::getWindowRect(other->window, r) != 0) return false;
    title = r;
    // The bar's bottom is rounded up so that a partly covered pixel row counts as title: window
    // top 200 and a bar ending at 27.5 give 228. The width stays that of the whole window.
    title.bottom = r.top + static_cast<int32_t>(std::ceil(bar->area->totalRect.y + bar->area->totalRect.height));
    return true;
}

// A window whose position is stored, about to open at (x, y) over the editor's main window,
// moves beside the main window when the work area has room there, so that the display stays
// in sight; a stored position restored afterwards still wins.
CError* keepEditorInSight(CWindowRenderer* r, double width, double height) {
    if (r->isMainWindow || r->isPopupWindow || r->isHelperWindow || !r->isWindowPositionStored) return nullptr;
    CWindowSharedData* shared = r->windowSharedData.get();
    CWindowRenderer* editorWindow = shared != nullptr ? shared->getMainWindow() : nullptr;
    platform::Rect editor;
    if (editorWindow == nullptr || editorWindow == r || editorWindow->window == 0 ||
        platform::getWindowRect(editorWindow->window, editor) != 0) {
        return nullptr;
    }
    platform::MonitorInfo info;
    if (!platform::monitorFromRect(editor, info)) return nullptr;
    const platform::Rect& a = info.workArea;
    std::vector<windowpos::Rect> titles;
    // The shared data cannot be null here, since the main window was obtained from it.
    for (const CString& name : shared->openWindows()) {
        platform::Rect title;
        if (titleBarOf(shared->windowNamed(name), r, title)) {
            titles.push_back({double(title.left), double(title.top), double(title.width()), double(title.height())});
        }
    }
    double nx = r->x, ny = r->y;
    // nx and ny go in as the planned position and come back changed only when the call returns
    // true; on false the window stays where the alignment put it.
    if (!windowpos::placeBesideEditor(r->rootView->getAttrString("window-alignment"),
                                      {double(editor.left), double(editor.top), double(editor.width()), double(editor.height())},
                                      {double(a.left), double(a.top), double(a.width()), double(a.height())}, titles,
                                      width, height, nx, ny)) {
        return nullptr;
    }
    r->x = nx;
    r->y = ny;
    if (CError* err = r->setAttrReal(CString("x"), nx, false)) return QEL_PASS_NAMED(err, r->fullName);
    if (CError* err = r->setAttrReal(CString("y"), ny, false)) return QEL_PASS_NAMED(err, r->fullName);
    return nullptr;
}

}  // namespace

// ---- Pure arithmetic ------------------------------------------------------------------------

namespace windowpos {

// An alignment must be listed here and handled in alignedPosition. With only the first, the window
// silently stays at its unaligned position; with only the second, computeAlignedPosition rejects
// it as invalid.
bool isValidAlignment(const CString& a) {
    for (const char* name : {"bottom", "bottom-center", "bottom-local-center", "center",
                             "center-overlay", "left", "right", "cursor"}) {
        if (equalsText(a, name)) return true;
    }
    return false;
}

// Gives x and y in every case; setX and setY tell the caller which of them the alignment really
// changed and must be written to the attributes. o is the opener's rectangle, orr that of the
// opener's root view and t that of the window's own root view.
void alignedPosition(const CString& a, double wx, double wy, double pointerX, double pointerY,
                     bool hasOpener, const Rect& o, const Rect& orr, const Rect& t, double& x,
                     double& y, bool& setX, bool& setY) {
    x = wx;
    y = wy;
    setX = false;
    setY = false;
    if (equalsText(a, "cursor")) {
        x = pointerX + 5.0;
        y = pointerY + 3.0;
        setX = setY = true;
        return;
    }
    // "bottom" keeps the given point. The alignments below need the opener's rectangles, so
    // without an opener they keep it too.
    if (equalsText(a, "bottom") || !hasOpener) return;
    if (equalsText(a, "bottom-center")) {
        // Subtracting o.x goes from the opener's left edge to that of its root view, and half the
        // width difference then centres on that root. With wx 500, o.x 100, orr.w 800 and t.w 300
        // this is 400 + 250 = 650.
        x = wx - o.x + (orr.w - t.w) * 0.5;
        setX = true;
    } else if (equalsText(a, "bottom-local-center")) {
        // Centres on the opener itself: wx 500, opener width 80 and window width 200 give 440.
        x = wx + (o.w - t.w) * 0.5;
        setX = true;
    } else if (equalsText(a, "center")) {
        x = wx - o.x + (orr.w - t.w) * 0.5;
        // wy is at the opener's bottom edge, so both o.y and o.h come off to reach the top of the
        // root view. With wy 400, o.y 50, o.h 20, orr.h 600 and t.h 200 the result is 330 + 200 =
        // 530.
        y = wy - o.y - o.h + (orr.h - t.h) * 0.5;
        setX = setY = true;
    } else if (equalsText(a, "center-overlay")) {
        x = wx + (o.w - t.w) * 0.5;
        y = wy + (o.h - t.h) * 0.5;
        setX = setY = true;
    } else if (equalsText(a, "left")) {
        x = wx - o.x - t.w;
        y = wy - o.y - o.h;
        setX = setY = true;
    } else if (equalsText(a, "right")) {
        x = wx - o.x + orr.w;
        y = wy - o.y - o.h;
        setX = setY = true;
    }
}

// The max is applied last, so a window larger than the work area keeps its left and top edges
// visible. In an area from 0 to 1920, a window 400 wide at 1700 moves to 1520; one 2000 wide gets
// min(-80, left) and then 0.
void clampToWorkArea(const platform::Rect& s, const platform::Rect& a, int32_t& x, int32_t& y) {
    x = std::max(a.left, std::min(a.right - s.width(), s.left));
    y = std::max(a.top, std::min(a.bottom - s.height(), s.top));
}

// Returns false and leaves x and y alone when the window would not cover the editor anyway, or
// when no side has room for it.
bool placeBesideEditor(const CString& a, const Rect& e, const Rect& area, const std::vector<Rect>& keepClear,
                       double w, double h, double& x, double& y) {
    const auto covers = [&](const Rect& r, double cx, double cy) {
        // Strict comparisons: rectangles that merely touch do not overlap, so a window placed
        // exactly at the editor's right edge counts as clear of it.
        return cx < r.x + r.w && cx + w > r.x && cy < r.y + r.h && cy + h > r.y;
    };
    if (!covers(e, x, y)) return false;
    // Slid along the editor's edge into the work area (to its left / top edge when too large).
    const auto slideX = [&](double cx) { return std::max(area.x, std::min(area.x + area.w - w, cx)); };
    const auto slideY = [&](double cy) { return std::max(area.y, std::min(area.y + area.h - h, cy)); };
    struct Candidate {
        double x, y;
    };
    const Candidate below{slideX(x), e.y + e.h};
    const Candidate right{e.x + e.w, slideY(y)};
    const Candidate left{e.x - w, slideY(y)};
    const Candidate above{slideX(x), e.y - h};
    const bool underOpener = equalsText(a, "bottom") || equalsText(a, "bottom-center") ||
                             equalsText(a, "bottom-local-center");
    // Windows that open under their opener try below, right, left, above; the others try right,
    // left, below, above. With a work area of 1920 by 1080, an editor at (400, 200) sized 800 by
    // 600 and a window of 300 by 200 planned at (600, 300), the first choice is (600, 800) in the
    // one case and (1200, 300) in the other.
    const Candidate order[4] = {underOpener ? below : right, underOpener ? right : left,
                                underOpener ? left : below, above};
    const Candidate* fits = nullptr;
    for (const Candidate& c : order) {
        const bool inside = c.x >= area.x && c.y >= area.y && c.x + w <= area.x + area.w && c.y + h <= area.y + area.h;
        if (!inside || covers(e, c.x, c.y)) continue;
        // The first side with room is kept as a fallback. A later side replaces it only if it
        // covers none of the title bars, and that ends the search.
        if (fits == nullptr) fits = &c;
        if (std::none_of(keepClear.begin(), keepClear.end(), [&](const Rect& r) { return covers(r, c.x, c.y); })) {
            fits = &c;
            break;
        }
    }
    if (fits == nullptr) return false;
    x = fits->x;
    y = fits->y;
    return true;
}

// Builds the storage key for both restoring and storing, so the two must agree on the owner. Owner
// "main" and own id "list" give "winpos-main-list"; without an owner it is "winpos-list".
CString itemName(bool hasOwner, const CString& ownerId, const CString& ownId) {
    CString name("winpos-");
    if (hasOwner) {
        append(name, ownerId);
        append(name, "-");
    }
    append(name, ownId);
    return name;
}

// Offsets are stored free of the interface scale: 150 and -45 at scale 1.5 become "100 -30".
// restoreWindowPosition multiplies by the scale in force then, so at scale 2 the same text means
// 200 and -60.
CString formatOffset(double dx, double dy, double scale) {
    // The scale is the sanitised layout factor: never 0, negative or NaN.
    CString text = fromDouble(static_cast<double>(roundToInt32(dx / scale)), 0);
    append(text, " ");
    append(text, fromDouble(static_cast<double>(roundToInt32(dy / scale)), 0));
    return text;
}

bool parseOffset(const CString& text, int32_t& dx, int32_t& dy) {
    CStringArray parts;
    split(text, parts, ' ', true);
    // Anything but two parts is refused with dx and dy untouched, and the caller then keeps the
    // computed position.
    if (parts.count() != 2) return false;
    dx = toInt(parts[0], 0);
    dy = toInt(parts[1], 0);
    return true;
}

}  // namespace windowpos

// ---- Renderer operations --------------------------------------------------------------------

void CWindowRenderer::moveNative(int32_t left, int32_t top, uint32_t extraFlags) {
    // The current content size goes along with each move, so position and size change in one
    // native call.
    double w = 0.0, h = 0.0;
    getContentSize(w, h);
    if (window == 0) return;
    platform::setWindowPos(window, left, top, roundToInt32(w), roundToInt32(h), kMoveFlags | extraFlags);
}

CError* CWindowRenderer::attrPosition() {
    // The integer forms: reals rounded half away from zero.
    x = roundToInt32(getAttrDouble("x"));
    y = roundToInt32(getAttrDouble("y"));
    // A position that does not come from keepOnMonitor starts afresh, so an earlier clamp shift no
    // longer applies to it. During a clamp the flag is set and the shift is kept.
    if (!isClampingToMonitor) clampShiftX = clampShiftY = 0.0;
    if (CError* err = alignWindow(true)) return QEL_PASS_NAMED(err, fullName);
    // Tells onWinposStoreTimer that there is a position to save.
    isPositionChanged = true;
    return nullptr;
}

CError* CWindowRenderer::showContent() {
    double w = 0.0, h = 0.0;
    getContentSize(w, h);
    // Content that is not ready or has no size is no error; the window stays unopened and a later
    // call can show it.
    if (!m_childsInitialised || w < 1.0 || h < 1.0) return nullptr;
    if (isContentShown) {
        if (CError* err = alignWindow(false)) return QEL_PASS_NAMED(err, fullName);
        return nullptr;
    }
    // With no view focused, Escape goes to the window keys, where it closes the popup.
    if (isPopupWindow) {
        if (CWindowSharedData* shared = windowSharedData.get()) {
            if (CError* err = shared->setFocusView(nullptr, nullptr, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    // The order matters, since each step may override the one before: the alignment, then the
    // place beside the editor, then the position the user left the window at. The title check
    // comes last because it must judge the final place.
    if (CError* err = computeAlignedPosition()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = keepEditorInSight(this, w, h)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = restoreWindowPosition()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = keepTitlesUncovered(w, h)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = sectorMap->resize(rootView, w, h)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = createWindow(w, h)) return QEL_PASS_NAMED(err, fullName);
    // The timers are connected after createWindow has succeeded, so a failed open leaves no tick
    // listeners behind.
    if (autoClickTimer != nullptr) listenObject(autoClickTimer->fullName, CString("tick"), CString("auto-click-timer"));
    if (deactivateTimer != nullptr) listenObject(deactivateTimer->fullName, CString("tick"), CString("deactivate-timer"));
    if (renderTimer != nullptr) listenObject(renderTimer->fullName, CString("tick"), CString("render-timer"));
    // Set last: if a step above fails, the next call goes through the whole opening again.
    isContentShown = true;
    return nullptr;
}

CError* CWindowRenderer::keepTitlesUncovered(double width, double height) {
    if (isMainWindow || isPopupWindow) return nullptr;
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr) return nullptr;
    // Each step moves the window down, below the title it covered: a bounded number of steps
    // settles it whatever the windows open.
    bool moved = false;
    for (size_t step = 0; step <= shared->openWindows().size(); ++step) {
        bool covers = false;
        for (const CString& name : shared->openWindows()) {
            platform::Rect title;
            if (!titleBarOf(shared->windowNamed(name), this, title)) continue;
            if (x < title.right && x + width > title.left && y < title.bottom && y + height > title.top) {
                // A window at y 100 over a title from 90 to 120 moves to y 120. The new y is used
                // at once for the remaining names; titles already passed in this round are checked
                // again in the next one.
                y = title.bottom;
                covers = true;
            }
        }
        if (!covers) break;
        moved = true;
    }
    if (!moved) return nullptr;
    if (CError* err = setAttrReal(CString("y"), y, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::createWindow(double width, double height) {
    const CString title = getAttrString("title");
    const bool isTaskbar = getAttrBool("is-taskbar");
    isChildWindow = false;
    platform::WindowCreate create;
    if (isMainWindow) {
        // With a host window the main window becomes its child, and outerWindow is the host's
        // handle rather than its own. Secondary windows are created with the owner's outerWindow
        // as parent, so they attach to that host window.
        outerWindow = hostWindow();
        if (outerWindow != 0) {
            isChildWindow = true;
            create.kind = platform::WindowKind::Child;
            create.parent = outerWindow;
        } else {
            create.kind = platform::WindowKind::Tool;
        }
    } else {
        outerWindow = 0;
        CWindowRenderer* owner = findOwnerRenderer();
        if (owner == nullptr) {
            return QEL_ERROR_NAMED(fullName, "@qelstr_CWindowRenderer_createWindow_NoParent Unable to locate parent window.");
        }
        create.kind = isPopupWindow ? platform::WindowKind::Popup : platform::WindowKind::Tool;
        create.parent = owner->outerWindow;
    }
    if (!isTaskbar || isChildWindow) create.style |= platform::kStyleToolWindow;
    // A child is placed at the origin of its parent, whatever position was computed for it.
    create.bounds.left = isChildWindow ? 0 : roundToInt32(x);
    create.bounds.top = isChildWindow ? 0 : roundToInt32(y);
    create.bounds.right = create.bounds.left + roundToInt32(width);
    create.bounds.bottom = create.bounds.top + roundToInt32(height);
    create.proc = &mainWindowProc;
    platform::WindowHandle created = 0;
    if (const int code = platform::createWindow(create, created)) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CWindowRenderer_createWindow_Failed Unable to create window (error %1).",
                               code);
    }
    window = created;
    // Needs the window handle set just above, from which it reads the position the window really
    // got; that replaces the requested x and y.
    if (CError* err = updateWindowOrigin()) return QEL_PASS_NAMED(err, fullName);
    // A standalone main window and secondary windows are their own outer window; a child keeps the
    // host's handle.
    if (outerWindow == 0) outerWindow = window;
    // The title names the window to window managers and task lists; a failure changes nothing.
    platform::setWindowTitle(window, utf8FromString(title));
    // The native window holds a plain address that does not keep this renderer alive. It is
    // attached before the window is shown.
    platform::setWindowUserData(window, reinterpret_cast<uintptr_t>(this));
    // Standalone main windows and popups are activated; tool windows appear without taking the
    // activation.
    const bool activate = (isMainWindow && !isChildWindow) || isPopupWindow;
    platform::showWindow(window, true, activate);
    // A window opened while the user is in the editor is where the user is now: it takes the
    // keys (Escape closes it, Enter confirms it). One that opens while the keys are with the
    // host leaves them there.
    if (!isMainWindow && !isPopupWindow) {
        CWindowSharedData* shared = windowSharedData.get();
        if (shared != nullptr && shared->holdsWindowKeys()) shared->takeWindowKeys(this);
    }
    return nullptr;
}

CError* CWindowRenderer::computeAlignedPosition() {
    double w = 0.0, h = 0.0;
    getContentSize(w, h);
    if (w < 1.0 || h < 1.0) return nullptr;
    const CString& a = rootView->getAttrString("window-alignment");
    if (!windowpos::isValidAlignment(a)) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CWindowRenderer_computeAlignedPosition_Invalid Invalid window alignment '%1'",
                               a);
    }
    // Starts from the unaligned point on each call, so repeated calls do not add up their shifts.
    x = windowX;
    y = windowY;
    double pointerX = 0.0, pointerY = 0.0;
    if (CWindowSharedData* shared = windowSharedData.get()) {
        pointerX = shared->hidInfo.x;
        pointerY = shared->hidInfo.y;
    }
    CView* opener = nullptr;
    const CString& openerPath = rootView->getAttrString("opener");
    if (!openerPath.isEmpty()) opener = dynamic_cast<CView*>(findObject(openerPath));
    CView* openerRoot = opener != nullptr ? dynamic_cast<CView*>(opener->rootView) : nullptr;
    bool setX = false, setY = false;
    const bool isCursor = equalsText(a, "cursor");
    windowpos::alignedPosition(a, windowX, windowY, pointerX, pointerY, opener != nullptr,
                               totalOf(opener), totalOf(openerRoot), totalOf(rootView), x, y, setX,
                               setY);
    if (setX) {
        if (CError* err = setAttrReal(CString("x"), x, false)) return QEL_PASS_NAMED(err, fullName);
    }
    if (setY) {
        if (CError* err = setAttrReal(CString("y"), y, false)) return QEL_PASS_NAMED(err, fullName);
    }
    // A window placed at the pointer skips the constraint and centring steps below.
    if (isCursor) return nullptr;
    if (isPopupWindow && constrainY >= 0.0 &&
        (equalsText(a, "bottom") || equalsText(a, "bottom-local-center"))) {
        // The popup's bottom edge is put on constrainY: 500 with a height of 200 gives y 300. A
        // negative constrainY means no constraint.
        y = constrainY - h;
        if (CError* err = setAttrReal(CString("y"), y, false)) return QEL_PASS_NAMED(err, fullName);
    } else if (opener != nullptr && equalsText(a, "bottom-local-center")) {
        // Under its opener (the on-screen keyboard under the field typed into), the window stays
        // off the opener: where the work area ends below it, it goes above the opener, which
        // keeping it on the screen would otherwise cover.
        const double openerBottom = y;
        const double openerTop = openerBottom - totalOf(opener).h;
        platform::MonitorInfo info;
        const platform::Rect probe{roundToInt32(x), roundToInt32(openerTop), roundToInt32(x + w), roundToInt32(openerBottom)};
        // Goes above only if the window does not fit below and there is more room above. With a
        // work area from 0 to 1080, an opener from 970 to 1000 and a window 250 high, 1250 exceeds
        // 1080 and 970 is more than 80, so y becomes 720.
        if (platform::monitorFromRect(probe, info) && openerBottom + h > info.workArea.bottom &&
            openerTop - info.workArea.top > info.workArea.bottom - openerBottom) {
            y = openerTop - h;
            if (CError* err = setAttrReal(CString("y"), y, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    if (isMainWindow && !isChildWindow) {
        // Centred on the whole desktop.
        platform::Rect desktop;
        if (platform::getDesktopRect(desktop)) {
            x = (desktop.right - roundToInt32(w)) / 2;
            y = (desktop.bottom - roundToInt32(h)) / 2;
            if (CError* err = setAttrReal(CString("x"), x, false)) return QEL_PASS_NAMED(err, fullName);
            if (CError* err = setAttrReal(CString("y"), y, false)) return QEL_PASS_NAMED(err, fullName);
        }
    }
    return nullptr;
}

// Brings the sector map and the position up to date with the content size. With move false the
// native window is not touched: isMovePending records that a move is owed, and
// onUpdateWindowBounds carries it out if render() leaves the flag set.
CError* CWindowRenderer::alignWindow(bool move) {
    double w = 0.0, h = 0.0;
    getContentSize(w, h);
    if (!m_childsInitialised || w < 1.0 || h < 1.0) return nullptr;
    // Comes before the child test because a child window needs its sector map resized too, though
    // its position is fixed.
    if (CError* err = sectorMap->resize(rootView, w, h)) return QEL_PASS_NAMED(err, fullName);
    if (isChildWindow) return nullptr;
    // Repeated on each alignment so that a popup that changes its height keeps its bottom edge on
    // constrainY.
    if (isPopupWindow && constrainY >= 0.0) y = constrainY - h;
    if (rootView->getAttrBool("is-window-alignment-auto")) {
        if (CError* err = computeAlignedPosition()) return QEL_PASS_NAMED(err, fullName);
    }
    if (!move) {
        isMovePending = true;
        return nullptr;
    }
    isMovePending = false;
    moveNative(roundToInt32(x), roundToInt32(y), 0);
    return nullptr;
}

CError* CWindowRenderer::keepOnMonitor() {
    if (isChildWindow) return nullptr;
    platform::Rect s;
    if (outerWindow == 0 || platform::getWindowRect(outerWindow, s) != 0) return nullptr;
    platform::MonitorInfo info;
    if (!platform::monitorFromRect(s, info)) return nullptr;
    int32_t nx = 0, ny = 0;
    windowpos::clampToWorkArea(s, info.workArea, nx, ny);
    // Held while x and y are written so that attrPosition keeps the clamp shift. It is cleared
    // before the error is passed on; left set, it would make later moves keep an old shift.
    isClampingToMonitor = true;
    CError* err = nx != s.left ? setAttrReal(CString("x"), nx, true) : nullptr;
    if (err == nullptr && ny != s.top) err = setAttrReal(CString("y"), ny, true);
    isClampingToMonitor = false;
    if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
    // Adds up how far clamping moved the window: from 1700 to 1520 is -180. onWinposStoreTimer
    // subtracts it, 1520 + 180 = 1700, so the place the user chose is saved and not the clamped
    // one.
    clampShiftX += nx - s.left;
    clampShiftY += ny - s.top;
    return nullptr;
}

// Takes the position from the native window, overwriting x and y as well. If it cannot be read,
// the attributes get the values already held.
CError* CWindowRenderer::updateWindowOrigin() {
    platform::Rect s;
    if (window != 0 && platform::getWindowRect(window, s) == 0) {
        actualX = s.left;
        actualY = s.top;
        x = actualX;
        y = actualY;
    }
    if (CError* err = setAttrReal(CString("actual-x"), actualX, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("actual-y"), actualY, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("x"), x, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("y"), y, false)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::restoreWindowPosition() {
    if (!isWindowPositionStored || !rootView->getAttrBool("is-window-position-storing-enabled")) {
        return nullptr;
    }
    CWindowRenderer* owner = findOwnerRenderer();
    CString ownerId;
    if (owner != nullptr) {
        ownerId = owner->rootView->getAttrString("window-position-id");
        // An owner without an id is logged and the computed position stays, while a missing id of
        // the window itself is an error.
        if (ownerId.isEmpty()) {
            CString line("Parent window position ID is empty.");
            if (!fullName.isEmpty()) {
                append(line, " // ");
                append(line, fullName);
            }
            writeLogLine(line);
            return nullptr;
        }
    }
    const CString& ownId = rootView->getAttrString("window-position-id");
    if (ownId.isEmpty()) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CWindowRenderer_restoreWindowPosition_NoId Window position ID is empty.");
    }
    const CString name = windowpos::itemName(owner != nullptr, ownerId, ownId);
    const CString text = storeFor(isWindowPositionStoredGlobally).readString(name, CString());
    int32_t dx = 0, dy = 0;
    // With no usable stored offset the window keeps the position from the steps before.
    if (!windowpos::parseOffset(text, dx, dy)) return nullptr;
    // Without an owner window the offsets count from the screen origin.
    double baseX = 0.0, baseY = 0.0;
    if (owner != nullptr) {
        // The offsets count from the owner's present position, so its origin is read anew first. A
        // failure there is logged and the last known origin is used.
        logAndDrop(owner->updateWindowOrigin());
        baseX = owner->actualX;
        baseY = owner->actualY;
    }
    const double scale = layoutUiScale();
    // An owner at (300, 200), the offset "100 -30" and scale 1.5 give (450, 155).
    if (CError* err = setAttrReal(CString("x"), baseX + dx * scale, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("y"), baseY + dy * scale, true)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onWinposStoreTimer() {
    // Many moves between two ticks lead to one write, and a tick without a move writes nothing.
    if (!isPositionChanged) return nullptr;
    isPositionChanged = false;
    if (!isWindowPositionStored) return nullptr;
    CWindowRenderer* owner = findOwnerRenderer();
    const CString ownerId = owner != nullptr ? owner->rootView->getAttrString("window-position-id") : CString();
    const CString name = windowpos::itemName(owner != nullptr, ownerId,
                                             rootView->getAttrString("window-position-id"));
    double baseX = 0.0, baseY = 0.0;
    if (owner != nullptr) {
        logAndDrop(owner->updateWindowOrigin());
        baseX = owner->actualX;
        baseY = owner->actualY;
    }
    // Reads the real position, so the saved offset follows what the window system did and not what
    // was asked for.
    logAndDrop(updateWindowOrigin());
    // Undoes restoreWindowPosition: the clamp shift and the owner's origin come off, and
    // formatOffset divides by the scale.
    const CString text =
        windowpos::formatOffset(actualX - clampShiftX - baseX, actualY - clampShiftY - baseY, layoutUiScale());
    CMemoryWriteBuffer buffer;
    logAndDrop(buffer.writeString(text));
    CByteBuffer bytes;
    buffer.getData(bytes, false);
    storeFor(isWindowPositionStoredGlobally).writeValue(name, bytes, this, kChunkIdText);
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowBounds(CAttributeMap* parameters) {
    if (CError* err = alignWindow(false)) return QEL_PASS_NAMED(err, fullName);
    auto* isWinsize = parameters != nullptr ? parameters->find(CString("is-winsize")) : nullptr;
    if (isWinsize == nullptr || !isWinsize->value.getBool(false)) return nullptr;
    // Set again because alignWindow returns before setting it for a child window, which still has
    // to take its new size.
    isMovePending = true;
    if (CError* err = render()) return QEL_PASS_NAMED(err, fullName);
    if (isMovePending) {
        isMovePending = false;
        if (isChildWindow) {
            // A child is only resized; kPosNoMove leaves its place in the host alone.
            moveNative(0, 0, platform::kPosNoMove);
        } else {
            moveNative(roundToInt32(x), roundToInt32(y), 0);
        }
    }
    // Comes after the resize, since a window that has grown may now reach past the work area.
    if (CError* err = keepOnMonitor()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onUpdateWindowOrigin() {
    if (CError* err = updateWindowOrigin()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onConstrainWindow() {
    if (CError* err = keepOnMonitor()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowRenderer::onContentReady() {
    if (CError* err = showContent()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = render()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = keepOnMonitor()) return QEL_PASS_NAMED(err, fullName);
    CAttributeMap pointer;
    if (CWindowSharedData* shared = windowSharedData.get()) {
        // The new window is noted as topmost before the pointer move below, so isBelow already
        // ranks it above the other non-popup windows.
        noteOnTop(true);
        pointer.getOrInsertCStr("x").setReal(shared->hidInfo.x);
        pointer.getOrInsertCStr("y").setReal(shared->hidInfo.y);
    }
    // Replays the last known pointer position, because the window may have opened under a pointer
    // that is not moving.
    if (CError* err = onMouseMove(&pointer)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

// Goes from the window's root view to the view it hangs under, on to that view's root, and then to
// the renderer named in its "window" attribute. A break in this chain gives null, which
// createWindow treats as an error and the position code as having no owner.
CWindowRenderer* CWindowRenderer::findOwnerRenderer() {
    auto* ownRoot = dynamic_cast<CView*>(parent);
    if (ownRoot == nullptr) return nullptr;
    auto* opener = dynamic_cast<CView*>(ownRoot->parent);
    if (opener == nullptr) return nullptr;
    auto* openerRoot = dynamic_cast<CView*>(opener->rootView);
    if (openerRoot == nullptr) return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObject(openerRoot->getAttrString("window")));
}

void CWindowRenderer::noteOnTop(bool shownRaised) {
    CWindowSharedData* shared = windowSharedData.tryGet();
    // Popups lie above the other windows anyway; noting one would lose which of those is on top.
    if (shared == nullptr || isPopupWindow) return;
    // Under a capture every event comes to the capturing window wherever the pointer is.
    if (shownRaised || shared->captureButton == CWindowSharedData::kNoPointerCapture) shared->pointerWindowName = fullName;
}

bool CWindowRenderer::isBelow(CWindowRenderer* other) {
    // The stacking the window server shows, from what the editor knows without a native round
    // trip: popups (lists, menus, keyboards) lie above every other window; the window that got
    // the latest pointer event outside a capture lies above the other windows (the server sends
    // those to the window it shows on top under the pointer, whatever order they opened in);
    // otherwise a later registered window lies above an earlier one.
    if (outerWindow == 0) return true;
    if (other == nullptr || other->outerWindow == 0) return false;
    // If just one of the two is a popup, that one is on top and neither pointer nor opening order
    // counts.
    if (isPopupWindow != other->isPopupWindow) return other->isPopupWindow;
    CWindowSharedData* shared = windowSharedData.tryGet();
    if (shared == nullptr) return false;
    if (!isPopupWindow) {
        if (shared->pointerWindowName == other->fullName) return true;
        if (shared->pointerWindowName == fullName) return false;
    }
    // A window missing from the list keeps -1 and so ranks below the listed ones. In the order A,
    // B the indexes are 0 and 1, so A is below B; two unlisted windows compare equal and the
    // answer is false.
    int32_t mine = -1, theirs = -1;
    const std::vector<CString>& windows = shared->openWindows();
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i] == fullName) mine = static_cast<int32_t>(i);
        if (windows[i] == other->fullName) theirs = static_cast<int32_t>(i);
    }
    return mine < theirs;
}

}  // namespace qel
