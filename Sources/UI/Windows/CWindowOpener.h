// CWindowOpener ("ui:window-opener"): queues the requests to open popups and other windows
// from run-time templates and carries them out once the asking view's previous popup is gone.
#pragma once

#include <cstdint>
#include <vector>

#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

// One queued request.
struct CWindowOpenerRecord {
    CString sourceViewName;   // the view that asked: the new object's parent
    CString templateName;     // the run-time template to instantiate
    CString childName;        // "popup-<n>", chosen by the caller
    CAttributeMap attributes; // the new object's attributes (a copy)
    bool showErrors = false;  // a creation failure opens the error window instead of returning
    CString waitForName;      // the previous popup that must be gone first; empty: none
    double queuedAt = 0.0;    // UI clock, seconds, when last queued
    double waitTimeout = 0.0; // "wait-timeout" when last queued, seconds
};

// The child "window-opener" of the window shared data. Attributes, read when used:
// "wait-timeout" (real seconds), "update-fps" (integer) and "timer-tag" (the update timer's
// run-time template). Its update timer, the child "update-timer", exists only while a request
// waits for an older popup; its "tick" arrives as the event "update-timer".
//
// A request is served once (created, or its source view is gone), times out, or fails: a
// request whose creation (or whose "popup-changed" / "popup-created") fails is dropped with
// that error and the later requests are still served, so a failure is reported once and never
// retried on every tick. GUI thread only; no lock; handlers run during a creation may queue
// further requests.
class CWindowOpener : public CObject {
public:
    static CObject* create(CClassTable* table);
    // CObject's entries, then "update-timer".
    static void buildClassTable(CClassTable* table);

    // Stores a copy of the request, replacing a queued one with the same source view and
    // template, then processes the queue at once.
    CError* queueRequest(const CString& sourceViewName, const CString& templateName,
                         const CString& childName, const CAttributeMap& attributes,
                         const CString& waitForName, bool showErrors);
    // Creates the object of one request as a child of its source view and tells the view
    // ("popup-created") and, for a popup window, the view's window renderer ("popup-changed").
    CError* openFromTemplate(CWindowOpenerRecord& request);
    // Starts the update timer while requests wait, stops it when the queue is empty.
    CError* updateTimer();

    // Virtual operation after CObject's: one pass over the queue, oldest first; returns the
    // first error of the pass.
    virtual CError* onUpdateTimer();

    CWindowOpener() = default;
    // Destroys the queued requests (the timer child goes with the tree).
    ~CWindowOpener() override;

    std::vector<CWindowOpenerRecord*> requests;  // owned, oldest first
    CObject* timer = nullptr;                    // the running update timer child, or null
};

}  // namespace qel
