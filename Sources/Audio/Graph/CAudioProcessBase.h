// The base of every process of the audio graph: ports, links, output links, rounds, reconfiguration and parameter binding.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessContext.h"
#include "Sources/Audio/Graph/CChannelChunk.h"
#include "Sources/Audio/Graph/CProcessLink.h"
#include "Sources/Audio/Graph/CProcessParamStorage.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

class CAudioEnv;
class CAudioParamAllocDef;
struct CAudioParamBinding;
class CAudioProcessDefBase;
class CError;
class COutputFade;
class CProcessDelayItem;

// A process. Audio moves as chunks of kernel buffers, shared by reference count: a producer
// pushes chunks into the rings of its output links' segments, the consumer reads them in place.
//
//   producer --output link--> [segment: ring per channel] --> consumer input port --> channels
//                                                            \-> forwards to other ports
//
// Rounds (the protocol every `process` follows):
//   while (processAvailable()) { work on `frames`; time += frames / sampleRate;
//                                if (advanceBlock()) break; }
// A round covers as many frames as every live input link can deliver; a live link without
// frames stops the process until it has data.
//
// Capacities: 16 output links, 32 output channel descriptors, 64 forwards and 16 channels per
// port, channel keys 0..31, 15 pending chunks per ring. Set-up operations refuse more
// (addOutputChannel returns an error, addInputForward/addOutputLink beyond the limits are
// refused and logged).
//
// Threads: everything runs on one thread at a time (the audio thread while processing, the
// instance's thread while it is built or destroyed). No lock.
class CAudioProcessBase : public CCheckedObject {
public:
    static constexpr int32_t kMaxOutputLinks = 16;
    static constexpr int32_t kMaxOutputChannels = 32;
    static constexpr int32_t kNoFrames = 99999999;
    static constexpr double kTimeEpsilon = 2.220446049250313e-16;

    CAudioProcessBase();
    // Releases parameter bindings and pending changes, destroys the ports with their links.
    // Does not unlink: the owner calls unlinkPorts first.
    ~CAudioProcessBase() override;
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

