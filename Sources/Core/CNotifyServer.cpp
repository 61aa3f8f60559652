// The notify server: the process-wide registry, subscriptions and the ordered delivery of events.
#include "Sources/Core/CNotifyServer.h"

#include "Platform/ProcessLifetime.h"

#include <algorithm>

#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectEventBridge.h"

namespace qel {

namespace {

// Server id -> server (not owned). The lock also guards the id counter. Never destroyed, so a
// root deleted by a static destructor still finds it.
struct CNotifyServerRegistry {
    platform::RecursiveMutex lock;
    int32_t lastId = 0;
    CRBTree<int32_t, CNotifyServer*> servers;
};

CNotifyServerRegistry& g_notifyServerRegistry() {
    static CNotifyServerRegistry& registry = [] () -> CNotifyServerRegistry& {
        auto* made = new CNotifyServerRegistry;
        platform::keepForProcessLife(made);
        return *made;
    }();
    return registry;
}

bool sameHandler(const CClassEventEntry& a, const CClassEventEntry& b) {
    if (a.takesParams != b.takesParams) return false;
    return a.takesParams ? a.paramsHandler == b.paramsHandler : a.handler == b.handler;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dispatch frames and event entries

CNotifyServer::CDispatchFrame::~CDispatchFrame() {
    if (m_items != m_inline) freeBlock(m_items);
}

void CNotifyServer::CDispatchFrame::add(const CFrameEntry& entry) {
    if (m_count == m_capacity) {
        const int32_t capacity = m_capacity * 2 + 1;
        const uint64_t bytes = static_cast<uint64_t>(capacity) * sizeof(CFrameEntry);
        if (m_items == m_inline) {
            auto* block = static_cast<CFrameEntry*>(allocBlock(bytes));
            std::copy(m_inline, m_inline + m_count, block);
            m_items = block;
        } else {
            m_items = static_cast<CFrameEntry*>(reallocBlock(m_items, bytes));
        }
        m_capacity = capacity;
    }
    m_items[m_count++] = entry;
}

void CNotifyServer::CDispatchFrame::dropPending(const CObject* listener,
                                                const CClassEventEntry& handler) {
    CFrameEntry* const first = m_items + m_position;
    CFrameEntry* const last = m_items + m_count;
    CFrameEntry* const kept = std::remove_if(first, last, [&](const CFrameEntry& e) {
        return e.listener == listener && sameHandler(e.handler, handler);
    });
    m_count -= static_cast<int32_t>(last - kept);
}

CNotifyServer::CEventEntry::~CEventEntry() {
    for (CDispatchFrame* frame : stack) delete frame;
}

// ---------------------------------------------------------------------------------------------
// Server

CNotifyServer::CNotifyServer() {
    CNotifyServerRegistry& registry = g_notifyServerRegistry();
    platform::ScopedLock hold(registry.lock);
    m_id = ++registry.lastId;
    registry.servers.findOrInsert(m_id)->value = this;
}

CNotifyServer::~CNotifyServer() {
    {
        CNotifyServerRegistry& registry = g_notifyServerRegistry();
        platform::ScopedLock hold(registry.lock);
        if (auto* node = registry.servers.find(m_id); node && node->value == this)
            registry.servers.erase(node);
    }
    m_lastEvent = nullptr;
    m_events.clear();
}

int32_t CNotifyServer::takeListenerId() {
    platform::ScopedLock hold(m_idLock);
    return m_listenerCounter++;
}

CNotifyServer::CEventEntry* CNotifyServer::findEvent(const CString& eventName) {
    platform::ScopedLock hold(m_mapLock);
    // Event nodes never move or go away before the server ends, so the last one stays good.
    if (m_lastEvent && CString::compare(m_lastEvent->key, eventName) == 0) return &m_lastEvent->value;
    auto* node = m_events.find(eventName);
    if (!node) return nullptr;
    m_lastEvent = node;
    return &node->value;
}

void CNotifyServer::addListener(CObject* listener, const CClassEventEntry& handler,
                                const CString& handlerName, const CString& sender,
                                const CString& eventName) {
    CEventEntry* entry;
    {
        // Event entries never move or go away before the server ends, so the pointer stays
        // good after the map lock is released.
        platform::ScopedLock hold(m_mapLock);
        entry = &m_events.findOrInsert(eventName)->value;
    }
    platform::ScopedLock hold(entry->lock);
    CSenderEntry& senderEntry = entry->senders.findOrInsert(sender)->value;
    bool inserted = false;
    CListenerEntry& record = senderEntry.listeners.findOrInsert(listener, &inserted)->value;
    if (inserted) {
        ++senderEntry.count;
    } else if (!sameHandler(record.handler, handler)) {
        // The old subscription ends here: its calls still pending in running sends go, as
        // removeListener would drop them. Kept, they would escape a later removeListener
        // (which matches the new handler) and could run on a destroyed listener.
        for (int32_t i = 0; i < entry->depth; ++i) entry->stack[i]->dropPending(listener, record.handler);
    }
    record.listener = listener;
    record.handler = handler;
    record.handlerName = handlerName;
}

void CNotifyServer::removeListener(CObject* listener, const CString& sender,
                                   const CString& eventName) {
    CEventEntry* entry = findEvent(eventName);
    if (!entry) return;
    platform::ScopedLock hold(entry->lock);
    auto* senderNode = entry->senders.find(sender);
    if (!senderNode) return;
    CSenderEntry& senderEntry = senderNode->value;
    auto* listenerNode = senderEntry.listeners.find(listener);
    if (!listenerNode) return;
    // Calls of this subscription not yet made by running sends of the event (of any sender)
    // are dropped; calls already made stay as they are.
    for (int32_t i = 0; i < entry->depth; ++i) entry->stack[i]->dropPending(listener, listenerNode->value.handler);
    senderEntry.listeners.erase(listenerNode);
    if (--senderEntry.count <= 0) entry->senders.erase(senderNode);
}

CError* CNotifyServer::sendEvent(const CString& sender, const CString& eventName,
                                 CAttributeMap& parameters, bool force) {
    CEventEntry* entry = findEvent(eventName);
    if (!entry) return nullptr;
    parameters.getOrInsertCStr("sender").setFromText(sender);
    parameters.getOrInsertCStr("event-name").setFromText(eventName);

    platform::ScopedLock hold(entry->lock);
    auto* senderNode = entry->senders.find(sender);
    if (!senderNode) return nullptr;

    const auto thread = static_cast<int32_t>(platform::currentThreadId());
    CDispatchFrame* frame;
    if (entry->depth < entry->stack.count()) {
        frame = entry->stack[entry->depth];
    } else {
        frame = new CDispatchFrame;
        entry->stack.add(frame);
    }
    ++entry->depth;

    CError* err = nullptr;
    // Hand-overs first: every listener owned by another thread gets its own copy through its
    // owner's bridge; the listeners of this thread are collected for the direct calls.
    for (auto& node : senderNode->value.listeners) {
        const CListenerEntry& record = node.value;
        CObject* const listener = record.listener;
        int32_t ownerThread = 0;
        CObjectEventBridge* bridge = nullptr;
        if (!listener->findEventOwner(&ownerThread, &bridge)) continue;
        if (force || ownerThread != thread) {
            parameters.getOrInsertCStr("listener").setFromText(listener->fullName);
            parameters.getOrInsertCStr("listener-id").setInt(listener->listenerId);
            parameters.getOrInsertCStr("listener-proc").setFromText(record.handlerName);
            // An owner without a bridge object cannot serve anybody: skipped like no owner.
            err = bridge ? bridge->postEvent(parameters) : nullptr;
            if (err) break;
        } else {
            frame->add({listener, record.handler});
        }
    }
    // Direct calls. Count and position are read afresh on every turn: a handler may
    // unsubscribe listeners of this event (dropping their pending calls) or send it again.
    if (!err) {
        while (const CFrameEntry* call = frame->takeNext()) {
            const CFrameEntry current = *call;
            err = current.handler.call(current.listener, &parameters);
            if (err) break;
        }
    }

    // Nested sends of this event on this thread push and pop above this frame, so it is the
    // innermost running one again here.
    --entry->depth;
    frame->reset();
    return err ? QEL_PASS(err) : nullptr;
}

bool CNotifyServer::isRegistered(int32_t serverId) {
    CNotifyServerRegistry& registry = g_notifyServerRegistry();
    platform::ScopedLock hold(registry.lock);
    return registry.servers.find(serverId) != nullptr;
}

CError* CNotifyServer::sendEventToServer(int32_t serverId, const CString& sender,
                                         const CString& eventName, CAttributeMap& parameters) {
    CNotifyServerRegistry& registry = g_notifyServerRegistry();
    platform::ScopedLock hold(registry.lock);
    auto* node = registry.servers.find(serverId);
    if (!node) return nullptr;
    CError* err = node->value->sendEvent(sender, eventName, parameters, true);
    // The location entry names the header path as the file dialog's traces show it.
    return err ? appendErrorAt(err, "Sources/UI/../Core/CNotifyServer.h", __LINE__, CErrorArg())
               : nullptr;
}

}  // namespace qel
