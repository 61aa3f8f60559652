// Channel chunks and chunk rings: how audio of one channel queues on a link between two processes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Sources/Core/CPoolAllocator.h"
#include "Zefta/CZEFTAKernel.h"

namespace qel {

// One record layout for three uses: a queued chunk in a ring, an output channel descriptor of a
// process, and a mixed-channel record of an input port.
//
//   key      output port x 16 + channel (0..31); -1 in a mixed record that holds no channel
//   group    channel group (0..7) by which processes pick parameter values
//   latency  samples relative to the graph input
//   handle   first frame of the chunk (kernel buffer handle)
//   frames   frames from the handle on (in a mixed record: the channel's source count)
struct CChannelChunk {
    int32_t key = -1;
    int32_t group = 0;
    int32_t latency = 0;
    ZEFTAHandle handle = kZEFTANoBuffer;
    int32_t frames = 0;
    CChannelChunk* next = nullptr;
};

// The queue of one channel of a link segment: 16 records in a circle. Empty when head == tail,
// so at most 15 chunks are pending; a writer never pushes into a full ring (isFull).
//
//   head -> [chunk][chunk][chunk] <- tail (next record written)
struct CChunkRing {
    static constexpr int32_t kRecordCount = 16;

    CChunkRing() {
        for (int32_t i = 0; i < kRecordCount; ++i) records[i].next = &records[(i + 1) % kRecordCount];
        head = tail = &records[0];
    }
    CChunkRing(const CChunkRing&) = delete;
    CChunkRing& operator=(const CChunkRing&) = delete;
    // From the pooled allocator: a thread that builds and drops links and segments takes its
    // blocks from its own free lists instead of the heap.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    bool isEmpty() const { return head == tail; }
    // The records' links never change: the record after one of them is found by its place,
    // without reading that record (its line may be far from the cache when a round starts).
    CChannelChunk* after(CChannelChunk* c) { return c == &records[kRecordCount - 1] ? &records[0] : c + 1; }
    bool isFull() const { return head == (tail == &records[kRecordCount - 1] ? &records[0] : tail + 1); }
    // Queues one chunk at the tail of a ring that is not full.
    void put(ZEFTAHandle handle, int32_t frames) {
        CChannelChunk* t = tail;
        t->handle = handle;
        t->frames = frames;
        tail = after(t);
    }
    // Stamps key, group and latency into all 16 records.
    void stamp(int32_t key, int32_t group, int32_t latency) {
        for (auto& r : records) {
            r.key = key;
            r.group = group;
            r.latency = latency;
        }
    }
    // Frames of all pending chunks.
    int32_t pendingFrames() const {
        int32_t n = 0;
        for (const CChannelChunk* c = head; c != tail; c = c->next) n += c->frames;
        return n;
    }
    // The record whose next is the head (the free record before it).
    CChannelChunk* beforeHead() {
        CChannelChunk* c = head;
        while (c->next != head) c = c->next;
        return c;
    }

    CChannelChunk* head;
    CChannelChunk* tail;
    CChannelChunk records[kRecordCount];
    CChunkRing* next = nullptr;
};

}  // namespace qel
