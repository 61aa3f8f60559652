// The undo history: owned steps in order and the position (number of steps applied).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CParamUndoData;

// Owns one step of a history.
class CParamUndoDataHolder {
public:
    explicit CParamUndoDataHolder(CParamUndoData* owned) : step(owned) {}
    CParamUndoDataHolder(const CParamUndoDataHolder&) = delete;
    CParamUndoDataHolder& operator=(const CParamUndoDataHolder&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
    // Destroys the step; with bit 0 of flags also the holder.
    void destroy(uint32_t flags);

    CParamUndoData* step;
};

// Entries 0 .. position - 1 are applied (can be undone), entries position .. count - 1 can be
// redone; 0 <= position <= count always. Holders: 4 inline, growth capacity x 2 + 1.
// No lock of its own: the undo object's undoLock guards the current history; a history that a
// registry parks belongs to the registry (under its registry lock).
class CParamUndoDataList {
public:
    CParamUndoDataList() = default;
    CParamUndoDataList(const CParamUndoDataList&) = delete;
    CParamUndoDataList& operator=(const CParamUndoDataList&) = delete;
    ~CParamUndoDataList();

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }
    // Destroys every step (last first); with bit 0 of flags also the list.
    void destroy(uint32_t flags);

    int32_t count() const { return holders_.count(); }
    CParamUndoData* step(int32_t i) const { return holders_[i]->step; }

    // Appends a holder owning step.
    void append(CParamUndoData* step);
    // Destroys the entries from the last down to index (count becomes index); position is
    // lowered to the new count when it was beyond it.
    void truncate(int32_t index);
    // Destroys entry 0 and moves the others down by one; position is left for the caller (the
    // history limit appends a step right after, so the position stays).
    void removeFirst();
    // A deep copy of every step and the position.
    CParamUndoDataList* clone() const;

    int32_t position = 0;

private:
    CPtrArrayOf<CParamUndoDataHolder> holders_;
};

}  // namespace qel
