// Terminal module framework: init, slots, update skeleton, rounds, smooth replacement and cross-fade.
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"

#include <algorithm>
#include <new>

#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"
#include "Sources/Audio/Graph/GraphKernel.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

// The object carries room for one channel in itself, and both pointers start there, so index 0 is
// usable even when no block can be had. With the block, all kMaxChannels entries are usable until
// keepOneChannel gives it back.
CAudioModule::CAudioModule() : inputs(&m_oneInput), channels(&m_oneChannel) {
    // Input slots first, then the descriptors (8-byte aligned, as the pooled block is).
    constexpr uint64_t kSlotBytes = sizeof(CChannelChunk**) * kMaxChannels;
    // One block holds both arrays: the input slots from offset 0 and the channel descriptors from
    // offset kSlotBytes. A single freeBlock therefore ends both, and neither pointer may be freed
    // by itself.
    m_room = allocBlock(kSlotBytes + sizeof(CChannelChunk) * kMaxChannels);
    if (m_room == nullptr) return;  // without memory: the room of one channel
    inputs = static_cast<CChannelChunk***>(m_room);
    for (int32_t k = 0; k < kMaxChannels; ++k) inputs[k] = nullptr;
    channels = new (static_cast<char*>(m_room) + kSlotBytes) CChannelChunk[kMaxChannels];
}

CAudioModule::~CAudioModule() { freeBlock(m_room); }

// Shrinks the module to the built-in room. Entry 0 is copied out before the pointers move and the
// block goes, since the copies read from that block. Afterwards index 0 alone is valid in inputs
// and channels, so it suits modules that serve a single channel. A second call returns at once
// because m_room is null.
void CAudioModule::keepOneChannel() {
    if (m_room == nullptr) return;
    m_oneInput = inputs[0];
    m_oneChannel = channels[0];
    inputs = &m_oneInput;
    channels = &m_oneChannel;
    freeBlock(m_room);
    m_room = nullptr;
}

// Ties key k to this module's own change byte and asks the owner to fill params[k]. Elsewhere a
// null changedFlags[k] means that the module does not use the key. Without an owner nothing is
// registered, so owner must be set before regParams runs.
void CAudioModule::regParam(int32_t k) {
    if (k < 0 || k >= kMaxKeys || owner == nullptr) return;
    changedFlags[k] = &changed[k];
    owner->regModuleParam(static_cast<uint32_t>(k), &params[k]);
}

// Each state goes back through the context stored beside it, the one it was taken from. The list
// is emptied afterwards, so a second call releases nothing twice.
void CModuleSlot::releaseFadeStates() {
    for (int32_t i = 0; i < fadeStates.count(); ++i) {
        if (fadeStates[i].handle != kZEFTANoBuffer) fadeStates[i].context->releaseBuffer(fadeStates[i].handle);
    }
    fadeStates.setCount(0);
}

// Deletes the slot together with both modules it still points to. A caller that wants to keep a
// module must hand it to the spare list and null the pointer first, as rebuildSlots does with
// current.
void CModuleSlot::destroy(CModuleSlot* slot) {
    if (slot == nullptr) return;
    slot->releaseFadeStates();
    delete slot->previous;
    delete slot->current;
    delete slot;
}

// fadingSlots and activeModules only refer to objects held by the slots, so they are emptied
// without deleting. The modules and slots themselves are deleted once each, through spareModules,
// slots and spareSlots.
CAudioProcessTerminalBase::~CAudioProcessTerminalBase() {
    fadingSlots.setCount(0);
    for (int32_t i = spareModules.count() - 1; i >= 0; --i) delete spareModules[i];
    spareModules.setCount(0);
    activeModules.setCount(0);
    for (int32_t i = slots.count() - 1; i >= 0; --i) CModuleSlot::destroy(slots[i]);
    slots.setCount(0);
    for (int32_t i = spareSlots.count() - 1; i >= 0; --i) CModuleSlot::destroy(spareSlots[i]);
    spareSlots.setCount(0);
}

// Makes one binding record per allocated parameter. bindParamAlloc receives the addresses of the
// record's storage and changedGroups fields, so the array gets its full size before the loop:
// growing it later could move records whose addresses are already handed out.
CError* CAudioProcessTerminalBase::init() {
    const CAudioParamAllocTable& table = definition->allocTable;
    paramBindings.setCount(table.allocsBySlot.count());
    int32_t i = 0;
    for (auto& node : table.allocsBySlot) {
        CParamBindingRecord& r = paramBindings[i++];
        r.index = node.key;
        r.smooth = definition->isSmoothIndex(node.key);
        r.changedGroups = 0;
        r.storage = nullptr;
        bindParamAlloc(node.value, &r.storage, &r.changedGroups);
    }
    activeModules.setCount(0);
    activeListStale = false;
    // The floor keeps the fade length above zero. An attribute of 0 gives 0.0001 s, which update
    // turns into 5 frames at 48000 Hz (4.8 rounded).
    crossfadeSeconds = std::max(0.0001, definition->getAttrDouble("xfade-length"));
    return nullptr;
}

void CAudioProcessTerminalBase::spare(CAudioModule* module) {
    if (module != nullptr) spareModules.add(module);
}

