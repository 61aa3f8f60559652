// The multiband process: a definition run once per band of a crossover split of every input port.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"

namespace qel {

// One band: its band process and, per input port number, its split processes.
struct CMBBand {
    int32_t index = 0;
    CSmallArray<uint8_t> builtPorts;
    CPtrArrayOf<CAudioProcessBase> pre;       // owned, by port number
    CPtrArrayOf<CAudioProcessBase> lowPass;   // owned, by port number
    CPtrArrayOf<CAudioProcessBase> highPass;  // owned, by port number
    CAudioProcessBase* process = nullptr;     // owned
};

// Built by createProcessTree in place of a definition with "is-multiband". The band count and
// crossovers come from the "multiband-count-param" / "multiband-freq-param" parameters; the
// splits from the "multiband-lp" (required), "multiband-hp" and "multiband-pre" definitions.
// Every band process is an output provider, so consumers sum the bands. Audio thread.
class CAudioProcessMB : public CAudioProcessBase {
public:
    CAudioProcessMB() { producesOwnOutput = false; }
    ~CAudioProcessMB() override;

    CError* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void unlinkPorts() override;
    void prepareChanges() override;
    bool isSettled() const override { return CAudioProcessBase::isSettled() && allSettled(runList); }

    void setBandCount(int32_t n);
    void syncBandPorts(CMBBand* band, bool isLast, const CSmallArray<uint8_t>& flags);
    void buildBandPort(CMBBand* band, int32_t port, bool isLast);
    void removeBandPort(CMBBand* band, int32_t port);

    CString lowPassName;
    CString highPassName;
    CString preName;
    CString bandName;
    CProcessParamStorage freqStorage;
    CProcessParamStorage countStorage;
    CPtrArrayOf<CAudioProcessBase> runList;
    CSmallArray<uint8_t> portFlags;
    CPtrArrayOf<CMBBand> bands;  // owned
    CAudioProcessDefBase* preDef = nullptr;
    CAudioProcessDefBase* lowPassDef = nullptr;
    CAudioProcessDefBase* highPassDef = nullptr;

private:
    CAudioProcessBase* make(CAudioProcessDefBase* def, const CString& name, int32_t element);
    void destroy(CAudioProcessBase* p);
    void tearDown(CMBBand* band);
    void appendBand(int32_t b, int32_t n);
    static CAudioProcessBase* at(CPtrArrayOf<CAudioProcessBase>& list, int32_t p) {
        return p < list.count() ? list[p] : nullptr;
    }
    static void put(CPtrArrayOf<CAudioProcessBase>& list, int32_t p, CAudioProcessBase* value) {
        while (list.count() <= p) list.add(nullptr);
        list[p] = value;
    }
};

}  // namespace qel
