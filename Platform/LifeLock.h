// The locks of the user-interface lives: one per plug-in instance, taken by every delivery to
// its windows and message targets.
#pragma once

#include <memory>

#include "Platform/Platform.h"

namespace qel::platform {

// One unit of user-interface life (a plug-in instance: its editor's trees, their windows and
// the message targets of both sides) has one recursive lock. It serialises that life (an
// editor's open and close, the end of the instance) with the delivery of its messages, whatever
// threads a host makes these calls on; other instances' lives go on meanwhile.
//
//   LifeScope(lock) on a thread --createTarget / createWindow--> the target or window carries lock
//   pump (any backend) --delivery--> LifeEntry(lock): taken -> handler runs | busy -> kept for the next pump
//
// Windows and targets created while a scope of the life is open on the thread carry its lock;
// each delivery of their messages, timers and window events opens the life's scope again, so
// that what a handler creates belongs to the same life. A pump delivers what a busy life holds
// at a later pump instead of waiting for it; whoever holds a life's lock never waits for a
// thread that needs it to go on, and never for a host callback. Never taken on a real-time thread.
using LifeLock = std::shared_ptr<RecursiveMutex>;

LifeLock makeLifeLock();

// Windows and targets that the calling thread creates while the scope lives belong to `lock`'s
// life (null: to none). Scopes nest.
class LifeScope {
public:
    explicit LifeScope(LifeLock lock);
    ~LifeScope();
    LifeScope(const LifeScope&) = delete;
    LifeScope& operator=(const LifeScope&) = delete;

private:
    const LifeLock m_lock;
    const LifeLock* m_outer;
};

// The life of the scope open on the calling thread; null when none is.
LifeLock currentLife();

// A life's lock held for a scope, with the life's scope open. `Wait` blocks until the lock is
// free; `Try` takes it only if it is free now (or held by this thread); `WaitUnlessInLife`
// waits only while the thread holds no life's lock (a wait there could close a circle with a
// thread that holds that one and waits for this one's), else tries. A null lock is held at once.
class LifeEntry {
public:
    enum class Mode { Wait, Try, WaitUnlessInLife };
    LifeEntry(const LifeLock& lock, Mode mode);
    ~LifeEntry();
    LifeEntry(const LifeEntry&) = delete;
    LifeEntry& operator=(const LifeEntry&) = delete;
    bool held() const { return m_held; }

private:
    LifeLock m_lock;  // kept: a handler may destroy the window or target that held it
    bool m_held = false;
    const LifeLock* m_outerScope = nullptr;
};

// True while the calling thread holds a life's lock through a LifeEntry.
bool insideLife();

}  // namespace qel::platform