// Ends the fade in the slot but leaves the slot in fadingSlots; the caller must take it out or
// clear that list. For a fade from the input there is no previous module, and spare ignores the
// null.
void CAudioProcessTerminalBase::endFade(CModuleSlot* slot) {
    slot->fading = false;
    slot->fadeFromInput = false;
    slot->releaseFadeStates();
    spare(slot->previous);
    slot->previous = nullptr;  // the spare list owns it now
    activeListStale = true;
}

void CAudioProcessTerminalBase::reset() {
    passOnPort = refusedPort = nullptr;
    for (int32_t i = 0; i < slots.count(); ++i) {
        if (slots[i]->current != nullptr) slots[i]->current->resetState();
    }
    CAudioProcessBase::reset();
    // The fadeDone flags armed by startFade are dropped here, so no running fade could learn of
    // its end any more. That is why every fade is ended by hand right after.
    dropTimedFlags();
    changePending = paramQueue.isEmpty() ? 0 : 1;
    for (int32_t i = 0; i < fadingSlots.count(); ++i) endFade(fadingSlots[i]);
    fadingSlots.setCount(0);
    // endFade has moved previous modules to the spare list while activeModules may still name
    // them. Rebuilding at once keeps process from running a module that is already spare.
    if (activeListStale) {
        activeListStale = false;
        rebuildActiveSlots();
    }
}

CModuleSlot* CAudioProcessTerminalBase::takeSlot() {
    if (spareSlots.count() == 0) return new CModuleSlot;
    CModuleSlot* slot = spareSlots[spareSlots.count() - 1];
    spareSlots.setCount(spareSlots.count() - 1);
    return slot;
}

// Puts the slot back to its idle state for takeSlot. The module pointers are dropped, not deleted,
// so the caller must have passed both modules on before.
void CAudioProcessTerminalBase::spareSlot(CModuleSlot* slot) {
    slot->releaseFadeStates();
    slot->current = nullptr;
    slot->previous = nullptr;
    slot->fading = false;
    slot->fadeDone = false;
    slot->replaceAgain = false;
    slot->fadeFromInput = false;
    slot->joining = false;
    slot->delayFramesLeft = 0;
    slot->fadeFramesLeft = 0;
    spareSlots.add(slot);
}

// Empties the process but keeps its modules and slots for reuse. Fades end first, which moves each
// previous module to the spare list; only then can the slots be cleared without losing one. All
// stale marks are dropped because the lists they speak of are empty now.
void CAudioProcessTerminalBase::park() {
    passOnPort = refusedPort = nullptr;
    for (int32_t i = 0; i < fadingSlots.count(); ++i) endFade(fadingSlots[i]);
    fadingSlots.setCount(0);
    for (int32_t i = 0; i < slots.count(); ++i) {
        CModuleSlot* slot = slots[i];
        if (slot->current != nullptr) slot->current->resetState();
        spare(slot->current);
        spareSlot(slot);
    }
    slots.setCount(0);
    activeModules.setCount(0);
    outputChunkCount = 0;
    // planPushes records the version it planned for, so a new number makes a plan for the old
    // outputs out of date. Every change of the output list in this class raises it.
    ++outputsVersion;
    outputChannelCount = 0;
    bindingsStale = false;
    chunkListStale = false;
    activeListStale = false;
    crossfadeFrames = 0;
    CAudioProcessBase::park();
}

// Stocks modules and slots ahead of a revival. With 6 channels and one module per channel that
// means 12 modules and 6 slots; a definition with isTerminalWhole gets 2 modules and 1 slot,
// whatever the channel count.
void CAudioProcessTerminalBase::prepareParked(int32_t channels, double rate) {
    passOnPort = refusedPort = nullptr;
    // One module per slot, and one more per slot for the smooth replacement that a revived
    // module's first values may ask for.
    const int32_t wanted = definition->isTerminalWhole ? 1 : channels;
    while (spareModules.count() < 2 * wanted) spare(makeModule());
    while (spareSlots.count() < wanted) spareSlots.add(new CModuleSlot);
    for (int32_t i = 0; i < spareModules.count(); ++i) {
        CAudioModule* m = spareModules[i];
        // Written as a negation so that a NaN rate is skipped as well as zero and negative ones.
        // The rest get their rates set before applyAllParams, since setUpModuleIO has not run for
        // a spare module yet.
        if (!m->designsAhead() || !(rate > 0.0)) continue;
        m->sampleRate = rate;
        m->outputSampleRate = rate;
        applyAllParams(m);
    }
    prepareModules();
}

void CAudioProcessTerminalBase::prepareModules() {
    for (CModuleSlot* slot : slots) {
        if (slot->current != nullptr) slot->current->prepare();
    }
    for (CAudioModule* module : spareModules) module->prepare();
}

