// The editor's event bridge: queued event copies dispatched on the owner thread through a message target.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CAttributeMap.h"
#include "Sources/Core/CObjectEventBridge.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CError;
class CObjectEventBridgeHandler;

// Hand-over: postEvent stores a deep copy of the parameter map under the next sequence number
// and posts message 0x1400 (wParam 0, lParam the number) to the bridge's message target; the
// owner thread's pump delivers it to bridgeWindowProc, which calls dispatchQueued. Each message
// names exactly one copy, so posts of several threads cannot mix up their parameters.
//
//   any thread: postEvent -> [queue: n -> copy] -> post(0x1400, 0, n)
//   owner thread: pump -> bridgeWindowProc -> dispatchQueued(n) -> owner->dispatchEvent(copy)
//
// Created and destroyed on the owner thread (the thread that creates the CStdEventBridge).
// Copies still queued at destruction are freed undispatched; pending messages die with the
// target.
class CUIEventBridge : public CObjectEventBridge {
public:
    static constexpr uint32_t kBridgeMessage = 0x1400;  // user message base + 0x1000

    // Owner thread. Creates the hidden message target; when that fails the bridge has none
    // and its copies are kept but never dispatched.
    explicit CUIEventBridge(CObjectEventBridgeHandler* owner);
    ~CUIEventBridge() override;
    CUIEventBridge(const CUIEventBridge&) = delete;
    CUIEventBridge& operator=(const CUIEventBridge&) = delete;

    // Any thread. Takes the bridge lock only to store the copy; posts after releasing it.
    // A failed post returns "Post message error %1." and leaves the copy queued.
    CError* postEvent(const CAttributeMap& parameters) override;

    // Owner thread. Takes copy `sequence` out of the queue (none: returns null) and hands it
    // to the owner's dispatchEvent without holding the lock, so the handler may post again.
    // Does not touch the bridge after the dispatch (a handler may destroy it).
    CError* dispatchQueued(int32_t sequence);

    platform::TargetHandle window() const { return m_window; }
    int32_t queuedCount();

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    CObjectEventBridgeHandler* m_owner;  // not owned
    platform::TargetHandle m_window;
    // The window's user-data slot: set once the target exists, cleared before it goes.
    std::atomic<CUIEventBridge*> m_userData{nullptr};
    platform::RecursiveMutex m_lock;     // guards the two fields below
    uint32_t m_nextSequence = 0;         // wraps; read as int32 for the message
    CRBTree<int32_t, CAttributeMap> m_queue;
};

}  // namespace qel
