// "audio:modResampler": the oversampling container, a chain of rate-step and filter stage pairs.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CClassTable;

// A composite that runs a sequence of stage processes in signal order: its input is forwarded
// to the first stage, the last stage carries its output links, and with no stage its input
// goes straight to its consumers. Every created stage is named "<process>.<kind><counter>";
// the counter only grows, so a name is never reused. A removed stage whose process is
// revivable is parked with its name and comes back, revived, when a stage of the same
// definition is inserted at the same depth (the stage count before the insertion).
class CModProcessSeq : public CAudioProcessBase {
public:
    struct CStage {
        CString name;
        CAudioProcessBase* process = nullptr;  // owned
        const CAudioProcessDefBase* definition = nullptr;
        int32_t depth = 0;  // the stage count when it was inserted
    };

    CModProcessSeq() { producesOwnOutput = false; }
    // Destroys every stage with its process (the owner has unlinked the ports first).
    ~CModProcessSeq() override;
    void prepareChanges() override;
    bool isSettled() const override { return CAudioProcessBase::isSettled() && allSettled(runList); }

    void reset() override;
    void process() override;
    void unlinkPorts() override;

    // Creates one stage from `def` at `position` and links it in; false (nothing changed, the
    // error in the debug log) when no process results.
    bool insertStage(int32_t position, const char* kind, CAudioProcessDefBase* def);
    // Unlinks the stage at `position`, links its neighbours and destroys it.
    void removeStage(int32_t position);
    int32_t stageCount() const { return stages.count(); }

    bool numbering = true;
    int32_t stageCounter = 0;
    CPtrArrayOf<CStage> stages;              // owned, signal order
    CPtrArrayOf<CAudioProcessBase> runList;  // the stages' processes, signal order
    CPtrArrayOf<CStage> parkedStages;        // owned, with their parked processes

private:
    void rebuildRunList();
    // The stage parked for (def, depth), taken out of the list, or null.
    CStage* takeParked(const CAudioProcessDefBase* def, int32_t depth);

protected:
    // The next stage name of a kind ("<process>.<kind><counter>", the counter raised).
    CString nextStageName(const char* kind);
    // Builds, parks and keeps a stage of def for `depth` unless one is there (in the sequence
    // or parked); the parked ones are made ready for the sequence's input channels at the
    // rate the stage will run at.
    void prepareStage(CAudioProcessDefBase* def, int32_t depth, const char* kind, double rate);
};

// Parameter slots: 0 "mode" (0 auto, 1..4 for factors 1, 2, 4, 8), 1 "host-mode" (0..3 for
// factors 1, 2, 4, 8 while the mode is auto). Each factor of 2 is one stage pair:
//
//   up-sampler, 8x:    interp  steep | interp  soft | interp  soft
//   down-sampler, 8x:  soft  decim | soft  decim | steep  decim
//
// The steep filter always sits at twice the host's rate; a lower factor drops the pairs away
// from the host-rate end, so the rest equals a sequence built from empty. Values outside the
// parameter ranges (stored files, host chunks) are limited to them.
// Audio thread: stages are created and destroyed inside update, between two rounds.
class CModResampler : public CModProcessSeq {
public:
    using CStage = CModProcessSeq::CStage;

    static constexpr int32_t kMaxMode = 4;
    static constexpr int32_t kMaxHostMode = 3;

    CError* init() override;
    void update() override;
    void bindPorts() override;
    // Builds and parks the stages of every factor up to 8 that the sequence does not hold, so
    // that an oversampling change only links parked stages in.
    void prepareChanges() override;

    // Stage count asked for by the two parameter values (already rounded).
    static int32_t targetStageCount(int32_t mode, int32_t hostMode);

    CProcessParamStorage* mode = nullptr;
    int32_t modeChanged = 0;
    CProcessParamStorage* hostMode = nullptr;
    int32_t hostModeChanged = 0;
    bool isUpsampler = false;
    CAudioProcessDefBase* rateStepDef = nullptr;
    CAudioProcessDefBase* steepFilterDef = nullptr;
    CAudioProcessDefBase* softFilterDef = nullptr;
    // A target whose pairs could not be created is not tried again until the target changes.
    int32_t failedTarget = -1;

private:
    bool addPair();
    // Down-sampler: each filter stage reads the kept frame parity of the decimator behind it.
    void linkKeptParities();
    // The definition of the stage inserted when the sequence holds `depth` stages.
    CAudioProcessDefBase* stageDefinition(int32_t depth) const;
};

// "is-upsampler": true for the up-sampler (interpolators), false for the down-sampler.
class CModResamplerDef : public CAudioModuleDef<CModResampler> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModResamplerDef>(table); }
};

}  // namespace qel
