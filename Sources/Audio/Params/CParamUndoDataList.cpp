// The undo history list: owning holders, cutting redo entries, dropping the oldest, deep copies.
#include "Sources/Audio/Params/CParamUndoDataList.h"

#include "Sources/Audio/Params/CParamUndoData.h"

namespace qel {

// Steps are freed only through their holders: truncate and removeFirst take the slot out of the
// array, then call the holder's destroy with bit 0 set, which frees step and holder together. Both
// forms of the list's destroy end in truncate(0). append leaves position alone, so moving it is up
// to the caller.
void CParamUndoDataHolder::destroy(uint32_t flags) {
    CParamUndoData* owned = step;
    step = nullptr;
    if (owned != nullptr) owned->destroy(1u);
    if (flags & 1u) delete this;
}

CParamUndoDataList::~CParamUndoDataList() {
    truncate(0);
}

void CParamUndoDataList::destroy(uint32_t flags) {
    if (flags & 1u) {
        delete this;
    } else {
        truncate(0);
    }
}

void CParamUndoDataList::append(CParamUndoData* step) {
    holders_.add(new CParamUndoDataHolder(step));
}

void CParamUndoDataList::truncate(int32_t index) {
    if (index < 0) index = 0;
    // From the last down to index, each slot dropped before its step is destroyed.
    while (holders_.count() > index) {
        CParamUndoDataHolder* last = holders_[holders_.count() - 1];
        holders_.setCount(holders_.count() - 1);
        last->destroy(1u);
    }
    // With 5 steps and position 4, truncate(2) lowers position to 2, while truncate(4) leaves it
    // at 4.
    if (position > holders_.count()) position = holders_.count();
}

void CParamUndoDataList::removeFirst() {
    const int32_t n = holders_.count();
    if (n == 0) return;
    CParamUndoDataHolder* first = holders_[0];
    // Ascending order reads each slot before it is overwritten.
    for (int32_t i = 1; i < n; ++i) holders_[i - 1] = holders_[i];
    holders_.setCount(n - 1);
    first->destroy(1u);
}

CParamUndoDataList* CParamUndoDataList::clone() const {
    CParamUndoDataList* copy = new CParamUndoDataList();
    for (const CParamUndoDataHolder* holder : holders_) {
        // A holder without a step still gets its slot, so indices and position match the source.
        copy->append(holder->step != nullptr ? holder->step->clone() : nullptr);
    }
    copy->position = position;
    return copy;
}

}  // namespace qel
