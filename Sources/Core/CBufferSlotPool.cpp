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
        m_classOf[i] = 0;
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

int32_t CBufferSlotPool::classAbove(int32_t c) const {
    const int32_t from = c + 1;  // 1 .. kClassCount, below 128
    if (from < 64) {
        const uint64_t low = m_classMask[0] & (~uint64_t{0} << from);
        if (low != 0) return std::countr_zero(low);
        return m_classMask[1] != 0 ? 64 + std::countr_zero(m_classMask[1]) : -1;
    }
    const uint64_t high = m_classMask[1] & (~uint64_t{0} << (from - 64));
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
    int32_t prev = -1, next = -1;
    if (behind) {
        prev = m_classTail[c];
        while (prev >= 0 && m_slots[prev].capacity > capacity) prev = m_classPrev[prev];
        next = prev >= 0 ? m_classNext[prev] : m_classHead[c];
    } else {
        next = m_classHead[c];
        if ((capacity & (capacity - 1)) == 0) {
            // A power of two is the smallest capacity of its class: it goes first, without a
            // look at the other slots (the graph's buffers mostly have such sizes).
            prev = -1;
        } else {
            while (next >= 0 && m_slots[next].capacity < capacity) next = m_classNext[next];
            prev = next >= 0 ? m_classPrev[next] : m_classTail[c];
        }
    }
    m_classPrev[i] = static_cast<int16_t>(prev);
    m_classNext[i] = static_cast<int16_t>(next);
    (prev >= 0 ? m_classNext[prev] : m_classHead[c]) = static_cast<int16_t>(i);
    (next >= 0 ? m_classPrev[next] : m_classTail[c]) = static_cast<int16_t>(i);
    m_classOf[i] = static_cast<uint8_t>(c);
    m_classMask[c >> 6] |= uint64_t{1} << (c & 63);
}

void CBufferSlotPool::unfileSlot(int32_t i) {
    const int32_t c = m_classOf[i];
    const int32_t prev = m_classPrev[i], next = m_classNext[i];
    (prev >= 0 ? m_classNext[prev] : m_classHead[c]) = static_cast<int16_t>(next);
    (next >= 0 ? m_classPrev[next] : m_classTail[c]) = static_cast<int16_t>(prev);
    if (m_classHead[c] < 0) m_classMask[c >> 6] &= ~(uint64_t{1} << (c & 63));
    m_classOf[i] = kInUse;
}

int32_t CBufferSlotPool::acquireSlot(int32_t byteSize) {
    if (m_freeHead < 0) return -1;
    // The request's own class holds sizes on both sides of it; any larger class holds only
    // larger ones, its first the smallest.
    if (byteSize != m_lastRequest) {
        m_lastRequest = byteSize;
        m_lastRequestClass = classOf(byteSize);
    }
    const int32_t c = m_lastRequestClass;
    int32_t i = m_classHead[c];
    while (i >= 0 && m_slots[i].capacity < byteSize) i = m_classNext[i];
    if (i < 0) {
        // The first of a larger class (or of the largest): taken off the front of its class.
        const int32_t above = classAbove(c);
        const int32_t a = above >= 0 ? above : highestClass();
        i = m_classHead[a];
        const int32_t next = m_classNext[i];
        m_classHead[a] = static_cast<int16_t>(next);
        if (next >= 0) {
            m_classPrev[next] = -1;
        } else {
            m_classTail[a] = -1;
            m_classMask[a >> 6] &= ~(uint64_t{1} << (a & 63));
        }
        m_classOf[i] = kInUse;
    } else {
        unfileSlot(i);
    }
    const int32_t prev = m_prevFree[i], next = m_slots[i].refCount;
    (prev >= 0 ? m_slots[prev].refCount : m_freeHead) = next;
    if (next >= 0) m_prevFree[next] = static_cast<int16_t>(prev);
    m_slots[i].refCount = 1;
    return i;
}

void CBufferSlotPool::freeSlot(int32_t i) {
    m_slots[i].refCount = m_freeHead;
    m_prevFree[i] = -1;
    if (m_freeHead >= 0) m_prevFree[m_freeHead] = static_cast<int16_t>(i);
    m_freeHead = i;
    // A slot no larger than the first of its class goes first, as fileSlot would put it: the
    // rounds give back buffers of one size, so this is nearly every release.
    const int32_t c = m_capacityClass[i];
    const int32_t head = m_classHead[c];
    if (head >= 0 && m_slots[head].capacity < m_slots[i].capacity) {
        fileSlot(i, false);
        return;
    }
    m_classPrev[i] = -1;
    m_classNext[i] = static_cast<int16_t>(head);
    m_classHead[c] = static_cast<int16_t>(i);
    (head >= 0 ? m_classPrev[head] : m_classTail[c]) = static_cast<int16_t>(i);
    m_classOf[i] = static_cast<uint8_t>(c);
    m_classMask[c >> 6] |= uint64_t{1} << (c & 63);
}

void CBufferSlotPool::setBuffer(int32_t i, double* data, int32_t capacity) {
    CBufferSlot& s = m_slots[i];
    s.data = data;
    if (m_classOf[i] == kInUse) {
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
