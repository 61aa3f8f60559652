// "audio:modProcessSwitch": holds the alternative process its "index" parameter selects (or an all-pass chain of copies).
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CClassTable;

// Parameter slots: 0 "index", 1 "count". When either changes (rounded) so that another
// alternative or another chain of copies is selected, the children are destroyed and the
// selected alternative built again, linked between the switch's input and output; no
// transition. An index that selects the alternative already running keeps it: the children
// take the new values through their own parameters (a band's filter type then cross-fades
// inside its filter module instead of restarting the whole band). Audio thread (rebuilds
// inside update).
class CModProcessSwitch : public CAudioProcessBase {
public:
    CModProcessSwitch() { producesOwnOutput = false; }
    ~CModProcessSwitch() override;

    void reset() override;
    void update() override;
    void process() override;
    void unlinkPorts() override;
    void bindPorts() override;

    CProcessParamStorage* index = nullptr;
    int32_t indexChanged = 0;
    CProcessParamStorage* count = nullptr;
    int32_t countChanged = 0;
    int32_t currentIndex = -99999;
    int32_t currentCount = -1;
    // The alternative the children were built from: its definition and its entry's child name.
    const CAudioProcessDefBase* childDefinition = nullptr;
    const CString* childEntryName = nullptr;
    CString childName;
    CPtrArrayOf<CAudioProcessBase> children;  // owned, chain order

private:
    void removeChildren();
};

// "process-list": items "index:path" or "index:path=child-name" separated by ";";
// "def-index" the fallback index; "def-child-name"; "is-allpass-bank".
class CModProcessSwitchDef : public CAudioProcessDefBase {
public:
    struct CEntry {
        CString childName;
        CAudioProcessDefBase* definition = nullptr;
    };

    static CObject* create(CClassTable* table) { return createObject<CModProcessSwitchDef>(table); }
    CError* initChilds() override;
    CAudioProcessBase* createProcess() override { return new CModProcessSwitch(); }
    // The entry of an index, or null.
    const CEntry* find(int32_t index) const;

    int32_t defIndex = 0;
    CRBTree<int32_t, CEntry> alternatives;
    bool isAllpassBank = false;
};

}  // namespace qel
