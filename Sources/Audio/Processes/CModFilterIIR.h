// "audio:modFilterIIR": a chain of recursive filter stages per channel, built by the generator that "index" picks from "gen-array".
#pragma once

#include <cstdint>

#include "Sources/Audio/Filters/CAudioFilterGen.h"
#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/FilterModuleSupport.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioFilterGenArray;
class CClassTable;
struct CZEFTAFilterKernelSet;

// One channel's chain. Parameter key 0 is "index" (the generator's position in the array);
// every other allocation except "count", "index" and "points" is a generator value, passed by
// its name in allocation-index order.
//
//   in --> stage 0 --> stage 1 --> ... --> out      (no stage: in is handed on unchanged)
//
// Value changes update the running stages in place (their kernels glide to the new
// coefficients); a new index, a fresh instance or a reconfiguration builds the chain anew with
// zero filter memory. Stage state k always belongs to stage k of the last generation that
// produced stages; the chain is cut to that generation's stage count. A design the generator
// refuses (a frequency above half the rate) leaves no filter: the band passes its input
// unchanged. Where a value change would make a running chain vanish, or a chain appear where
// the input passed through, the module asks its terminal for a smooth replacement instead of
// jumping; a chain designed from values that joins a running stream fades in from the input.
// Audio thread, except construction and destruction.
class CModFilterIIRModule final : public CAudioModule {
public:
    // One running stage: its kernel set and its state buffer.
    struct CStageState {
        const CZEFTAKernelDesc* initKernel;
        const CZEFTAKernelDesc* updateKernel;
        const CZEFTAKernelDesc* processKernel;
        int32_t stateBytes;
        ZEFTAHandle state;
    };

    CModFilterIIRModule() = default;
    // Releases every state buffer; the stage lists destroy their stages.
    ~CModFilterIIRModule() override;

    void regParams() override { regParam(0); }
    void applyParams() override { update(); }
    void process() override;
    // No stage: every channel goes through as it came.
    bool passesInputThrough() const override { return states.count() == 0; }
    // Both modules filtering one channel each through stage lists of one length whose stages
    // share their process kernels: every stage runs as one paired call on the two channels.
    bool processPair(CAudioModule& other) override;

    // Once per instance: the generator array, the value names and their bindings.
    void init();
    // The module update: compares index and values and regenerates when they changed.
    void update();
    // Rebuilds the chain from the generator and the cached values; `fresh`: the module has no
    // chain to keep (new instance, new index, reconfiguration).
    void regenerate(bool fresh = true);
    // Restarts every stage from zero memory with its current coefficients (ends a glide).
    void resetState() override;
    // A chain designed from values (an equaliser band; not the rate converters' fixed
    // half-band filters, whose input is not meant to be heard unfiltered).
    bool fadesInFromInput() const override { return states.count() > 0 && valueKeys.count() > 0; }

    int32_t stageCount() const { return states.count(); }
    const CGenArrayOutput& stageList() const { return lists[currentList]; }

    bool needsInit = true;
    CFilterValueNames names;
    CIntArray valueKeys;  // parameter key of every value, by value position
    CAudioFilterGenArray* genArray = nullptr;
    int32_t genIndex = -1;
    CAudioFilterGen* generator = nullptr;
    bool reload = false;
    CDoubleArray cachedValues;
    CSmallArray<CStageState> states;

private:
    void dropChain();
    // The coefficient buffer of a stage (made on first use, kept in the stage record).
    ZEFTAHandle coefficients(CGenArrayElement* stage);

    CGenArrayOutput lists[2];  // the stages of the last generation, and room for the next
    int32_t currentList = 0;
};

// The process: the terminal template with the stage restart on reset.
class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule> {};

class CModFilterIIRDef : public CAudioModuleDef<CModFilterIIR> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModFilterIIRDef>(table); }
};

}  // namespace qel
