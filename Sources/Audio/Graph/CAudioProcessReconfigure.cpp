// Process base: input reconfiguration (dead links and ports, channel sources, rates, latencies, direct lists).
#include <algorithm>
#include <cmath>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CProcessDelayItem.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

namespace {
// Bounds the slot table checkReconfigure keeps on the stack. A channel's 65th and later sources
// are left out of its sum.
constexpr int32_t kMaxSourcesPerChannel = 64;
}

// Drops dead links and ports, collects each channel's sources, takes rate and latency, then renews
// forward segments, direct lists and delay items, in that order because the later stages read what
// the earlier ones set. True tells prepareRoundParts that rate, latency, ports or channels differ,
// so it marks the bindings changed.
bool CAudioProcessBase::checkReconfigure() {
    // Padding comes first because it replaces ring heads, and the scan below reads keys and
    // latencies from the heads.
    if (timeMismatchCount > 0) {
        timeMismatchCount = 0;
        realignLinkTimes();
    }
    const int32_t oldLatency = inputLatency;
    const double oldRate = sampleRate;
    pendingStructureChanges = 0;
    inputLatency = 0;
    bool direct = true;
    bool changed = false;
    bool rateTaken = false;

    // Stores addresses of head slots, not chunks, so that a stored slot yields the current head in
    // later rounds.
    CChannelChunk** sources[16][kMaxSourcesPerChannel];
    int32_t sourceCount[16];
    for (int32_t p = 0; p < inputPorts.count();) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t l = 0; l < port->links.count();) {
            CProcessLink* link = port->links[l];
            // A dead link that still has frames stays until they are used up; examineLink counts a
            // change again once it is empty.
            if (!link->alive && link->available <= 0) {
                delete link;
                for (int32_t i = l + 1; i < port->links.count(); ++i) port->links[i - 1] = port->links[i];
                port->links.setCount(port->links.count() - 1);
            } else {
                ++l;
            }
        }
        // A port without links and forwards dies, but port 0 is kept even then and may remain with
        // no channels.
        if (port->forwards.count() == 0 && port->links.count() == 0) port->alive = false;
        if (!port->alive && port->number != 0) {
            if (mainInput == port) mainInput = nullptr;
            delete port;
            for (int32_t i = p + 1; i < inputPorts.count(); ++i) inputPorts[i - 1] = inputPorts[i];
            inputPorts.setCount(inputPorts.count() - 1);
            changed = true;
            continue;
        }
        for (int32_t c = 0; c < 16; ++c) sourceCount[c] = 0;
        bool anySource = false;
        for (int32_t l = 0; l < port->links.count(); ++l) {
            CProcessLink* link = port->links[l];
            // The first link met sets the rate for the whole process; the rates of later links are
            // not compared.
            if (!rateTaken) {
                rateTaken = true;
                sampleRate = link->sampleRate;
                samplePeriod = 1.0 / sampleRate;
            }
            for (int32_t r = 0; r < link->ringCount; ++r) {
                CChannelChunk** slot = &link->headChunks[r];
                const CChannelChunk* h = *slot;
                // A key is port * 16 + channel: key 35 is channel 3 of port 2, so a link whose
                // sourcePort is 2 takes it and another skips it.
                if (h == nullptr || h->key / 16 != link->sourcePort) continue;
                inputLatency = std::max(inputLatency, h->latency);
                const int32_t c = h->key & 15;
                // The first source decides the channel's group; later sources of a different group
                // are ignored.
                if (sourceCount[c] == 0) {
                    sources[c][sourceCount[c]++] = slot;
                    anySource = true;
                } else if (h->group == (*sources[c][0])->group &&
                           sourceCount[c] < kMaxSourcesPerChannel) {
                    sources[c][sourceCount[c]++] = slot;
                }
            }
        }
        const int32_t oldCount = port->channelCount;
        if (anySource) {
            port->sourceSlots.setCount(0);
            int32_t wanted = 0;
            for (int32_t c = 0; c < 16; ++c) wanted += sourceCount[c] > 0 ? 1 : 0;
            // Without memory for the records past the first few, the port has those only.
            const int32_t most = port->mixed.reserve(wanted) ? wanted : CMixedChannels::kInline;
            int32_t k = 0;
            for (int32_t c = 0; c < 16 && k < most; ++c) {
                if (sourceCount[c] == 0) continue;
                CChannelChunk& m = port->mixed[k];
                const int32_t group = (*sources[c][0])->group;
                if (m.key != c || m.group != group) changed = true;
                m.key = c;
                m.group = group;
                m.latency = inputLatency;
                // Here frames holds the number of sources, not a length. setupChannels reads it to
                // choose between copying and summing, advanceBlockParts to find the sums it must
                // release.
                m.frames = sourceCount[c];
                if (sourceCount[c] > 1) direct = false;
                // Slots lie flat in channel order: with 1, 2 and 1 sources the channels start at
                // 0, 1 and 3.
                for (int32_t i = 0; i < sourceCount[c]; ++i) port->sourceSlots.add(sources[c][i]);
                port->channelChunks[k] = &m;
                ++k;
            }
            port->channelCount = k;
        } else {
            port->channelCount = 0;
            direct = false;
        }
        if (port->channelCount != oldCount) {
            // -1 matches no channel, so a retired record counts as changed when it is used again.
            for (int32_t k = port->channelCount; k < oldCount; ++k) port->mixed[k].key = -1;
            changed = true;
        }
        ++p;
    }
    if (!rateTaken) {
        sampleRate = 44100.0;
        samplePeriod = 1.0 / 44100.0;
    }
    timeShift = useTimeShift ? inputLatency / sampleRate : 0.0;
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        // Runs after the port loop because a new segment needs the final rate and the port's final
        // channels.
        if (port->changeCounter <= 0) continue;
        port->changeCounter = 0;
        for (int32_t f = 0; f < port->forwards.count(); ++f) {
            CPortForward& fw = port->forwards[f];
            fw.segment = fw.link->acquireSegment(sampleRate);
            for (int32_t k = 0; k < port->channelCount; ++k)
                fw.segment->addChannel(port->mixed[k].key, port->mixed[k].group, port->mixed[k].latency);
        }
    }
    // Direct input means that no channel has a second source and no port lacks channels, so a
    // round can copy heads without summing.
    directInput = direct && inputPorts.count() > 0 && inputPorts[0]->links.count() > 0;
    if (directInput) rebuildDirectLists();
    // A NaN rate, old or new, counts as a change. After a change the delay lines that stay in use
    // are reset; otherwise they keep their contents.
    if (sampleRate != oldRate || std::isnan(sampleRate) || std::isnan(oldRate)) {
        alignInputLatencies(true);
        return true;
    }
    alignInputLatencies(false);
    return inputLatency != oldLatency || changed;
}