// Brings a module up to date in one go, whatever it held before: each bound key it registered is
// flagged, applied, and all flags are cleared. The next update then sees only newer changes. Keys
// out of range or not registered are passed over.
void CAudioProcessTerminalBase::applyAllParams(CAudioModule* m) {
    for (int32_t r = 0; r < paramBindings.count(); ++r) {
        const int32_t k = paramBindings[r].index;
        if (k >= 0 && k < CAudioModule::kMaxKeys && m->changedFlags[k] != nullptr) *m->changedFlags[k] = 1;
    }
    m->allChanged = true;
    m->applyParams();
    m->dirty = false;
    m->allChanged = false;
    for (int32_t k = 0; k < CAudioModule::kMaxKeys; ++k) {
        if (m->changedFlags[k] != nullptr) *m->changedFlags[k] = 0;
    }
}

// Keeps at least one spare module per slot, so a smooth change that replaces the module of every
// slot finds them ready and takeModule need not make one during update.
void CAudioProcessTerminalBase::prepareChanges() {
    passOnPort = refusedPort = nullptr;
    while (spareModules.count() < slots.count()) spare(makeModule());
    prepareModules();
}

// A fade that merely runs out does not count as unsettled here. One with replaceAgain does,
// because its end starts another replacement with values that are not heard yet.
bool CAudioProcessTerminalBase::isSettled() const {
    for (const CModuleSlot* slot : fadingSlots) {
        if (slot->replaceAgain) return false;
    }
    return CAudioProcessBase::isSettled();
}

CAudioModule* CAudioProcessTerminalBase::takeModule() {
    if (spareModules.count() > 0) {
        CAudioModule* m = spareModules[spareModules.count() - 1];
        spareModules.setCount(spareModules.count() - 1);
        return m;
    }
    return makeModule();
}

// The order matters: owner is set before regParams, since regParam does nothing without it, and
// the module shrinks to one channel first when the definition works per channel. The caller owns
// the result.
CAudioModule* CAudioProcessTerminalBase::makeModule() {
    CAudioModule* m = newModule();
    m->owner = this;
    m->fullName = fullName;
    m->kernel = kernel;
    m->definition = definition;
    m->processContext = processContext;
    m->element = elementIndex;
    if (!definition->isTerminalWhole) m->keepOneChannel();
    m->regParams();
    return m;
}

// Writes the reference only when the key has a binding. Otherwise it stays as it was, and the
// failure is logged with the process name, cut to 255 characters to leave room for the closing
// zero.
void CAudioProcessTerminalBase::regModuleParam(uint32_t key, CProcessParamStorage** reference) {
    for (int32_t i = 0; i < paramBindings.count(); ++i) {
        if (static_cast<uint32_t>(paramBindings[i].index) == key) {
            *reference = paramBindings[i].storage;
            return;
        }
    }
    char name[256];
    int32_t n = 0;
    for (; n < fullName.length() && n < 255; ++n) name[n] = static_cast<char>(fullName.charAt(n));
    name[n] = 0;
    debugLog("regModuleParam error %i %s", static_cast<int>(key), name);
}

// Fills out with pointers to the port's chunk slots, not to the chunks, so a result follows
// whatever chunk the slot holds later. Without the port, every entry becomes null.
void CAudioProcessTerminalBase::findInputLinks(CChannelChunk*** out, CChannelChunk** const* wanted,
                                               int32_t count, int32_t portNumber) {
    CProcessInputPort* port = findInputPort(portNumber);
    if (port == nullptr) {
        for (int32_t j = 0; j < count; ++j) out[j] = nullptr;
        return;
    }
    // A single wanted channel takes the exact key if its group has it, else the last channel of
    // that group. With keys 0, 1, 2 in the group, wanting 1 gives channel 1 and wanting 5 gives
    // channel 2.
    if (count == 1) {
        const CChannelChunk* w = *wanted[0];
        out[0] = nullptr;
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const CChannelChunk& m = port->mixed[k];
            if (m.group != w->group) continue;
            out[0] = &port->channelChunks[k];
            if (m.key == w->key) return;
        }
        return;
    }
    // With several wanted channels there is no fallback: a missing one stays null. Only the low
    // four bits of the wanted key count, so key 17 finds port key 1.
    for (int32_t j = 0; j < count; ++j) {
        const CChannelChunk* w = *wanted[j];
        out[j] = nullptr;
        for (int32_t k = 0; k < port->channelCount; ++k) {
            if (port->mixed[k].key == (w->key & 15) && port->mixed[k].group == w->group) {
                out[j] = &port->channelChunks[k];
                break;
            }
        }
    }
}

// Gives the module an output layout equal to its input: same keys and groups, the process's
// latency, no buffers yet. The inputs must be set before. applyParams runs later and may still
// change the layout.
void CAudioProcessTerminalBase::setUpModuleIO(CAudioModule* m) {
    m->sampleRate = sampleRate;
    m->inputLatency = inputLatency;
    m->outputSampleRate = sampleRate;
    m->channelCount = m->inputCount;
    for (int32_t k = 0; k < m->inputCount; ++k) {
        const CChannelChunk* c = *m->inputs[k];
        m->channels[k].key = c->key;
        m->channels[k].group = c->group;
        m->channels[k].latency = inputLatency;
        m->channels[k].handle = kZEFTANoBuffer;
    }
}

