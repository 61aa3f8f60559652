// Bridge observers: binding to a subject by link key and detaching safely from live or dying subjects.
#include "Sources/Core/CBridge.h"

namespace qel {

CBridge::~CBridge() {
    platform::ScopedLock hold(m_lock);
    leaveTarget();
}

void CBridge::setTarget(CBridgeBase* subject, const void* parameter) {
    platform::ScopedLock hold(m_lock);
    leaveTarget();
    m_target = subject;
    if (subject == nullptr) return;
    CBridgeRegistry& registry = g_bridgeRegistry;
    platform::ScopedLock stripeHold(registry.stripeLock(subject));
    if (registry.stateLocked(subject) != CBridgeRegistry::kLive) return;
    // linkKey runs without the subject's lock (a store takes its own item lock there).
    const int64_t key = subject->linkKey(parameter);
    m_key = key;
    subject->attachBridge(this, key);
}

CBridgeBase* CBridge::getTarget() {
    platform::ScopedLock hold(m_lock);
    return m_target;
}

int64_t CBridge::getKey() {
    platform::ScopedLock hold(m_lock);
    return m_key;
}

void CBridge::leaveTarget() {
    CBridgeRegistry& registry = g_bridgeRegistry;
    for (int32_t attempt = 0;; ++attempt) {
        CBridgeBase* target = m_target;
        if (target == nullptr) return;
        platform::RecursiveMutex& stripeLock = registry.stripeLock(target);
        stripeLock.lock();
        const CBridgeRegistry::State state = registry.stateLocked(target);
        if (state == CBridgeRegistry::kLive) {
            target->detachBridge(this, m_key);
            stripeLock.unlock();
            return;
        }
        if (state == CBridgeRegistry::kAbsent) {
            // Gone (or never live while bound): nothing is listed there.
            stripeLock.unlock();
            return;
        }
        // Retiring. Its memory stays valid while it is registered, i.e. while we hold the
        // stripe lock. When its lock is free (or ours: we are inside one of its notifications)
        // remove ourselves, so the retiring thread will not touch us; otherwise it is walking
        // its observers and may be waiting for our lock: release it and let it clear m_target.
        if (target->m_lock.tryLock()) {
            target->detachBridgeLocked(this, m_key);
            target->m_lock.unlock();
            stripeLock.unlock();
            return;
        }
        stripeLock.unlock();
        m_lock.unlock();
        platform::sleepMs(attempt < 100 ? 0 : 1);  // the retiring thread is waking up
        m_lock.lock();
    }
}

}  // namespace qel
