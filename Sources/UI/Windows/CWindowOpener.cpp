// CWindowOpener: the queue of open requests, its passes and the update timer.
#include "Sources/UI/Windows/CWindowOpener.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel {

namespace {

// Keeps a queue of window requests and serves each one by creating a child of the view that asked.
// queueRequest stores or replaces a record and runs onUpdateTimer at once, so a request with
// nothing to wait for is served inside that same call. The requests left waiting are looked at
// again on each tick, which reaches onUpdateTimer through the "update-timer" event. Every pass
// ends in updateTimer, which keeps the timer child in step with the queue.
constexpr char kOpenerHeader[] = "Sources/UI/CWindowOpener";

}  // namespace

CObject* CWindowOpener::create(CClassTable* table) { return createObject<CWindowOpener>(table); }

void CWindowOpener::buildClassTable(CClassTable* table) {
    using C = CWindowOpener;
    CObject::buildClassTable(table);
    table->setEvent("update-timer", &eventThunk<C, &C::onUpdateTimer, kOpenerHeader, 35>);
}

CWindowOpener::~CWindowOpener() {
    for (CWindowOpenerRecord* request : requests) delete request;
}

CError* CWindowOpener::queueRequest(const CString& sourceViewName, const CString& templateName,
                                    const CString& childName, const CAttributeMap& attributes,
                                    const CString& waitForName, bool showErrors) {
    // Source view and template together are the key: one view may have requests for two templates
    // queued side by side.
    CWindowOpenerRecord* request = nullptr;
    for (CWindowOpenerRecord* queued : requests) {
        if (queued->sourceViewName == sourceViewName && queued->templateName == templateName) {
            request = queued;
            break;
        }
    }
    if (request == nullptr) {
        request = new CWindowOpenerRecord();
        requests.push_back(request);
    }
    request->sourceViewName = sourceViewName;
    request->templateName = templateName;
    request->childName = childName;
    request->attributes.copyFrom(attributes);
    request->showErrors = showErrors;
    request->waitForName = waitForName;
    // A replaced request keeps its place in the queue, but its wait starts over from now.
    request->queuedAt = uiClock;
    request->waitTimeout = getAttrDouble("wait-timeout");
    // The pass may serve and delete the record, so request must not be used after this call.
    if (CError* err = onUpdateTimer()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowOpener::onUpdateTimer() {
    CError* first = nullptr;
    // The count and the array are read afresh at every step: a creation may queue requests.
    for (size_t i = 0; i < requests.size();) {
        CWindowOpenerRecord* request = requests[i];
        // A name that no longer resolves counts as gone, which ends the wait.
        const bool waiting = !request->waitForName.isEmpty() && findObject(request->waitForName) != nullptr;
        if (!waiting) {
            // The request leaves the queue before it is served, so that a request that the
            // creation queues for the same view and template starts a new entry.
            requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(i));
            CError* err = openFromTemplate(*request);
            delete request;
            // One error can be returned, so the first is kept and later ones are reported and
            // destroyed here.
            if (err != nullptr && first == nullptr) {
                first = QEL_PASS_NAMED(err, fullName);
            } else if (err != nullptr) {
                reportError(err);
                CError::destroy(err);
            }
            // No increment: the erase moved the next request into slot i. With A waiting in slot 0
            // and B served from slot 1, C is now in slot 1.
            continue;
        }
        // A request that waited too long is dropped without an error. With a timeout of 2 queued
        // at 10, it stays at clock 12 and goes at 12.5.
        if (request->waitTimeout < uiClock - request->queuedAt) {
            requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(i));
            delete request;
        } else {
            ++i;
        }
    }
    if (CError* err = updateTimer()) {
        if (first == nullptr) return QEL_PASS_NAMED(err, fullName);
        reportError(err);
        CError::destroy(err);
    }
    return first;
}

CError* CWindowOpener::openFromTemplate(CWindowOpenerRecord& request) {
    CView* source = dynamic_cast<CView*>(findObject(request.sourceViewName));
    if (source == nullptr) return nullptr;  // the view went away: nothing to open
    CObject* made = nullptr;
    CAttributeMap attributes(request.attributes);
    CError* created = source->createChild(made, request.templateName, request.childName, true, &attributes);
    if (made != nullptr) made->pendingAttributes = nullptr;  // the map dies with this call
    // An error handed to the source view counts as handled, so the pass sees this request as
    // served.
    if (request.showErrors) {
        if (created != nullptr) {
            source->showErrorMessage(created, CString(), true);
            return nullptr;
        }
    } else if (created != nullptr) {
        return QEL_PASS_NAMED(created, fullName);
    }
    const bool isPopup = made->getAttrBool("is-popup-window");
    if (isPopup && source->rootCView != nullptr) {
        // CWindowRenderer::init writes its own full name into the root view's "window" attribute,
        // which is how the renderer is found here.
        const CString windowName = source->rootCView->getAttrString("window");
        if (CObject* renderer = windowName.isEmpty() ? nullptr : findObject(windowName)) {
            CAttributeMap changed;
            changed.getOrInsertCStr("opener").setText(source->fullName);
            changed.getOrInsertCStr("popup").setText(made->fullName);
            if (CError* err = renderer->runEventParams(CString("popup-changed"), &changed)) {
                return QEL_PASS_NAMED(err, fullName);
            }
        }
    }
    CAttributeMap createdParams;
    createdParams.getOrInsertCStr("is-popup").setInt(isPopup ? 1 : 0);
    createdParams.getOrInsertCStr("window").setText(made->getAttrString("window"));
    if (CError* err = source->runEventParams(CString("popup-created"), &createdParams)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

CError* CWindowOpener::updateTimer() {
    if (requests.empty() && timer != nullptr) {
        // The listener is removed first because that needs the timer's name.
        unlistenObject(timer->fullName, CString("tick"));
        timer->postSelfRelease();
        timer = nullptr;
    } else if (!requests.empty() && timer == nullptr) {
        CAttributeMap attributes;
        attributes.getOrInsertCStr("fps").setInt(getAttrInt("update-fps"));
        CObject* made = nullptr;
        CError* err = createChild(made, getAttrString("timer-tag"), CString("update-timer"), true, &attributes);
        if (made != nullptr) made->pendingAttributes = nullptr;
        // The timer field stays null on failure, so a later pass with a waiting request tries
        // again.
        if (err != nullptr) return QEL_PASS_NAMED(err, fullName);
        timer = made;
        listenObject(timer->fullName, CString("tick"), CString("update-timer"));
    }
    return nullptr;
}

}  // namespace qel