    // ---- Virtual operations, in slot order ----------------------------------------------------
    virtual CError* init();
    // Empties every queue (pending chunks released) and resets every delay item.
    virtual void reset();
    // After the due parameter changes of a round (applyParamChanges).
    virtual void update();
    // The process's rounds.
    virtual void process();
    // Removes the process from the graph: output links, providers and forwards.
    virtual void unlinkPorts();
    // For a composite whose port forwards to this process alone, in the composite's round of
    // `count` frames: when this process's round would only hand those channels on unchanged
    // (nothing of its own waits or runs), pushes them to its outputs as that round would, takes
    // its time on and returns true; false leaves the round to process().
    virtual bool passRoundOn(const CProcessInputPort& port, int32_t count) {
        (void)port;
        (void)count;
        return false;
    }
    // For a layer of a chain that its owner runs in order (a stack's), fed through one link
    // alone, whose segment `in` holds nothing: when the round that chunks pushed into `in`
    // would give it would only hand them on unchanged (nothing of its own waits or runs, and
    // every output goes to the ring of its input's key), the one segment that round would push
    // them into; null otherwise. Only asks: the owner that hands the chunks on past the layer
    // itself takes the layer's round on with skipRound.
    virtual CLinkSegment* passOnTarget(const CLinkSegment* in) {
        (void)in;
        return nullptr;
    }
    // True for a process whose rounds a producer that forwards to it may take ahead of its turn
    // (asking passOnTarget as it pushes): one whose passing round only hands its input on, so
    // that taking it early changes nothing (a router, a mid/side coder).
    virtual bool passesOnAhead() const { return false; }
    // The round of `count` frames that passOnTarget answered for, its chunks handed on by the
    // owner (or the producer): frames and time as that round leaves them.
    virtual void skipRound(int32_t count) {
        frames = count;
        time += count / sampleRate;
    }
    // Output channel descriptors and bindings after creation.
    virtual void bindPorts();
    // Off the audio thread, while the graph does not run (activation): makes ready what later
    // changes take on the audio thread, so that they allocate nothing there (spare modules of
    // the terminals). A composite passes it on to the processes it runs.
    virtual void prepareChanges() {}
    // True when nothing of the process waits for samples that its reset would not end: no
    // change queued, no reconfiguration due (a link gone, a new segment or a new link not read
    // yet); a composite asks the processes it runs as well. The fades that timed flags end are
    // not counted: a reset ends them as their last round would. Activation ends its warm-up
    // once the graph is settled.
    virtual bool isSettled() const;
    // True when every process of the list is settled (the composites' form of isSettled).
    static bool allSettled(const CPtrArrayOf<CAudioProcessBase>& processes) {
        for (const CAudioProcessBase* p : processes) {
            if (!p->isSettled()) return false;
        }
        return true;
    }
    // Parking. An owner that drops a process from its graph keeps a revivable one, unlinked,
    // and links it again in place of a fresh one when a change selects it again, so that the
    // audio thread neither builds nor destroys graph parts for changes that come back.
    // True when park and revive set back every running state of the class (a process that is
    // not revivable is destroyed when dropped, and built again when selected).
    virtual bool isRevivable() const { return false; }
    // After unlinkPorts: its parameter bindings leave the parameters (nothing reaches a parked
    // process), its change queues, timed flags and input links are dropped.
    virtual void park();
    // Before it is linked again: the process starts at startTime as one just built from its
    // definition would (host rate, no latency, no input yet), its bindings back on their
    // parameters with their current values queued as a new binding's are.
    virtual void revive(double startTime);
    // Off the audio thread, while the graph does not run, on a parked process: makes ready what
    // its revival and first rounds would build for `channels` input channels at `rate` (the
    // parts a composite selects, parked; the terminals' spare slots and modules, their
    // parameters applied at that rate).
    virtual void prepareParked(int32_t channels, double rate) {
        (void)channels;
        (void)rate;
    }
    // Builds a process of def in this process's context, at its time, to be parked: parked and
    // made ready for `channels` at `rate`; null when it fails (logged) or is not revivable
    // (destroyed). Its value storages keep the values its bindings were given.
    CAudioProcessBase* buildParked(CAudioProcessDefBase* def, const CString& name, int32_t group,
                                   int32_t element, int32_t channels, double rate);
    int32_t mainInputChannels() const { return mainInput != nullptr ? mainInput->channelCount : 0; }

    // ---- Plumbing ------------------------------------------------------------------------------
    void addOutputLink(CAudioProcessBase* consumer, int32_t consumerPort, int32_t outputPort);
    void removeOutputLink(CAudioProcessBase* consumer, int32_t consumerPort, int32_t outputPort);
    void addInputForward(int32_t port, CAudioProcessBase* target, int32_t targetPort);
    void removeInputForward(int32_t port, CAudioProcessBase* target, int32_t targetPort);
    // A provider added while the process has an output fade takes the fade on.
    void addChildProcess(CAudioProcessBase* provider);
    // Sets the output fade of this process and of the providers behind it.
    void setOutputFade(COutputFade* fade);
    void removeChildProcess(CAudioProcessBase* provider);
    // An externally fed link into port (the host input). The feeder adds one channel per host
    // channel (addFeedChannels) and pushes one chunk per channel and slice.
    CProcessLink* addInputFeed(int32_t port, int32_t sourcePort, double startTime);
    // Sets up `count` channels (keys 0..count-1, group 0, latency 0) on the feed's current
    // segment; more than 16 channels are refused with an error and nothing is set up.
    static CError* addFeedChannels(CProcessLink* feed, int32_t count);
    CProcessInputPort* getInputPort(int32_t number);
    CProcessInputPort* findInputPort(int32_t number) const;
    // Appends an output channel descriptor; a key outside 0..31 or a 33rd descriptor is refused.
    CError* addOutputChannel(int32_t key, int32_t group, int32_t latency);
    // Binds a value storage to a named parameter (through the collector's remap table) for the
    // process's group and element, or all groups / elements.
    void bindValueStorage(const CString& name, CProcessParamStorage& storage, bool allElements,
                          bool allGroups);

