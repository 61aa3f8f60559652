// CWindowSharedData: the shared window data of an interface tree, as far as views use it (pointer
// and keyboard state, popup requests and counter, hovered chain, scratch bitmaps). A headless
// stand-in that the window subsystem extends.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/UI/Windows/CHIDInfo.h"

namespace qel {

class CLinearBitmap;
class CView;
class CWindowRenderer;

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
    void registerWindow(CWindowRenderer* renderer);
    void unregisterWindow(CWindowRenderer* renderer);
    // The registered window renderers in registration order.
    const std::vector<CWindowRenderer*>& openWindows() const { return m_windows; }

    CHIDInfo hidInfo;
    int32_t popupCounter = 0;
    std::vector<CPopupRequest> pendingPopups;
    CString popupOpenerName;
    CString popupWindowName;
    CLinearBitmap* layerBitmap = nullptr;   // scratch bitmaps; owned once drawing exists
    CLinearBitmap* morphBitmapA = nullptr;
    CLinearBitmap* morphBitmapB = nullptr;

    // Window side used by the input handlers (a stand-in until the registry's side lands).
    void setMainWindow(CWindowRenderer* renderer);
    CWindowRenderer* getMainWindow();
    void setOpener(CObject* opener, CWindowRenderer* popup);
    CWindowRenderer* getTopWindow();
    CView* getTopWindowView();
    // Stand-in of the close protocol: closes at once.
    CError* closeWindow(CWindowRenderer* renderer);
    CString mainWindowName;

    // ==== Pointer, key focus, click window and hints (CWindowSharedDataInput.cpp) ============
    // Views and windows are kept by full name and resolved again at every use.

    // The view under a screen point: the top-most registered, unblocked window that contains
    // it (outside its frame band), then that window's sector map (hint mode: the nearest view
    // with a hint). Null when none.
    CView* findViewAt(double screenX, double screenY, bool hintMode);
    // Makes the view the innermost entry of the hover chain: "mouse-exit" on the views left,
    // "mouse-enter" on the enabled views entered (innermost first), "mouse-top-exit" on the
    // new chain's ancestors. A call made while one runs is served when it ends (newest view).
    CError* setMouseView(CView* view);
    // Moves the key focus: "blur" on the old view and the key window released, "focus" (with
    // "is-tab") on a focusable, enabled new view and the key window installed for the
    // window's native window. Window and view are null together to drop the focus.
    CError* setFocusView(CWindowRenderer* window, CView* view, bool isTab);
    // The window that took the last focus-moving press.
    void setClickWindow(CWindowRenderer* window);
    CWindowRenderer* getClickWindow();
    // Shows the view's hint in the status view of the window (its own window when null).
    CError* setHintView(CView* view, CWindowRenderer* window);
    // Writes the hint text into the hint window's status view again.
    CError* refreshHint();
    CError* attrIsShowHints(CAttributeValue* value);
    // The pointer entries of the renderer's dispatch (null stores the empty name).
    void setPressedView(CView* view);
    void setInterceptView(CView* view);
    // The key-focus view, or null.
    CView* getFocusView();
    // The view or renderer a stored name designates now, or null.
    CView* viewNamed(const CString& name);
    CWindowRenderer* windowNamed(const CString& name);

    CString pressedViewName;
    CString focusViewName;
    CString focusWindowName;
    CString hintViewName;
    CString hintWindowName;
    std::vector<CString> hoverChain;  // innermost first, up to the root view
    CString interceptViewName;
    bool mouseUpdateBusy = false;
    bool mouseUpdatePending = false;
    bool focusUpdateBusy = false;
    bool showHints = true;
    int32_t captureButton = '?';
    CString pendingMouseViewName;
    CString clickWindowName;
    // The native window the key window was installed for by this editor: released when the
    // focus moves on, also after that window's renderer is gone.
    uint64_t keyWindow = 0;
    // ==== end of pointer, key focus, click window and hints ====================================

private:
    std::vector<CWindowRenderer*> m_windows;
};

}  // namespace qel
