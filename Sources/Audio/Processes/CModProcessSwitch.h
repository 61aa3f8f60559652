// "audio:modProcessSwitch": holds the alternative process its "index" parameter selects (or an all-pass chain of copies).
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/COutputFade.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CClassTable;

// Parameter slots: 0 "index", 1 "count". When either changes (rounded) so that another
// alternative or another chain of copies is selected, the selected alternative is built and
// linked between the switch's input and output. The first build (and a build that selects
// nothing) replaces the children at once. While the stream runs, the chain it leaves keeps
// running beside the new one for kFadeSeconds: the old chain's output fades out and the new
// one's fades in over the same frames, the consumers sum both, and then the old chain is
// destroyed. A change during that fade waits for its end. An index that selects the
// alternative already running keeps it: the children take the new values through their own
// parameters (a band's filter type then cross-fades inside its filter module instead of
// restarting the whole band). A chain that gives way is parked per alternative (its revivable
// processes) and revived when its alternative is selected again, so that switching back and
// forth builds nothing after the first time. Audio thread (rebuilds inside update).
class CModProcessSwitch : public CAudioProcessBase {
public:
    CModProcessSwitch() { producesOwnOutput = false; }
    ~CModProcessSwitch() override;

    void reset() override;
    void update() override;
    void process() override;
    // A switch whose one running child would pass the round on (passRoundOn) passes it on:
    // that child's target, asked through the switch's one forward.
    CLinkSegment* passOnTarget(const CLinkSegment* in) override;
    void skipRound(int32_t count) override;
    void unlinkPorts() override;
    void bindPorts() override;
    void prepareChanges() override;
    // Also false while a change waits for the end of a fade (a reset ends the fade and
    // selects again in the next round). The chain that fades out is not asked: a reset removes
    // it.
    bool isSettled() const override {
        return !selectAgain && CAudioProcessBase::isSettled() && allSettled(children);
    }
    bool isRevivable() const override { return true; }
    // Ends a fade and parks the running chain: the switch selects again once revived.
    void park() override;
    // Builds and parks the chain of every alternative not running (one process per chain:
    // not for an all-pass bank) and makes the parked chains ready.
    void prepareParked(int32_t channels, double rate) override;

    // A process kept for position k of an alternative's chain (entries with the same
    // definition and child name build the same chain and share what is parked).
    struct CParkedProcess {
        const void* entry;
        int32_t position;
        CAudioProcessBase* process;  // owned
    };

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
    // The entries the chains of children and of leaving were built from.
    const void* childEntry = nullptr;
    const void* leavingEntry = nullptr;
    // The chain being faded out (owned, chain order), empty outside a change's fade.
    CPtrArrayOf<CAudioProcessBase> leaving;
    // Every chain that runs this round: leaving first, then children.
    CPtrArrayOf<CAudioProcessBase> running;
    COutputFade fadeIn;
    COutputFade fadeOut;
    bool fadeEnded = false;
    // A change came during the fade: the selection runs again when it ends.
    bool selectAgain = false;
    CSmallArray<CParkedProcess> parked;

    static constexpr double kFadeSeconds = 0.015;

private:
    // Takes a chain out of the graph and parks it (processes that are not revivable are
    // destroyed).
    void removeChain(CPtrArrayOf<CAudioProcessBase>& chain, const void* entry);
    // The name of the processes of an entry's chain: the switch's name, "." and the entry's
    // child name when it has one.
    void chainName(const void* entry, CString& name) const;
    // The process parked for position k of an entry's chain (taken out of the list), or null.
    CAudioProcessBase* takeParked(const void* entry, int32_t position);
    // Destroys the leaving chain and ends its fade (the new chain keeps its finished fade in).
    void finishFade();
    void collectRunning();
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