    // ---- Rounds --------------------------------------------------------------------------------
    // A quiet round of a process fed directly, inline in the rounds of every process: nothing
    // to prepare, and every link has frames in the segment it read last round, whose rings the
    // direct lists name. Its channels are the heads of those rings, read straight from them;
    // the links' head slots and counts are left as the last whole round set them, since only
    // that form reads them. A link without frames or with a new segment, changes or delay
    // items take the whole form (processAvailableParts).
    bool processAvailable() {
        if (directInput && directRings && pendingStructureChanges == 0 && changePending == 0 &&
            delayItems.count() == 0) {
            int32_t n = kNoFrames;
            const int32_t linkCount = directLinks.count();
            int32_t i = 0;
            for (; i < linkCount; ++i) {
                const CProcessLink* link = directLinks[i];
                if (link->segmentSwitched) break;
                const CChunkRing* ring = link->first->rings[0];
                if (ring->isEmpty()) break;
                const int32_t available = ring->head->frames;
                if (available <= 0) break;
                n = available < n ? available : n;
            }
            if (i == linkCount && n != kNoFrames) {
                frames = n;
                for (int32_t k = 0; k < copyPairs.count(); ++k) *copyPairs[k].channel = copyPairs[k].ring->head;
                return true;
            }
        }
        return processAvailableParts();
    }
    bool processBlock();
    // processAvailable's general form: any input, changes and links without frames.
    bool processAvailableParts();
    // Ends the round: the input's channels go to the forwards (unless pushForwards is false, when
    // the caller has handed them on itself), the chunks read are released; true when every live
    // link is drained. A process fed directly ends it inline, in its own rounds, when it has one
    // port or hands nothing on: the pushes of its forward list, then every link in port order;
    // anything else takes the whole form (advanceBlockParts), port by port.
    bool advanceBlock(bool pushForwards = true) {
        if (directInput &&
            (!pushForwards || (forwardPushCount >= 0 && (inputPorts.count() == 1 || forwardPushCount == 0)))) {
            if (pushForwards) pushForwardChunks(aheadCount > 0 ? passAhead() : 0);
            bool drained = true;
            const int32_t linkCount = directLinks.count();
            for (int32_t l = 0; l < linkCount; ++l) drained = advanceLink(directLinks[l]) && drained;
            return drained;
        }
        return advanceBlockParts(pushForwards);
    }
    // The handle of input channel chunk c that the round hands on as it is, with a reference for
    // the caller. Fed directly, a round that reads the chunk to its end releases the reference
    // its ring holds: at the last use of the chunk in the round (`last`) that reference moves
    // to the caller instead, and the record names no buffer, which the round's end passes over.
    // Otherwise the caller gets one more.
    ZEFTAHandle handOnInput(CChannelChunk* c, bool last) {
        const ZEFTAHandle handle = c->handle;
        if (last && directInput && c->frames == frames) {
            c->handle = kZEFTANoBuffer;
        } else {
            kernel->addRef(handle);
        }
        return handle;
    }
    // The round's channels to the forwards, from the forward list (a process fed directly): one
    // reference each (the ring's own at a channel's last push), a full ring refused as a push
    // to its segment would be. Pushes whose bit is set in `done` were made by passAhead.
    void pushForwardChunks(uint32_t done) {
        const int32_t count = frames;
        for (int32_t i = 0; i < forwardPushCount; ++i) {
            if (done & (1u << i)) continue;
            const CForwardPush& f = forwardPushes[i];
            const ZEFTAHandle handle = handOnInput(*f.channel, f.last);
            if (!f.ring->isFull()) {
                f.ring->push(handle, count);
            } else {
                refuseForwardPush(i, handle);
            }
        }
    }
    bool advanceBlockParts(bool pushForwards);
    // The forwards whose targets (and the processes they alone feed, in turn) would only pass
    // this round on (passesOnAhead, passOnTarget): their pushes go straight into the segment the
    // last of them pushes into, and each takes its round on (skipRound). The pushes made, one
    // bit per entry of the forward list.
    uint32_t passAhead();
    // The end of a round for one input link: the head chunks read are released (or moved on
    // past the round's frames); a drained segment gives way to the next. True when the link
    // has nothing left.
    bool advanceLink(CProcessLink* link) {
        bool drained = true;
        bool switched = false;
        CLinkSegment* s = link->first;
        CChunkRing* first = s->rings[0];
        const int32_t ringCount = s->ringCount > 1 ? s->ringCount : 1;
        if (!first->isEmpty()) {
            CChannelChunk* head = first->head;
            head->frames -= frames;
            if (head->frames > 0) {
                head->handle = zeftaAdvance(head->handle, frames);
                for (int32_t r = 1; r < ringCount; ++r) {
                    CChunkRing* ring = s->rings[r];
                    if (ring->isEmpty()) continue;
                    ring->head->frames -= frames;
                    ring->head->handle = zeftaAdvance(ring->head->handle, frames);
                }
            } else {
                kernel->releaseBuffer(head->handle);
                head->frames = 0;
                first->head = first->after(head);
                for (int32_t r = 1; r < ringCount; ++r) {
                    CChunkRing* ring = s->rings[r];
                    if (ring->isEmpty()) continue;
                    ring->head->frames = 0;
                    kernel->releaseBuffer(ring->head->handle);
                    ring->head = ring->after(ring->head);
                }
            }
        }
        if (first->isEmpty()) {
            if (link->segments.count() > 1) {
                link->dropFirstSegment();
                switched = true;
                drained = false;
            }
        } else {
            drained = false;
        }
        if (!switched) link->segmentSwitched = false;
        return drained;
    }
    // True when every output segment can take one more chunk per ring: a producer that finds
    // no room does not produce the round (its input stays queued) and logs it.
    bool outputsHaveRoom();
    // True when nothing of the process's own waits (changes, timed flags) and it is fed directly
    // through one live link alone, whose one segment is `in` and holds nothing: the state in
    // which a round could be handed past it.
    bool readsQuietly(const CLinkSegment* in) const {
        if (changePending != 0 || pendingStructureChanges > 0 || hasTimedFlags() || !directInput ||
            directLinks.count() != 1)
            return false;
        const CProcessLink* link = directLinks[0];
        return link->first == in && link->alive && !link->segmentSwitched && link->segments.count() == 1 &&
               in->isEmpty();
    }
    // passOnTarget's part for a process that produces its own output, fed through one link
    // alone: nothing of its own waits (changes, flags, delay items, a new segment), the link
    // reads `in`, which holds nothing, and the round would push into its one output link's
    // segment (no fade): that segment, or null.
    CLinkSegment* quietOutputFor(const CLinkSegment* in) const;
    // True when the one link of a process fed directly holds nothing in the segment it reads and
    // nothing waits: the round its producer took ahead (or none) was the last, and the process
    // has nothing to do.
    bool passedAhead() const {
        return directLinks.count() == 1 && delayItems.count() == 0 && readsQuietly(directLinks[0]->first);
    }
    // Sets the outputs up as a mirror of the main input: the output links' segments at the
    // process's rate, one output channel per main-input channel (its key and group, the input
    // latency). Used by the processes whose outputs correspond one to one to their inputs.
    void mirrorMainInputChannels();
    // Pushes one output chunk (one reference held by the caller) to every output link's
    // segment, adding the fan-out references; with no output link the reference is released.
    // With an output fade set, the faded chunk is pushed in its place.
    void pushOutput(int32_t key, ZEFTAHandle handle, int32_t count) {
        // One output link and no fade, as most producers have: straight into its segment.
        if (outputLinkCount == 1 && outputFade == nullptr && outputSegments[0] != nullptr) {
            outputSegments[0]->pushChunk(key, handle, count);
            return;
        }
        pushOutputToAll(key, handle, count);
    }
    void runDelayItem(CProcessDelayItem* item);
    // The rounds of a composite that hands its input on through forwards: per round, time
    // advance, end of its own part of the round (the forwards get the input), then the
    // processes of `children` in order. A lone child whose round would only pass the input on
    // (passRoundOn) takes it straight to its outputs instead.
    void runChildRounds(const CPtrArrayOf<CAudioProcessBase>& children);

