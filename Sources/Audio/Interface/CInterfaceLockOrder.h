// The lock order of the interface and its debug-build check.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"

namespace qel {

// Locks of one instance's interface, outermost first. A thread may take a lock only when it
// holds none of a later level, or when it holds this very lock already (the locks are
// recursive, and a listener may send a command while a reply is being delivered to it):
//
//   1 base connector lock   (CParamInterfaceBaseConnector::connectorLock, one whole command)
//   2 base lock             (CParamInterfaceBase::baseLock, one whole command)
//   3 undo lock             (CAudioParamUndo::undoLock: listener tables, open steps, history)
//   4 parameter lock        (CAudioParam::lock, taken by the parameter operations)
//   5 subject lock          (CBridgeBase's lock of the collector or a registry, held while it
//                            notifies the interface's bridges, and taken after a parameter's
//                            lock when a bridge attaches)
//   6 client map lock       (CParamInterfaceBaseConnectorUni::clientMapLock, every send)
//   7 queue lock            (CParamInterfaceClientConnector::queueLock, append or take)
//
// The editor side has its own pair, taken only on the client connector's owner thread while a
// delivery runs: the client connector's lock, then the client's lock. A delivery that runs at
// once inside a send happens with the sender's base-side locks still held.
//
// In debug builds every interface lock taken through CInterfaceLockScope (and every parameter
// or subject lock announced with CInterfaceLockMark) is recorded per thread, and taking one out
// of order fails an assertion. Release builds record nothing.
enum CInterfaceLockLevel : int32_t {
    kLockBaseConnector = 1,
    kLockBase = 2,
    kLockUndo = 3,
    kLockParameter = 4,
    kLockSubject = 5,
    kLockClientMap = 6,
    kLockQueue = 7,
};

class CInterfaceLockOrder {
public:
    // Records that the calling thread takes lock at level; false (and an assertion in debug
    // builds) when that breaks the order.
    static bool enter(int32_t level, const void* lock);
    static void leave(int32_t level, const void* lock);
    // Out-of-order acquisitions seen on any thread since start (debug builds).
    static int32_t violationCount();
};

// Takes mutex for the scope and records it at level.
class CInterfaceLockScope {
public:
    CInterfaceLockScope(int32_t level, platform::RecursiveMutex& mutex);
    ~CInterfaceLockScope();
    CInterfaceLockScope(const CInterfaceLockScope&) = delete;
    CInterfaceLockScope& operator=(const CInterfaceLockScope&) = delete;

private:
    int32_t m_level;
    platform::RecursiveMutex& m_mutex;
};

// Records, for the scope, a lock that the caller already holds (a parameter's or a subject's
// lock around a notification), so that what is taken inside is checked against it.
class CInterfaceLockMark {
public:
    CInterfaceLockMark(int32_t level, const void* lock);
    ~CInterfaceLockMark();
    CInterfaceLockMark(const CInterfaceLockMark&) = delete;
    CInterfaceLockMark& operator=(const CInterfaceLockMark&) = delete;

private:
    int32_t m_level;
    const void* m_lock;
};

}  // namespace qel
