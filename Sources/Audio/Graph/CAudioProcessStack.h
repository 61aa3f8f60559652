// The stacked process: per channel group of its input, a serial chain of layers of its definition.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"

namespace qel {

// One instance of a layer: its process and, in layer 0, its feeds (one per port item, null
// where the port carries no key of the group).
struct CStackInstance {
    CPtrArrayOf<CProcessLink> feeds;
    int32_t preparedMask = 0;
    CAudioProcessBase* process = nullptr;  // owned
};

struct CStackLayer {
    CPtrArrayOf<CStackInstance> instances;  // owned
};

// The keys of an element's group present on one input port.
struct CStackPortItem {
    int32_t portNumber;
    bool seen;
    int32_t keys[32];
    int32_t keyCount;
};

// One served channel group.
struct CStackElement {
    int32_t group = 0;
    CSmallArray<CStackPortItem> items;
    CIntArray portItemIndex;
    int32_t channelToInstance[32] = {};
    int32_t total = 0;
    int32_t useCounts[32] = {};
    int32_t instanceToChannel[32] = {};
    int32_t instanceCount = 0;
    CPtrArrayOf<CStackLayer> layers;  // owned
};

// Built by createProcessTree in place of a definition with "is-stacked". Its layers are made
// inside rounds (first reconfiguration, stack parameter changes) with isLayer set; the last
// layer's instances are its output providers. Input buffers reach layer 0 by reference through
// the hand-over list; a round that every layer of a lone chain would only hand on takes them
// past the layers instead (passChainOn). Audio thread.
class CAudioProcessStack : public CAudioProcessBase {
public:
    struct CHandOver {
        CLinkSegment* segment;
        CChannelChunk** chunk;
        int32_t key;
    };

    CAudioProcessStack() { producesOwnOutput = false; }
    ~CAudioProcessStack() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void unlinkPorts() override;
    void prepareChanges() override;
    bool isSettled() const override { return CAudioProcessBase::isSettled() && allSettled(runList); }

    void setLayerCount(CStackElement* e);
    void syncPortItem(CStackElement* e, CProcessInputPort* port);
    void addElementChannel(CStackElement* e, int32_t key);
    void buildHandOverList();
    // A round whose every layer would only hand its input on (passOnTarget): the input goes
    // straight to the segment the last layer pushes into, and every layer takes its round on
    // (skipRound); true then. False leaves the round to the layers.
    bool passChainOn();

    CProcessParamStorage stackStorage;
    bool hasStackParam = false;
    CPtrArrayOf<CStackElement> elements;  // owned
    int32_t groupMap[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    CPtrArrayOf<CAudioProcessBase> runList;
    CSmallArray<CHandOver> handOver;
    // The one segment that the hand-over list pushes into, while the run list is the chain of
    // one element with one instance per layer (the form passChainOn takes); null otherwise.
    CLinkSegment* chainSegment = nullptr;

private:
    CStackInstance* newInstance(CStackElement* e, int32_t layer);
    void destroyInstance(CStackInstance* instance, bool provider);
    void destroyElement(CStackElement* e);
    CProcessLink* attachFeed(CStackInstance* instance, int32_t portNumber);
};

}  // namespace qel
