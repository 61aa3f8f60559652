// Process base: one processing round (preparation, input sums, delay items, end of round).
#include <algorithm>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/COutputFade.h"
#include "Sources/Audio/Graph/CProcessDelayItem.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

// Updates one link's heads and lowers frames to what it can supply. False means a live link has
// nothing yet, so the round must wait. A dead, empty link does not block: it is counted as a
// structural change, which lets checkReconfigure delete it.
bool CAudioProcessBase::examineLink(CProcessLink* link) {
    link->refreshHeads();
    const int32_t available = link->available;
    // Ring count and rate come from the new segment, and the heads are read again because the
    // first refresh used the old ring count.
    if (available > 0 && link->segmentSwitched) {
        CLinkSegment* s = link->first;
        link->ringCount = s->ringCount;
        link->sampleRate = s->sampleRate;
        link->refreshHeads();
        ++pendingStructureChanges;
        ++*link->changeCounter;
    }
    if (available > 0) {
        frames = std::min(frames, available);
    } else if (link->alive) {
        return false;
    } else {
        ++pendingStructureChanges;
        ++*link->changeCounter;
    }
    return true;
}

// Structural changes go first, since they decide which channels and delay items exist. If
// checkReconfigure finds nothing different, queued parameter changes are still applied.
void CAudioProcessBase::prepareRoundParts() {
    if (pendingStructureChanges > 0 && checkReconfigure()) {
        // Set before the changes are applied: CAudioProcessStack::update returns early if neither
        // this nor its parameter changed.
        reconfigured = true;
        markAllBindingsChanged();
        applyAll = true;
        applyParamChanges();
    } else if (changePending) {
        // changePending is set whenever a record is queued or a flag armed, and a parameter
        // round leaves it set while records or flags wait: the queues themselves (lines of
        // their own) are not read in a quiet round.
        applyParamChanges();
    }
    // Comes last because checkReconfigure rebuilds the list and may shrink frames, and before the
    // heads are copied into the channels, because a delay item can replace a head's handle.
    for (int32_t i = 0; i < delayItems.count(); ++i) runDelayItem(delayItems[i]);
}

// Checks the links before preparing anything, so a waiting live link costs no round. frames starts
// at kNoFrames and falls to the smallest available count: 512 and 300 give a round of 300.
bool CAudioProcessBase::processBlock() {
    frames = kNoFrames;
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t l = 0; l < port->links.count(); ++l) {
            if (!examineLink(port->links[l])) return false;
        }
    }
    // No link supplied frames: there are no links, or all are dead and empty.
    if (frames == kNoFrames) return false;
    prepareRound();
    setupChannels();
    return true;
}

bool CAudioProcessBase::processAvailableParts() {
    if (!directInput) return processBlock();
    frames = kNoFrames;
    for (int32_t i = 0; i < directLinks.count(); ++i) {
        if (!examineLink(directLinks[i])) return false;
    }
    if (frames == kNoFrames) return false;
    prepareRound();
    // prepareRound can reconfigure and switch directInput off; the copy list would then be out of
    // date, so the ports are walked instead.
    if (directInput) {
        for (int32_t i = 0; i < copyPairs.count(); ++i) *copyPairs[i].channel = *copyPairs[i].source;
    } else {
        setupChannels();
    }
    return true;
}

// Points each channel at this round's data: the one source's head, or the port's own mixed record
// after summing. s runs along the flat slot list by each channel's source count.
void CAudioProcessBase::setupChannels() {
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        int32_t s = 0;
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const int32_t n = port->mixed[k].frames;
            if (n == 1) {
                port->channelChunks[k] = *port->sourceSlots[s];
            } else if (n > 1) {
                sumChannel(port, k, port->sourceSlots.data() + s, n);
                port->channelChunks[k] = &port->mixed[k];
            }
            s += n;
        }
    }
}

// The summed buffer stays in the mixed record until advanceBlockParts releases it at the end of
// the round.
void CAudioProcessBase::sumChannel(CProcessInputPort* port, int32_t k, CChannelChunk** const* sources,
                                   int32_t n) {
    port->mixed[k].handle = sumGraphSources(kernel, sources, n, frames,
                                            definition != nullptr && definition->isWeightedInput);
}

