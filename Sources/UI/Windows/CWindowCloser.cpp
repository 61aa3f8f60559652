// CWindowCloser: close requests, the questions to the root views and their answers.
#include "Sources/UI/Windows/CWindowCloser.h"

#include "Sources/Core/CError.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {

constexpr char kCloserHeader[] = "Sources/UI/CWindowCloser";

// "queue-id" as an integer (0 when missing or not a number) and "window" as text.
void readAnswer(CAttributeMap* parameters, int32_t& queueId, CString& viewName) {
    queueId = 0;
    viewName = CString();
    if (parameters == nullptr) return;
    if (auto* id = parameters->find(CString("queue-id"))) queueId = id->value.getInt(0);
    if (auto* window = parameters->find(CString("window"))) viewName = window->value.toString();
}

}  // namespace

CObject* CWindowCloser::create(CClassTable* table) { return createObject<CWindowCloser>(table); }

void CWindowCloser::buildClassTable(CClassTable* table) {
    using C = CWindowCloser;
    CObject::buildClassTable(table);
    table->setEventParams("confirm-close-window",
                          &eventParamsThunk<C, &C::onConfirmCloseWindow, kCloserHeader, 41>);
    table->setEventParams("deny-close-window",
                          &eventParamsThunk<C, &C::onDenyCloseWindow, kCloserHeader, 42>);
}

int32_t CWindowCloser::createRequest(const CString& windowName) {
    const int32_t id = nextQueueId++;
    CWindowCloserRecord& record = requests[id];
    record.entries.clear();
    record.windowName = windowName;
    return id;
}

void CWindowCloser::addConfirmer(int32_t queueId, const CString& viewName) {
    CWindowCloserRecord::Entry entry;
    entry.viewName = viewName;
    requests[queueId].entries.push_back(entry);
}

CError* CWindowCloser::beginClose(int32_t queueId) {
    for (size_t i = 0;; ++i) {
        auto found = requests.find(queueId);
        if (found == requests.end()) return nullptr;  // completed or denied by the answers
        if (i >= found->second.entries.size()) break;
        const CString viewName = found->second.entries[i].viewName;
        CView* view = nullptr;
        if (CError* err = findObjectChecked(view, viewName)) {
            // Nobody could answer for that view any more: the request goes with the error.
            requests.erase(found);
            return QEL_PASS_NAMED(err, fullName);
        }
        CAttributeMap parameters;
        parameters.getOrInsertCStr("queue-id").setInt(queueId);
        parameters.getOrInsertCStr("window-closer").setText(fullName);
        if (CError* err = view->runEventParams(CString("pre-close-window"), &parameters)) {
            CError::destroy(err);
            requests.erase(queueId);
            return nullptr;
        }
    }
    if (CError* err = performClose(queueId)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowCloser::performClose(int32_t queueId) {
    auto found = requests.find(queueId);
    if (found == requests.end()) return nullptr;
    for (const CWindowCloserRecord::Entry& entry : found->second.entries) {
        if (!entry.answered || !entry.confirmed) return nullptr;
    }
    CObject* window = nullptr;
    CError* lookup = findObjectChecked(window, found->second.windowName);
    // Found or not, the request is finished: a window that is gone cannot be closed later.
    requests.erase(found);
    if (lookup != nullptr) return QEL_PASS_NAMED(lookup, fullName);
    if (CError* err = window->runEvent(CString("perform-close-window"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CWindowCloser::setAnswer(int32_t queueId, const CString& viewName, bool answer) {
    auto found = requests.find(queueId);
    if (found == requests.end()) return;
    for (CWindowCloserRecord::Entry& entry : found->second.entries) {
        if (entry.viewName == viewName) {
            entry.answered = true;
            entry.confirmed = answer;
            return;
        }
    }
}

bool CWindowCloser::isDenied(int32_t queueId) const {
    auto found = requests.find(queueId);
    if (found == requests.end()) return false;
    for (const CWindowCloserRecord::Entry& entry : found->second.entries) {
        if (!entry.answered) return false;
        if (!entry.confirmed) return true;
    }
    return false;
}

CError* CWindowCloser::takeAnswer(CAttributeMap* parameters, bool answer) {
    int32_t queueId = 0;
    CString viewName;
    readAnswer(parameters, queueId, viewName);
    setAnswer(queueId, viewName, answer);
    if (!answer && isDenied(queueId)) {
        requests.erase(queueId);  // the window stays open
        return nullptr;
    }
    if (CError* err = performClose(queueId)) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

CError* CWindowCloser::onConfirmCloseWindow(CAttributeMap* parameters) { return takeAnswer(parameters, true); }

CError* CWindowCloser::onDenyCloseWindow(CAttributeMap* parameters) { return takeAnswer(parameters, false); }

}  // namespace qel
