// The terminal module framework: module slots per channel, parameter routing by group, smooth replacement and output set-up.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessBase.h"

namespace qel {

// Everything a terminal process holds. A family's process class is CAudioProcessTerminal<M>
// (M its module class). Its reset clears the running state of each slot's current module
// (CAudioModule::resetState) before the base reset and the fade and flag steps.
//
//   main input channels --> slot per channel (current module [+ previous while fading])
//                        --> channel descriptors --> output chunk list --> output links
//
// Parameter changes reach exactly the slots whose group they concern; a smooth change builds
// a fresh instance and cross-fades to it over "xfade-length" seconds, and so does an in-place
// change that a module refuses to take in place (replaceRequested). A module placed into a
// new slot while the stream runs fades in from its input when its family asks for it
// (fadesInFromInput). Audio thread, except creation, init and destruction.
class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    struct CParamBindingRecord {
        int32_t index;
        int32_t changedGroups;
        bool smooth;
        CProcessParamStorage* storage;
    };

    CAudioProcessTerminalBase() = default;
    ~CAudioProcessTerminalBase() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    bool passRoundOn(const CProcessInputPort& port, int32_t count) override;
    // The segment of its one output link, when the process would pass a round on as
    // passRoundOn does, fed through its own port (a layer of a chain).
    CLinkSegment* passOnTarget(const CLinkSegment* in) override;
    // Gives the spare modules one module per slot, so that a smooth replacement of every slot
    // at once takes its new instance from the spares.
    void prepareChanges() override;
    // Also false while a slot's fade holds back new values for a replacement at its end (a
    // reset would end the fade and leave them untaken).
    bool isSettled() const override;
    bool isRevivable() const override { return true; }
    // Ends every fade and gives the slots and their modules (running state cleared) to the
    // spares: revived, the process sets its slots up again from them as a fresh one would.
    void park() override;
    // Spare slots for one slot per channel (one for a whole terminal), spare modules for them
    // and for a smooth replacement of each; spares that design ahead apply their parameters
    // at `rate`.
    void prepareParked(int32_t channels, double rate) override;

    // Writes the storage of the binding record of key into *reference (logs when none).
    virtual void regModuleParam(uint32_t key, CProcessParamStorage** reference);
    // For each wanted channel, the channel of input port `port` that belongs to it (or null).
    virtual void findInputLinks(CChannelChunk*** out, CChannelChunk** const* wanted, int32_t count,
                                int32_t port);
    // A new module of the family (constructed only; the framework sets it up).
    virtual CAudioModule* newModule() = 0;

    // Smooth replacement of a slot's module; true when a cross-fade was started.
    bool replaceModule(CModuleSlot* slot);
    // Mixes a fading slot's output for this round.
    void mixCrossfade(CModuleSlot* slot);
    void rebuildSlots();
    void rebuildBindings();
    void rebuildActiveSlots();

    // What a round reads first: the modules, the fading slots, the output chunks and (in the
    // line of their count) the flags that a round passed on checks.
    CPtrArrayOf<CAudioModule> activeModules;
    CPtrArrayOf<CModuleSlot> fadingSlots;
    int32_t outputChunkCount = 0;
    bool bindingsStale = false;
    bool chunkListStale = false;
    bool activeListStale = false;
    // False when the family's module class keeps CAudioModule's processPair (it never pairs):
    // its rounds then call process() on each module without asking.
    bool modulesPair = true;
    // The port and segment for which passRoundOn found the process's own side of a pass-on to
    // hold (no fade, no delay item, nothing stale, every active module passing its input
    // through, every output on its input channel's key), or null. It holds until the terminal
    // runs its own code again (an update, a round, a reset, parking or preparing), which sets
    // it back to null: the rounds handed on in between ask only what their links show.
    const CProcessInputPort* passOnPort = nullptr;
    const CLinkSegment* passOnSegment = nullptr;
    // The port and segment for which that check last failed: the modules and slots it reads
    // change only in the process's own code outside its rounds (an update, a reset, parking or
    // preparing), which sets it back to null; until then the pass-on is refused at once.
    const CProcessInputPort* refusedPort = nullptr;
    const CLinkSegment* refusedSegment = nullptr;
    // The one output segment whose ring k takes output chunk k, and which has no other ring,
    // while the process has that one output link and no output fade: a round checks the room
    // of those rings and pushes into them straight. Null when the pushes take the general form
    // (pushOutput). Worked out for outputsVersion pushVersion, again once it moves on.
    CLinkSegment* pushSegment = nullptr;
    uint32_t pushVersion = 0;
    CChannelChunk* outputChunks[CAudioModule::kMaxChannels] = {};
    CPtrArrayOf<CModuleSlot> slots;
    CPtrArrayOf<CAudioModule> spareModules;
    CPtrArrayOf<CModuleSlot> spareSlots;  // owned, empty, for the slots of later channels
    int32_t crossfadeFrames = 0;
    double crossfadeSeconds = 0.0001;
    CSmallArray<CParamBindingRecord> paramBindings;

protected:
    // A spare module, or a new one set up for this process.
    CAudioModule* takeModule();
    CAudioModule* makeModule();
    // Moves a module to the spares.
    void spare(CAudioModule* module);
    // An empty slot from the spares, or a new one; a slot given back (fade states released,
    // modules already moved away) is kept for the next.
    CModuleSlot* takeSlot();
    void spareSlot(CModuleSlot* slot);
    // Ends a slot's fade at once: previous module to the spares.
    void endFade(CModuleSlot* slot);
    // Starts the fade of a slot towards its current module (from its previous module, or from
    // the module's input when fadeFromInput is set): fade states, delay and the timed flag.
    void startFade(CModuleSlot* slot);
    // Replaces the module of a slot smoothly, or once its running fade has ended.
    void requestReplacement(CModuleSlot* slot);
    void setUpModuleIO(CAudioModule* module);
    // Applies every parameter to a module (all changed), its changed flags cleared afterwards.
    void applyAllParams(CAudioModule* module);
    // CAudioModule::prepare on the modules of the slots and on the spares.
    void prepareModules();
    void refillChunkList();
    // pushSegment for the present outputsVersion.
    CLinkSegment* plannedSegment() {
        if (pushVersion != outputsVersion) planPushes();
        return pushSegment;
    }
    void planPushes();
    // The part of a pass-on that holds until the process runs its own code again (passOnPort):
    // nothing fading, delayed or stale, every active module passing its input through, every
    // output on the key of port's channel k, which segment has a ring for.
    bool passOnHolds(const CProcessInputPort& port, const CLinkSegment* segment) {
        return (passOnPort == &port && passOnSegment == segment) || findPassOn(port, segment);
    }
    // passOnHolds' check where passOnPort does not answer it.
    bool findPassOn(const CProcessInputPort& port, const CLinkSegment* segment);
};

template <class M>
class CAudioProcessTerminal : public CAudioProcessTerminalBase {
public:
    // Every module of the process is an M (newModule): M pairs when it, or a base between it
    // and CAudioModule, declares processPair.
    CAudioProcessTerminal() {
        modulesPair = !std::is_same_v<decltype(&M::processPair), bool (CAudioModule::*)(CAudioModule&)>;
    }
    CAudioModule* newModule() override { return new M(); }
};

}  // namespace qel
