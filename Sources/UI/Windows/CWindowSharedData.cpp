// CWindowSharedData: window registry, modal blocking, popup records, opening and closing; hit
// tests across windows and the hovered chain.
#include "Sources/UI/Windows/CWindowSharedData.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Windows/CWindowCloser.h"
#include "Sources/UI/Windows/CWindowOpener.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// Keeps track of an editor's windows by full name and looks the objects up at each use.
// windowRegistry runs from the oldest window to the newest, and the modal search and the closing
// order depend on that. Each registration or removal recomputes which root views are blocked.
// Opening and closing are handed to the opener and closer children linked in initChilds, while
// queued popups wait under the root name of the window that has to close before them.
constexpr char kSharedDataHeader[] = "Sources/UI/CWindowSharedData";

// The root view of a window: the renderer's parent, as a view.
CView* rootOf(CWindowRenderer* renderer) {
    return renderer != nullptr ? dynamic_cast<CView*>(renderer->parent) : nullptr;
}

// True when the view is the root view named root or lies inside it (its full name begins with
// root's full name followed by ".").
bool isSelfOrInside(const CView* view, const CView* root) {
    // Neither pointer may be null. Identity needs its own test, since a name never begins with
    // itself plus a dot: "main.ask" lies inside "main", while "main" and "main2" do not.
    return view == root || view->isDescendantOf(root->fullName);
}

}  // namespace

void CWindowSharedData::buildClassTable(CClassTable* table) {
    using C = CWindowSharedData;
    CObject::buildClassTable(table);
    table->setAttrHandler("is-show-hints", &attrThunk<C, &C::attrIsShowHints, kSharedDataHeader, 445>);
}

// One lock and one list serve all instances in the process. sharedDataList returns a bare
// reference, so a caller holds this lock for as long as it uses the list, not just while fetching
// it.
platform::RecursiveMutex& CWindowSharedData::sharedDataListLock() {
    static platform::RecursiveMutex lock;
    return lock;
}

std::vector<CWindowSharedData*>& CWindowSharedData::sharedDataList() {
    static std::vector<CWindowSharedData*> list;
    return list;
}

CError* CWindowSharedData::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    {
        platform::ScopedLock hold(sharedDataListLock());
        std::vector<CWindowSharedData*>& list = sharedDataList();
        // The search keeps the entry unique if this step runs more than once.
        if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    }
    windowCloser.init(this, CString(".window-closer"), CString(), nullptr, CString());
    windowCloser.isRequired = true;
    windowOpener.init(this, CString(".window-opener"), CString(), nullptr, CString());
    windowOpener.isRequired = true;
    return nullptr;
}

