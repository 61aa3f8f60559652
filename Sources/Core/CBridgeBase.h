// Bridge subjects: value-change notification to observers keyed by link key, and the registry of live subjects.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CBridge;
class CBridgeBase;

// What a subject hands unchanged to every observer's onNotify. A subject with more to say
// derives from it and appends its own fields; observers cast back to the subject's type.
//   +0  origin  the object on whose behalf the change was made (a writer), or null
//   +8  key     link key whose observers are called
// A null record stands for key 0.
struct CBridgeNotification {
    const void* origin = nullptr;
    int64_t key = 0;
};

// The process-wide registry of live subjects, split into 64 lock stripes so that the liveness
// checks of unrelated subjects do not contend. A subject is live from the end of its
// CBridgeBase constructor to the start of its retirement (retireSubject or the CBridgeBase
// destructor); while it detaches its observers it is "dying", and afterwards it is absent.
// An observer asks the registry before it touches the subject it points to.
//
// Built by a static initialiser ahead of every other static object of the module except the
// allocator's teardown, so it is there before the stores are built and outlives them.
class CBridgeRegistry {
public:
    static constexpr int32_t kStripeCount = 64;

    CBridgeRegistry() = default;
    CBridgeRegistry(const CBridgeRegistry&) = delete;
    CBridgeRegistry& operator=(const CBridgeRegistry&) = delete;

    // Stripe of a subject whose CBridgeBase part lies at address p:
    // ((p >> 4) ^ (p >> 12) ^ (p >> 20) ^ (p >> 28)) & 63.
    static int32_t stripeOf(const void* subject) {
        const auto p = reinterpret_cast<std::uintptr_t>(subject);
        return static_cast<int32_t>(((p >> 4) ^ (p >> 12) ^ (p >> 20) ^ (p >> 28)) & 63u);
    }

    // True while subject is registered and not yet retiring. Any thread; takes its stripe lock.
    bool isLive(const CBridgeBase* subject);
    // Number of subjects registered in one stripe, dying ones included (tests, diagnostics).
    int32_t stripeCount(int32_t stripe);

private:
    friend class CBridgeBase;
    friend class CBridge;

    enum State : int32_t { kAbsent = 0, kLive = 1, kDying = 2 };

    platform::RecursiveMutex& stripeLock(const CBridgeBase* subject) {
        return m_locks[stripeOf(subject)];
    }
    // With the subject's stripe lock held.
    State stateLocked(const CBridgeBase* subject) const;

    // Destroyed in reverse: the stripe sets (last first), then the locks (last first).
    platform::RecursiveMutex m_locks[kStripeCount];
    CRBTree<const CBridgeBase*, int32_t> m_sets[kStripeCount];  // subject -> State
};

extern CBridgeRegistry g_bridgeRegistry;

// A subject of bridge notifications. For each link key it keeps the set of observers
// (CBridge) attached under that key; notifyBridges calls those of one key.
//
// Thread rules: any thread. Lock order: observer lock, then the subject's stripe lock, then
// the subject's lock. notifyBridges holds the subject's lock for the whole walk, so attaching,
// detaching and notifying on one subject are serialised: once CBridge::setTarget has returned,
// no notification from the previous subject is running and none will begin.
//
// Destruction: a derived subject calls retireSubject() first in its own destructor, so that no
// observer calls its linkKey or waits on its state while it is being taken apart; the
// CBridgeBase destructor retires whatever is left. Retiring leaves the registry, then clears
// the target of every attached observer. An observer destroyed or re-targeted on another
// thread meanwhile is handled safely (see CBridge). A subject must not be destroyed while one
// of its own notifications runs on another thread.
class CBridgeBase : public CCheckedObject {
public:
    CBridgeBase();
    ~CBridgeBase() override;
    CBridgeBase(const CBridgeBase&) = delete;
    CBridgeBase& operator=(const CBridgeBase&) = delete;

    // Turns the parameter of CBridge::setTarget into the link key to attach under. The base
    // returns the parameter's bits (an address; null gives 0). Called with the observer's lock
    // and the stripe lock held, not the subject's lock.
    virtual int64_t linkKey(const void* parameter);

    // Calls onNotify(record) of every observer attached under the record's key (key 0 for a
    // null record), in ascending order of observer address, on this thread, with this subject's
    // lock held. The next observer is chosen after each call returns, from the set as it then
    // stands: an observer may detach, re-target or destroy itself or others from inside its
    // onNotify. Allocates nothing.
    void notifyBridges(const CBridgeNotification* record);

    // Observers attached under key (0 when the key has no entry), and keys with an entry.
    // Tests and diagnostics.
    int32_t bridgeCount(int64_t key);
    int32_t linkEntryCount();

protected:
    // Leaves the registry and detaches every observer (their target becomes null). Idempotent.
    // Derived subjects call it first in their destructors; after it, setTarget no longer
    // reaches this object.
    void retireSubject();

private:
    friend class CBridge;

    using CBridgeSet = CRBTree<CBridge*, CNoValue>;

    // Removes observer from the set of key; the entry goes when the set becomes empty.
    // Caller holds observer's lock and this subject's stripe lock.
    void detachBridge(CBridge* observer, int64_t key);
    // Under this subject's lock: the same without taking it.
    void detachBridgeLocked(CBridge* observer, int64_t key);
    // Lists observer under key unless listed. Caller holds observer's lock and the stripe lock.
    void attachBridge(CBridge* observer, int64_t key);

    platform::RecursiveMutex m_lock;          // guards m_links
    CRBTree<int64_t, CBridgeSet> m_links;     // key -> observers, each set never empty
    bool m_retired = false;                   // written under m_lock by retireSubject
};

}  // namespace qel
