// CWindowRenderer: one native window of the editor: its creation, placement and stored
// position, the render pass into the root view's tiled back buffer, paint, and the named
// events into which the window procedure translates native messages.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/NativeWindow.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"

namespace qel {

class CGlobalSettings;
struct CLayoutRect;
struct SectorClip;
class CSectorMap;
class CTimer;
class CView;
class CWindowSharedData;

// Seconds since the first render pass of the process: every pass sets it to the platform
// clock (milliseconds / 1000) minus its value at the first pass, after the pass's "render"
// event, so that "render" listeners see the time of the previous pass. 0 before the first
// pass. Process-wide, shared by the editors of every instance: written by their render passes
// and read by their views on whatever thread a host drives each editor, or changes an
// instance's parameters and programs from, hence atomic (a plain load or store of a double).
extern std::atomic<double> uiClock;
// Tests: forgets the clock's origin, so that the next pass starts the clock at 0 again.
void resetUiClockForTesting();

// The pure arithmetic of window placement and stored positions (tested on tables).
namespace windowpos {

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// The eight alignments; false for any other text (exact match only).
bool isValidAlignment(const CString& alignment);

// The aligned position for alignment A (valid): wx, wy the requested position, pointer the
// pointer position, opener / openerRoot / own the total rectangles of the opener view, the
// opener's root view and this window's root view. hasOpener false: only "bottom" and
// "cursor" give positions, every other alignment keeps (wx, wy). setX / setY tell which
// coordinates the row changes.
void alignedPosition(const CString& alignment, double wx, double wy, double pointerX,
                     double pointerY, bool hasOpener, const Rect& opener, const Rect& openerRoot,
                     const Rect& own, double& x, double& y, bool& setX, bool& setY);

// Keeps a window rectangle (left, top, width, height) inside a work area; the window's left
// (top) edge when it is wider (taller) than the area.
void clampToWorkArea(const platform::Rect& window, const platform::Rect& workArea, int32_t& x,
                     int32_t& y);

// "winpos-" + (ownerId + "-" when there is an owner) + ownId.
CString itemName(bool hasOwner, const CString& ownerId, const CString& ownId);
// The stored text of an offset in screen pixels: each divided by the (sanitised) UI scale and
// rounded half away from zero, joined by one blank ("50 -15" at scale 1 is "50 -15"; offsets
// under 0.5 unscaled pixels are "0", without sign).
CString formatOffset(double dx, double dy, double scale);
// Splits a stored text at runs of blanks into exactly two non-empty parts and reads each as an
// integer (a part that is no number counts as 0); false otherwise.
bool parseOffset(const CString& text, int32_t& dx, int32_t& dy);

}  // namespace windowpos

// The clip of a sector with a valid static layer, in tile pixels: the dirty rectangle's whole
// pixels (floor of the origin, floor of the size + 1), relative to sector (column, row) and cut
// to the 128 x 128 tile. (130.5, 10.2, 5, 5) in sector (1, 0) gives (2, 10, 6, 6).
void renderClip(const CLayoutRect& dirty, int32_t column, int32_t row, SectorClip& clip);

// Type tag "ui:window-renderer"; the child "window-renderer" of a window's root view.
//
// Threads: GUI thread only (the window procedure, window timers and the host's idle and wheel
// calls arrive there; init refuses any other thread). No lock.
//
// Steady state: once the window has painted once, a render pass and a paint allocate nothing.
class CWindowRenderer : public CObject {
public:
    CWindowRenderer();
    ~CWindowRenderer() override;

    static CObject* create(CClassTable* table) { return createObject<CWindowRenderer>(table); }
    // "release-child-bridged", the attribute handlers "x" and "y" and the 28 window events.
    static void buildClassTable(CClassTable* table);

    // ---- Life cycle (CWindowRenderer.cpp) --------------------------------------------------
    CError* init() override;
    CError* applyDeferredAttributes() override;
    CError* initChilds() override;
    void detachFromParent() override;

    // ---- Placement and stored positions (CWindowRendererPlacement.cpp) ---------------------
    // Handler of "x" and "y": takes both as integers into x, y and moves the window.
    virtual CError* attrPosition();
    CError* createWindow(double width, double height);
    CError* alignWindow(bool move);
    CError* computeAlignedPosition();
    CError* keepOnMonitor();
    CError* restoreWindowPosition();
    // A tool window about to open at (x, y) with this size moves down until it covers the
    // title bar of no other tool window, so that each stays reachable for dragging.
    CError* keepTitlesUncovered(double width, double height);
    CError* showContent();
    // Re-reads the native window's screen position into actualX/Y, x/y and their attributes.
    // Before the window exists (or after it is gone) the last values stay.
    CError* updateWindowOrigin();
    // The stacking order the window server shows, kept here only: true when this window lies
    // below the other one. noteOnTop records the window the server shows on top under the
    // pointer: one that gets a pointer event outside a capture, or (`shownRaised`) one just
    // shown raised, even while a capture keeps the pointer's events at another window.
    bool isBelow(CWindowRenderer* other);
    void noteOnTop(bool shownRaised);
    // The renderer of the window of the view that opened this window, or null.
    CWindowRenderer* findOwnerRenderer();

    // ---- Render pass, idle and paint (CWindowRendererRender.cpp) ---------------------------
    CError* render();
    void idle();
    // The host's wheel call; always 1.
    int32_t onHostWheel(bool isNegative);
    void getContentSize(double& width, double& height);
    void hideContent(bool stopTimers);

