// CWindowRenderer: the window object of a window tree as the views see it (native handle,
// shown flag, origin, frame counter and the window events views run). A headless stand-in
// that the window subsystem replaces with the real renderer.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"

namespace qel {

class CView;
class CWindowSharedData;

// Seconds since the first render pass of the process; every render pass sets it after its
// "render" event. 0 before the first pass. GUI thread.
extern double uiClock;

// Type tag "ui:window-renderer"; a child of the root view, whose "window" attribute its init
// sets to the renderer's full name. GUI thread only.
class CWindowRenderer : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CWindowRenderer>(table); }
    static void buildClassTable(CClassTable* table);

    CError* init() override;
    void release() override;

    // Stores the native window's top-left corner as the origin and "actual-x"/"actual-y".
    CError* updateWindowOrigin();

    uint64_t nativeWindow = 0;  // none until the native window exists
    bool isShown = false;
    double originX = 0.0;
    double originY = 0.0;
    int32_t frameCounter = 0;
    // Screen position of the native window (what updateWindowOrigin reads).
    double screenX = 0.0;
    double screenY = 0.0;
    // How often each window event arrived (the headless backend's record).
    int32_t contentReadyCount = 0;
    int32_t boundsUpdateCount = 0;
    int32_t closeRequestCount = 0;
    int32_t focusLostCount = 0;
    int32_t popupCloseCount = 0;

    // ==== Input: pointer dispatch, keys, focus, activation and popups ==========================
    // (CWindowRendererInput.cpp, CWindowRendererKeys.cpp)
    virtual CError* onActivateWindow();
    virtual CError* onAutoClickTimer();
    virtual CError* onChangeKeyFocus(CAttributeMap* parameters);
    virtual CError* onCloseApp();
    virtual CError* onCloseWindow();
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
    virtual CError* onPerformCloseWindow();
    virtual CError* onPopupChanged(CAttributeMap* parameters);
    virtual CError* onPopupClose();
    virtual CError* onResetAutoClick();
    // Routes a key event to the key-focus view with the editing shortcuts applied, once per
    // event map: writes "is-key-taken" (1 when the key reached the focus view, else 0) into
    // the map, and a map that carries it already is not routed again. The window procedure
    // answers a key message with that value (NativeWindow.h, kMsgKeyDown).
    CError* routeKeyEvent(CAttributeMap* parameters, bool isPress);
    CError* handleKeyEvent(CAttributeMap* parameters, bool isPress);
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

    // Fields of the renderer's record that the input handlers use (the renderer's record
    // declares them; here until it lands).
    uint64_t window = 0;
    uint64_t outerWindow = 0;
    double actualX = 0.0;
    double actualY = 0.0;
    double autoClickTime = 0.0;
    double focusLostIgnoredUntil = 0.0;
    bool isHelperWindow = false;
    bool isChildWindow = false;
    bool isPointerInside = false;
    bool isPopupWindow = false;
    // Stand-ins of the renderer's operations until it lands.
    bool isBelow(CWindowRenderer* other);
    void hideContent(bool stopTimers);
    // ==== end of input ===========================================================================

private:
    CWindowSharedData* m_sharedData = nullptr;
};

}  // namespace qel