// Matches the slots to the port's channels. A whole definition has one slot that takes them all;
// otherwise there is one slot per key. Going from keys 0, 1 to keys 1, 2 drops slot 0, keeps the
// module of key 1 with its state, and appends a new slot for key 2.
void CAudioProcessTerminalBase::rebuildSlots() {
    CProcessInputPort* port = mainInput;
    if (definition->isTerminalWhole) {
        if (slots.count() == 0) {
            CModuleSlot* slot = takeSlot();
            slots.add(slot);
            // At time 0 there is no running stream to blend into, so the first modules start
            // without a fade. Later ones are marked here and handled in update.
            slot->joining = time > 0.0;
            slot->current = takeModule();
            slot->current->group = groupIndex;
            slot->current->channelKey = -1;
            activeListStale = true;
        }
        CAudioModule* m = slots[0]->current;
        m->inputCount = port != nullptr ? port->channelCount : 0;
        for (int32_t k = 0; k < m->inputCount; ++k) m->inputs[k] = &port->channelChunks[k];
    } else {
        int32_t groupOf[CLinkSegment::kMaxKeys];
        int32_t indexOf[CLinkSegment::kMaxKeys];
        bool served[CLinkSegment::kMaxKeys] = {};
        // An index of -1 marks a key that the port lacks. groupOf is left unset for such keys and
        // must be read only where indexOf is 0 or more.
        for (int32_t key = 0; key < CLinkSegment::kMaxKeys; ++key) indexOf[key] = -1;
        const int32_t channelCount = port != nullptr ? port->channelCount : 0;
        for (int32_t k = 0; k < channelCount; ++k) {
            const int32_t key = port->mixed[k].key;
            if (key < 0 || key >= CLinkSegment::kMaxKeys) continue;
            groupOf[key] = port->mixed[k].group;
            indexOf[key] = k;
        }
        for (int32_t i = 0; i < slots.count();) {
            CModuleSlot* slot = slots[i];
            const int32_t key = slot->current->channelKey;
            if (key < 0 || key >= CLinkSegment::kMaxKeys || indexOf[key] < 0) {
                spare(slot->current);
                slot->current = nullptr;  // the spare list owns it now
                activeListStale = true;
                // The slot is about to be deleted, so fadingSlots must let go of it first or it
                // would keep a dangling pointer.
                for (int32_t j = 0; j < fadingSlots.count(); ++j) {
                    if (fadingSlots[j] == slot) {
                        for (int32_t t = j + 1; t < fadingSlots.count(); ++t) fadingSlots[t - 1] = fadingSlots[t];
                        fadingSlots.setCount(fadingSlots.count() - 1);
                        break;
                    }
                }
                CModuleSlot::destroy(slot);
                // The following slots close the gap, which puts the next one at index i. The loop
                // therefore goes on without raising i; otherwise that slot would be skipped.
                for (int32_t j = i + 1; j < slots.count(); ++j) slots[j - 1] = slots[j];
                slots.setCount(slots.count() - 1);
                continue;
            }
            slot->current->group = groupOf[key];
            served[key] = true;
            ++i;
        }
        for (int32_t key = 0; key < CLinkSegment::kMaxKeys; ++key) {
            if (indexOf[key] < 0 || served[key]) continue;
            CModuleSlot* slot = takeSlot();
            slots.add(slot);
            slot->joining = time > 0.0;
            slot->current = takeModule();
            slot->current->group = groupOf[key];
            slot->current->channelKey = key;
            activeListStale = true;
        }
        // Kept slots are pointed at their input again too, because a key may now sit at another
        // position in the port.
        for (int32_t i = 0; i < slots.count(); ++i) {
            CAudioModule* m = slots[i]->current;
            m->inputCount = 1;
            m->inputs[0] = &port->channelChunks[indexOf[m->channelKey]];
        }
    }
    for (int32_t i = 0; i < slots.count(); ++i) setUpModuleIO(slots[i]->current);
}

// While a slot fades between modules both of them must run, as mixCrossfade needs the output of
// each. Slots keep their order here, which also decides which modules process may offer to
// processPair as neighbours.
void CAudioProcessTerminalBase::rebuildActiveSlots() {
    activeModules.setCount(0);
    for (int32_t i = 0; i < slots.count(); ++i) {
        activeModules.add(slots[i]->current);
        if (slots[i]->fading && slots[i]->previous != nullptr) activeModules.add(slots[i]->previous);
    }
}

// The light counterpart of rebuildBindings, for a replaced module with an unchanged layout: only
// the chunk pointers are renewed, while the registered channels and the segments stay.
void CAudioProcessTerminalBase::refillChunkList() {
    ++outputsVersion;
    outputChunkCount = 0;
    for (int32_t i = 0; i < slots.count(); ++i) {
        CAudioModule* m = slots[i]->current;
        for (int32_t k = 0; k < m->channelCount && outputChunkCount < CAudioModule::kMaxChannels; ++k)
            outputChunks[outputChunkCount++] = &m->channels[k];
    }
}

