// Reference-counted buffer slots of a kernel context, addressed by 32-bit handles, with their
// free list.
#pragma once

#include <cstdint>

namespace qel {

// One slot: a sample buffer and its reference count. While the slot is free, refCount holds
// the number of the next free slot (-1 ends the list) instead of a count.
struct CBufferSlot {
    double* data = nullptr;  // owned by the kernel context that embeds the pool
    int32_t capacity = 0;    // size of data in bytes
    int32_t refCount = 0;    // references while in use; next-free link while free
};

// The slot pool a kernel context embeds: 4000 slots and the number of the first free one.
// A buffer handle names its slot in its low 12 bits (handle & 0xFFF); the bits above are a
// byte offset that the pool does not read. The pool neither allocates nor frees the slots'
// buffers; its owner does. No lock: it belongs to one plug-in instance and is used on the
// thread that runs its graph. Every operation is O(1) and never allocates.
class CBufferSlotPool {
public:
    static constexpr int32_t kSlotCount = 4000;
    static constexpr int32_t kSlotMask = 0xFFF;

    // Every slot free, slot i linked to i + 1, the last to -1; the first free slot is 0.
    CBufferSlotPool();
    CBufferSlotPool(const CBufferSlotPool&) = delete;
    CBufferSlotPool& operator=(const CBufferSlotPool&) = delete;

    // Takes the first free slot with one reference and returns its number (a handle with
    // offset 0), or -1 when every slot is in use.
    int32_t acquireSlot();
    // One more reference on the handle's slot.
    void addRef(int32_t handle);
    // Drops one reference of the handle's slot: a count of 1 puts the slot at the front of the
    // free list (its count field takes the old first-free number); any other count is
    // decremented. The slot keeps its buffer for the next user. A handle whose slot number is
    // outside the pool (such as -1, "no buffer") is ignored.
    void releaseRef(int32_t handle);

    static int32_t slotOf(int32_t handle) { return handle & kSlotMask; }
    CBufferSlot& slot(int32_t i) { return m_slots[i]; }
    const CBufferSlot& slot(int32_t i) const { return m_slots[i]; }
    int32_t freeHead() const { return m_freeHead; }

private:
    CBufferSlot m_slots[kSlotCount];
    int32_t m_freeHead = 0;
};

}  // namespace qel
