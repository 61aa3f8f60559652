// "audio:modGlowrine": the tube stage of a band, two soft-knee curves blended by a control taken from the band's input.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/FilterModuleSupport.h"

namespace qel {

class CClassTable;

// One channel: port 0 carries the filtered band, port 1 (the matching channel of the band's
// own input) the control. Parameter keys 0..12: "ratio-a", "ratio-b", "knee-a", "knee-b",
// "bias-I", "bias-V", "gain-I", "gain-V", "auto-gain-point", "feed-freq", "feed-freq-inv",
// "type" (>= 0.5: make-up gain form, else the self-fed normalised form), "makeup-gain".
//
//   port 0 --> curves A, B --.
//                            +--> blend --> out            (no port-1 link: port 0 copied)
//   port 1 --> control ------'
//
// Every update starts from a new kernel state (the control's running value at 0). With an
// inverted feed frequency the make-up form still smooths its control with a stable one-pole
// (the kernel takes |k|), so it cannot grow without bound. Audio thread, except construction
// and destruction.
class CModGlowrineModule final : public CAudioModule {
public:
    static constexpr int32_t kParamCount = 13;
    static constexpr int32_t kStateBytes = 224;

    CModGlowrineModule() = default;
    ~CModGlowrineModule() override;

    void regParams() override;
    void applyParams() override { update(); }
    void process() override;
    // Both channels in one paired kernel pass when `other` is a stage of this kind with a state,
    // a control link and the same form.
    bool processPair(CAudioModule& other) override;

    void update();
    // Clears the control path's running value.
    void resetState() override;

    CChannelChunk** port1 = nullptr;  // the port-1 input of this channel, or null
    ZEFTAHandle state = kZEFTANoBuffer;
    const CZEFTAKernelDesc* processKernel = nullptr;

private:
    // A state and a control link: the stage blends; otherwise port 0 passes through.
    bool blends() const { return port1 != nullptr && *port1 != nullptr && state != kZEFTANoBuffer; }
};

class CModGlowrine : public CAudioProcessTerminal<CModGlowrineModule> {};

class CModGlowrineDef : public CAudioModuleDef<CModGlowrine> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModGlowrineDef>(table); }
};

}  // namespace qel
