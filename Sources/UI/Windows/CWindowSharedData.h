// CWindowSharedData ("ui:window-shared-data"): the one object per editor that knows all its
// windows: the window registry, the main window, the current popup and its opener, modal
// blocking and the hand-over of open and close requests; and the pointer, key focus and hint
// state of the editor.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"
#include "Sources/Core/CTarget.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Windows/CHIDInfo.h"

namespace qel {

class CView;
class CWindowCloser;
class CWindowOpener;
class CWindowRenderer;

// The object "ui.window-shared-data" with its children "window-closer" and "window-opener".
// Windows and views are kept by full name and resolved again at every use, never by pointer:
// a destroyed window or view simply stops resolving. GUI thread of its editor only; no lock
// (except the process-wide list of shared window data, which has its own).
class CWindowSharedData : public CObject {
public:
    static CObject* create(CClassTable* table) { return createObject<CWindowSharedData>(table); }
    // CObject's entries, then the attribute "is-show-hints".
    static void buildClassTable(CClassTable* table);

    // ---- Object operations -------------------------------------------------------------------
    // CObject's step, then joins the process-wide list and binds the closer and opener links
    // (".window-closer", ".window-opener", both required).
    CError* initChilds() override;
    // Leaves the process-wide list, then CObject's step.
    void release() override;
    // Virtual operation after CObject's: "is-show-hints" (false when it does not convert).
    virtual CError* attrIsShowHints(CAttributeValue* value);

    // ---- Window registry ---------------------------------------------------------------------
    // Appends the renderer's full name (again when already there), then re-evaluates modal
    // blocking.
    CError* registerWindow(CWindowRenderer* renderer);
    // Removes the first entry with the renderer's name, re-evaluates modal blocking, hands the
    // hint over when the renderer showed it and, when the renderer is the main window, forgets
    // the main window.
    CError* unregisterWindow(CWindowRenderer* renderer);
    // Sets "is-blocked" on every registered root view: 0 for the last registered modal window
    // ("is-modal-window") and the windows whose root views lie inside its root view, 1 for the
    // others; 0 everywhere without a modal window. With a modal window the hint and the pointer
    // tracking are cleared. An entry that no longer resolves to a renderer fails it.
    CError* updateModalBlocking();
    void setMainWindow(CWindowRenderer* renderer);
    // The getters resolve their name again; null when it names nothing of the wanted class.
    CWindowRenderer* getMainWindow();
    // Records the current popup's opener view and window renderer (null: empty name).
    void setOpener(CObject* opener, CWindowRenderer* popup);
    CWindowRenderer* getTopWindow();
    // The modal window that blocks the others (the last registered one whose root view has
    // "is-modal-window"), or null.
    CWindowRenderer* getModalWindow();
    // The root view of the top window, or null.
    CView* getTopWindowView();
    // The registered window renderers' full names, in order of registration.
    const std::vector<CString>& openWindows() const { return windowRegistry; }

    // ---- Opening and closing -----------------------------------------------------------------
    // Hands the request unchanged to the window opener (CWindowOpener::queueRequest); nothing
    // when the opener link does not resolve.
    CError* openWindow(const CString& openerName, const CString& popupTag,
                       const CString& windowName, const CAttributeMap& attributes,
                       const CString& previousPopupName, bool showErrors);
    // Opens a close request at the window closer for the renderer and lists the root views
    // that must agree: of every registered window whose root view is the closing window's or
    // lies inside it, newest first, the modal ones, then the others; then starts it. Nothing
    // when the closer link does not resolve.
    CError* closeWindow(CWindowRenderer* renderer);
    // Holds an open request (as openWindow takes it) until the root view named waitFor closes,
    // behind the requests that wait for it already. At most kMaxQueuedPopups wait: a request
    // beyond that drops the oldest waiting one.
    static constexpr size_t kMaxQueuedPopups = 16;
    void queuePopup(const CString& waitFor, const CString& openerName, const CString& popupTag,
                    const CString& windowName, const CAttributeMap& attributes, bool showErrors);
    // The root view named closedRoot is closing: the oldest request that waited for it opens,
    // and the others that waited for it wait for the window that request opens.
    CError* openQueuedPopup(const CString& closedRoot);