    // ---- Reconfiguration -----------------------------------------------------------------------
    bool checkReconfigure();
    void realignLinkTimes();
    void alignInputLatencies(bool resetItems);
    // Builds the forward list from the ports' forwards (those with a segment), their channels
    // and the rings of those segments.
    void buildForwardPushes();
    // Push `index` of the forward list, whose ring is full, made to its segment (which refuses
    // it, releasing the reference).
    void refuseForwardPush(int32_t index, ZEFTAHandle handle);

    // ---- Parameters ----------------------------------------------------------------------------
    // Binds the parameter allocation of that index (no-op without one).
    void bindParam(int32_t index, CProcessParamStorage** storage, int32_t* changedGroups);
    // Binds one allocation: shared when remapped or globally defined, else private defaults.
    void bindParamAlloc(CAudioParamAllocDef* alloc, CProcessParamStorage** storage,
                        int32_t* changedGroups);
    void applyParamChanges();
    double getParamValue(const CProcessParamStorage* storage, double def) const;
    void armTimedFlag(double when, bool* target);
    void dropTimedFlags();
    bool hasTimedFlags() const { return timedFlags.count() > 0; }
    // Hands every record due in this round (time stamp below the round end) to apply(record)
    // and releases it; records not yet due stay queued in their order.
    template <class F>
    void consumeDueChanges(F&& apply) {
        paramQueue.removeTaken([&](CAudioParamPendingChange* r) {
            if (r->timeStamp >= roundEnd) return false;
            apply(r);
            return true;
        });
    }
    // Releases every queued record.
    void clearChangeQueue() { paramQueue.clear(); }
    // Marks every binding as changed in all groups (after a reconfiguration).
    void markAllBindingsChanged();

