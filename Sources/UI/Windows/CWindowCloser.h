// CWindowCloser ("ui:window-closer"): the close protocol of editor windows: every root view
// concerned is asked, and the window goes only when all of them agree.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CString.h"

namespace qel {

// One pending close request: the root views that must agree, in the order they were added,
// with their answers, and the window renderer to close.
struct CWindowCloserRecord {
    struct Entry {
        CString viewName;
        bool answered = false;
        bool confirmed = false;
    };
    std::vector<Entry> entries;
    CString windowName;
};

// The child "window-closer" of the window shared data; no attributes.
//
// Protocol (event parameters):
//   createRequest(window) -> queue id; addConfirmer(id, view) per root view; beginClose(id):
//   "pre-close-window" ("queue-id", "window-closer")  -> each listed view, in order
//   "confirm-close-window" / "deny-close-window" ("queue-id", "window")  <- the views' answers
//   "perform-close-window" (none)  -> the window renderer, once every view confirmed
// Answers may arrive inside the "pre-close-window" run that asks for them; the request is
// looked up by its id again after every question.
//
// A request leaves the closer when the window is closed, when a view denies, when a question
// fails, or when a view or the window no longer resolves (the lookup error is returned); a
// request never lingers with nobody left to answer it. Queue ids count up from 1 and are never
// reused. GUI thread only; no lock.
class CWindowCloser : public CObject {
public:
    static CObject* create(CClassTable* table);
    // CObject's entries, then "confirm-close-window" and "deny-close-window" with parameters.
    static void buildClassTable(CClassTable* table);

    // Opens an empty request for the window renderer's full name; returns its queue id.
    int32_t createRequest(const CString& windowName);
    // Appends a root view's full name (unanswered) to the request, creating it when missing.
    void addConfirmer(int32_t queueId, const CString& viewName);
    // Asks every listed view with "pre-close-window", then closes once all confirmed. A failed
    // question drops the request silently (the window stays open).
    CError* beginClose(int32_t queueId);
    // Runs "perform-close-window" on the window when every entry is answered and confirmed;
    // otherwise the request waits. Null for an id that is not pending.
    CError* performClose(int32_t queueId);
    // Records the answer of the first entry with that view name; unknown ids and names are ignored.
    void setAnswer(int32_t queueId, const CString& viewName, bool answer);
    // True when a denial comes before the first unanswered entry.
    bool isDenied(int32_t queueId) const;

    // Virtual operations after CObject's.
    virtual CError* onConfirmCloseWindow(CAttributeMap* parameters);
    virtual CError* onDenyCloseWindow(CAttributeMap* parameters);

    int32_t nextQueueId = 1;
    std::map<int32_t, CWindowCloserRecord> requests;

private:
    // Both answers: records it; a denial that decides the request drops it, otherwise the
    // window closes when every answer is a confirmation.
    CError* takeAnswer(CAttributeMap* parameters, bool answer);
};

}  // namespace qel
