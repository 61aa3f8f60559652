// "audio:modBypass": per channel the processed signal, the dry signal while bypassed, or noise when soloed out.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Audio/Processes/CNoiseState.h"

namespace qel {

class CClassTable;

// One channel. Keys: 0 "enable" (bypass, read at group 0), 1 "group-solo" (one value per
// channel group). Port 0 is the processed signal, port 1 the dry one.
//
//   enable  dry entry  solo                      output
//   on      present    none or own group         dry (port 1), by reference
//   on      absent     any                       noise
//   off     -          none or own group         processed (port 0), by reference
//   any     -          other group, not own      noise
class CModBypassModule : public CAudioModule {
public:
    enum { kEnable = 0, kGroupSolo = 1 };

    void regParams() override;
    void applyParams() override;
    void process() override;

    bool enabled = false;
    bool silent = false;
    CNoiseState noise;
    CChannelChunk** dryInput = nullptr;
};

using CModBypass = CAudioProcessTerminal<CModBypassModule>;

class CModBypassDef : public CAudioModuleDef<CModBypass> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModBypassDef>(table); }
};

}  // namespace qel