    // ---- Fields ----------------------------------------------------------------------------------
    // What a round reads comes first, together; the set-up state follows.
    CZEFTAContext* kernel = nullptr;
    int32_t frames = 0;
    bool directInput = false;
    bool reconfigured = false;
    bool applyAll = false;
    uint8_t changePending = 0;
    // The direct lists name the ring behind every channel (processAvailable's quiet form).
    bool directRings = false;
    // Moves on whenever what the outputs push into may have changed: an output link added or
    // removed, the output fade set, the process unlinked or revived; a process that acquires
    // its own output segments or changes its descriptors moves it on too. A round that keeps
    // a plan of its pushes keeps it while this stays.
    uint32_t outputsVersion = 0;
    double time = 0.0;
    double roundEnd = 0.0;
    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    int32_t pendingStructureChanges = 0;
    int32_t outputLinkCount = 0;
    // Not owned: the fade of the process switch whose chain this process ends (set on a
    // composite, it reaches the providers it adds; a producer applies it in pushOutput).
    COutputFade* outputFade = nullptr;
    // Not owned: set while the stage behind this process keeps only every second frame of its
    // output (a decimator): the parity of the frames it keeps, counted from the first frame of
    // the next round (0 or 1), or -1 for every frame. A process may leave the other frames
    // unmade. Set on a process switch, it reaches the last process of each of its chains.
    const int32_t* keptFrameParity = nullptr;
    CProcessInputPort* mainInput = nullptr;
    CPtrArrayOf<CProcessInputPort> inputPorts;  // owned
    // Direct lists (valid while directInput): every link; per channel its source slot (a
    // link's head slot), the ring of the link's first segment behind that slot, and the
    // channel slot. The rings hold while no link switches segment: a switch reconfigures.
    struct CCopyPair {
        CChannelChunk** source;
        CChunkRing* ring;
        CChannelChunk** channel;
    };
    CPtrArrayOf<CProcessLink> directLinks;
    CSmallArray<CCopyPair> copyPairs;
    // The forward list (valid while directInput): per port in order, per forward with a segment,
    // per channel, the push its round ends with: the port's channel slot and the ring of the
    // forward's segment that serves the channel's key. Built with the direct lists and whenever
    // a forward comes or goes: the segments, their rings and the ports' channels change only
    // with those. Its room is part of the process, so that a round on the audio thread never
    // grows it; a count of -1 stands for forwards that take more pushes, or a channel that its
    // forward's segment has no ring for, which the whole form hands on.
    static constexpr int32_t kMaxForwardPushes = 4;
    struct CForwardPush {
        CChannelChunk* const* channel;
        CChunkRing* ring;
        bool last;  // no later push of the list reads the channel
        bool sole;  // no other push of the list reads it
    };
    int32_t forwardPushCount = 0;
    CForwardPush forwardPushes[kMaxForwardPushes] = {};
    // The forwards of the forward list whose target passesOnAhead: the target, the segment and
    // the forward's pushes (entries first .. first + count - 1).
    struct CAheadForward {
        CAudioProcessBase* target;
        CLinkSegment* segment;
        int32_t first;
        int32_t count;
    };
    int32_t aheadCount = 0;
    CAheadForward aheadForwards[kMaxForwardPushes] = {};
    CPtrArrayOf<CProcessDelayItem> delayItems;  // every item of every link; owned by the links
    struct CTimedFlag {
        double when;
        bool* target;
    };
    CSmallArray<CTimedFlag> timedFlags;  // arming order
    CLinkSegment* outputSegments[kMaxOutputLinks] = {};

