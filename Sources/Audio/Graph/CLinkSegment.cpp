// Link segments: ring set-up per channel, chunk queueing and release of pending chunks.
#include "Sources/Audio/Graph/CLinkSegment.h"

#include "Sources/Core/CDebugLog.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

// Sets up rings for channel keys and gives buffer references back, for a chunk that a push refuses
// and for whatever is still pending when releaseAll or the destructor runs. The ring built here
// serves no key until the first addChannel claims it.
CLinkSegment::CLinkSegment(double rate, CZEFTAContext* ctx) : sampleRate(rate), context(ctx) {
    rings[0] = new CChunkRing;
}

CLinkSegment::~CLinkSegment() {
    releaseAll();
    for (auto*& r : rings) {
        delete r;
        r = nullptr;
    }
}

void CLinkSegment::releaseAll() {
    for (CChunkRing* r : rings) {
        if (r == nullptr) continue;
        while (!r->isEmpty()) {
            if (context != nullptr && r->head->handle != kZEFTANoBuffer)
                context->releaseBuffer(r->head->handle);
            r->head->frames = 0;
            r->head = r->head->next;
        }
    }
}

bool CLinkSegment::addChannel(int32_t key, int32_t group, int32_t latency) {
    if (key < 0 || key >= kMaxKeys || ringCount >= kMaxKeys) return false;
    // ringOf reads ringsByKey only below slotCount, so the gap is nulled: key 5 as first channel
    // gives slotCount 6, with keys 0 to 4 null.
    if (key >= slotCount) {
        for (int32_t k = slotCount; k <= key; ++k) ringsByKey[k] = nullptr;
        slotCount = key + 1;
    }
    CChunkRing* ring = rings[0];
    if (ringCount > 0) {
        ring = new CChunkRing;
        rings[ringCount - 1]->next = ring;
        rings[ringCount] = ring;
    }
    ring->stamp(key, group, latency);
    ringsByKey[key] = ring;
    // One key out of turn clears this for good: key 5 added first sits in rings[0], so ringOf must
    // go through ringsByKey.
    keysInOrder = keysInOrder && key == ringCount;
    ++ringCount;
    return true;
}

bool CLinkSegment::refuseChunk(const CChunkRing* ring, ZEFTAHandle handle) {
    debugLog("%s", ring == nullptr ? "chunk dropped: no ring for its key" : "chunk dropped: chunk ring full");
    if (context != nullptr && handle != kZEFTANoBuffer) context->releaseBuffer(handle);
    return false;
}

bool CLinkSegment::hasRoom() const {
    for (int32_t i = 0; i < ringCount; ++i) {
        if (rings[i]->isFull()) return false;
    }
    return true;
}

}  // namespace qel
