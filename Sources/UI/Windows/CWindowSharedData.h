// CWindowSharedData: the shared window data of an interface tree, as far as views use it (pointer
// and keyboard state, popup requests and counter, hovered chain, scratch bitmaps). A headless
// stand-in that the window subsystem extends.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

class CLinearBitmap;
class CView;
class CWindowRenderer;

// Interface of the drags in progress: told after the program moved the pointer itself.
class CHIDInfoUpdateHandler {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    virtual void handleHIDInfoUpdate() = 0;
};

// Pointer and keyboard state (screen pixels).
struct CHIDInfo {
    double x = 0.0;
    double y = 0.0;
    double prevX = 0.0;
    double prevY = 0.0;
    uint32_t modifiers = 0;
    uint32_t buttons = 0;
    bool isPointerShown = true;
    std::vector<CHIDInfoUpdateHandler*> updateHandlers;  // not owned
};

// One queued popup request (the window opener creates the window later).
struct CPopupRequest {
    CString openerName;
    CString popupTag;
    CString windowName;
    CAttributeMap attributes;
    CString previousPopupName;
    bool showErrors = false;
};

// Type tag "ui:window-shared-data", object "ui.window-shared-data". GUI thread only.
class CWindowSharedData : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CWindowSharedData>(table); }

    // Queues a popup request; one per opener view and popup tag (a later one replaces it).
    CError* openWindow(const CString& openerName, const CString& popupTag,
                       const CString& windowName, const CAttributeMap& attributes,
                       const CString& previousPopupName, bool showErrors);
    // Top-most view under the screen point across the registered windows, or null; a view
    // whose redirect link resolves gives its target.
    CView* findViewAt(double screenX, double screenY, bool flag);
    // Keeps the hovered chain of the new topmost view and sends "mouse-exit", "mouse-enter"
    // and "mouse-top-exit" where the chain changed.
    CError* setMouseWindow(CView* view);

    void registerWindow(CWindowRenderer* renderer);
    void unregisterWindow(CWindowRenderer* renderer);
    // The registered window renderers in registration order.
    const std::vector<CWindowRenderer*>& openWindows() const { return m_windows; }

    // ---- Entries the window renderer uses (records of names; resolved on every use) ----
    void setMainWindow(CWindowRenderer* renderer);
    CWindowRenderer* getMainWindow() { return rendererNamed(mainWindowName); }
    // The open popup's opener view and window.
    void setOpener(CObject* opener, CWindowRenderer* popup);
    CWindowRenderer* getTopWindow() { return rendererNamed(popupWindowName); }
    CError* setHintView(CView* view, CWindowRenderer* renderer);
    CWindowRenderer* getFocusWindow() { return rendererNamed(focusWindowName); }
    // Moves the key focus (no renderer and no view: drops it).
    CError* setFocusView(CWindowRenderer* renderer, CView* view, bool isTab);
    CString mainWindowName;
    CString hintViewName;
    CString focusWindowName;
    CString interceptViewName;  // the view that intercepts the pointer during a press
    CWindowRenderer* rendererNamed(const CString& name);
    // ---- end of the renderer's entries ----

    CHIDInfo hidInfo;
    int32_t popupCounter = 0;
    std::vector<CPopupRequest> pendingPopups;
    CString popupOpenerName;
    CString popupWindowName;
    std::vector<CString> hoveredChain;  // full names, topmost first
    CLinearBitmap* layerBitmap = nullptr;   // scratch bitmaps; owned once drawing exists
    CLinearBitmap* morphBitmapA = nullptr;
    CLinearBitmap* morphBitmapB = nullptr;

private:
    std::vector<CWindowRenderer*> m_windows;
};

}  // namespace qel
