// Links and input ports: segment acquisition, head-chunk refresh and ownership.
#include "Sources/Audio/Graph/CProcessLink.h"

#include <new>

#include "Sources/Audio/Graph/CProcessDelayItem.h"

namespace qel {

// Keeps a link's segments as a queue, oldest first: acquireSegment gives the writer the newest
// one, while the reader works on segment 0 through refreshHeads and dropFirstSegment. `first`
// mirrors segments[0], and segmentSwitched tells the reader that it now points at another segment.
// The rest handles the records for mixed channels and the port's ownership of its links.
CProcessLink::CProcessLink(double offset, int32_t port, CZEFTAContext* ctx, int32_t* counter)
    : timeOffset(offset), sourcePort(port), context(ctx), changeCounter(counter) {
    current = new CLinkSegment(44100.0, context);
    segments.add(current);
    first = current;
}

CProcessLink::~CProcessLink() {
    for (auto*& item : delayItems) {
        delete item;
        item = nullptr;
    }
    for (int32_t i = 0; i < segments.count(); ++i) delete segments[i];
    segments.setCount(0);
}

CLinkSegment* CProcessLink::acquireSegment(double rate) {
    while (segments.count() > 0) {
        CLinkSegment* s = segments[segments.count() - 1];
        // Full means at least one ring and no empty ring; with two rings, one empty ring is enough
        // for the segment to be deleted.
        bool full = s->ringCount > 0;
        for (int32_t i = 0; full && i < s->ringCount; ++i) {
            if (s->rings[i]->isEmpty()) full = false;
        }
        if (full) {
            current = new CLinkSegment(rate, context);
            segments.add(current);
            return current;
        }
        delete s;
        segments.setCount(segments.count() - 1);
    }
    // Reached once all segments are deleted, so `first` has to be replaced too. In the branch
    // above segment 0 survives and the reader carries on undisturbed.
    current = new CLinkSegment(rate, context);
    segments.add(current);
    first = current;
    segmentSwitched = true;
    return current;
}

void CProcessLink::refreshHeads() {
    CLinkSegment* s = first;
    // Slot 0 is refreshed even with a ringCount of 0, as `available` is taken from ring 0.
    const int32_t n = s->ringCount > 0 ? s->ringCount : 1;
    for (int32_t i = 0; i < n; ++i) headChunks[i] = s->rings[i]->head;
    available = s->rings[0]->isEmpty() ? 0 : s->rings[0]->head->frames;
}

void CProcessLink::dropFirstSegment() {
    // Needs at least one segment. After the last one goes, `first` is null and refreshHeads must
    // not run until acquireSegment has added another.
    delete segments[0];
    for (int32_t i = 1; i < segments.count(); ++i) segments[i - 1] = segments[i];
    segments.setCount(segments.count() - 1);
    first = segments.count() > 0 ? segments[0] : nullptr;
    segmentSwitched = true;
}

int32_t CProcessLink::pendingFramesOf(int32_t key) const {
    int32_t n = 0;
    for (int32_t i = 0; i < segments.count(); ++i) {
        if (const CChunkRing* r = segments[i]->ringOf(key)) n += r->pendingFrames();
    }
    return n;
}

bool CMixedChannels::reserve(int32_t count) {
    if (count <= kInline || m_more != nullptr) return true;
    // Takes all 12 further records at once whatever the count, so reserve(5) followed by
    // reserve(16) leaves the records where they are.
    void* block = allocBlock(sizeof(CChannelChunk) * (kCapacity - kInline));
    if (block == nullptr) return false;
    m_more = new (block) CChannelChunk[kCapacity - kInline];
    return true;
}

void CMixedChannels::reset() {
    for (CChannelChunk& m : m_inline) m = CChannelChunk();
    if (m_more != nullptr) {
        for (int32_t k = 0; k < kCapacity - kInline; ++k) m_more[k] = CChannelChunk();
    }
}

CProcessInputPort::CProcessInputPort(int32_t n) : number(n) {}

CProcessInputPort::~CProcessInputPort() {
    for (int32_t i = 0; i < links.count(); ++i) delete links[i];
    links.setCount(0);
}

}  // namespace qel
