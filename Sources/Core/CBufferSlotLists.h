// Delay-line queues of buffer handles (one table per process link) that hold references on
// the slots of a kernel context's buffer-slot pool.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CBufferSlotPool.h"
#include "Sources/Core/CPoolAllocator.h"

namespace qel {

// A fixed table of FIFO queues; each queued handle holds one reference of its slot in the
// pool. Entries and the table come from the pooled allocator. Release rule (destructor): for
// each queue, the last queue first, every queued handle (oldest first) drops its reference as
// CBufferSlotPool::releaseRef does and its entry is unlinked and freed; then the table is
// released. The pool must outlive the table. No lock: used on the graph's thread.
class CBufferSlotLists {
public:
    // queueCount empty queues over pool.
    CBufferSlotLists(CBufferSlotPool* pool, int32_t queueCount);
    CBufferSlotLists(const CBufferSlotLists&) = delete;
    CBufferSlotLists& operator=(const CBufferSlotLists&) = delete;
    ~CBufferSlotLists();

    int32_t queueCount() const { return m_queueCount; }
    int32_t count(int32_t queue) const { return m_queues[queue].count; }
    CBufferSlotPool* pool() const { return m_pool; }

    // Appends handle to the queue; the queue takes over one reference the caller held.
    void push(int32_t queue, int32_t handle);
    // Takes the oldest handle off the queue, handing its reference to the caller; -1 when the
    // queue is empty.
    int32_t pop(int32_t queue);

    // Release convention: the release rule above (the table is left with no queues); with
    // bit 0 of flags also the record's own block (which must then have been made with new).
    void destroy(uint32_t flags);

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

private:
    struct Entry {
        Entry* next;
        int32_t handle;
    };
    struct Queue {
        Entry* head;
        Entry* tail;
        int32_t count;
    };

    void release();

    CBufferSlotPool* m_pool;
    Queue* m_queues;
    int32_t m_queueCount;
};

}  // namespace qel