// Sets the outputs up anew: rate, segments, channels and chunk list. Each accepted channel is
// added to every segment and to outputChunks in the same order, which is what lets planPushes pair
// ring k with chunk k.
void CAudioProcessTerminalBase::rebuildBindings() {
    outputSampleRate = slots.count() > 0 ? slots[0]->current->outputSampleRate : sampleRate;
    outputChannelCount = 0;
    outputChunkCount = 0;
    ++outputsVersion;
    for (int32_t i = 0; i < outputLinkCount; ++i)
        outputSegments[i] = outputLinks[i].link->acquireSegment(outputSampleRate);
    for (int32_t i = 0; i < slots.count(); ++i) {
        CAudioModule* m = slots[i]->current;
        for (int32_t k = 0; k < m->channelCount; ++k) {
            const CChannelChunk& c = m->channels[k];
            // A refused channel is left out of both the segments and the chunk list, so its output
            // is not pushed. The error belongs to this loop and is destroyed once reported.
            if (CError* err = addOutputChannel(c.key, c.group, c.latency)) {
                reportError(err);
                CError::destroy(err);
                continue;
            }
            for (int32_t l = 0; l < outputLinkCount; ++l) outputSegments[l]->addChannel(c.key, c.group, c.latency);
            outputChunks[outputChunkCount++] = &m->channels[k];
        }
    }
}

// Works in a fixed order: mark the modules that changed, apply or replace, start and end fades,
// then rebuild the lists. The lists come last because every earlier step may mark them stale.
// After a reconfiguration the values are applied directly to the current modules, since smooth
// stays false on that path.
void CAudioProcessTerminalBase::update() {
    passOnPort = refusedPort = nullptr;
    bool changesSeen = false;
    bool smooth = false;
    if (reconfigured) {
        for (int32_t i = 0; i < fadingSlots.count(); ++i) endFade(fadingSlots[i]);
        fadingSlots.setCount(0);
        rebuildSlots();
        dropTimedFlags();
        bindingsStale = true;
        changePending = paramQueue.isEmpty() ? 0 : 1;
        // Computed here because the sample rate may have changed: 0.01 s gives 480 frames at 48000
        // Hz and 441 at 44100 Hz.
        crossfadeFrames = roundToNearestInt(crossfadeSeconds * sampleRate);
        for (int32_t i = 0; i < slots.count(); ++i) {
            CAudioModule* m = slots[i]->current;
            for (int32_t r = 0; r < paramBindings.count(); ++r) {
                const int32_t k = paramBindings[r].index;
                if (k >= 0 && k < CAudioModule::kMaxKeys && m->changedFlags[k] != nullptr) *m->changedFlags[k] = 1;
            }
            m->allChanged = true;
            m->dirty = true;
        }
        changesSeen = true;
    } else {
        for (int32_t r = 0; r < paramBindings.count(); ++r) {
            const CParamBindingRecord& rec = paramBindings[r];
            if (rec.changedGroups == 0) continue;
            const bool affectsAll = (rec.storage != nullptr && rec.storage->group0) ||
                                    (definition->isGroup0 && (rec.changedGroups & 1)) ||
                                    useAllParamGroups;
            for (int32_t i = 0; i < slots.count(); ++i) {
                CAudioModule* m = slots[i]->current;
                // Bit g of changedGroups stands for group g: group 3 tests 1 << 3 = 8. The mask
                // keeps the shift within 32 bits, so group 35 shares the bit of group 3.
                if (affectsAll || (rec.changedGroups & static_cast<int32_t>(1u << (m->group & 31)))) {
                    const int32_t k = rec.index;
                    if (k >= 0 && k < CAudioModule::kMaxKeys && m->changedFlags[k] != nullptr) *m->changedFlags[k] = 1;
                    m->dirty = true;
                }
            }
            smooth = smooth || definition->isSmoothUpdate || rec.smooth;
            changesSeen = true;
        }
    }
    // One smooth binding makes the whole round smooth. The dirty modules do not get the new values
    // themselves; another module takes all current values and is faded in.
    if (changesSeen && smooth) {
        for (int32_t i = 0; i < slots.count(); ++i) {
            if (slots[i]->current->dirty) requestReplacement(slots[i]);
        }
    }
    if (changesSeen && !smooth) {
        for (int32_t i = 0; i < slots.count(); ++i) {
            CAudioModule* m = slots[i]->current;
            if (!m->dirty) continue;
            m->applyParams();
            m->dirty = false;
            m->allChanged = false;
        }
        // A module can also ask for its replacement by replaceRequested. The mark is cleared
        // before the request, while the module is still the slot's current one.
        for (int32_t i = 0; i < slots.count(); ++i) {
            if (!slots[i]->current->replaceRequested) continue;
            slots[i]->current->replaceRequested = false;
            requestReplacement(slots[i]);
        }
    }
    // A module that joins the running stream in a new slot fades in from its input.
    for (int32_t i = 0; i < slots.count(); ++i) {
        CModuleSlot* slot = slots[i];
        if (!slot->joining) continue;
        slot->joining = false;
        // A slot already fading was put into fadingSlots by a replacement above. Skipping it
        // avoids listing it twice and restarting its fade.
        if (slot->fading || !slot->current->fadesInFromInput()) continue;
        slot->fadeFromInput = true;
        startFade(slot);
        fadingSlots.add(slot);
        activeListStale = true;
    }
    // The flags can go now even for a slot that still waits with replaceAgain: its later
    // replacement runs applyAllParams, which applies every bound value regardless of flags.
    if (changesSeen) {
        for (int32_t i = 0; i < slots.count(); ++i) {
            CAudioModule* m = slots[i]->current;
            for (int32_t k = 0; k < CAudioModule::kMaxKeys; ++k) {
                if (m->changedFlags[k] != nullptr) *m->changedFlags[k] = 0;
            }
        }
    }
    for (int32_t i = 0; i < fadingSlots.count();) {
        CModuleSlot* slot = fadingSlots[i];
        bool keep = true;
        if (slot->fadeDone) {
            if (!slot->replaceAgain) {
                endFade(slot);
                keep = false;
            } else {
                // The finished fade leads straight into the next one for the values that came in
                // meanwhile. The slot stays listed only if replaceModule really started a fade.
                keep = replaceModule(slot);
            }
        }
        if (keep) {
            ++i;
        } else {
            for (int32_t j = i + 1; j < fadingSlots.count(); ++j) fadingSlots[j - 1] = fadingSlots[j];
            fadingSlots.setCount(fadingSlots.count() - 1);
        }
    }
    // rebuildBindings fills the chunk list as well, so the lighter refill is cancelled.
    if (bindingsStale) {
        bindingsStale = false;
        chunkListStale = false;
        rebuildBindings();
    }
    if (chunkListStale) {
        chunkListStale = false;
        refillChunkList();
    }
    if (activeListStale) {
        activeListStale = false;
        rebuildActiveSlots();
    }
}