// Relies on directInput: with one source per channel, sourceSlots[k] belongs to channel k.
// processAvailableParts then walks these flat lists instead of the ports.
void CAudioProcessBase::rebuildDirectLists() {
    directLinks.setCount(0);
    copyPairs.setCount(0);
    directRings = true;
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t l = 0; l < port->links.count(); ++l) directLinks.add(port->links[l]);
        for (int32_t k = 0; k < port->channelCount && k < port->sourceSlots.count(); ++k) {
            CChannelChunk** source = port->sourceSlots[k];
            CChunkRing* ring = ringBehind(port, source);
            if (ring == nullptr) directRings = false;
            copyPairs.add(CCopyPair{source, ring, &port->channelChunks[k]});
        }
    }
    buildForwardPushes();
}

// Finds the slot by address; headChunks and the rings of the link's first segment share the index
// r. The result holds for that segment only, and examineLink counts a segment switch as a
// structural change. Returns null if no link of the port owns the slot.
CChunkRing* CAudioProcessBase::ringBehind(const CProcessInputPort* port, CChannelChunk* const* slot) {
    for (int32_t l = 0; l < port->links.count(); ++l) {
        CProcessLink* link = port->links[l];
        for (int32_t r = 0; r < CProcessLink::kMaxKeys; ++r) {
            if (&link->headChunks[r] == slot) return link->first->rings[r];
        }
    }
    return nullptr;
}

// Lists one push per forward and channel. A missing ring or a full table discards the whole list
// and leaves forwardPushCount at -1, which differs from 0, nothing to push.
void CAudioProcessBase::buildForwardPushes() {
    forwardPushCount = 0;
    aheadCount = 0;
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t f = 0; f < port->forwards.count(); ++f) {
            CLinkSegment* segment = port->forwards[f].segment;
            if (segment == nullptr) continue;
            CAudioProcessBase* target = port->forwards[f].target;
            if (target != nullptr && target->passesOnAhead() && port->channelCount > 0)
                aheadForwards[aheadCount++] = CAheadForward{target, segment, forwardPushCount, port->channelCount};
            for (int32_t k = 0; k < port->channelCount; ++k) {
                CChunkRing* ring = segment->ringOf(port->mixed[k].key);
                if (ring == nullptr || forwardPushCount == kMaxForwardPushes) {
                    forwardPushCount = -1;
                    aheadCount = 0;
                    return;
                }
                forwardPushes[forwardPushCount++] = CForwardPush{&port->channelChunks[k], ring, true, true};
            }
        }
    }
    // If pushes 0 and 2 read the same channel, 0 loses last, both lose sole, and 1 keeps both
    // flags. passAhead gives sole to handOnInput, so a wrong true would hand away a reference
    // another push still needs.
    for (int32_t i = 0; i < forwardPushCount; ++i) {
        for (int32_t j = i + 1; j < forwardPushCount; ++j) {
            if (forwardPushes[j].channel != forwardPushes[i].channel) continue;
            forwardPushes[i].last = false;
            forwardPushes[i].sole = false;
            forwardPushes[j].sole = false;
        }
    }
}

