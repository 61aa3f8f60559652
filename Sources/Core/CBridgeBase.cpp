// Bridge subjects: registration, observer sets by link key, notification walks and retirement.
#include "Sources/Core/CBridgeBase.h"

#include "Sources/Core/CBridge.h"

namespace qel {

// Built after the allocator's teardown object (priority 101), the shared empty string and the
// module folder, and before the two stores and every ordinary static object; destroyed after
// them.
__attribute__((init_priority(108))) CBridgeRegistry g_bridgeRegistry;

namespace {

using BridgeSet = CRBTree<CBridge*, CNoValue>;

// The observer with the smallest address above after, or null.
CBridge* firstAbove(const BridgeSet& set, const CBridge* after) {
    const auto bound = reinterpret_cast<std::uintptr_t>(after);
    CRBNodeBase* n = set.rootNode();
    CBridge* best = nullptr;
    while (!set.isSentinel(n)) {
        CBridge* candidate = BridgeSet::asNode(n)->key;
        if (reinterpret_cast<std::uintptr_t>(candidate) > bound) {
            best = candidate;
            n = n->left;
        } else {
            n = n->right;
        }
    }
    return best;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry

bool CBridgeRegistry::isLive(const CBridgeBase* subject) {
    platform::ScopedLock hold(stripeLock(subject));
    return stateLocked(subject) == kLive;
}

int32_t CBridgeRegistry::stripeCount(int32_t stripe) {
    if (stripe < 0 || stripe >= kStripeCount) return 0;
    platform::ScopedLock hold(m_locks[stripe]);
    return m_sets[stripe].count();
}

CBridgeRegistry::State CBridgeRegistry::stateLocked(const CBridgeBase* subject) const {
    const auto* node = m_sets[stripeOf(subject)].find(subject);
    return node ? static_cast<State>(node->value) : kAbsent;
}

// ---------------------------------------------------------------------------------------------
// Subject

CBridgeBase::CBridgeBase() {
    platform::ScopedLock hold(g_bridgeRegistry.stripeLock(this));
    g_bridgeRegistry.m_sets[CBridgeRegistry::stripeOf(this)].findOrInsert(this)->value =
        CBridgeRegistry::kLive;
}

CBridgeBase::~CBridgeBase() {
    retireSubject();
}

int64_t CBridgeBase::linkKey(const void* parameter) {
    return static_cast<int64_t>(reinterpret_cast<std::intptr_t>(parameter));
}

void CBridgeBase::retireSubject() {
    CBridgeRegistry& registry = g_bridgeRegistry;
    const int32_t stripe = CBridgeRegistry::stripeOf(this);
    {
        // From here on no observer attaches to or detaches from this subject through the
        // registry; an observer that meets the dying state waits or removes itself (CBridge).
        platform::ScopedLock hold(registry.m_locks[stripe]);
        auto* node = registry.m_sets[stripe].find(this);
        if (node == nullptr || node->value != CBridgeRegistry::kLive) return;  // retired already
        node->value = CBridgeRegistry::kDying;
    }
    {
        // The usual order is observer, then subject; here the subject's lock is held while the
        // observers' locks are taken, so they are only tried, never waited for. An observer
        // holding its lock meanwhile is leaving this subject (it finds the subject locked, lets
        // go of its own lock and waits for us) or is busy with another subject; either way it
        // lets go soon. No observer blocks on this lock any more, since every path to it goes
        // through the live check above.
        platform::ScopedLock hold(m_lock);
        m_retired = true;
        for (auto& entry : m_links) {
            for (auto& member : entry.value) {
                CBridge* observer = member.key;
                for (int32_t attempt = 0; !observer->m_lock.tryLock(); ++attempt) {
                    platform::sleepMs(attempt < 100 ? 0 : 1);
                }
                if (observer->m_target == this) observer->m_target = nullptr;
                observer->m_lock.unlock();
            }
        }
        m_links.clear();
    }
    platform::ScopedLock hold(registry.m_locks[stripe]);
    if (auto* node = registry.m_sets[stripe].find(this)) registry.m_sets[stripe].erase(node);
}

void CBridgeBase::notifyBridges(const CBridgeNotification* record) {
    const int64_t key = record ? record->key : 0;
    platform::ScopedLock hold(m_lock);
    const CBridge* last = nullptr;
    bool started = false;
    for (;;) {
        // Looked up afresh after each call: the set may have changed, or gone.
        const auto* entry = m_links.find(key);
        if (entry == nullptr) return;
        CBridge* next = nullptr;
        if (started) {
            next = firstAbove(entry->value, last);
        } else if (auto* first = entry->value.first()) {
            next = first->key;
        }
        if (next == nullptr) return;
        started = true;
        last = next;
        next->onNotify(record);
    }
}

int32_t CBridgeBase::bridgeCount(int64_t key) {
    platform::ScopedLock hold(m_lock);
    const auto* entry = m_links.find(key);
    return entry ? entry->value.count() : 0;
}

int32_t CBridgeBase::linkEntryCount() {
    platform::ScopedLock hold(m_lock);
    return m_links.count();
}

void CBridgeBase::detachBridge(CBridge* observer, int64_t key) {
    platform::ScopedLock hold(m_lock);
    detachBridgeLocked(observer, key);
}

void CBridgeBase::detachBridgeLocked(CBridge* observer, int64_t key) {
    auto* entry = m_links.find(key);
    if (entry == nullptr) return;
    if (auto* member = entry->value.find(observer)) entry->value.erase(member);
    if (entry->value.isEmpty()) m_links.erase(entry);
}

void CBridgeBase::attachBridge(CBridge* observer, int64_t key) {
    platform::ScopedLock hold(m_lock);
    if (m_retired) return;
    m_links.findOrInsert(key)->value.findOrInsert(observer);
}

}  // namespace qel
