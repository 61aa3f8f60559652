// Undo steps: recording group snapshots before and after changes, merge checks and deep copies.
#include "Sources/Audio/Params/CParamUndoData.h"

#include "Sources/Audio/Params/CAudioParamStorage.h"

namespace qel {

// ---- CParamUndoGroup ------------------------------------------------------------------------

void CParamUndoGroup::takeValues(CAudioParamValueList& values, int32_t& count,
                                 const CAudioParamStorage& storage, int32_t group,
                                 bool asEmpty) {
    // n stays 0 when asEmpty is set, the storage is not set up or the group is out of range; the
    // snapshot then records an empty group instead of failing.
    int32_t n = 0;
    if (!asEmpty && storage.isSetUp() && group >= 0 && group < storage.groupCount()) {
        n = storage.elementCount(group);
    }
    const int32_t esize = format.esize > 0 ? format.esize : 1;
    const double* source = n > 0 ? storage.groupValues(group) : nullptr;
    // Without source values the element count must drop to 0 too, so that count and values agree.
    if (source == nullptr) n = 0;
    // count is in elements while values holds doubles: 3 elements of esize 2 store 6 values and a
    // count of 3.
    values.assign(source, n * esize);
    count = n;
    // Numeric values are complete at this point. In other formats each double is a key into the
    // storage's items, so every item is copied into the snapshot's own list and the key replaced
    // by that of the copy. The snapshot then stays valid when the storage later changes or drops
    // its items.
    if (format.isNumeric()) return;
    for (int32_t i = 0; i < values.count(); ++i) {
        values[i] = items.copyItemOrEmpty(CAudioParamData::keyOf(values[i]), storage.items(),
                                          format.dtype);
    }
}

// Removes the items these keys refer to but leaves the keys in the list, so the caller has to
// overwrite the values before they are used again.
void CParamUndoGroup::removeItems(const CAudioParamValueList& values) {
    if (format.isNumeric()) return;
    for (int32_t i = 0; i < values.count(); ++i) {
        items.removeItem(CAudioParamData::keyOf(values[i]));
    }
}

void CParamUndoGroup::replaceNewValues(const CParamUndoGroup& other) {
    // This has to come before newValues is overwritten: the old keys are the only way to find the
    // items being replaced.
    removeItems(newValues);
    newCount = other.newCount;
    // For formats with items, the keys copied here still refer to other's list. The loop below
    // copies each item into this list and stores its new key. It uses this group's format, so both
    // groups must have the same one, which matchesForMerge checks.
    newValues = other.newValues;
    if (format.isNumeric()) return;
    for (int32_t i = 0; i < newValues.count(); ++i) {
        newValues[i] = items.copyItemOrEmpty(CAudioParamData::keyOf(other.newValues[i]),
                                             other.items, format.dtype);
    }
}

CParamUndoGroup* CParamUndoGroup::clone() const {
    CParamUndoGroup* copy = new CParamUndoGroup();
    copy->groupIndex = groupIndex;
    copy->format = format;
    copy->oldCount = oldCount;
    copy->newCount = newCount;
    // The value lists can be copied as they stand, without new keys, because the item list copied
    // below keeps its keys.
    copy->oldValues = oldValues;
    copy->newValues = newValues;
    copy->items.assign(items);  // same keys, cloned items
    return copy;
}

// ---- CParamUndoEntry ------------------------------------------------------------------------

CParamUndoEntry::~CParamUndoEntry() {
    for (int32_t i = groupSnapshots.count() - 1; i >= 0; --i) {
        CParamUndoGroup* snapshot = groupSnapshots[i];
        // The slot is cleared before the delete, so the array never holds a pointer to a freed
        // snapshot.
        groupSnapshots[i] = nullptr;
        delete snapshot;
    }
}

CParamUndoGroup* CParamUndoEntry::findGroup(int32_t group) const {
    // A linear search is enough to decide, since recordOldValues adds at most one snapshot per
    // group index.
    for (CParamUndoGroup* snapshot : groupSnapshots) {
        if (snapshot->groupIndex == group) return snapshot;
    }
    return nullptr;
}

CParamUndoEntry* CParamUndoEntry::clone() const {
    CParamUndoEntry* copy = new CParamUndoEntry();
    for (const CParamUndoGroup* snapshot : groupSnapshots) {
        copy->groupSnapshots.add(snapshot->clone());
    }
    copy->elementKeys.copyFrom(elementKeys);
    return copy;
}

// ---- CParamUndoData -------------------------------------------------------------------------

CParamUndoData::CParamUndoData(const CString& stepTitle, bool mergeable, int32_t id)
    : title(stepTitle), isMergeable(mergeable), undoId(id) {}

void CParamUndoData::destroy(uint32_t flags) {
    // Bit 0 selects what is destroyed: with flags 1 the object itself is deleted and the pointer
    // is dead, with flags 0 only the entries go and title, isMergeable and undoId remain.
    if (flags & 1u) {
        delete this;
    } else {
        entries.clear();
    }
}

void CParamUndoData::recordOldValues(const CString& name, int32_t group,
                                     const CAudioParamStorage& storage, bool asEmpty) {
    // A name recorded before returns its existing node, so all groups of one parameter collect in
    // a single entry; only a new node still needs its entry created.
    EntryMap::Node* node = entries.findOrInsert(name);
    if (!node->value) node->value.reset(new CParamUndoEntry());
    CParamUndoEntry* entry = node->value.get();
    // Only the first change of a group within the step records old values.
    if (entry->findGroup(group) != nullptr) return;
    CParamUndoGroup* snapshot = new CParamUndoGroup();
    snapshot->groupIndex = group;
    // The format must be set before takeValues, which uses it for the element size and to decide
    // whether items are copied.
    snapshot->format = storage.format();
    snapshot->takeValues(snapshot->oldValues, snapshot->oldCount, storage, group, asEmpty);
    // Snapshots stay in the order their groups were first recorded; matchesForMerge and
    // takeNewValues pair them by that position.
    entry->groupSnapshots.add(snapshot);
}

void CParamUndoData::recordNewValues(const CString& name, int32_t group,
                                     const CAudioParamStorage& storage, bool asEmpty) {
    // New values are kept only for a name and group that recordOldValues has already seen in this
    // step; otherwise the call does nothing.
    const EntryMap::Node* node = entries.find(name);
    if (node == nullptr || !node->value) return;
    CParamUndoGroup* snapshot = node->value->findGroup(group);
    if (snapshot == nullptr) return;
    // A storage whose definition changed meanwhile no longer fits the snapshot.
    if (!(snapshot->format == storage.format())) return;
    // Recording may be repeated within a step and the last call wins. Items of the previous call
    // are removed first, because takeValues overwrites the keys that lead to them.
    if (snapshot->newCount > 0) snapshot->removeItems(snapshot->newValues);
    snapshot->takeValues(snapshot->newValues, snapshot->newCount, storage, group, asEmpty);
}

void CParamUndoData::getElementKeySets(CPtrArrayOf<CElementKeyMap>& list) {
    for (EntryMap::Node& node : entries) {
        // The list receives pointers into the entries, appended to what it already holds; they are
        // valid only as long as those entries exist.
        if (node.value) list.add(&node.value->elementKeys);
    }
}

int32_t CParamUndoData::snapshotCount() const {
    int32_t total = 0;
    for (const EntryMap::Node& node : entries) {
        if (node.value) total += node.value->groupSnapshots.count();
    }
    return total;
}

bool CParamUndoData::matchesForMerge(const CParamUndoData& next) const {
    // Equal counts plus finding every name of this step in next means both steps changed exactly
    // the same parameters.
    if (entries.count() != next.entries.count()) return false;
    for (const EntryMap::Node& node : entries) {
        const EntryMap::Node* other = next.entries.find(node.key);
        if (other == nullptr || !node.value || !other->value) return false;
        const CPtrArrayOf<CParamUndoGroup>& mine = node.value->groupSnapshots;
        const CPtrArrayOf<CParamUndoGroup>& theirs = other->value->groupSnapshots;
        if (mine.count() != theirs.count()) return false;
        for (int32_t i = 0; i < mine.count(); ++i) {
            // Groups are compared by position, so snapshots recorded as 0, 1 do not match 1, 0. A
            // changed element count, such as 4 against 5, also prevents a merge.
            if (mine[i]->groupIndex != theirs[i]->groupIndex) return false;
            if (mine[i]->newCount != theirs[i]->newCount) return false;
            if (!(mine[i]->format == theirs[i]->format)) return false;
        }
    }
    return true;
}

// Old values are left alone, so the merged step spans both: a change from 1 to 2 followed by one
// from 2 to 5 becomes 1 to 5. Call it only after matchesForMerge returned true; the loop bounds
// prevent overruns but do not check that paired snapshots belong to the same group.
void CParamUndoData::takeNewValues(const CParamUndoData& next) {
    for (EntryMap::Node& node : entries) {
        const EntryMap::Node* other = next.entries.find(node.key);
        if (other == nullptr || !node.value || !other->value) continue;
        CPtrArrayOf<CParamUndoGroup>& mine = node.value->groupSnapshots;
        const CPtrArrayOf<CParamUndoGroup>& theirs = other->value->groupSnapshots;
        for (int32_t i = 0; i < mine.count() && i < theirs.count(); ++i) {
            mine[i]->replaceNewValues(*theirs[i]);
        }
    }
}

CParamUndoData* CParamUndoData::clone() const {
    CParamUndoData* copy = new CParamUndoData(title, isMergeable, undoId);
    for (const EntryMap::Node& node : entries) {
        EntryMap::Node* target = copy->entries.findOrInsert(node.key);
        // A node without an entry is still inserted by name, so the copy has the same entry count,
        // which matchesForMerge compares.
        if (node.value) target->value.reset(node.value->clone());
    }
    return copy;
}

}  // namespace qel
