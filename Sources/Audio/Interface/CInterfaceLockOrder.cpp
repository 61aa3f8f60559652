// The per-thread record of interface locks held, checked in debug builds.
#include "Sources/Audio/Interface/CInterfaceLockOrder.h"

#include <atomic>
#include <cassert>

namespace qel {

namespace {

#ifndef NDEBUG
struct HeldLock {
    int32_t level;
    const void* lock;
};

// Deep enough for every nesting of commands, sends and deliveries; deeper entries are not
// recorded (and so not checked).
constexpr int32_t kMaxHeld = 64;

// Entries are kept in the order they were taken; skipped counts those that came after the array
// was full.
struct HeldStack {
    HeldLock items[kMaxHeld];
    int32_t count = 0;
    int32_t skipped = 0;
};

thread_local HeldStack t_held;
#endif

// Stands outside the debug guard so that violationCount() exists in every build; in release builds
// nothing raises it and it stays 0.
std::atomic<int32_t> g_violations{0};

}  // namespace

bool CInterfaceLockOrder::enter([[maybe_unused]] int32_t level, [[maybe_unused]] const void* lock) {
#ifndef NDEBUG
    HeldStack& held = t_held;
    bool reentry = false;
    int32_t highest = 0;
    for (int32_t i = 0; i < held.count; ++i) {
        if (held.items[i].lock == lock) reentry = true;
        if (held.items[i].level > highest) highest = held.items[i].level;
    }
    // Holding levels 2 and 4, a request for level 3 is out of order unless that same lock is
    // already held. A different lock of an equal level passes.
    const bool ordered = reentry || level >= highest;
    if (held.count < kMaxHeld) {
        held.items[held.count++] = HeldLock{level, lock};
    } else {
        ++held.skipped;
    }
    // The entry was recorded first even when out of order, so that the matching leave() finds it.
    if (!ordered) {
        g_violations.fetch_add(1, std::memory_order_relaxed);
        assert(ordered && "interface lock taken out of order");
    }
    return ordered;
#else
    return true;
#endif
}

void CInterfaceLockOrder::leave([[maybe_unused]] int32_t level, [[maybe_unused]] const void* lock) {
#ifndef NDEBUG
    HeldStack& held = t_held;
    // Unrecorded entries are the newest, and scopes end in reverse, so they are used up before any
    // recorded one is removed.
    if (held.skipped > 0) {
        --held.skipped;
        return;
    }
    // Scopes end in reverse order; search from the top all the same.
    for (int32_t i = held.count - 1; i >= 0; --i) {
        if (held.items[i].lock == lock && held.items[i].level == level) {
            for (int32_t j = i; j + 1 < held.count; ++j) held.items[j] = held.items[j + 1];
            --held.count;
            return;
        }
    }
#endif
}

int32_t CInterfaceLockOrder::violationCount() { return g_violations.load(std::memory_order_relaxed); }

CInterfaceLockScope::CInterfaceLockScope(int32_t level, platform::RecursiveMutex& mutex)
    : m_level(level), m_mutex(mutex) {
    // Checked before locking, so a wrong order is reported even if lock() would then block for
    // good.
    CInterfaceLockOrder::enter(level, &mutex);
    m_mutex.lock();
}

CInterfaceLockScope::~CInterfaceLockScope() {
    m_mutex.unlock();
    CInterfaceLockOrder::leave(m_level, &m_mutex);
}

CInterfaceLockMark::CInterfaceLockMark(int32_t level, const void* lock) : m_level(level), m_lock(lock) {
    CInterfaceLockOrder::enter(level, lock);
}

CInterfaceLockMark::~CInterfaceLockMark() { CInterfaceLockOrder::leave(m_level, m_lock); }

}  // namespace qel
