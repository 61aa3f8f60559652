// CObject's event side: notify-server attachment, subscriptions, sends, the event owner and bridged posts.
#include "Sources/Core/CObject.h"

#include "Platform/Platform.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CNotifyServer.h"
#include "Sources/Core/CObjectEventBridge.h"

namespace qel {

namespace {

// Hands parameters to the bridge of an event owner; a failure is only logged, since the
// callers of the deferred roads learn nothing of it.
void postToBridge(CObjectEventBridge* bridge, const CAttributeMap& parameters) {
    // An owner found by findEventOwner may still have a null eventBridge; the event is then
    // dropped without a log line.
    if (!bridge) return;
    if (CError* err = bridge->postEvent(parameters)) {
        reportError(err);
        CError::destroy(err);
    }
}

}  // namespace

// Call this before listenObject: entries already in listenMap are not passed on to the new server
// here. Each attach takes the id again, so copies posted earlier carry the previous listener-id.
void CObject::attachNotifyServer(CNotifyServer* server) {
    notifyServer = server;
    listenerId = server ? server->takeListenerId() : -1;
}

int32_t CObject::getNotifyServerId() const { return notifyServer ? notifyServer->id() : 0; }

void CObject::listenObject(const CString& senderFullName, const CString& eventName,
                           const CString& handlerName) {
    const CEventMap::Node* handler = eventMap ? eventMap->find(handlerName) : nullptr;
    if (!handler) {
        CString name(handlerName);
        if (name.isWide()) name.narrow();
        debugLogNamed(fullName, "Event handler '%s' not found in listenObject().",
                      name.narrowData());
        return;
    }
    // Keyed by sender, then event, so listening again to the same pair overwrites the earlier
    // handler. The entry is stored even without a server, which is then simply not told.
    listenMap.findOrInsert(senderFullName)->value.findOrInsert(eventName)->value = handler->value;
    if (notifyServer)
        notifyServer->addListener(this, handler->value, handlerName, senderFullName, eventName);
}

void CObject::unlistenObject(const CString& senderFullName, const CString& eventName) {
    auto* sender = listenMap.find(senderFullName);
    // A pair that was never listened to ends here or at the next check, so the server only hears
    // of removals that listenMap knew.
    if (!sender) return;
    auto* event = sender->value.find(eventName);
    if (!event) return;
    sender->value.erase(event);
    // The inner map goes with its last event, so no sender stays listed without events.
    if (sender->value.isEmpty()) listenMap.erase(sender);
    if (notifyServer) notifyServer->removeListener(this, senderFullName, eventName);
}

CError* CObject::sendEvent(const CString& eventName, bool force) {
    if (!notifyServer) return nullptr;
    CAttributeMap parameters;
    return sendEventParams(eventName, &parameters, force);
}

CError* CObject::sendEventParams(const CString& eventName, CAttributeMap* parameters, bool force) {
    // Without a server the send counts as success and reaches nobody.
    if (!notifyServer) return nullptr;
    CAttributeMap empty;
    // A listener may destroy the sender during the send: nothing of this object is read
    // after it starts, so the name travels as a copy.
    const CString senderName(fullName);
    CError* err = notifyServer->sendEvent(senderName, eventName, parameters ? *parameters : empty, force);
    return err ? QEL_PASS_NAMED(err, senderName) : nullptr;
}

// The search starts at this object, so one with its own bridge is its own owner. With A (own
// bridge) above B above C, both inheriting, C yields A with A's thread and bridge. When null is
// returned, neither output has been written.
CObject* CObject::findEventOwner(int32_t* ownerThread, CObjectEventBridge** bridge) {
    for (CObject* object = this; object; object = object->parent) {
        if (object->inheritsBridge) continue;
        if (ownerThread) *ownerThread = object->ownerThreadId;
        if (bridge) *bridge = object->eventBridge;
        return object;
    }
    return nullptr;
}

void CObject::postBridgedEvent(const CString& senderName, const CString& handlerName,
                               CAttributeMap* parameters) {
    CObjectEventBridge* bridge = nullptr;
    if (!findEventOwner(nullptr, &bridge)) return;
    CAttributeMap local;
    // A map passed in is written to directly: the four keys below replace entries of the same name
    // and remain in it after the call. The bridge then copies the result.
    CAttributeMap& map = parameters ? *parameters : local;
    map.getOrInsertCStr("sender").setFromText(senderName);
    map.getOrInsertCStr("listener").setFromText(fullName);
    map.getOrInsertCStr("listener-id").setInt(listenerId);
    map.getOrInsertCStr("listener-proc").setFromText(handlerName);
    postToBridge(bridge, map);
}

void CObject::postSelfRelease() {
    if (!parent) return;
    CObjectEventBridge* bridge = nullptr;
    // The search starts at the parent, not at this object: the parent is the listener, so the
    // release has to run on its owner's thread even when this child has a bridge of its own.
    if (!parent->findEventOwner(nullptr, &bridge)) return;
    CAttributeMap map;
    map.getOrInsertCStr("sender").setFromText(fullName);
    map.getOrInsertCStr("listener").setFromText(parent->fullName);
    map.getOrInsertCStr("listener-id").setInt(parent->listenerId);
    map.getOrInsertCStr("listener-proc").setFromText("release-child-bridged");
    postToBridge(bridge, map);
}

}  // namespace qel