    bool producesOwnOutput = true;
    // Parameter changes are dropped as they arrive (a chain that fades out keeps its sound).
    bool paramsHeld = false;
    bool useAllParamGroups = false;
    bool groupBound = false;
    bool useAllParamElements = false;
    bool useTimeShift = false;
    // Built to be parked: the bindings queue no values, buildParked applies them.
    bool bindsForParking = false;
    CString fullName;
    CAudioProcessDefBase* definition = nullptr;
    CAudioProcessContext* processContext = nullptr;
    int32_t groupIndex = 0;
    bool isLayer = false;
    int32_t elementIndex = 0;
    CAudioEnv* env = nullptr;
    // Change records in time order: the collector appends (and sets changePending), rounds take
    // those that are due and keep the others.
    CAudioParamPendingList paramQueue;
    int32_t inputLatency = 0;
    double timeShift = 0.0;
    CPtrArrayOf<CAudioProcessBase> outputProviders;
    CSmallArray<COutputLink> outputLinks;
    int32_t fanOutExtra = -1;
    double outputSampleRate = 44100.0;
    int32_t outputChannelCount = 0;
    int32_t timeMismatchCount = 0;
    // Parameter binding state.
    struct CBindingNode {
        CProcessParamStorage storage;
        int32_t* changedGroups = nullptr;
    };
    CRBTree<const void*, CBindingNode*> bindings;  // key: the parameter (or the node itself)
    CPtrArrayOf<CAudioParamBinding> collectorBindings;  // released to their parameters at the end
    // Last: read when links are set up, not in the rounds.
    CChannelChunk outputChannels[kMaxOutputChannels];

protected:
    // Makes a link into a port of this process (the consumer).
    CProcessLink* makeLink(CProcessInputPort* port, double offset, int32_t sourcePort);
    // Examines one link for a round; false: a live link without frames stops the round.
    bool examineLink(CProcessLink* link);
    // Reconfiguration, parameter changes, delay items; a quiet round (none of them) reads
    // only the three counts.
    void prepareRound() {
        if (pendingStructureChanges > 0 || changePending != 0 || delayItems.count() > 0) prepareRoundParts();
    }
    void prepareRoundParts();
    // Channel chunks of every port (sums of channels fed by several links).
    void setupChannels();
    void sumChannel(CProcessInputPort* port, int32_t k, CChannelChunk** const* sources, int32_t n);
    void rebuildDirectLists();
    // The ring of the first segment of port's link whose head slot `slot` is.
    static CChunkRing* ringBehind(const CProcessInputPort* port, CChannelChunk* const* slot);

private:
    // pushOutput's general form: any number of output links (or none), the fade applied.
    void pushOutputToAll(int32_t key, ZEFTAHandle handle, int32_t count);
};

// Asks for the head of process p's object (the table pointer and the fields a round reads
// first), so that it arrives while the process before p runs.
inline void prefetchRound(const CAudioProcessBase* p) {
    const char* c = reinterpret_cast<const char*>(p);
    __builtin_prefetch(c);
    __builtin_prefetch(c + 64);
}

// True when two times differ by at least 2^-52 seconds.
inline bool timesDiffer(double a, double b) {
    const double d = a - b;
    return d >= CAudioProcessBase::kTimeEpsilon || -d >= CAudioProcessBase::kTimeEpsilon;
}

// Rounds to the nearest integer, halves away from zero. (Not named roundHalfAway: the editor has
// an inline roundHalfAway(double) returning double in this namespace, and the two would be one
// symbol with two return types.)
int32_t roundToNearestInt(double x);

}  // namespace qel
