// Buffer-slot pool: free list threaded through the reference-count fields.
#include "Sources/Core/CBufferSlotPool.h"

namespace qel {

CBufferSlotPool::CBufferSlotPool() {
    for (int32_t i = 0; i < kSlotCount; ++i) m_slots[i].refCount = i + 1;
    m_slots[kSlotCount - 1].refCount = -1;
}

int32_t CBufferSlotPool::acquireSlot() {
    const int32_t i = m_freeHead;
    if (i < 0) return -1;
    m_freeHead = m_slots[i].refCount;
    m_slots[i].refCount = 1;
    return i;
}

void CBufferSlotPool::addRef(int32_t handle) {
    const int32_t i = slotOf(handle);
    if (i < kSlotCount) ++m_slots[i].refCount;
}

void CBufferSlotPool::releaseRef(int32_t handle) {
    const int32_t i = slotOf(handle);
    if (i >= kSlotCount) return;  // 4000..4095 name no slot
    CBufferSlot& s = m_slots[i];
    if (s.refCount == 1) {
        s.refCount = m_freeHead;
        m_freeHead = i;
    } else {
        --s.refCount;
    }
}

}  // namespace qel
