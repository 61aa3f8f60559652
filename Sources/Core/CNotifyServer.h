// The notify server of one instance or editor tree: subscriptions by sender and event name, and delivery.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CObject;
class CError;

// Each instance tree and each editor tree has one server, owned by its root; every object of
// the tree draws its listener id from it. The layout of the subscriptions:
//
//   event map:  event name -> CEventEntry                  (map lock; entries live until ~)
//   CEventEntry: sender full name -> CSenderEntry          (entry lock, held for a whole send)
//                dispatch stack of CDispatchFrame*          (one frame per running send, then
//                                                            spare frames kept for later sends)
//   CSenderEntry: listener object (by address) -> CListenerEntry
//
// Lock order: the registry lock (sendEventToServer only), the map lock (one lookup or insertion
// at a time, nothing taken under it), an event's entry lock, a bridge's lock. Locks are
// recursive, so a handler may send the same event again, subscribe or unsubscribe on the same
// thread; other threads touching that event wait until the send is over.
class CNotifyServer {
public:
    // One subscription: at most one per listener, event name and sender full name.
    struct CListenerEntry {
        CObject* listener = nullptr;  // not owned
        CClassEventEntry handler;     // the class-table handler record
        CString handlerName;          // its name in the listener's class event map
    };

    // One sender full name under one event; removed as soon as its count drops to 0.
    struct CSenderEntry {
        CRBTree<CObject*, CListenerEntry> listeners;  // ascending listener address
        int32_t count = 0;
    };

    // A direct call of a running send: copies of the listener's handler record, so the call
    // needs no name lookup.
    struct CFrameEntry {
        CObject* listener;
        CClassEventEntry handler;
    };

    // The direct calls of one running send: 16 entries inline, then a pooled block growing to
    // capacity x 2 + 1. Entries before `position` have been called.
    class CDispatchFrame {
    public:
        static constexpr int32_t kInlineEntries = 16;

        CDispatchFrame() = default;
        ~CDispatchFrame();
        CDispatchFrame(const CDispatchFrame&) = delete;
        CDispatchFrame& operator=(const CDispatchFrame&) = delete;

        void add(const CFrameEntry& entry);
        // Drops the entries not yet called whose listener is `listener` and whose handler
        // equals `handler`; the others keep their order.
        void dropPending(const CObject* listener, const CClassEventEntry& handler);

        int32_t count() const { return m_count; }
        int32_t position() const { return m_position; }
        // Empties the frame for the next send; a grown block stays.
        void reset() { m_count = m_position = 0; }
        // The entry at the position, advancing the position; null when none is left.
        const CFrameEntry* takeNext() { return m_position < m_count ? &m_items[m_position++] : nullptr; }

        static void* operator new(std::size_t size) { return allocBlock(size); }
        static void operator delete(void* block) noexcept { freeBlock(block); }

    private:
        CFrameEntry m_inline[kInlineEntries];
        CFrameEntry* m_items = m_inline;
        int32_t m_capacity = kInlineEntries;
        int32_t m_count = 0;
        int32_t m_position = 0;
    };

    // One event name: created by its first subscription, lives until the server ends.
    struct CEventEntry {
        platform::RecursiveMutex lock;
        CRBTree<CString, CSenderEntry> senders;
        // Frames [0, depth) are the running sends, the innermost last; the frames above depth
        // are empty and taken again by later sends, so that a send allocates nothing.
        CPtrArrayOf<CDispatchFrame> stack;
        int32_t depth = 0;
        ~CEventEntry();
    };

    // Takes a fresh id from the registry (the first server gets 1) and enters the server
    // there. The root is attached afterwards (CObject::attachNotifyServer).
    CNotifyServer();
    // Leaves the registry first, then frees every event entry with its frames and
    // subscriptions. Runs when the owning root is deleted, on the tree's thread.
    ~CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    int32_t id() const { return m_id; }
    // The current listener counter, then advanced by one (under the id lock). Any thread.
    int32_t takeListenerId();

    // Subscribes (or re-subscribes with a new handler) listener to event eventName sent under
    // the sender full name `sender`. Any thread.
    void addListener(CObject* listener, const CClassEventEntry& handler, const CString& handlerName,
                     const CString& sender, const CString& eventName);
    // Removes that subscription; its calls still pending in running sends of the event are
    // dropped. A missing subscription is no error. Any thread.
    void removeListener(CObject* listener, const CString& sender, const CString& eventName);

    // Sends eventName under sender. For a subscribed event name, parameters receives "sender"
    // and "event-name"; each listener owned by another thread (every listener when force) gets
    // the map handed to its event owner's bridge with "listener", "listener-id" and
    // "listener-proc" set, in ascending listener address; then the listeners of this thread are
    // called directly, in the same order, with the same map. Listeners without an event owner
    // are skipped. The first error stops the send and is returned. Any thread.
    CError* sendEvent(const CString& sender, const CString& eventName, CAttributeMap& parameters,
                      bool force);

    // Forced send to the server registered under serverId, holding the registry lock so the
    // server cannot go away meanwhile. An id that is no longer registered does nothing.
    static CError* sendEventToServer(int32_t serverId, const CString& sender,
                                     const CString& eventName, CAttributeMap& parameters);
    // True while a server is registered under serverId (tests, diagnostics). Any thread.
    static bool isRegistered(int32_t serverId);

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    CEventEntry* findEvent(const CString& eventName);

    int32_t m_id = 0;
    platform::RecursiveMutex m_idLock;
    int32_t m_listenerCounter = 0;
    platform::RecursiveMutex m_mapLock;
    CRBTree<CString, CEventEntry> m_events;
    // The node findEvent found last (map lock): most sends repeat a few names (timer ticks).
    CRBTree<CString, CEventEntry>::Node* m_lastEvent = nullptr;
};

}  // namespace qel
