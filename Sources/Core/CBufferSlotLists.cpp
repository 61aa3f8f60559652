// Queues of buffer handles and their release against the slot pool.
#include "Sources/Core/CBufferSlotLists.h"

#include <algorithm>

namespace qel {

// Links handles into singly linked queues, adding at the tail and taking from the head, so neither
// walks the list. A handle's pool reference travels with it: push and pop leave the count alone,
// and release drops the references still queued. An empty queue has both ends null, which push
// relies on to choose between setting head and extending tail.
CBufferSlotLists::CBufferSlotLists(CBufferSlotPool* pool, int32_t queueCount)
    : m_pool(pool), m_queues(nullptr), m_queueCount(std::max(queueCount, 0)) {
    if (m_queueCount == 0) return;
    m_queues = static_cast<Queue*>(allocBlock(sizeof(Queue) * static_cast<uint64_t>(m_queueCount)));
    for (int32_t q = 0; q < m_queueCount; ++q) m_queues[q] = Queue{nullptr, nullptr, 0};
}

CBufferSlotLists::~CBufferSlotLists() { release(); }

void CBufferSlotLists::release() {
    for (int32_t q = m_queueCount - 1; q >= 0; --q) {
        Queue& queue = m_queues[q];
        while (Entry* e = queue.head) {
            m_pool->releaseRef(e->handle);
            queue.head = e->next;
            --queue.count;
            freeBlock(e);
        }
        queue.tail = nullptr;
    }
    freeBlock(m_queues);
    m_queues = nullptr;
    // With no queues left, a second run skips the loop, as when the destructor follows destroy
    // called with bit 0 clear.
    m_queueCount = 0;
}

void CBufferSlotLists::push(int32_t queue, int32_t handle) {
    Entry* e = static_cast<Entry*>(allocBlock(sizeof(Entry)));
    e->next = nullptr;
    e->handle = handle;
    Queue& qu = m_queues[queue];
    if (qu.tail) {
        qu.tail->next = e;
    } else {
        qu.head = e;
    }
    qu.tail = e;
    ++qu.count;
}

int32_t CBufferSlotLists::pop(int32_t queue) {
    Queue& qu = m_queues[queue];
    Entry* e = qu.head;
    if (!e) return -1;
    qu.head = e->next;
    // Otherwise tail would keep pointing at the entry freed below, and the next push would write
    // into it.
    if (!qu.head) qu.tail = nullptr;
    --qu.count;
    const int32_t handle = e->handle;
    freeBlock(e);
    return handle;
}

void CBufferSlotLists::destroy(uint32_t flags) {
    if (flags & 1u) {
        delete this;
    } else {
        release();
    }
}

}  // namespace qel