// Turns a push index back into segment and key by walking in the order of buildForwardPushes,
// skipping null segments alike; the two loops must stay in step. With one port of 2 channels and
// two forwards, index 3 is channel 1 of the second forward.
void CAudioProcessBase::refuseForwardPush(int32_t index, ZEFTAHandle handle) {
    int32_t i = 0;
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t f = 0; f < port->forwards.count(); ++f) {
            CLinkSegment* segment = port->forwards[f].segment;
            if (segment == nullptr) continue;
            if (index < i + port->channelCount) {
                segment->pushChunk(port->mixed[index - i].key, handle, frames);
                return;
            }
            i += port->channelCount;
        }
    }
}

void CAudioProcessBase::realignLinkTimes() {
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t l = 0; l < port->links.count(); ++l) {
            CProcessLink* link = port->links[l];
            const int32_t d = roundToNearestInt(link->timeOffset * link->sampleRate);
            if (d <= 0) continue;
            CLinkSegment* s0 = link->segments[0];
            for (int32_t r = 0; r < link->ringCount && r < s0->ringCount; ++r) {
                CChunkRing* ring = s0->rings[r];
                if (ring->isFull()) continue;  // no free record before the head
                const int32_t key = ring->head->key;
                ZEFTAHandle h = kZEFTANoBuffer;
                // Samples take 8 bytes. Without a buffer this ring goes unpadded and the others
                // continue.
                if (CError* err = kernel->acquireBuffer(d * 8, h)) {
                    reportError(err);
                    CError::destroy(err);
                    continue;
                }
                int32_t f = 0;
                for (int32_t o = 0; o < port->links.count(); ++o) {
                    if (o != l) f = std::max(f, port->links[o]->pendingFramesOf(key));
                }
                // The padding is zero as far as other links of the port have frames pending for
                // this key, and the rest is filled from the ring's head. With d = 441 and 300
                // pending, 300 frames are zero and 141 come from the head.
                const int32_t s = std::min(f, d);
                if (s > 0) {
                    runGraphKernel(kernel, &kZEFTA_fill0, s, 0.0, &h, 1);
                }
                if (d - s > 0) {
                    if (!ring->isEmpty()) {
                        kernel->call2(&kZEFTA_filld, d - s, zeftaAdvance(h, s), ring->head->handle);
                    } else {
                        const ZEFTAHandle rest = zeftaAdvance(h, s);
                        runGraphKernel(kernel, &kZEFTA_fill0, d - s, 0.0, &rest, 1);
                    }
                }
                if (!link->aligning) {
                    link->aligning = true;
                    for (int32_t i = 0; i < CProcessLink::kMaxKeys; ++i) link->alignTable[i] = -1;
                }
                // Remembers the padding's handle so that alignInputLatencies can recognise it at
                // the head.
                if (key >= 0 && key < CProcessLink::kMaxKeys) link->alignTable[key] = h;
                CChannelChunk* before = ring->beforeHead();
                before->handle = h;
                before->frames = d;
                ring->head = before;
            }
            link->refreshHeads();
            // examineLink chose frames before the padding existed: if 441 are available now and
            // frames was 512, the round shrinks to 441.
            if (link->available > 0 && link->available < frames) frames = link->available;
            link->timeOffset = 0.0;
        }
    }
}

// Gives channels with less latency than inputLatency a delay of the difference: 256 against 100
// gives 156 frames. The links' tables own the items; the process's own list is emptied first and
// refilled, so it keeps no pointer to a deleted one.
void CAudioProcessBase::alignInputLatencies(bool resetItems) {
    delayItems.setCount(0);
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t l = 0; l < port->links.count(); ++l) {
            CProcessLink* link = port->links[l];
            for (auto* item : link->delayItems) {
                if (item != nullptr) item->inUse = false;
            }
            bool skippedForAlignment = false;
            for (int32_t r = 0; r < link->ringCount; ++r) {
                CChannelChunk** slot = &link->headChunks[r];
                const CChannelChunk* h = *slot;
                if (h == nullptr) continue;
                if (link->aligning && h->key >= 0 && h->key < CProcessLink::kMaxKeys) {
                    // While the padding is still the head, the channel gets no delay item. Any
                    // other head clears the entry, and aligning ends once no head is padding.
                    if (link->alignTable[h->key] == h->handle) {
                        skippedForAlignment = true;
                        continue;
                    }
                    link->alignTable[h->key] = -1;
                }
                if (h->key / 16 != link->sourcePort) continue;
                const int32_t d = inputLatency - h->latency;
                if (d <= 0) continue;
                // A reference to the table entry, so the new item is stored in the link itself.
                CProcessDelayItem*& item = link->delayItems[h->key & 15];
                if (item == nullptr) {
                    item = new CProcessDelayItem(kernel);
                } else if (resetItems) {
                    item->line.reset();
                }
                item->headChunk = slot;
                item->line.setDelay(d);
                item->inUse = true;
            }
            if (link->aligning && !skippedForAlignment) link->aligning = false;
            // Items not claimed above belong to channels that need no delay now.
            for (auto*& item : link->delayItems) {
                if (item != nullptr && !item->inUse) {
                    delete item;
                    item = nullptr;
                }
            }
            for (auto* item : link->delayItems) {
                if (item != nullptr) delayItems.add(item);
            }
        }
    }
}

}  // namespace qel