// Ends the round: forwards are pushed first, then sums released, then links advanced, because a
// forward reads chunks that the later steps give up. With pushForwards false the caller has
// already delivered the forwards. True makes the callers' loops stop.
bool CAudioProcessBase::advanceBlockParts(bool pushForwards) {
    bool drained = true;
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t f = 0; pushForwards && f < port->forwards.count(); ++f) {
            CLinkSegment* segment = port->forwards[f].segment;
            if (segment == nullptr) continue;
            for (int32_t k = 0; k < port->channelCount; ++k) {
                const CChannelChunk* c = port->channelChunks[k];
                // The push takes over a reference, so one is added and the source or sum keeps its
                // own.
                kernel->addRef(c->handle);
                segment->pushChunk(port->mixed[k].key, c->handle, frames);
            }
        }
        // Direct input sums nothing: every channel has its one source.
        for (int32_t k = 0; !directInput && k < port->channelCount; ++k) {
            if (port->mixed[k].frames > 1 && port->mixed[k].handle != kZEFTANoBuffer) {
                kernel->releaseBuffer(port->mixed[k].handle);
                port->mixed[k].handle = kZEFTANoBuffer;
            }
        }
        // advanceLink stands left of && so that it runs for each link even after one was not
        // drained.
        for (int32_t l = 0; l < port->links.count(); ++l) drained = advanceLink(port->links[l]) && drained;
    }
    return drained;
}

// Returns the one output segment only if nothing here would change the samples or need a second
// copy; delay items, a fade or another output link rule it out.
CLinkSegment* CAudioProcessBase::quietOutputFor(const CLinkSegment* in) const {
    if (delayItems.count() > 0 || mainInput == nullptr || outputLinkCount != 1 || outputFade != nullptr ||
        !readsQuietly(in))
        return nullptr;
    return outputSegments[0];
}

// Delivers forwards directly to the segment behind processes that would only pass the round on.
// The result has one bit per push made: a forward with first 2 and count 2 sets bits 2 and 3,
// value 12. Push indexes must therefore stay below 32.
uint32_t CAudioProcessBase::passAhead() {
    constexpr int32_t kMaxChain = 4;
    uint32_t done = 0;
    for (int32_t a = 0; a < aheadCount; ++a) {
        const CAheadForward& f = aheadForwards[a];
        // The target, then the one consumer of each process taken, while they pass on.
        CAudioProcessBase* chain[kMaxChain];
        int32_t n = 0;
        CLinkSegment* s = f.segment;
        // Stops at the first process that cannot pass on, after four processes, or where the
        // output does not have exactly one link; s is then the segment to push into.
        for (CAudioProcessBase* p = f.target; n < kMaxChain && p != nullptr && p->passesOnAhead();) {
            CLinkSegment* next = p->passOnTarget(s);
            if (next == nullptr) break;
            chain[n++] = p;
            s = next;
            p = p->outputLinkCount == 1 ? p->outputLinks[0].consumer : nullptr;
        }
        if (n == 0) continue;
        // The ring of each push's key (stamped on every record), with room.
        CChunkRing* rings[kMaxForwardPushes];
        bool room = true;
        for (int32_t i = 0; i < f.count && room; ++i) {
            rings[i] = s->ringOf(forwardPushes[f.first + i].ring->head->key);
            room = rings[i] != nullptr && !rings[i]->isFull();
        }
        // Room is checked for the forward's whole set before the first push, so its channels are
        // never partly delivered.
        if (!room) continue;
        // Made before the rest of the list: a channel that another push reads keeps the ring's
        // reference for it.
        for (int32_t i = 0; i < f.count; ++i) {
            const CForwardPush& push = forwardPushes[f.first + i];
            rings[i]->push(handOnInput(*push.channel, push.sole), frames);
            done |= 1u << (f.first + i);
        }
        // The bypassed processes must still account for the frames they did not see.
        for (int32_t k = 0; k < n; ++k) chain[k]->skipRound(frames);
    }
    return done;
}

// Runs rounds until input is lacking or drained. advanceBlock pushes the forwards before the
// children run, so they find this round's data; they run even when it was the last round.
void CAudioProcessBase::runChildRounds(const CPtrArrayOf<CAudioProcessBase>& children) {
    while (processAvailable()) {
        time += frames / sampleRate;
        // One child fed through the one port's forward: a round that child would only hand on
        // goes straight to its outputs (an idle band takes no round of its own). The children
        // are read after each round's changes, which may have chosen others.
        if (children.count() == 1 && inputPorts.count() == 1 && children[0]->passRoundOn(*inputPorts[0], frames)) {
            // passRoundOn has delivered the data, so pushing the forwards too would send it twice.
            if (advanceBlock(false)) return;
            continue;
        }
        const bool done = advanceBlock();
        for (int32_t i = 0; i < children.count(); ++i) {
            if (i + 1 < children.count()) prefetchRound(children[i + 1]);
            children[i]->process();
        }
        if (done) return;
    }
}

