// The base of every process definition of the shared tree, and the builder of process trees.
#pragma once

#include <cstdint>

#include "Sources/Audio/Params/CAudioParamAllocTable.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioParamCollector;
class CAudioParamDef;
class CAudioProcessBase;
struct CAudioProcessContext;
class CError;

// A definition reads its process attributes once (init) and collects what its children
// describe (initChilds): parameter allocations with scopes and definitions, remaps, parameter
// definitions. Afterwards it is read-only and serves every instance, from any thread.
// createProcessTree makes processes of it (wrapped in a stack or multiband process when the
// definition asks), on the instance's thread or, for processes made later, on the audio thread.
class CAudioProcessDefBase : public CObject {
public:
    struct CParamDefEntry {
        CAudioParamDef* def;
        CString relativeName;  // ".name" or ".group.name"
    };

    CAudioProcessDefBase() = default;
    ~CAudioProcessDefBase() override;

    CError* init() override;
    CError* initChilds() override;
    // A new, not yet initialised process of the definition's class; the caller owns it.
    virtual CAudioProcessBase* createProcess() = 0;

    // Makes the process (stack / multiband wrapper or the definition's own class), sets it up,
    // enters remaps and global parameters (not for layers and bands), binds its ports, stores
    // it in slot (destroying what slot held) and runs its init. An init failure is returned
    // with this definition's location; the process stays in slot. forParking: the process is
    // built to be parked (CAudioProcessBase::buildParked), its bindings queue no values.
    CError* createProcessTree(CAudioProcessBase*& slot, const CString& name,
                              CAudioProcessContext* context, double startTime, int32_t groupIndex,
                              int32_t elementIndex, bool isLayer, bool isGroupBound, bool isBand,
                              bool forParking = false);
    // The full name a relative name designates from a base name: "/" absolute, each leading
    // "^" drops a component, then "." + rest (rest beginning with "." is appended as is).
    static CString resolveName(const CString& relativeName, const CString& baseName);
    // Enters the definition's global parameters into the collector (unless remapped away).
    void registerParamDefs(const CString& processName, CAudioParamCollector* collector,
                           double startTime);

    // The allocation of a parameter index, or null.
    CAudioParamAllocDef* findAllocation(int32_t index) const { return allocTable.findBySlot(index); }
    bool isSmoothIndex(int32_t index) const;

    bool isStacked = false;
    bool isSmoothUpdate = false;
    CString multibandFreqParam;
    CString multibandCountParam;
    CString stackParam;
    int32_t stackIndexShift = 0;
    bool isMultiband = false;
    bool isChannelStack = false;
    bool isTerminalWhole = false;
    bool isPrototype = false;
    bool isOutOfOrder = false;
    bool isGroup0 = false;
    bool isElement0 = false;
    int32_t bypassStateId = 0;
    bool useAllParamGroups = false;
    bool useAllParamElements = false;
    bool useTimeShift = false;
    bool isWeightedInput = false;
    CAudioParamAllocTable allocTable;   // allocations by index and name, remap nodes
    CIntArray smoothUpdateIndices;
    CPtrArrayOf<CParamDefEntry> paramDefs;  // owned entries, tree order
};

// The shared body of the module definitions: a definition class whose createProcess makes a P.
template <class P>
class CAudioModuleDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* createProcess() override { return new P(); }
};

}  // namespace qel