void CAudioProcessTerminalBase::requestReplacement(CModuleSlot* slot) {
    if (slot->fading) {
        // The new values wait for the end of the running fade.
        slot->replaceAgain = true;
        slot->current->dirty = false;
    } else if (replaceModule(slot)) {
        fadingSlots.add(slot);
    }
}

// Puts a module with all current values in place of the slot's current one, which becomes
// previous. True means that a fade has started and the slot belongs in fadingSlots; false means
// that the new module took over at once.
bool CAudioProcessTerminalBase::replaceModule(CModuleSlot* slot) {
    if (slot->previous != nullptr) {
        spare(slot->previous);
        slot->previous = nullptr;
    }
    slot->fadeFromInput = false;
    CAudioModule* prev = slot->current;
    slot->previous = prev;
    CAudioModule* m = takeModule();
    slot->current = m;
    chunkListStale = true;
    activeListStale = true;
    m->group = prev->group;
    m->channelKey = prev->channelKey;
    m->inputCount = prev->inputCount;
    for (int32_t k = 0; k < prev->inputCount; ++k) m->inputs[k] = prev->inputs[k];
    m->sampleRate = prev->sampleRate;
    m->inputLatency = prev->inputLatency;
    setUpModuleIO(m);
    // setUpModuleIO has just written the process's own rate and latency. The previous module's
    // values are put back before the parameters are applied, so both sides of the fade work from
    // the same ones.
    m->sampleRate = prev->sampleRate;
    m->inputLatency = prev->inputLatency;
    applyAllParams(m);
    // The comparison has to follow applyAllParams, because applying the values may change the
    // channels. The fade mixes channel k with channel k, so it needs equal counts, keys and
    // groups; otherwise the previous module is dropped without one.
    bool layoutChanged = m->channelCount != prev->channelCount;
    for (int32_t k = 0; !layoutChanged && k < m->channelCount; ++k) {
        if (m->channels[k].key != prev->channels[k].key || m->channels[k].group != prev->channels[k].group)
            layoutChanged = true;
    }
    for (int32_t k = 0; k < std::min(m->channelCount, prev->channelCount); ++k) {
        if (m->channels[k].latency != prev->channels[k].latency) bindingsStale = true;
    }
    slot->releaseFadeStates();
    if (layoutChanged) {
        spare(slot->previous);
        slot->previous = nullptr;
        slot->fading = false;
        return false;
    }
    startFade(slot);
    return true;
}

// Takes one fade state per output channel and sets it up for crossfadeFrames. The caller must add
// the slot to fadingSlots, where mixCrossfade and the check of fadeDone find it.
void CAudioProcessTerminalBase::startFade(CModuleSlot* slot) {
    CAudioModule* m = slot->current;
    slot->releaseFadeStates();
    slot->fading = true;
    slot->fadeDone = false;
    slot->replaceAgain = false;
    int32_t maxLatency = 0;
    for (int32_t k = 0; k < m->channelCount; ++k) {
        const ZEFTAHandle state = takeGraphBuffer(kernel, 24);
        slot->fadeStates.add(CModuleSlot::CFadeState{kernel, state});
        runGraphKernel(kernel, &kZEFTA_xfadei, crossfadeFrames, 0.0, &state, 1);
        maxLatency = std::max(maxLatency, m->channels[k].latency);
    }
    // The fade waits until the new module's delayed output arrives. With an input latency of 100,
    // a module latency of 164 and a fade of 480 frames, the old signal runs on for 64 frames and
    // fadeDone is due after 544.
    slot->delayFramesLeft = maxLatency - inputLatency;
    slot->fadeFramesLeft = crossfadeFrames;
    armTimedFlag(time + (maxLatency - inputLatency + crossfadeFrames) / sampleRate, &slot->fadeDone);
}