    // ---- Event handlers, in class-table order ----------------------------------------------
    virtual CError* onActivateWindow();
    virtual CError* onAutoClickTimer();
    virtual CError* onChangeKeyFocus(CAttributeMap* parameters);
    virtual CError* onCloseApp();
    virtual CError* onCloseWindow();
    virtual CError* onConstrainWindow();
    virtual CError* onContentReady();
    virtual CError* onDeactivateTimer();
    virtual CError* onDeactivateWindow();
    virtual CError* onFocusLost();
    virtual CError* onKeyPress(CAttributeMap* parameters);
    virtual CError* onKeyRelease(CAttributeMap* parameters);
    virtual CError* onMouseButton(CAttributeMap* parameters);
    virtual CError* onMouseExit();
    virtual CError* onMouseMove(CAttributeMap* parameters);
    virtual CError* onMouseWheel(CAttributeMap* parameters);
    virtual CError* onMouseXButton(CAttributeMap* parameters);
    virtual CError* onPaint(CAttributeMap* parameters);
    virtual CError* onPerformCloseWindow();
    virtual CError* onPopupChanged(CAttributeMap* parameters);
    virtual CError* onPopupClose();
    virtual CError* onRenderTimer();
    virtual CError* onResetAutoClick();
    virtual CError* onUpdateWindowBounds(CAttributeMap* parameters);
    virtual CError* onUpdateWindowOrigin();
    virtual CError* onWinposStoreTimer();

    // ---- The record, in declaration order --------------------------------------------------
    platform::WindowHandle outerWindow = 0;   // host's window (child) or own window
    platform::PaintContext* paintDC = nullptr;  // the paint in progress
    bool isPointerTracked = false;
    platform::WindowHandle window = 0;        // 0 before creation and after destruction
    double autoClickTime = 0.0;
    CTimer* autoClickTimer = nullptr;         // borrowed children
    double constrainY = 0.0;
    CTimer* deactivateTimer = nullptr;
    CTarget<CGlobalSettings*> globalSettings;
    double focusLostIgnoredUntil = 0.0;
    bool isHelperWindow = false;
    bool isChildWindow = false;
    bool isMainWindow = false;
    bool isPointerInside = false;
    bool isPluginVst = false;
    bool isPopupWindow = false;
    bool isContentShown = false;
    bool isMovePending = false;
    bool isWindowPositionStored = false;
    bool isWindowPositionStoredGlobally = false;
    bool isPositionChanged = false;
    // How far keepOnMonitor moved the window into its work area since it was last placed
    // otherwise (screen pixels). The stored position leaves it out: a place clamped to the
    // screen at one size or scale is not the place to restore at another.
    double clampShiftX = 0.0;
    double clampShiftY = 0.0;
    bool isClampingToMonitor = false;
    int32_t frameCounter = 0;
    CTimer* renderTimer = nullptr;
    CView* rootView = nullptr;
    CSectorMap* sectorMap = nullptr;          // owned by the root view
    CString uniqueName;
    double actualX = 0.0;
    double actualY = 0.0;
    double windowX = 0.0;
    double windowY = 0.0;
    double x = 0.0;
    double y = 0.0;
    CTarget<CWindowSharedData*> windowSharedData;
    CTarget<CTimer*> winposStoreTimer;
    // The parameters of "paint", refilled for every paint (same keys, so no allocation).
    CAttributeMap paintParameters;

    // ==== Input: pointer dispatch, keys, focus, activation and popups ==========================
    // (CWindowRendererInput.cpp, CWindowRendererKeys.cpp)
    // Routes a key event to the key-focus view with the editing shortcuts applied, once per
    // event map: writes "is-key-taken" (1 when the key reached the focus view, else 0) into
    // the map, and a map that carries it already is not routed again. The window procedure
    // answers a key message with that value (NativeWindow.h, kMsgKeyDown). A focus view that
    // writes "is-key-taken" 0 into its own event hands the key back: a press then goes to
    // runWindowKey, as when no view holds the focus.
    CError* routeKeyEvent(CAttributeMap* parameters, bool isPress);
    CError* handleKeyEvent(CAttributeMap* parameters, bool isPress);
    // A key pressed while no view holds the key focus: the keys a window itself uses
    // (Escape closes, Enter confirms); `taken` tells whether it used it.
    CError* runWindowKey(CWindowSharedData& shared, int32_t keyCode, bool& taken);
    // The key code after the shortcut rules: with Ctrl only A, X, C, V, Z, Y (either case)
    // and Insert pass (as 0x7F14 to 0x7F19, Insert as copy); then with Shift, Insert is paste
    // and undo is redo. 0 (and 0x7F0F, 0x7F10) means the key is dropped.
    static int32_t editingKeyCode(int32_t keyCode, bool ctrl, bool shift);
    // One button event delivered to the target view (press or release), then the layout pass
    // and the hover and hint updates at the pointer.
    CError* deliverButton(CView* target, CAttributeMap* parameters, int32_t button, bool down);
    // Whether a view is a text view (the text views install the test; none: no view is one).
    static void setTextViewTest(bool (*test)(CView* view));
    static bool isTextView(CView* view);
    // ==== end of input ===========================================================================

private:
    bool m_childsInitialised = false;  // initChilds has run (placement waits for it)
    // Binds a timer child by relative path with the checks of findObjectChecked.
    CError* bindTimer(CTimer*& out, const char* path);
    // The tree root's "ParentWindow" as a native window (0 when absent).
    platform::WindowHandle hostWindow();
    // Runs SetWindowPos-like moves with the flags 0x714 (plus extra).
    void moveNative(int32_t left, int32_t top, uint32_t extraFlags);
};

}  // namespace qel
