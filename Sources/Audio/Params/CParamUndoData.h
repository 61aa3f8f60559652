// One undo step: per parameter and group, the values before the first and after the last change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamFormat.h"
#include "Sources/Audio/Params/CAudioParamUndoRecorder.h"
#include "Sources/Audio/Params/CAudioParamValueList.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioParam;
class CAudioParamStorage;

// Element key (group in the low 8 bits, element above) -> the parameter whose host edit
// gesture was begun for that group and element while the step was open (not owned).
using CElementKeyMap = CRBTree<int32_t, CAudioParam*>;

// The snapshot of one group of one parameter. oldValues / newValues hold count x esize
// doubles; for a non-numeric format each value is the key of an item of `items`, and every key
// names an item of its own (cloned in, never shared with a storage).
class CParamUndoGroup {
public:
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    int32_t groupIndex = 0;
    CAudioParamFormat format;
    int32_t oldCount = 0;  // elements before the step
    int32_t newCount = 0;  // elements after the step (0 until recorded)
    CAudioParamValueList oldValues;
    CAudioParamValueList newValues;
    CAudioParamData items;

    // Replaces values/count by group `group` of storage (empty when asEmpty, the storage is not
    // set up, or it lacks the group); non-numeric keys are cloned into `items`. The caller has
    // removed the items of the values being replaced.
    void takeValues(CAudioParamValueList& values, int32_t& count, const CAudioParamStorage& storage,
                    int32_t group, bool asEmpty);
    // Removes from `items` the items that values name (non-numeric formats only).
    void removeItems(const CAudioParamValueList& values);
    // Replaces the new values by those of other (same format), cloning other's items.
    void replaceNewValues(const CParamUndoGroup& other);
    // A deep copy (same keys in a copied item set).
    CParamUndoGroup* clone() const;
};

// What a step holds for one parameter: its group snapshots in recording order
// (owned; 4 inline, growth capacity x 2 + 1) and the host edit gestures begun for it.
class CParamUndoEntry {
public:
    CParamUndoEntry() = default;
    CParamUndoEntry(const CParamUndoEntry&) = delete;
    CParamUndoEntry& operator=(const CParamUndoEntry&) = delete;
    ~CParamUndoEntry();

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // The snapshot of group, or null.
    CParamUndoGroup* findGroup(int32_t group) const;
    CParamUndoEntry* clone() const;

    CPtrArrayOf<CParamUndoGroup> groupSnapshots;
    CElementKeyMap elementKeys;
};

// One undo step. Opened by the interface base (or a registry operation), filled by the
// runtime parameters through recordOldValues / recordNewValues under their own locks, then
// handed to CAudioParamUndo::submitUndoData, which owns it from then on. Outside those calls a
// step belongs to one thread at a time (the interface base on the GUI thread).
class CParamUndoData : public CAudioParamUndoRecorder {
public:
    using EntryMap = CRBTree<CString, COwnedPtr<CParamUndoEntry>>;

    CParamUndoData() = default;
    CParamUndoData(const CString& title, bool isMergeable, int32_t undoId);
    CParamUndoData(const CParamUndoData&) = delete;
    CParamUndoData& operator=(const CParamUndoData&) = delete;
    ~CParamUndoData() override = default;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
    // Release convention: frees the entries; with bit 0 of flags also the step itself.
    void destroy(uint32_t flags);

    // Before a group of a parameter changes within the step: only the first change of a group
    // records old values.
    void recordOldValues(const CString& name, int32_t group, const CAudioParamStorage& storage,
                         bool asEmpty) override;
    // After the change: replaces the snapshot's new values (nothing without an old-value
    // snapshot, or when the storage's format differs from the snapshot's).
    void recordNewValues(const CString& name, int32_t group, const CAudioParamStorage& storage,
                         bool asEmpty) override;

    // One entry per parameter, in name order: the element-key maps of the gestures to end.
    void getElementKeySets(CPtrArrayOf<CElementKeyMap>& list);

    // Total number of group snapshots over all entries.
    int32_t snapshotCount() const;
    // True when next covers exactly the same parameters with the same snapshots (group index,
    // new count and format at equal indices), so that it can merge into this step.
    bool matchesForMerge(const CParamUndoData& next) const;
    // Replaces the new values of every snapshot by next's (matchesForMerge must hold).
    void takeNewValues(const CParamUndoData& next);
    // A deep copy: title, flags, undo id, entries, snapshots and element keys.
    CParamUndoData* clone() const;

    CString title;
    bool isMergeable = false;
    int32_t undoId = 0;
    EntryMap entries;
};

}  // namespace qel
