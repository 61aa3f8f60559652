// "audio:process-link": one link of a container definition between ports of children or the container.
#pragma once

#include <cstdint>

#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CClassTable;
class CError;

// "src" / "dst": a child name, optionally "/" and a port number (integer syntax of
// parseIntText, 0 or more); "*" alone is the container itself (its input port for "src", its
// output for "dst"). "state-id": the link state (-1 when absent or not a number; the container
// realises only state -1). "bypass-state-id": blank-separated ids of bypass states that leave
// the link out while active (parts that are not integers of 0 or more are skipped).
// Read-only after init; read by every instance.
class CAudioProcessLinkDef : public CObject {
public:
    static CObject* create(CClassTable* table);
    CError* init() override;

    int32_t stateId = -1;
    CIntArray bypassStateIds;
    CString srcName;
    int32_t srcPort = 0;
    CString dstName;
    int32_t dstPort = 0;
};

}  // namespace qel