bool CAudioProcessBase::outputsHaveRoom() {
    for (int32_t i = 0; i < outputLinkCount; ++i) {
        if (outputSegments[i] != nullptr && !outputSegments[i]->hasRoom()) {
            debugLogNamed(fullName, "round held back: a consumer's chunk ring is full");
            return false;
        }
    }
    return true;
}

// Gives the output the main input's keys and groups, with inputLatency for each channel because
// the delay items have aligned them. Segments are acquired first so that channels can be added to
// them; without a main input they get none.
void CAudioProcessBase::mirrorMainInputChannels() {
    outputSampleRate = sampleRate;
    outputChannelCount = 0;
    for (int32_t i = 0; i < outputLinkCount; ++i)
        outputSegments[i] = outputLinks[i].link->acquireSegment(outputSampleRate);
    const int32_t count = mainInput != nullptr ? mainInput->channelCount : 0;
    for (int32_t k = 0; k < count; ++k) {
        const CChannelChunk& m = mainInput->mixed[k];
        if (CError* err = addOutputChannel(m.key, m.group, inputLatency)) {
            reportError(err);
            CError::destroy(err);
            // A channel the process could not add is not announced to the segments either, which
            // keeps both lists in step.
            continue;
        }
        for (int32_t i = 0; i < outputLinkCount; ++i) outputSegments[i]->addChannel(m.key, m.group, inputLatency);
    }
}

// Consumes the caller's one reference. With 3 links, 2 references are added, so each link has one
// to push or, without a segment, to release.
void CAudioProcessBase::pushOutputToAll(int32_t key, ZEFTAHandle handle, int32_t count) {
    if (outputLinkCount == 0) {
        kernel->releaseBuffer(handle);
        return;
    }
    if (outputFade != nullptr) handle = outputFade->apply(key, handle, count);
    for (int32_t i = 1; i < outputLinkCount; ++i) kernel->addRef(handle);
    for (int32_t i = 0; i < outputLinkCount; ++i) {
        if (outputSegments[i] != nullptr) {
            outputSegments[i]->pushChunk(key, handle, count);
        } else {
            kernel->releaseBuffer(handle);
        }
    }
}

// Delays the head chunk's first n frames. A buffer with one reference is changed in place; a
// shared one is replaced by a copy, so that its other holders keep the undelayed samples.
void CAudioProcessBase::runDelayItem(CProcessDelayItem* item) {
    CChannelChunk* head = *item->headChunk;
    const ZEFTAHandle h = head->handle;
    const int32_t available = head->frames;
    const int32_t n = frames;
    if (available <= 0 || h == kZEFTANoBuffer) return;  // the ring holds nothing this round
    CModUtilDelay& line = item->line;
    const bool capture = line.fresh && line.fillFromHeld;
    if (kernel->slot(zeftaSlotOf(h)).refCount == 1) {
        if (capture) {
            if (n == 0) return;
            // The first sample is saved before processing, which overwrites it when input and
            // output are the same buffer.
            kernel->call2(&kZEFTA_copy, 1, line.heldValue, h);
        }
        line.process(h, h, n);
        return;
    }
    const int32_t offset = zeftaOffsetOf(h);
    // Keeps the handle's byte offset within the new buffer: offset 64 and 512 frames of 8 bytes
    // need 4160 bytes.
    ZEFTAHandle fresh = takeGraphBuffer(kernel, offset + available * 8);
    const ZEFTAHandle h2 = fresh + (offset << kZEFTAOffsetShift);
    if (capture) {
        if (n != 0) {
            kernel->call2(&kZEFTA_copy, 1, line.heldValue, h);
            line.process(h, h2, n);
        }
    } else {
        line.process(h, h2, n);
    }
    // Later rounds still read the chunk's remaining frames from the new buffer: with 512 available
    // and 200 processed, 312 are copied undelayed and go through the line when their round comes.
    if (available > n) kernel->call2(&kZEFTA_copy, available - n, zeftaAdvance(h2, n), zeftaAdvance(h, n));
    kernel->releaseBuffer(h);
    head->handle = h2;
}

}  // namespace qel
