// "audio:ext-param-list": the host-visible parameters of an instance in host index order.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioExtParam;
class CAudioExtParamHostBridge;
class CClassTable;
class CError;

// Keeps its CAudioExtParam children (owned by the tree, not by the list) in creation order;
// the position is the host parameter index. The list changes only while the tree is built or
// destroyed; the index-based calls below may then be made from any host thread.
//
// The host-facing calls check the index: one outside 0 .. count - 1 (a host may send any
// int32) is refused without touching anything.
class CAudioExtParamList : public CObject {
public:
    CAudioExtParamList() = default;
    ~CAudioExtParamList() override;

    // Creator of "audio:ext-param-list" (default class table).
    static CObject* create(CClassTable* table);

    // Appends a CAudioExtParam child to params; never fails.
    CError* onChildAdded(CObject* child) override;
    // Removes the first occurrence of a CAudioExtParam child, later ones moving down.
    void onChildRemoved(CObject* child) override;

    int32_t count() const { return params.count(); }
    // The host parameter of that index, or null when the index is out of range.
    CAudioExtParam* paramAt(int32_t index) const;
    // Sets every entry's host bridge and its index (its position), in list order.
    void bindHost(CAudioExtParamHostBridge* bridge);
    // The host's set-parameter call by index; out-of-range indexes are ignored.
    void setHostValue(int32_t index, double value);
    // The host's get-parameter call by index; 0 out of range. Takes no lock.
    double getHostValue(int32_t index) const;

    // The host's set-parameter call made on the thread that runs the graph (see
    // CAudioExtParam::writeOnGraphThread): atomics only, never waits, never allocates.
    void writeOnGraphThread(int32_t index, double value);
    // Graph thread, at a block start: delivers every pending write to the audio side; true
    // when a delivered write now waits for syncDeliveredWrites. Without pending writes it
    // reads one atomic.
    bool deliverGraphWrites(double timeStamp);
    // Any thread but the graph thread (the owner's pump, chunk calls, teardown): the delivered
    // writes reach the current values and the observers.
    void syncDeliveredWrites();
    // Any thread outside a block (see CAudioExtParam::settleGraphWrite): every write the graph
    // thread made reaches the current values, delivered or not.
    void settleGraphWrites();

    CPtrArrayOf<CAudioExtParam> params;  // not owned

private:
    std::atomic<bool> m_graphWrites{false};  // some entry has a write to deliver
    platform::RecursiveMutex m_syncLock;      // one sync at a time: the newest value stays
};

}  // namespace qel
