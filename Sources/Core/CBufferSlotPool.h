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
// thread that runs its graph. Nothing here allocates.
//
// Free slots are kept twice: in the free list (most recently released first, then the slots
// never handed out in number order), which freeHead() and the links in refCount show, and
// filed by buffer size, so that a request is served by the free slot whose buffer fits it best
// and a buffer grows only when no free buffer is large enough. Sizes are filed in classes of a
// quarter octave, each class sorted by size; a request looks through the slots of its own class
// that are smaller than it, and takes any other slot in constant time.
class CBufferSlotPool {
public:
    static constexpr int32_t kSlotCount = 4000;
    static constexpr int32_t kSlotMask = 0xFFF;

    // Every slot free, slot i linked to i + 1, the last to -1; the first free slot is 0.
    CBufferSlotPool();
    CBufferSlotPool(const CBufferSlotPool&) = delete;
    CBufferSlotPool& operator=(const CBufferSlotPool&) = delete;

    // Takes a free slot for a buffer of byteSize bytes, with one reference, and returns its
    // number (a handle with offset 0), or -1 when every slot is in use. The slot is the one of
    // smallest capacity that holds byteSize bytes, the most recently released among equals
    // (slots never handed out come in number order). When no free slot is large enough, it is
    // the smallest free slot of the largest size class, whose buffer the caller then replaces
    // by a larger one.
    int32_t acquireSlot(int32_t byteSize = 0);
    // One more reference on the handle's slot.
    void addRef(int32_t handle) {
        const int32_t i = slotOf(handle);
        if (i < kSlotCount) ++m_slots[i].refCount;
    }
    // Drops one reference of the handle's slot: a count of 1 puts the slot at the front of the
    // free list (its count field takes the old first-free number) and first among the free
    // slots of its capacity; any other count is decremented. The slot keeps its buffer for the
    // next user. A handle whose slot number is outside the pool (such as -1, "no buffer") is
    // ignored.
    void releaseRef(int32_t handle) {
        const int32_t i = slotOf(handle);
        if (i >= kSlotCount) return;  // 4000..4095 name no slot
        if (m_slots[i].refCount != 1) {
            --m_slots[i].refCount;
            return;
        }
        freeSlot(i);
    }
    // Gives slot i the buffer data of capacity bytes (the caller frees the old one). A free
    // slot is filed again by its new capacity, after the free slots of that capacity it finds;
    // its place in the free list stays.
    void setBuffer(int32_t i, double* data, int32_t capacity);

    static int32_t slotOf(int32_t handle) { return handle & kSlotMask; }
    CBufferSlot& slot(int32_t i) { return m_slots[i]; }
    const CBufferSlot& slot(int32_t i) const { return m_slots[i]; }
    int32_t freeHead() const { return m_freeHead; }

private:
    // Class 0 holds capacity 0; class 1 + 4 * e + q capacities whose highest bit is bit e and
    // whose next two bits read q.
    static constexpr int32_t kClassCount = 125;
    static constexpr int16_t kInUse = -2;  // m_classNext of a slot in use
    static int32_t classOf(int32_t capacity);

    // Puts slot i, whose last reference goes, at the front of the free list and files it.
    void freeSlot(int32_t i);
    // Files free slot i in its capacity's class: before the slots of equal capacity, or after
    // them when `behind`.
    void fileSlot(int32_t i, bool behind);
    void unfileSlot(int32_t i);
    // Takes free slot i, already unfiled from its class, out of the free list with one reference.
    void unlinkFree(int32_t i);
    // The lowest non-empty class at or above c (c <= kClassCount), and the highest non-empty
    // class; -1 when none.
    int32_t classFrom(int32_t c) const;
    int32_t highestClass() const;

    CBufferSlot m_slots[kSlotCount];
    int32_t m_freeHead = 0;
    // The backward links of the free list and of the classes. Those of a list's first slot are
    // not kept (a slot is first when the head names it), so that giving back and taking the
    // first slot write no link of the slot after it.
    int16_t m_prevFree[kSlotCount];
    int16_t m_classNext[kSlotCount];  // a class's free slots by capacity (-1 ends); kInUse in use
    int16_t m_classPrev[kSlotCount];
    uint8_t m_capacityClass[kSlotCount];  // class of each capacity, the one filed in while free
    // The last request's size and class: rounds ask for the same few sizes again and again.
    int32_t m_lastRequest = 0;
    int32_t m_lastRequestClass = 0;
    int16_t m_classHead[kClassCount];
    int16_t m_classTail[kClassCount];
    uint64_t m_classMask[2] = {0, 0};  // bit c: class c holds a free slot
};

}  // namespace qel
