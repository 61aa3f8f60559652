// The container process: named children linked by link definitions and an optional automatic chain, switched by bypass states.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CAudioProcessLinkDef;
struct CAudioProcessChild;

// One link whose consumer is a child (or the container's output): identified in its list by
// (source, source port, destination port); active while count > 0.
struct CAudioProcessLinkItem {
    CAudioProcessChild* source;  // null: the container's input
    int32_t sourcePort;
    int32_t destinationPort;
    int32_t count;
    int32_t previousCount;
};

// One child definition of the container. The process exists while a realised link touches it.
struct CAudioProcessChild {
    CString fullName;
    bool isNode = false;
    CAudioProcessDefBase* definition = nullptr;
    CAudioProcessBase* process = nullptr;  // owned
    // Owned: the process kept, unlinked, after its last link went (revived when one comes back).
    CAudioProcessBase* parked = nullptr;
    CSmallArray<CAudioProcessLinkItem> links;
    int32_t orderIndex = 0;
};

// One bypass-state definition bound for this container: its value storages follow the
// parameters the state reads.
struct CAudioProcessBypassState {
    // Applies a change to the chosen storage when it concerns the state's group; true then.
    bool applyChange(const CAudioParamChange& change, CProcessParamStorage& storage) const;
    bool isActive(int32_t element) const;

    int32_t groupIndex = 0;
    const CAudioProcessBypassStateDef* definition = nullptr;
    CProcessParamStorage first;
    CProcessParamStorage second;
};

// Children are created in the container's first round and whenever a bypass-state change
// gives them a link; they run once per round in run order (every child after those that feed
// it). A child that loses its last link is parked in its record when it is revivable (else
// destroyed) and revived when a link comes back. Audio thread, except init (where the
// container itself is created) and destruction.
class CAudioProcess : public CAudioProcessBase {
public:
    CAudioProcess() { producesOwnOutput = false; }
    // Destroys the child processes (without unlinking them) and the records.
    ~CAudioProcess() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void unlinkPorts() override;
    void prepareChanges() override;
    bool isSettled() const override;
    bool isRevivable() const override { return true; }
    // Every child loses its links (and is parked or destroyed): the container holds no running
    // child, as after its init.
    void park() override;
    void revive(double startTime) override;
    void prepareParked(int32_t channels, double rate) override;

    void rebuildGraph();
    void collectLinks();
    void countLink(CAudioProcessChild* source, int32_t sourcePort, CAudioProcessChild* consumer,
                   int32_t destinationPort);
    void addNodeInputs(CAudioProcessChild* node, CAudioProcessChild* consumer, int32_t port);
    CAudioProcessChild* findChild(const CString& name) const;
    bool isChildBypassed(const CAudioProcessDefBase* childDef) const;
    bool isLinkBypassed(const CAudioProcessLinkDef* linkDef) const;
    bool isFedFromInput(const CAudioProcessChild* child) const;
    void applyLinks(CAudioProcessChild* consumer, CSmallArray<CAudioProcessLinkItem>& list);
    void buildRunOrder();
    // The child record of a name (bypassed or not), or null (tests, diagnostics).
    CAudioProcessChild* childByName(const CString& name) const;

    CSmallArray<CAudioProcessLinkItem> outputList;
    CRBTree<CString, CAudioProcessChild*> childrenByName;  // owns the records
    CPtrArrayOf<CAudioProcessChild> childrenInOrder;
    CPtrArrayOf<CAudioProcessBypassState> bypassStates;  // owned
    CRBTree<int32_t, CAudioProcessBypassState*> bypassStatesById;
    bool structureChanged = false;
    CRBTree<CAudioProcessChild*, int32_t> linkedSet;  // null key: the container's output
    CPtrArrayOf<CAudioProcessBase> runOrder;

private:
    CError* addProcess(CAudioProcessDefBase* childDef);
    void addBypassState(const CAudioProcessBypassStateDef* stateDef);
    // Every child without a process gets one built and parked, and every parked child is
    // made ready for `channels` channels at `rate`.
    void prepareChildren(int32_t channels, double rate);
    // Every link item keeps its count as the previous one and counts from 0 again.
    void startLinkCount();
    void acquire(CAudioProcessChild* x);
    void release(CAudioProcessChild* x);
    bool isActiveState(int32_t id) const;
    CSmallArray<CAudioProcessLinkItem>& listOf(CAudioProcessChild* consumer) {
        return consumer != nullptr ? consumer->links : outputList;
    }
};

}  // namespace qel