// Replaces each output buffer of the slot by a mix in up to three stretches: the old signal, the
// fade, the new signal. With 256 frames, 64 of delay and 100 of fade left, it copies 64, fades 100
// and copies 92. Both counters carry over to the next round, so a fade may span many blocks.
void CAudioProcessTerminalBase::mixCrossfade(CModuleSlot* slot) {
    CAudioModule* m = slot->current;
    CAudioModule* prev = slot->previous;
    if (prev == nullptr && !slot->fadeFromInput) return;
    const int32_t n = frames;
    // What the fade starts from: the previous module's output, or the module's own input
    // (which stays the port's: only read here).
    ZEFTAHandle from[CAudioModule::kMaxChannels];
    for (int32_t k = 0; k < m->channelCount; ++k)
        from[k] = slot->fadeFromInput ? m->input(k)->handle : prev->channels[k].handle;
    ZEFTAHandle temp[CAudioModule::kMaxChannels];
    for (int32_t k = 0; k < m->channelCount; ++k) temp[k] = takeGraphBuffer(kernel, n * 8);
    int32_t done = 0;
    while (done < n) {
        const int32_t rest = n - done;
        int32_t part = rest;
        if (slot->delayFramesLeft > 0) {
            part = std::min(slot->delayFramesLeft, rest);
            slot->delayFramesLeft -= part;
            for (int32_t k = 0; k < m->channelCount; ++k)
                kernel->call2(&kZEFTA_copy, part, zeftaAdvance(temp[k], done), zeftaAdvance(from[k], done));
        } else if (slot->fadeFramesLeft > 0) {
            part = std::min(slot->fadeFramesLeft, rest);
            slot->fadeFramesLeft -= part;
            for (int32_t k = 0; k < m->channelCount; ++k)
                kernel->makeCall(&kZEFTA_xfade, part, 0.0, zeftaAdvance(temp[k], done),
                                 slot->fadeStates[k].handle, zeftaAdvance(m->channels[k].handle, done),
                                 zeftaAdvance(from[k], done));
        } else {
            for (int32_t k = 0; k < m->channelCount; ++k)
                kernel->call2(&kZEFTA_copy, part, zeftaAdvance(temp[k], done),
                              zeftaAdvance(m->channels[k].handle, done));
        }
        done += part;
    }
    // Both source buffers are released only after the whole block is mixed. The previous module's
    // handle is cleared so that it cannot be released again, and the mix becomes the module's
    // output, which process then pushes.
    for (int32_t k = 0; k < m->channelCount; ++k) {
        kernel->releaseBuffer(m->channels[k].handle);
        if (prev != nullptr && !slot->fadeFromInput && k < prev->channelCount) {
            kernel->releaseBuffer(prev->channels[k].handle);
            prev->channels[k].handle = kZEFTANoBuffer;
        }
        m->channels[k].handle = temp[k];
    }
}

// Looks for the simple case in which chunk k can go straight to ring k without a search by key:
// one link, no output fade, and as many rings as chunks in the same key order. The version is
// noted before the checks, so a null result counts as the answer for it too.
void CAudioProcessTerminalBase::planPushes() {
    pushVersion = outputsVersion;
    pushSegment = nullptr;
    CLinkSegment* const s = outputLinkCount == 1 && outputFade == nullptr ? outputSegments[0] : nullptr;
    if (s == nullptr || s->ringCount != outputChunkCount) return;
    for (int32_t k = 0; k < outputChunkCount; ++k) {
        if (s->ringOf(outputChunks[k]->key) != s->rings[k]) return;
    }
    pushSegment = s;
}

// Sends the port's buffers on without running the modules. Every false comes before the first
// push, so the caller can still do an ordinary round with nothing sent twice.
bool CAudioProcessTerminalBase::passRoundOn(const CProcessInputPort& port, int32_t count) {
    // Nothing of this process's own may wait for a round: changes, flags, reconfiguration,
    // fades, delay items, or chunks queued before this one.
    if (outputChunkCount != port.channelCount || directLinks.count() != 1 || !readsQuietly(directLinks[0]->first))
        return false;
    // The port's one forward feeds this process's one link, whose one segment holds nothing.
    const CProcessLink* link = directLinks[0];
    const CLinkSegment* segment = link->first;
    if (port.forwards.count() != 1 || port.forwards[0].target != this || port.forwards[0].link != link ||
        port.forwards[0].segment != segment)
        return false;
    if (!passOnHolds(port, segment)) return false;
    for (int32_t k = 0; k < outputChunkCount; ++k) {
        if (port.channelChunks[k]->handle == kZEFTANoBuffer) return false;
    }
    CLinkSegment* const planned = plannedSegment();
    if (planned != nullptr) {
        if (!planned->hasRoom()) return false;
        for (int32_t k = 0; k < outputChunkCount; ++k) {
            const ZEFTAHandle h = port.channelChunks[k]->handle;
            // The port's chunk keeps its own reference to the buffer, so the output needs one more
            // before the push.
            kernel->addRef(h);
            planned->rings[k]->push(h, count);
        }
    } else {
        // All segments are asked before anything is pushed. Finding one full halfway would leave
        // the outputs with different amounts of data.
        for (int32_t i = 0; i < outputLinkCount; ++i) {
            if (outputSegments[i] != nullptr && !outputSegments[i]->hasRoom()) return false;
        }
        for (int32_t k = 0; k < outputChunkCount; ++k) {
            const ZEFTAHandle h = port.channelChunks[k]->handle;
            kernel->addRef(h);
            pushOutput(outputChunks[k]->key, h, count);
        }
    }
    // Block size and time move on as in an ordinary round, so times armed later still count from
    // the right place.
    frames = count;
    time += count / sampleRate;
    return true;
}

