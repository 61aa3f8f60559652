// Buffer-slot pool: free list threaded through the reference-count fields, free slots filed by
// buffer size.
#include "Sources/Core/CBufferSlotPool.h"

#include <bit>

namespace qel {

CBufferSlotPool::CBufferSlotPool() {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        m_slots[i].refCount = i + 1;
        m_prevFree[i] = static_cast<int16_t>(i - 1);
        m_classNext[i] = static_cast<int16_t>(i + 1);
        m_classPrev[i] = static_cast<int16_t>(i - 1);
        m_capacityClass[i] = 0;
    }
    m_slots[kSlotCount - 1].refCount = -1;
    m_classNext[kSlotCount - 1] = -1;
    for (int32_t c = 0; c < kClassCount; ++c) m_classHead[c] = m_classTail[c] = -1;
    m_classHead[0] = 0;
    m_classTail[0] = kSlotCount - 1;
    m_classMask[0] = 1;
}

int32_t CBufferSlotPool::classOf(int32_t capacity) {
    if (capacity <= 0) return 0;
    const auto bits = static_cast<uint32_t>(capacity);
    const int32_t e = std::bit_width(bits) - 1;
    const uint32_t q = e >= 2 ? (bits >> (e - 2)) & 3u : (bits << (2 - e)) & 3u;
    return 1 + 4 * e + static_cast<int32_t>(q);
}

int32_t CBufferSlotPool::classFrom(int32_t c) const {
    // c is at most kClassCount, below 128. The graph's buffer sizes lie in the first word.
    if (c < 64) [[likely]] {
        const uint64_t low = m_classMask[0] & (~uint64_t{0} << c);
        if (low != 0) [[likely]] return std::countr_zero(low);
        return m_classMask[1] != 0 ? 64 + std::countr_zero(m_classMask[1]) : -1;
    }
    const uint64_t high = m_classMask[1] & (~uint64_t{0} << (c - 64));
    return high != 0 ? 64 + std::countr_zero(high) : -1;
}

int32_t CBufferSlotPool::highestClass() const {
    for (int32_t w = 1; w >= 0; --w) {
        if (m_classMask[w] != 0) return w * 64 + 63 - std::countl_zero(m_classMask[w]);
    }
    return -1;
}

void CBufferSlotPool::fileSlot(int32_t i, bool behind) {
    const int32_t c = m_capacityClass[i];
    const int32_t capacity = m_slots[i].capacity;
    const int32_t head = m_classHead[c];
    int32_t prev = -1, next = head;
    if (behind) {
        prev = m_classTail[c];
        while (prev >= 0 && m_slots[prev].capacity > capacity) {
            prev = prev == head ? -1 : m_classPrev[prev];
        }
        next = prev >= 0 ? m_classNext[prev] : head;
    } else if ((capacity & (capacity - 1)) != 0) {
        // A power of two is the smallest capacity of its class: it goes first, without a look
        // at the other slots (the graph's buffers mostly have such sizes).
        while (next >= 0 && m_slots[next].capacity < capacity) next = m_classNext[next];
        prev = next < 0 ? m_classTail[c] : next == head ? -1 : m_classPrev[next];
    }
    m_classPrev[i] = static_cast<int16_t>(prev);
    m_classNext[i] = static_cast<int16_t>(next);
    (prev >= 0 ? m_classNext[prev] : m_classHead[c]) = static_cast<int16_t>(i);
    (next >= 0 ? m_classPrev[next] : m_classTail[c]) = static_cast<int16_t>(i);
    m_classMask[c >> 6] |= uint64_t{1} << (c & 63);
}

void CBufferSlotPool::unfileSlot(int32_t i) {
    const int32_t c = m_capacityClass[i];
    const int32_t prev = m_classHead[c] == i ? -1 : m_classPrev[i], next = m_classNext[i];
    (prev >= 0 ? m_classNext[prev] : m_classHead[c]) = static_cast<int16_t>(next);
    (next >= 0 ? m_classPrev[next] : m_classTail[c]) = static_cast<int16_t>(prev);
    if (m_classHead[c] < 0) m_classMask[c >> 6] &= ~(uint64_t{1} << (c & 63));
}

