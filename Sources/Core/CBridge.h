// Bridge observers: attached to at most one subject under one link key, notified on the subject's thread.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CBridgeBase.h"

namespace qel {

// An observer of one CBridgeBase subject. States: unbound (target null), attached (target
// live and listed under key), or pointing at a subject that was not live when bound.
//
// Thread rules: setTarget and destruction may run on any thread, also while the subject is
// being destroyed on another one: the observer never touches a subject that has left the
// registry, waits out one that is retiring, and ends up either detached or with the subject
// it was given. onNotify runs on the notifying thread with the subject's lock held (the
// observer's own lock is not taken); it may call setTarget on itself or destroy itself.
//
// Ownership: an observer owns nothing. An owner detaches its observer (setTarget(nullptr,
// nullptr)) before it destroys what onNotify uses; the CBridge destructor detaches too, but
// runs after the derived part is gone.
class CBridge : public CCheckedObject {
public:
    CBridge() = default;
    ~CBridge() override;
    CBridge(const CBridge&) = delete;
    CBridge& operator=(const CBridge&) = delete;

    // Detaches from the previous subject (when it is still live), then records subject and,
    // when it is live, attaches under subject->linkKey(parameter). A subject that is not live
    // is recorded but nothing is attached and key keeps its value. Binding again to the same
    // subject detaches and re-attaches. Null, null only detaches.
    void setTarget(CBridgeBase* subject, const void* parameter);

    // The reaction to a notification: record is the argument of notifyBridges, unchanged.
    virtual void onNotify(const CBridgeNotification* record) = 0;

    // The subject of the last setTarget (null after a detach or the subject's destruction) and
    // the key last attached under (0 until the first attach; a detach keeps it).
    CBridgeBase* getTarget();
    int64_t getKey();

private:
    friend class CBridgeBase;

    // With m_lock held once by the caller: detaches from m_target when it is live; when it is
    // retiring, removes this observer itself or lets the retiring thread clear m_target.
    void leaveTarget();

    platform::RecursiveMutex m_lock;  // guards m_target, m_key; serialises setTarget and destruction
    CBridgeBase* m_target = nullptr;
    int64_t m_key = 0;
};

}  // namespace qel
