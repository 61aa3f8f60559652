// Target links: binding, subscriptions, teardown, notification and diagnostics of the untyped part.
#include "Sources/Core/CTarget.h"

#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {

// 8-bit, zero-terminated form of a name for a "%s" of a diagnostic line: the string's own
// characters when it is 8-bit, else a narrowed copy.
class NarrowName {
public:
    explicit NarrowName(const CString& name) : m_text(&name) {
        if (name.isWide()) {
            m_copy = name;
            m_copy.narrow();
            m_text = &m_copy;
        }
    }
    const char* get() const { return m_text->narrowData(); }

private:
    CString m_copy;
    const CString* m_text;
};

const CString& areaRequestEvent() {
    static const CString name("request-view-area-updates");
    return name;
}

const CString& areaUpdateEvent() {
    static const CString name("view-area-update");
    return name;
}

// Runs an event on an object; an error is logged and deleted (no error leaves a link).
void runLogged(CObject* object, const CString& eventName) {
    if (CError* err = object->runEvent(eventName)) {
        reportError(err);
        CError::destroy(err);
    }
}

}  // namespace

const CString& CTargetBase::targetName() const {
    if (owner != nullptr && !attrName.isEmpty()) return owner->getAttrString(attrName);
    return defaultName;
}

void CTargetBase::listenEvent(const CString& eventName, const CString& handlerName) {
    listenMap.findOrInsert(eventName)->value = handlerName;
    if (owner != nullptr) {
        const CString& name = targetName();
        if (!name.isEmpty())
            owner->listenObject(owner->resolveFullName(name), eventName, handlerName);
    }
    if (CString::compare(eventName, areaUpdateEvent()) == 0) requestAreaUpdates = true;
}

void CTargetBase::bindFields(CObject* newOwner, const CString& newDefaultName,
                             const CString& newChangeEvent, CObject* newReceiver,
                             const CString& newAttrName) {
    // The arguments may alias the fields (a holder rebinding with its own names): copy first.
    const CString previousName(targetName());
    const CString attr(newAttrName);
    const CString event(newChangeEvent);
    const CString def(newDefaultName);
    attrName = attr;
    changeEvent = event;
    receiver = newReceiver != nullptr ? newReceiver : newOwner;
    isRequired = false;
    defaultName = def;
    owner = newOwner;

    // Move the subscriptions, in ascending event-name order; both calls go to the new owner.
    for (auto& entry : listenMap) {
        if (!previousName.isEmpty())
            owner->unlistenObject(owner->resolveFullName(previousName), entry.key);
        const CString& name = targetName();
        if (!name.isEmpty())
            owner->listenObject(owner->resolveFullName(name), entry.key, entry.value);
    }
}

void CTargetBase::unbindFields() {
    if (owner != nullptr) {
        const CString name(targetName());
        if (!name.isEmpty()) {
            for (auto& entry : listenMap)
                owner->unlistenObject(owner->resolveFullName(name), entry.key);
        }
    }
    attrName = CString();
    changeEvent = CString();
    receiver = nullptr;
    isRequired = false;
    listenMap.clear();
    requestAreaUpdates = false;
    defaultName = CString();
    owner = nullptr;
}

void CTargetBase::runChangeEvent() {
    if (!changeEvent.isEmpty() && receiver != nullptr) runLogged(receiver, changeEvent);
}

void CTargetBase::requestArea(CObject* target) { runLogged(target, areaRequestEvent()); }

void CTargetBase::logNotFound(const CString& name) const {
    debugLog("Target object not found: %s (attr: %s)", NarrowName(name).get(),
             NarrowName(attrName).get());
    if (owner != nullptr) debugLog("Owner: %s", NarrowName(owner->fullName).get());
}

void CTargetBase::logNullUsage() const {
    debugLog("NULL pointer usage detected!");
    if (owner != nullptr) debugLog("Owner: %s", NarrowName(owner->fullName).get());
    debugLog("ObjectName: %s", NarrowName(targetName()).get());
}

}  // namespace qel