inline void CBufferSlotPool::unlinkFree(int32_t i) {
    const int32_t next = m_slots[i].refCount;
    // The rounds take back the slot they gave back last: the first of the free list.
    if (i == m_freeHead) [[likely]] {
        m_freeHead = next;
    } else {
        const int32_t prev = m_prevFree[i];
        m_slots[prev].refCount = next;
        if (next >= 0) m_prevFree[next] = static_cast<int16_t>(prev);
    }
    m_classNext[i] = kInUse;
    m_slots[i].refCount = 1;
}

int32_t CBufferSlotPool::acquireSlot(int32_t byteSize) {
    if (byteSize != m_lastRequest) [[unlikely]] {
        m_lastRequest = byteSize;
        m_lastRequestClass = classOf(byteSize);
    }
    // The request's own class holds sizes on both sides of it; any larger class holds only
    // larger ones, its first the smallest. Every free slot is filed, so no class bit set means
    // no free slot.
    const int32_t c = m_lastRequestClass;
    int32_t a = classFrom(c);
    int32_t i;
    if (a < 0) [[unlikely]] {
        // None holds it: the first of the largest class, whose buffer the caller grows.
        a = highestClass();
        if (a < 0) return -1;
    } else if (a == c && m_slots[m_classHead[c]].capacity < byteSize) [[unlikely]] {
        // The first of the own class is too small: a later one that holds the request, else
        // the first of the class above, else the first of this class, the largest.
        i = m_classNext[m_classHead[c]];
        while (i >= 0 && m_slots[i].capacity < byteSize) i = m_classNext[i];
        if (i >= 0) {
            unfileSlot(i);
            unlinkFree(i);
            return i;
        }
        const int32_t above = classFrom(c + 1);
        if (above >= 0) a = above;
    }
    // The first of the class it is served from, taken off the front of that class.
    i = m_classHead[a];
    const int32_t next = m_classNext[i];
    m_classHead[a] = static_cast<int16_t>(next);
    if (next < 0) [[unlikely]] {
        m_classTail[a] = -1;
        m_classMask[a >> 6] &= ~(uint64_t{1} << (a & 63));
    }
    unlinkFree(i);
    return i;
}

void CBufferSlotPool::freeSlot(int32_t i) {
    const int32_t first = m_freeHead;
    m_slots[i].refCount = first;
    if (first >= 0) [[likely]] m_prevFree[first] = static_cast<int16_t>(i);
    m_freeHead = i;
    // A slot no larger than the first of its class goes first, as fileSlot would put it: the
    // rounds give back buffers of one size, so this is nearly every release. A class that was
    // empty takes it as its only slot, through fileSlot, which also sets the class's bit.
    const int32_t c = m_capacityClass[i];
    const int32_t head = m_classHead[c];
    if (head < 0 || m_slots[head].capacity < m_slots[i].capacity) [[unlikely]] {
        fileSlot(i, false);
        return;
    }
    m_classNext[i] = static_cast<int16_t>(head);
    m_classHead[c] = static_cast<int16_t>(i);
    m_classPrev[head] = static_cast<int16_t>(i);
}

void CBufferSlotPool::setBuffer(int32_t i, double* data, int32_t capacity) {
    CBufferSlot& s = m_slots[i];
    s.data = data;
    if (m_classNext[i] == kInUse) {
        s.capacity = capacity;
        m_capacityClass[i] = static_cast<uint8_t>(classOf(capacity));
        return;
    }
    unfileSlot(i);
    s.capacity = capacity;
    m_capacityClass[i] = static_cast<uint8_t>(classOf(capacity));
    fileSlot(i, true);
}

}  // namespace qel