// Decides once per port and segment whether rounds may be passed on. The refusal is noted before
// the checks and taken back on success, so a repeated question is cheap. It is forgotten in
// update, reset and the parking and preparing methods, since those may change the answer.
bool CAudioProcessTerminalBase::findPassOn(const CProcessInputPort& port, const CLinkSegment* segment) {
    if (refusedPort == &port && refusedSegment == segment) return false;
    refusedPort = &port;
    refusedSegment = segment;
    if (fadingSlots.count() > 0 || delayItems.count() > 0 || bindingsStale || chunkListStale || activeListStale ||
        activeModules.count() == 0)
        return false;
    for (int32_t i = 0; i < activeModules.count(); ++i) {
        if (!activeModules[i]->passesInputThrough()) return false;
    }
    // Output k carries the input channel of its key (a module's channel takes its input's key).
    // The port's keys change only when its links change, which gives this process's link a new
    // segment, switched: a round of its own comes first.
    for (int32_t k = 0; k < outputChunkCount; ++k) {
        // passRoundOn pushes port chunk k under the key of output k, so the two orders must agree
        // position by position, and the segment must have a ring for each key.
        const int32_t key = port.mixed[k].key;
        if (outputChunks[k]->key != key || segment->ringOf(key) == nullptr) return false;
    }
    refusedPort = nullptr;
    passOnPort = &port;
    passOnSegment = segment;
    return true;
}

// Only answers the question and pushes nothing. Null also comes back when the conditions hold but
// no single segment is planned, so the caller must then leave the round to the process.
CLinkSegment* CAudioProcessTerminalBase::passOnTarget(const CLinkSegment* in) {
    // The same conditions as passRoundOn's, on the process's own port; the chunks are the
    // owner's to look at.
    const CProcessInputPort* port = mainInput;
    if (port == nullptr || port->links.count() != 1 || outputChunkCount != port->channelCount || !readsQuietly(in) ||
        port->links[0] != directLinks[0] || !passOnHolds(*port, in))
        return nullptr;
    return plannedSegment();
}

// Runs rounds until the outputs are full, no input block is available or advanceBlock ends the
// loop. Room is checked before processAvailable, so no input is taken up whose result could not be
// delivered.
void CAudioProcessTerminalBase::process() {
    passOnPort = nullptr;
    for (;;) {
        // A planned segment without room leaves the log and the answer to the general check.
        // The round's pushes go straight to its rings only while the plan holds through the
        // round's preparation, whose update may set the outputs up anew.
        CLinkSegment* planned = plannedSegment();
        const uint32_t version = outputsVersion;
        if ((planned == nullptr || !planned->hasRoom()) && !outputsHaveRoom()) return;
        if (!processAvailable()) return;
        if (outputsVersion != version) planned = nullptr;
        const int32_t n = frames;
        if (activeModules.count() > 0) {
            // Neighbouring modules (the channels of one definition) may share a kernel pass:
            // their per-sample recursions then run side by side instead of one after the other.
            const int32_t count = activeModules.count();
            // When processPair accepts, it has done the work of both modules, and the extra step
            // of i skips the partner. Both need their frame count first, and a refusal leaves the
            // module to its own process call.
            for (int32_t i = 0; i < count; ++i) {
                CAudioModule* m = activeModules[i];
                m->frames = n;
                if (modulesPair && i + 1 < count) {
                    CAudioModule* next = activeModules[i + 1];
                    next->frames = n;
                    if (m->processPair(*next)) {
                        ++i;
                        continue;
                    }
                }
                m->process();
            }
            // Mixing waits until all active modules have run, since it reads the outputs of
            // current and previous alike and replaces the buffers about to be pushed.
            for (int32_t i = 0; i < fadingSlots.count(); ++i) mixCrossfade(fadingSlots[i]);
            for (int32_t i = 0; i < outputChunkCount; ++i) {
                CChannelChunk* c = outputChunks[i];
                if (c->handle == kZEFTANoBuffer) continue;
                if (planned != nullptr) {
                    planned->rings[i]->push(c->handle, n);
                } else {
                    pushOutput(c->key, c->handle, n);
                }
                // The buffer's reference goes along with the push, unlike in passRoundOn, where
                // one is added. Clearing the handle keeps the module from pushing or releasing the
                // same buffer again.
                c->handle = kZEFTANoBuffer;
            }
        }
        // Time moves on even when no module is active, and before advanceBlock closes the round.
        time += n / sampleRate;
        if (advanceBlock()) return;
    }
}

}  // namespace qel
