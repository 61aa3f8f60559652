// One stretch of a link's stream with one format: the chunk rings of its channels, addressed by key.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CChannelChunk.h"

namespace qel {

class CZEFTAContext;

// A link gets a new segment whenever its producer changes format; the reader drains the older
// segment first. The segment owns its rings and one buffer reference per pending chunk, which
// its destruction releases. The first ring exists from construction on.
//
// Capacities: keys 0..31 (output ports 0 and 1, channels 0..15), at most 32 rings. addChannel
// refuses anything beyond them; pushChunk refuses a full ring (the chunk is dropped and its
// reference released, never written over the head) and reports it to the debug log.
// Audio thread (or the thread that builds the graph); no lock.
class CLinkSegment {
public:
    static constexpr int32_t kMaxKeys = 32;

    CLinkSegment(double rate, CZEFTAContext* context);
    ~CLinkSegment();
    CLinkSegment(const CLinkSegment&) = delete;
    CLinkSegment& operator=(const CLinkSegment&) = delete;
    // From the pooled allocator: a thread that builds and drops links and segments takes its
    // blocks from its own free lists instead of the heap.
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Sets up the ring of one channel; false (nothing changed) for a key outside 0..31 or when
    // all 32 rings are taken.
    bool addChannel(int32_t key, int32_t group, int32_t latency);
    // Queues one chunk on the ring of key, taking over one reference the caller holds. False
    // when no ring serves the key or the ring is full: the reference is released then.
    // Always inline: the producers' rounds push every chunk through it.
    __attribute__((always_inline)) bool pushChunk(int32_t key, ZEFTAHandle handle, int32_t frames) {
        CChunkRing* ring = ringOf(key);
        if (ring == nullptr || ring->isFull()) return refuseChunk(ring, handle);
        ring->push(handle, frames);
        return true;
    }
    // The ring of a key, or null. While the rings were set up for keys 0, 1, 2 ... in turn,
    // the ring of key k is rings[k], read from the line of the counts.
    CChunkRing* ringOf(int32_t key) const {
        if (keysInOrder) return key >= 0 && key < ringCount ? rings[key] : nullptr;
        return key >= 0 && key < slotCount ? ringsByKey[key] : nullptr;
    }
    // True when every set-up ring can take one more chunk.
    bool hasRoom() const;
    // True when no ring holds a chunk (rings[0] exists in every segment).
    bool isEmpty() const {
        for (int32_t i = 0; i < (ringCount > 1 ? ringCount : 1); ++i) {
            if (!rings[i]->isEmpty()) return false;
        }
        return true;
    }
    // Releases every pending chunk of every ring (frames 0, head moved to the tail).
    void releaseAll();

    // The counts first, in the line of the first rings: a round reads them together.
    double sampleRate;
    int32_t ringCount = 0;
    int32_t slotCount = 0;
    bool keysInOrder = true;  // ring i serves key i, for every ring set up so far
    CChunkRing* rings[kMaxKeys] = {};  // creation order; rings[0] always exists
    CZEFTAContext* context;
    CChunkRing* ringsByKey[kMaxKeys] = {};

private:
    // A push pushChunk refuses (ring null or full): logged, the reference released; false.
    bool refuseChunk(const CChunkRing* ring, ZEFTAHandle handle);
};

}  // namespace qel