    // ---- Process-wide list of shared window data (one entry per open editor) --------------
    static platform::RecursiveMutex& sharedDataListLock();
    // Take sharedDataListLock() around every use.
    static std::vector<CWindowSharedData*>& sharedDataList();


    CHIDInfo hidInfo;
    // The scratch bitmaps every view of the editor draws through: the opacity layer and the
    // outgoing and incoming halves of a cross-fade. Empty until the first use, where a copy of
    // the tile gives them its size.
    CLinearBitmap layerBitmap;
    CLinearBitmap morphBitmapA;
    CLinearBitmap morphBitmapB;

    // ---- Window side: registry, popup and links --------------------------------------------
    bool isShowHints = true;                // "is-show-hints"
    CString mainWindowName;                 // the editor's main window renderer
    int32_t popupCounter = 0;               // a view asking for a popup adds 1 and uses it
    CString openerViewName;                 // the view that opened the current popup
    CString topWindowName;                  // the current popup's window renderer
    CTarget<CWindowCloser*> windowCloser;   // ".window-closer"
    CTarget<CWindowOpener*> windowOpener;   // ".window-opener"
    std::vector<CString> windowRegistry;    // registered renderers' full names, oldest first
    struct QueuedPopup {
        CString waitFor;                    // the root view whose closing opens this request
        CString openerName;
        CString popupTag;
        CString windowName;
        CAttributeMap attributes;
        bool showErrors = false;
    };
    std::vector<QueuedPopup> queuedPopups;  // oldest first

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
    // A press in the window left no view with the key focus: the window takes the keys of
    // the windowing system itself (for the keys windows use: Escape, Enter), and keys it does
    // not use go on to the host. Popups (lists, menus, keyboards) leave the keys where they are.
    void takeWindowKeys(CWindowRenderer* window);
    // The keys of the windowing system are with one of this editor's registered windows (the
    // user is in the editor, not in the host).
    bool holdsWindowKeys();
    // The window that took the last focus-moving press.
    void setClickWindow(CWindowRenderer* window);
    CWindowRenderer* getClickWindow();
    // Shows the view's hint in the status view of the window (its own window when null).
    CError* setHintView(CView* view, CWindowRenderer* window);
    // Writes the hint text into the hint window's status view again.
    CError* refreshHint();
    // The window that shows the hint is going: a popup without a status line of its own wrote
    // into its opener's, which then shows the hint of the view under the pointer in the
    // opener's window, or nothing; any other window's hint is forgotten.
    CError* handOverHint(CWindowRenderer* closing);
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
    static constexpr int32_t kNoPointerCapture = '?';
    int32_t captureButton = kNoPointerCapture;  // the button that holds the pointer capture
    CString pendingMouseViewName;
    CString clickWindowName;
    // The renderer whose native window got the latest pointer event outside a capture: the
    // window server sends those to the window it shows on top under the pointer, so where
    // windows overlap this one is the one seen there, whatever order they opened in.
    CString pointerWindowName;
    // The native window the key window was installed for by this editor: released when the
    // focus moves on, also after that window's renderer is gone.
    uint64_t keyWindow = 0;
    // ==== end of pointer, key focus, click window and hints ====================================

private:
    // The root view of a registered entry (the renderer's parent), checked: the lookup errors
    // of a name that is not a window renderer.
    CError* resolveRegistered(const CString& name, CWindowRenderer*& renderer, CView*& root);
    // Stores "is-blocked" on a root view through the attribute path (handler, observers).
    static CError* setBlocked(CView* root, bool blocked);
    // What a modal window clears: the hint and the pointer tracking (hover chain).
    CError* clearPointerTracking();
};

}  // namespace qel