void CWindowSharedData::release() {
    {
        platform::ScopedLock hold(sharedDataListLock());
        std::vector<CWindowSharedData*>& list = sharedDataList();
        // The entry goes before CObject::release, so that a thread walking the list under the lock
        // cannot pick up an object that is being torn down. An instance that was never listed is
        // simply not found.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    CObject::release();
}

CError* CWindowSharedData::attrIsShowHints(CAttributeValue* value) {
    isShowHints = value != nullptr && value->getBool(false);
    return nullptr;
}

// ---- Window registry -----------------------------------------------------------------------------

CError* CWindowSharedData::resolveRegistered(const CString& name, CWindowRenderer*& renderer, CView*& root) {
    renderer = nullptr;
    root = nullptr;
    if (CError* err = findObjectChecked(renderer, name)) return err;
    root = rootOf(renderer);
    return nullptr;
}

CError* CWindowSharedData::registerWindow(CWindowRenderer* renderer) {
    // Appending is what makes the last entry the newest window. The name stays registered even if
    // the blocking update below fails.
    windowRegistry.push_back(renderer->fullName);
    if (CError* err = updateModalBlocking()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowSharedData::unregisterWindow(CWindowRenderer* renderer) {
    auto at = std::find(windowRegistry.begin(), windowRegistry.end(), renderer->fullName);
    // Removed before the blocking update: a closing modal window would otherwise still be found
    // there and keep the other windows blocked.
    if (at != windowRegistry.end()) windowRegistry.erase(at);
    if (CError* err = updateModalBlocking()) return QEL_PASS_NAMED(err, fullName);
    if (hintWindowName == renderer->fullName) {
        if (CError* err = handOverHint(renderer)) return QEL_PASS_NAMED(err, fullName);
    }
    // A stand-alone main window would end the thread's message loop here; on this platform the
    // editor's main window lives in the host's window and the host's loop goes on.
    if (getMainWindow() == renderer) mainWindowName = CString();
    return nullptr;
}

CError* CWindowSharedData::setBlocked(CView* root, bool blocked) {
    if (root == nullptr) return nullptr;
    return root->setAttrInt(CString("is-blocked"), blocked ? 1 : 0, true);
}

CError* CWindowSharedData::clearPointerTracking() {
    if (CError* err = setHintView(nullptr, nullptr)) return err;
    return setMouseView(nullptr);
}

CError* CWindowSharedData::updateModalBlocking() {
    std::vector<CView*> roots;
    roots.reserve(windowRegistry.size());
    CView* modal = nullptr;
    for (const CString& name : windowRegistry) {
        CWindowRenderer* renderer = nullptr;
        CView* root = nullptr;
        if (CError* err = resolveRegistered(name, renderer, root)) return QEL_PASS_NAMED(err, fullName);
        roots.push_back(root);
        // No break here: a later modal window replaces an earlier one, so the newest decides.
        // Blocking has to wait for the second loop, when that choice is final.
        if (root != nullptr && root->getAttrBool("is-modal-window")) modal = root;
    }
    for (CView* root : roots) {
        // With roots "main", "main.ask" (modal) and "main.ask.list", only "main" is blocked.
        // Without a modal window the result is false for each root, which is how the blocks are
        // lifted after the last modal window has gone.
        const bool blocked = modal != nullptr && root != nullptr && !isSelfOrInside(root, modal);
        if (CError* err = setBlocked(root, blocked)) return QEL_PASS_NAMED(err, fullName);
    }
    if (modal != nullptr) {
        // The hint and hovered views may lie in a window that has just been blocked, so both are
        // dropped.
        if (CError* err = clearPointerTracking()) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CWindowSharedData::setMainWindow(CWindowRenderer* renderer) {
    mainWindowName = renderer != nullptr ? renderer->fullName : CString();
}

CWindowRenderer* CWindowSharedData::getMainWindow() {
    // Looked up by name on each call, so a main window that no longer exists gives null instead of
    // a dangling pointer.
    return mainWindowName.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(mainWindowName));
}

void CWindowSharedData::setOpener(CObject* opener, CWindowRenderer* popup) {
    openerViewName = opener != nullptr ? opener->fullName : CString();
    topWindowName = popup != nullptr ? popup->fullName : CString();
}

CWindowRenderer* CWindowSharedData::getTopWindow() {
    return topWindowName.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(topWindowName));
}

CView* CWindowSharedData::getTopWindowView() { return rootOf(getTopWindow()); }

CWindowRenderer* CWindowSharedData::getModalWindow() {
    // Searching from the back finds the newest modal window, the same choice updateModalBlocking
    // makes.
    for (auto it = windowRegistry.rbegin(); it != windowRegistry.rend(); ++it) {
        CWindowRenderer* renderer = windowNamed(*it);
        CView* root = rootOf(renderer);
        if (root != nullptr && root->getAttrBool("is-modal-window")) return renderer;
    }
    return nullptr;
}

// ---- Opening and closing -------------------------------------------------------------------------

CError* CWindowSharedData::openWindow(const CString& openerName, const CString& popupTag,
                                      const CString& windowName, const CAttributeMap& attributes,
                                      const CString& previousPopupName, bool showErrors) {
    // Success means that the request was handed over, not that the window is open. Without an
    // opener the call does nothing and still reports success.
    CWindowOpener* opener = windowOpener.resolve();
    if (opener == nullptr) return nullptr;
    if (CError* err = opener->queueRequest(openerName, popupTag, windowName, attributes, previousPopupName,
                                           showErrors)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

void CWindowSharedData::queuePopup(const CString& waitFor, const CString& openerName, const CString& popupTag,
                                   const CString& windowName, const CAttributeMap& attributes, bool showErrors) {
    // A stream of errors behind one open message must not grow without end: past the bound the
    // oldest waiting request goes, and the requests that waited for the window it would have
    // opened wait for what it waited for.
    if (queuedPopups.size() >= kMaxQueuedPopups) {
        QueuedPopup dropped = std::move(queuedPopups.front());
        queuedPopups.erase(queuedPopups.begin());
        CString droppedWindow = dropped.openerName;
        append(droppedWindow, ".");
        append(droppedWindow, dropped.windowName);
        for (QueuedPopup& q : queuedPopups) {
            // If the dropped request waited for "v.e1" and would have opened "v.e2", a request
            // waiting for "v.e2" now waits for "v.e1". Otherwise it would wait for a window that
            // never opens.
            if (q.waitFor == droppedWindow) q.waitFor = dropped.waitFor;
        }
    }
    queuedPopups.push_back(QueuedPopup{waitFor, openerName, popupTag, windowName, attributes, showErrors});
}

CError* CWindowSharedData::openQueuedPopup(const CString& closedRoot) {
    auto next = std::find_if(queuedPopups.begin(), queuedPopups.end(),
                             [&](const QueuedPopup& q) { return q.waitFor == closedRoot; });
    if (next == queuedPopups.end()) return nullptr;
    // Moved out first, because the erase destroys the element and invalidates the iterator.
    QueuedPopup request = std::move(*next);
    queuedPopups.erase(next);
    // The window opens as a child of its opener view, under the name the request was given.
    CString opened = request.openerName;
    append(opened, ".");
    append(opened, request.windowName);
    for (QueuedPopup& q : queuedPopups) {
        // One popup opens per closed window. If B and C both wait for the closed root, B opens and
        // C now waits for B's window, so they appear one after the other in queue order.
        if (q.waitFor == closedRoot) q.waitFor = opened;
    }
    if (CError* err = openWindow(request.openerName, request.popupTag, request.windowName, request.attributes,
                                 CString(), request.showErrors)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CWindowSharedData::closeWindow(CWindowRenderer* renderer) {
    CWindowCloser* closer = windowCloser.resolve();
    if (closer == nullptr || renderer == nullptr) return nullptr;
    CView* closing = rootOf(renderer);
    const int32_t queueId = closer->createRequest(renderer->fullName);
    // Two passes from the newest window to the oldest: the modal windows first, then the others.
    for (const bool modalPass : {true, false}) {
        for (auto it = windowRegistry.rbegin(); it != windowRegistry.rend(); ++it) {
            CWindowRenderer* entry = nullptr;
            CView* root = nullptr;
            if (CError* err = resolveRegistered(*it, entry, root)) {
                // The request was never started: nothing will answer it.
                closer->requests.erase(queueId);
                return QEL_PASS_NAMED(err, fullName);
            }
            if (root == nullptr || closing == nullptr || !isSelfOrInside(root, closing)) continue;
            // For a registry of "main", "main.a", "main.a.ask" (modal) and "main.b", closing
            // "main" adds the confirmers as "main.a.ask", "main.b", "main.a", "main". Closing
            // "main.a" adds only "main.a.ask" and "main.a", as the test above skips windows
            // outside it.
            if (root->getAttrBool("is-modal-window") == modalPass) closer->addConfirmer(queueId, root->fullName);
        }
    }
    if (CError* err = closer->beginClose(queueId)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
