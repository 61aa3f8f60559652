// The editor's event bridge: queued event copies dispatched on the owner thread through a message target.
#include "Sources/UI/Views/CUIEventBridge.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CObjectEventBridgeHandler.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Windows/CWindowClass.h"

namespace qel {

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* owner) : m_owner(owner) {
    // The handler reads the user-data slot on every message, so a message that arrives while
    // no bridge is stored gets the default treatment.
    m_window = platform::createTarget([this](uint32_t message, uint64_t wParam, int64_t lParam) {
        bridgeWindowProc(m_userData.load(std::memory_order_acquire), message, wParam, lParam);
    });
    if (m_window) m_userData.store(this, std::memory_order_release);
}

CUIEventBridge::~CUIEventBridge() {
    m_userData.store(nullptr, std::memory_order_release);
    if (m_window) platform::destroyTarget(m_window);  // pending messages die with it
    // The queue member frees the copies that were never dispatched.
}

CError* CUIEventBridge::postEvent(const CAttributeMap& parameters) {
    int32_t sequence;
    {
        platform::ScopedLock hold(m_lock);
        sequence = static_cast<int32_t>(m_nextSequence);
        // After a wrap-around an undelivered copy may still sit under this number: the
        // assignment replaces it.
        m_queue.findOrInsert(sequence)->value = parameters;
        ++m_nextSequence;
    }
    // Without a target the copy stays queued until the bridge goes; that is not an error.
    if (!m_window) return nullptr;
    if (CError* err = CSystem::sendEvent(m_window, kBridgeMessage, sequence)) return QEL_PASS(err);
    return nullptr;
}

CError* CUIEventBridge::dispatchQueued(int32_t sequence) {
    CAttributeMap parameters;
    CObjectEventBridgeHandler* owner;
    {
        platform::ScopedLock hold(m_lock);
        auto* node = m_queue.find(sequence);
        if (!node) return nullptr;
        parameters = node->value;
        m_queue.erase(node);
        owner = m_owner;
    }
    if (!owner) return nullptr;
    // From here on the bridge may be destroyed by the handler: only locals are used.
    CError* err = owner->dispatchEvent(&parameters);
    return err ? QEL_PASS(err) : nullptr;
}

int32_t CUIEventBridge::queuedCount() {
    platform::ScopedLock hold(m_lock);
    return m_queue.count();
}

}  // namespace qel
