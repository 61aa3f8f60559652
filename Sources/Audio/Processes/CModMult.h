// "audio:modMult": multiplies (or, with "is-division", divides) each channel of port 0 by its port-1 signal.
#pragma once

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"

namespace qel {

class CClassTable;
struct CZEFTAKernelDesc;

// One channel: out = port0 x port1 (ZEFTA_mul2) or port0 / port1 (ZEFTA_div2). The port-1
// entry is the one with the channel's key and group, else the last one of its group; without
// one the port-0 buffer passes on by reference. No parameters.
class CModMultModule : public CAudioModule {
public:
    void applyParams() override;
    void process() override;

    CChannelChunk** gainInput = nullptr;
    const CZEFTAKernelDesc* mulKernel = nullptr;
};

using CModMult = CAudioProcessTerminal<CModMultModule>;

class CModMultDef : public CAudioModuleDef<CModMult> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModMultDef>(table); }
};

}  // namespace qel
