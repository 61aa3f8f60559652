// "audio:modSpectrum": the spectrum analyser, one analysis unit per channel publishing primary and secondary spectra.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/CModSpectrumEngine.h"

namespace qel {

class CClassTable;
struct CVizItem;

// One channel's analysis (CModSpectrumEngine) and its two visualisation items: the process's
// full name and that name followed by "-sec". Parameter keys 0..6: "block-size", "overlap",
// "avgtime", "type", "reset", "sectype", "secenable" (fallbacks 5, 0.5, 0.3 s, 0, -, 0, 0).
//
//   input --> ring --> window, FFT, accumulators --> snapshots --> CAudioVizDataSpectrum
//                                                                  --> collector (primary / "-sec")
//
// Every data item carries the unit's channel (0 for a whole terminal) and group. The unit has
// no outputs. Without a collector it analyses and posts nothing. Audio thread, except
// construction and destruction.
class CModSpectrumModule : public CAudioModule, private CModSpectrumSink {
public:
    static constexpr int32_t kParamCount = CModSpectrumEngine::kParamCount;

    CModSpectrumModule() = default;
    ~CModSpectrumModule() override;

    void regParams() override;
    void applyParams() override;
    void process() override;

    // The process's reset: new zeroed ring and accumulators, snapshots dropped.
    void resetState() override;
    // Off the audio thread (activation): the engine and the items made when missing, then what
    // any block size takes reserved (CModSpectrumEngine::prepare); a failure is
    // reported, and the unit then builds what is missing when it needs it.
    void prepare() override;

    CModSpectrumEngine* engine = nullptr;  // owned, made at the first update
    CVizItem* primaryItem = nullptr;       // the collector's, not owned
    CVizItem* secondaryItem = nullptr;

private:
    void makeEngine();
    void onSpectrumSnapshot(const CModSpectrumSnapshotInfo& snapshot) override;
    CModSpectrumEngine::CEnv environment() const;
};

// Its process: the terminal template with the analysis reset.
class CModSpectrum : public CAudioProcessTerminal<CModSpectrumModule> {};

class CModSpectrumDef : public CAudioModuleDef<CModSpectrum> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModSpectrumDef>(table); }
};

}  // namespace qel
