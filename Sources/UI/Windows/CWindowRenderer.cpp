// CWindowRenderer: class table, initialisation, detachment and the pointer-exit handler.
#include "Sources/UI/Windows/CWindowRenderer.h"

#include "Platform/Platform.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/States/CGlobalSettings.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Windows/RoundHalfAway.h"

namespace qel {

// Connects the window renderer's named events and its position attributes to their handlers, and
// takes the renderer through its start and its detachment. Events run by name, among them those
// made from native messages, reach the member functions through small adapters stored in the class
// table. init ties the renderer to its root view and registers it with the window shared data;
// initChilds then binds the timers, using flags that init has read, so init must come first.
// detachFromParent undoes the registration. The clock defined here is shared: the window opener
// measures its waiting times with it.
std::atomic<double> uiClock{0.0};

namespace {

// The cast is unchecked, so the adapters below may only be registered in the class table of
// CWindowRenderer or a class derived from it.
CWindowRenderer* self(CObject* object) { return static_cast<CWindowRenderer*>(object); }

// The member function is a template argument, so each handler gets a plain function of its own
// whose address the table can hold.
template <CError* (CWindowRenderer::*Handler)()>
CError* plainEvent(CObject* object) {
    if (CError* err = (self(object)->*Handler)()) return QEL_PASS(err);
    return nullptr;
}

template <CError* (CWindowRenderer::*Handler)(CAttributeMap*)>
CError* paramsEvent(CObject* object, CAttributeMap* parameters) {
    if (CError* err = (self(object)->*Handler)(parameters)) return QEL_PASS(err);
    return nullptr;
}

// Gives an event an entry that succeeds without doing anything, for names that may be run but need
// no work here.
CError* acceptedEvent(CObject*) { return nullptr; }

// Shared by "x" and "y"; the new value is not passed on, so attrPosition has to handle a change of
// either one.
CError* onAttrPosition(CObject* object, CAttributeValue*) {
    if (CError* err = self(object)->attrPosition()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CWindowRenderer::CWindowRenderer() = default;

CWindowRenderer::~CWindowRenderer() = default;

// The base entries go in first, then this class adds its own. A new handler needs a line here, and
// its name must match the one used by whoever runs the event, such as "mouse-move" in
// translateWindowMessage.
void CWindowRenderer::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setAttrHandler("x", &onAttrPosition);
    table->setAttrHandler("y", &onAttrPosition);
    using R = CWindowRenderer;
    table->setEvent("activate-window", &plainEvent<&R::onActivateWindow>);
    table->setEvent("auto-click-timer", &plainEvent<&R::onAutoClickTimer>);
    table->setEventParams("change-key-focus", &paramsEvent<&R::onChangeKeyFocus>);
    table->setEvent("close-app", &plainEvent<&R::onCloseApp>);
    table->setEvent("close-window", &plainEvent<&R::onCloseWindow>);
    table->setEvent("constrain-window", &plainEvent<&R::onConstrainWindow>);
    table->setEvent("content-ready", &plainEvent<&R::onContentReady>);
    table->setEvent("deactivate-timer", &plainEvent<&R::onDeactivateTimer>);
    table->setEvent("deactivate-window", &plainEvent<&R::onDeactivateWindow>);
    table->setEvent("focus-lost", &plainEvent<&R::onFocusLost>);
    table->setEventParams("key-press", &paramsEvent<&R::onKeyPress>);
    table->setEventParams("key-release", &paramsEvent<&R::onKeyRelease>);
    table->setEventParams("mouse-button", &paramsEvent<&R::onMouseButton>);
    table->setEvent("mouse-button-reset", &acceptedEvent);
    table->setEvent("mouse-exit", &plainEvent<&R::onMouseExit>);
    table->setEventParams("mouse-move", &paramsEvent<&R::onMouseMove>);
    table->setEventParams("mouse-wheel", &paramsEvent<&R::onMouseWheel>);
    table->setEventParams("mouse-xbutton", &paramsEvent<&R::onMouseXButton>);
    table->setEventParams("paint", &paramsEvent<&R::onPaint>);
    table->setEvent("perform-close-window", &plainEvent<&R::onPerformCloseWindow>);
    table->setEventParams("popup-changed", &paramsEvent<&R::onPopupChanged>);
    table->setEvent("popup-close", &plainEvent<&R::onPopupClose>);
    table->setEvent("popup-position-timer", &acceptedEvent);
    table->setEvent("render-timer", &plainEvent<&R::onRenderTimer>);
    table->setEvent("reset-auto-click", &plainEvent<&R::onResetAutoClick>);
    table->setEventParams("update-window-bounds", &paramsEvent<&R::onUpdateWindowBounds>);
    table->setEvent("update-window-origin", &plainEvent<&R::onUpdateWindowOrigin>);
    table->setEvent("winpos-store-timer", &plainEvent<&R::onWinposStoreTimer>);
}

// The steps build on each other: the root view supplies the sector map, the unique name and the
// settings, and the shared data must be found before the window can register. The first failure
// ends the start with an error.
CError* CWindowRenderer::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    frameCounter = 0;
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.isRequired = true;
    windowSharedData.init(this, CString("ui.window-shared-data"), CString(), nullptr, CString());
    windowSharedData.isRequired = true;
    isPointerInside = false;
    isMovePending = false;
    isPluginVst = getAttrBool("is-plugin-vst");
    isMainWindow = getAttrBool("is-main-window");

    // The parent must be a CView; a missing parent and one of another type both end in the error
    // below.
    rootView = dynamic_cast<CView*>(parent);
    if (rootView == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CWindowRenderer_init_NoRootView Unable to find root view.");
    }
    // Publishes this renderer's name on the root view, where other code such as
    // CWindowOpener::openFromTemplate looks it up to reach the window.
    if (CError* err = rootView->setAttribute(CString("window"), fullName, true)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    // Read from the attribute map itself: a value that does not convert gives 0.
    constrainY = rootView->getAttrDouble("constrain-y");
    sectorMap = rootView->sectorMap;
    if (sectorMap == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CWindowRenderer_init_NoSectorMap Unable to find sector map.");
    }
    uniqueName = rootView->getAttrString("unique-name");
    CWindowSharedData* shared = windowSharedData.get();
    if (shared == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CWindowRenderer_init_NoSharedData Unable to find window shared data.");
    }
    // From here on the shared data knows this window; detachFromParent takes it out again, also
    // when a later step of init fails and the object is then detached.
    if (CError* err = shared->registerWindow(this)) return QEL_PASS_NAMED(err, fullName);

    int32_t ownerThread = 0;
    // An event owner must exist and belong to the calling thread, so init fails when it runs on a
    // different thread.
    if (findEventOwner(&ownerThread, nullptr) == nullptr ||
        ownerThread != static_cast<int32_t>(platform::currentThreadId())) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CWindowRenderer_init_NoBridge Unable to locate a suitable event bridge.");
    }

    windowX = roundToInt32(rootView->getAttrDouble("window-x"));
    windowY = roundToInt32(rootView->getAttrDouble("window-y"));
    // The fields and the "x" and "y" attributes all start from the same rounded position; a
    // "window-x" of 99.6 gives 100 in each.
    x = windowX;
    y = windowY;
    if (CError* err = setAttrReal(CString("x"), windowX, false)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = setAttrReal(CString("y"), windowY, false)) return QEL_PASS_NAMED(err, fullName);

    isHelperWindow = rootView->getAttrBool("is-helper-window");
    isPopupWindow = rootView->getAttrBool("is-popup-window");
    if (isPopupWindow) {
        const CString& openerPath = rootView->getAttrString("opener");
        // A popup without an opener, or whose opener is not found, is still recorded, with a null
        // opener.
        CObject* opener = openerPath.isEmpty() ? nullptr : findObject(openerPath);
        shared->setOpener(opener, this);
    }
    isWindowPositionStored = rootView->getAttrBool("is-window-position-stored");
    isWindowPositionStoredGlobally = rootView->getAttrBool("is-window-position-stored-globally");
    return nullptr;
}

CError* CWindowRenderer::applyDeferredAttributes() {
    if (CError* err = CObject::applyDeferredAttributes()) return QEL_PASS_NAMED(err, fullName);
    // The flag was read in init; the shared data learns of the main window only once the base
    // class has applied the deferred attributes without error.
    if (isMainWindow) {
        if (CWindowSharedData* shared = windowSharedData.get()) shared->setMainWindow(this);
    }
    return nullptr;
}

// Writes out only on success, so a failed lookup leaves the caller's timer pointer as it was.
CError* CWindowRenderer::bindTimer(CTimer*& out, const char* path) {
    CTimer* found = nullptr;
    if (CError* err = findObjectChecked(found, CString(path))) return QEL_PASS_NAMED(err, fullName);
    out = found;
    return nullptr;
}

CError* CWindowRenderer::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    // The timer is required only when auto-click is in use: with a timeout of 0 or less, a missing
    // timer is no error and autoClickTimer is left alone.
    if (rootView != nullptr && rootView->getAttrDouble("auto-click-timeout") > 0.0) {
        if (CError* err = bindTimer(autoClickTimer, ".auto-click-timer")) return QEL_PASS_NAMED(err, fullName);
    }
    if (isPopupWindow) {
        if (CError* err = bindTimer(deactivateTimer, ".deactivate-timer")) return QEL_PASS_NAMED(err, fullName);
    }
    if (CError* err = bindTimer(renderTimer, ".render-timer")) return QEL_PASS_NAMED(err, fullName);
    if (isWindowPositionStored) {
        winposStoreTimer.init(this, CString(".winpos-store-timer"), CString(), nullptr, CString());
        winposStoreTimer.isRequired = true;
        // Each tick of this timer comes back as the "winpos-store-timer" event, which the class
        // table leads to onWinposStoreTimer.
        winposStoreTimer.listenEvent(CString("tick"), CString("winpos-store-timer"));
    }
    // Set last, so it tells that every timer needed was bound; an early return skips it.
    m_childsInitialised = true;
    return nullptr;
}

// Unregistering and hiding the content come before the base call, while the renderer still has its
// parent. Without shared data only the unregistering is skipped.
void CWindowRenderer::detachFromParent() {
    // Detaching cannot fail: what the registry reports is logged and dropped.
    if (CWindowSharedData* shared = windowSharedData.tryGet()) {
        if (CError* err = shared->unregisterWindow(this)) {
            reportError(err);
            CError::destroy(err);
        }
    }
    hideContent(false);
    CObject::detachFromParent();
}

// Reads the digits from left to right: "466" goes through 4 and 46 to 466. Returns 0 when there is
// no root or the text is empty.
platform::WindowHandle CWindowRenderer::hostWindow() {
    // The editor stores the host's window as the decimal text of a pointer-sized value.
    if (root == nullptr) return 0;
    const CString& text = root->getAttrString("ParentWindow");
    uint64_t value = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        const int32_t c = text.charAt(i);
        // One character that is not a digit voids the whole text: "12x" gives 0, not 12.
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace qel
