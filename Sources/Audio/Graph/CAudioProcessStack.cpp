// Stacked process: elements per channel group, layers from the stack parameter, feeds and hand-over of the input.
#include "Sources/Audio/Graph/CAudioProcessStack.h"

#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

// Both lists only refer to objects owned by the elements, so they are emptied before those are
// deleted. No ports are unlinked here, unlike in destroyInstance.
CAudioProcessStack::~CAudioProcessStack() {
    handOver.setCount(0);
    runList.setCount(0);
    for (int32_t i = elements.count() - 1; i >= 0; --i) {
        CStackElement* e = elements[i];
        for (int32_t l = e->layers.count() - 1; l >= 0; --l) {
            CStackLayer* layer = e->layers[l];
            for (int32_t k = layer->instances.count() - 1; k >= 0; --k) {
                delete layer->instances[k]->process;
                delete layer->instances[k];
            }
            delete layer;
        }
        delete e;
    }
    elements.setCount(0);
    stackStorage.clear();
}

// Binds the layer count parameter if the definition names one. Elements and lists are not built
// here but in update, once the input's channels are known.
CError* CAudioProcessStack::init() {
    hasStackParam = definition != nullptr && !definition->stackParam.isEmpty();
    if (hasStackParam) {
        bindValueStorage(CAudioProcessDefBase::resolveName(definition->stackParam, fullName), stackStorage,
                         definition->isElement0, definition->isGroup0);
    }
    runList.setCount(0);
    handOver.setCount(0);
    chainSegment = nullptr;
    return nullptr;
}

// Reaches the instances through runList, so only those gathered by the last full update are reset.
void CAudioProcessStack::reset() {
    CAudioProcessBase::reset();
    for (int32_t i = 0; i < runList.count(); ++i) runList[i]->reset();
}

void CAudioProcessStack::prepareChanges() {
    for (int32_t i = 0; i < runList.count(); ++i) runList[i]->prepareChanges();
}

// Walks the elements rather than runList, so instances not yet in the list are unlinked as well,
// and before the stack's own ports.
void CAudioProcessStack::unlinkPorts() {
    for (int32_t i = 0; i < elements.count(); ++i) {
        for (int32_t l = 0; l < elements[i]->layers.count(); ++l) {
            CStackLayer* layer = elements[i]->layers[l];
            for (int32_t k = 0; k < layer->instances.count(); ++k) {
                if (layer->instances[k]->process != nullptr) layer->instances[k]->process->unlinkPorts();
            }
        }
    }
    CAudioProcessBase::unlinkPorts();
}

// Opens an input on the instance's process, starting at the stack's current time. Null when the
// instance has no process; its feed entry then stays null and is skipped by the hand-over.
CProcessLink* CAudioProcessStack::attachFeed(CStackInstance* instance, int32_t portNumber) {
    return instance->process != nullptr ? instance->process->addInputFeed(portNumber, 0, time) : nullptr;
}

// A failure is reported, yet the instance is returned, possibly without a process. The layers thus
// keep equal instance counts, and index k means the same chain in each layer; users of process
// test for null.
CStackInstance* CAudioProcessStack::newInstance(CStackElement* e, int32_t layer) {
    auto* instance = new CStackInstance;
    CError* err = definition->createProcessTree(instance->process, fullName, processContext, time, e->group,
                                                layer, true, true, false);
    if (err != nullptr) {
        reportError(err);
        CError::destroy(err);
    }
    return instance;
}

// provider marks an instance of the last layer, which is registered as a child of the stack. That
// registration and the links are taken away before the process is deleted, so neither refers to it
// afterwards.
void CAudioProcessStack::destroyInstance(CStackInstance* instance, bool provider) {
    if (instance->process != nullptr) {
        if (provider) removeChildProcess(instance->process);
        instance->process->unlinkPorts();
        delete instance->process;
    }
    delete instance;
}

// Layers go upstream first: an instance's unlinking reaches into the next layer's ports, which
// must still exist then.
void CAudioProcessStack::destroyElement(CStackElement* e) {
    const int32_t last = e->layers.count() - 1;
    for (int32_t l = 0; l <= last; ++l) {
        CStackLayer* layer = e->layers[l];
        for (int32_t k = layer->instances.count() - 1; k >= 0; --k) destroyInstance(layer->instances[k], l == last);
        delete layer;
    }
    delete e;
}

// Matches elements, instances and feeds to the current input and layer count. Groups come first,
// then ports and channels, then layers, because each step sizes its work by the one before; the
// run and hand-over lists are rebuilt last from the result.
void CAudioProcessStack::update() {
    bool stackChanged = false;
    consumeDueChanges([&](CAudioParamPendingChange* r) {
        if (hasStackParam && r->listener == stackStorage.param) {
            stackStorage.applyChange(r->change);
            stackChanged = true;
        }
    });
    // Without a new layer count or a reconfigured input the existing lists still fit.
    if (!stackChanged && !reconfigured) return;

    // One bit per group present on the main input. Elements clear the bits they already serve and
    // those without a bit are destroyed. With elements for groups 0 and 1 and input groups 1 and
    // 2, the mask 6 removes element 0, keeps element 1 and leaves 4, which creates an element for
    // group 2.
    uint32_t groups = 0;
    CProcessInputPort* port0 = mainInput;
    for (int32_t k = 0; port0 != nullptr && k < port0->channelCount; ++k)
        groups |= 1u << (port0->mixed[k].group & 31);
    for (int32_t i = 0; i < elements.count();) {
        CStackElement* e = elements[i];
        const uint32_t bit = 1u << (e->group & 31);
        if (groups & bit) {
            groups &= ~bit;
            ++i;
            continue;
        }
        destroyElement(e);
        for (int32_t j = i + 1; j < elements.count(); ++j) elements[j - 1] = elements[j];
        elements.setCount(elements.count() - 1);
    }
    for (int32_t g = 0; g < 32; ++g) {
        if (!(groups & (1u << g))) continue;
        auto* e = new CStackElement;
        e->group = g;
        elements.add(e);
    }
    // Gives buildHandOverList an element index by group; only groups 0 to 7 have an entry. Rebuilt
    // in full because removals shift the indexes.
    for (int32_t& m : groupMap) m = -1;
    for (int32_t i = 0; i < elements.count(); ++i) {
        if (elements[i]->group >= 0 && elements[i]->group < 8) groupMap[elements[i]->group] = i;
    }
    // Instances may be deleted below, so old pointers are dropped before the elements are walked.
    runList.setCount(0);
    for (int32_t i = 0; i < elements.count(); ++i) {
        CStackElement* e = elements[i];
        // Marks are cleared, syncPortItem sets them for ports that exist, and items left unmarked
        // are removed.
        for (auto& item : e->items) item.seen = false;
        for (int32_t p = 0; p < inputPorts.count(); ++p) syncPortItem(e, inputPorts[p]);
        for (int32_t x = 0; x < e->items.count();) {
            if (e->items[x].seen) {
                ++x;
                continue;
            }
            if (e->layers.count() > 0) {
                CStackLayer* layer0 = e->layers[0];
                for (int32_t k = 0; k < layer0->instances.count(); ++k) {
                    CStackInstance* inst = layer0->instances[k];
                    if (x < inst->feeds.count()) {
                        // Clearing alive lets the receiving process use up remaining frames and
                        // then delete the link in checkReconfigure.
                        if (inst->feeds[x] != nullptr) inst->feeds[x]->alive = false;
                        // feeds runs parallel to items, so the entry at x must go from both or
                        // later ports would use the wrong feed.
                        for (int32_t j = x + 1; j < inst->feeds.count(); ++j) inst->feeds[j - 1] = inst->feeds[j];
                        inst->feeds.setCount(inst->feeds.count() - 1);
                    }
                }
            }
            for (int32_t j = x + 1; j < e->items.count(); ++j) e->items[j - 1] = e->items[j];
            e->items.setCount(e->items.count() - 1);
        }
        // Follows the port sync because new layers are filled with the instance count it settled.
        setLayerCount(e);
        if (e->layers.count() > 0) {
            // Cleared so that buildHandOverList acquires a segment for each feed it uses once
            // more.
            for (int32_t k = 0; k < e->layers[0]->instances.count(); ++k) e->layers[0]->instances[k]->preparedMask = 0;
        }
        // Layer order matters: process runs the list from front to back, so each layer has pushed
        // before the next one reads, and the chain test also relies on it.
        for (int32_t l = 0; l < e->layers.count(); ++l) {
            for (int32_t k = 0; k < e->layers[l]->instances.count(); ++k) {
                if (CAudioProcessBase* p = e->layers[l]->instances[k]->process) runList.add(p);
            }
        }
        // Maps a port's position in inputPorts to its item, which may sit at a different index.
        e->portItemIndex.setCount(inputPorts.count());
        for (int32_t t = 0; t < inputPorts.count(); ++t) {
            e->portItemIndex[t] = -1;
            for (int32_t x = 0; x < e->items.count(); ++x) {
                if (e->items[x].portNumber == inputPorts[t]->number) e->portItemIndex[t] = x;
            }
        }
    }
    buildHandOverList();
}

// Brings one port's share of an element up to date: it finds or adds the item, drops channels that
// went away, adds new ones, and then opens or closes the feeds of layer 0.
void CAudioProcessStack::syncPortItem(CStackElement* e, CProcessInputPort* port) {
    int32_t x = -1;
    for (int32_t i = 0; i < e->items.count(); ++i) {
        if (e->items[i].portNumber == port->number) x = i;
    }
    if (x < 0) {
        CStackPortItem item{};
        item.portNumber = port->number;
        e->items.add(item);
        x = e->items.count() - 1;
        if (e->layers.count() > 0) {
            // A null entry per instance keeps feeds parallel to items; the real feed is attached
            // further down if the port has channels.
            for (int32_t k = 0; k < e->layers[0]->instances.count(); ++k) e->layers[0]->instances[k]->feeds.add(nullptr);
        }
    }
    e->items[x].seen = true;
    // Starts as the set of this group's keys on the port. Keys the item already holds are struck
    // out, so what remains are the new ones.
    bool wanted[32] = {};
    for (int32_t k = 0; k < port->channelCount; ++k) {
        const CChannelChunk& m = port->mixed[k];
        if (m.group == e->group && m.key >= 0 && m.key < 32) wanted[m.key] = true;
    }
    const bool channelStack = definition->isChannelStack;
    for (int32_t i = 0; i < e->items[x].keyCount;) {
        const int32_t c = e->items[x].keys[i];
        if (wanted[c]) {
            wanted[c] = false;
            ++i;
            continue;
        }
        --e->total;
        --e->useCounts[c];
        // A channel stack has an instance per channel, removed when no port uses that channel any
        // more. Otherwise the element shares one instance, removed when its last channel goes.
        if (e->useCounts[c] <= 0 && (channelStack || e->total <= 0) && e->instanceCount > 0) {
            const int32_t k = e->channelToInstance[c];
            // Closes the gap in the numbering: with keys 0, 1 and 2 on instances 0, 1 and 2,
            // dropping key 1 moves key 2 to instance 1.
            for (int32_t key = 0; key < 32; ++key) {
                if (e->channelToInstance[key] > k) --e->channelToInstance[key];
            }
            for (int32_t j = k + 1; j < e->instanceCount; ++j) e->instanceToChannel[j - 1] = e->instanceToChannel[j];
            --e->instanceCount;
            const int32_t last = e->layers.count() - 1;
            // Takes instance k out of each layer, upstream first, which keeps the remaining
            // indexes equal across layers.
            for (int32_t l = 0; l <= last; ++l) {
                CStackLayer* layer = e->layers[l];
                if (k >= layer->instances.count()) continue;
                destroyInstance(layer->instances[k], l == last);
                for (int32_t j = k + 1; j < layer->instances.count(); ++j) layer->instances[j - 1] = layer->instances[j];
                layer->instances.setCount(layer->instances.count() - 1);
            }
        }
        CStackPortItem& item = e->items[x];
        for (int32_t j = i + 1; j < item.keyCount; ++j) item.keys[j - 1] = item.keys[j];
        --item.keyCount;
    }
    for (int32_t key = 0; key < 32; ++key) {
        if (!wanted[key]) continue;
        CStackPortItem& item = e->items[x];
        // The key count is raised first, so an instance made by addElementChannel finds this item
        // in use and attaches its feed at once.
        item.keys[item.keyCount++] = key;
        addElementChannel(e, key);
    }
    // Without layers there is nothing to feed; setLayerCount attaches the feeds when it creates
    // layer 0.
    if (e->layers.count() == 0) return;
    CStackLayer* layer0 = e->layers[0];
    for (int32_t k = 0; k < layer0->instances.count(); ++k) {
        CStackInstance* inst = layer0->instances[k];
        while (inst->feeds.count() <= x) inst->feeds.add(nullptr);
        // A feed exists only while the port has channels for this element: the last key leaving
        // retires it, and the first key arriving opens it.
        if (e->items[x].keyCount == 0 && inst->feeds[x] != nullptr) {
            inst->feeds[x]->alive = false;
            inst->feeds[x] = nullptr;
        } else if (e->items[x].keyCount > 0 && inst->feeds[x] == nullptr) {
            inst->feeds[x] = attachFeed(inst, port->number);
        }
    }
}

// Counts one more use of a channel and adds an instance to each layer if needed. A second port
// carrying the same channel shares the instance, and without a channel stack just the element's
// first channel creates one.
void CAudioProcessStack::addElementChannel(CStackElement* e, int32_t key) {
    ++e->total;
    ++e->useCounts[key];
    if (e->useCounts[key] > 1 || (!definition->isChannelStack && e->total > 1)) return;
    const int32_t k = e->instanceCount;
    e->channelToInstance[key] = k;
    e->instanceToChannel[k] = key;
    ++e->instanceCount;
    const int32_t last = e->layers.count() - 1;
    for (int32_t l = 0; l <= last; ++l) {
        CStackInstance* inst = newInstance(e, l);
        e->layers[l]->instances.add(inst);
        if (l == 0) {
            for (int32_t x = 0; x < e->items.count(); ++x)
                inst->feeds.add(e->items[x].keyCount > 0 ? attachFeed(inst, e->items[x].portNumber) : nullptr);
        } else {
            // Same index, one layer up: the new instance's input is the output of its predecessor,
            // forming one chain per instance.
            CStackInstance* before = e->layers[l - 1]->instances[k];
            if (before->process != nullptr && inst->process != nullptr) before->process->addOutputLink(inst->process, 0, 0);
        }
        // Only the last layer delivers the stack's result, so it alone is registered as a child.
        if (l == last && inst->process != nullptr) addChildProcess(inst->process);
    }
}

// Grows or shrinks the element's chain to the wanted number of layers, 1 without a parameter.
// Surviving layers keep their processes, as layers are added or removed only at the downstream
// end.
void CAudioProcessStack::setLayerCount(CStackElement* e) {
    int32_t n = 1;
    if (hasStackParam) {
        // With isGroup0 all elements read group 0's value, otherwise their own. A group without a
        // value falls back to the default element, then to 1.
        const int32_t g = definition->isGroup0 ? 0 : e->group;
        double v = 1.0;
        if (stackStorage.isSetUp()) {
            if (g < stackStorage.groupCount() && stackStorage.elementCount(g) > 0) {
                v = stackStorage.groupValues(g)[0];
            } else if (const double* d = stackStorage.defaultElement(0)) {
                v = *d;
            }
        }
        // The value is rounded: 2.6 gives 3 layers and -1 gives none.
        n = roundToNearestInt(v);
        if (n < 0) n = 0;  // below zero layers: none
    }
    const int32_t m = e->layers.count();
    if (n == m) return;
    // The last layer is about to change, so its processes stop being children now; the new last
    // layer is registered at the end.
    if (m > 0) {
        CStackLayer* last = e->layers[m - 1];
        for (int32_t k = 0; k < last->instances.count(); ++k) {
            if (last->instances[k]->process != nullptr) removeChildProcess(last->instances[k]->process);
        }
    }
    // Going from 4 layers to 2, the links from layer 1 to layer 2 are cut first, then layers 2 and
    // 3 are destroyed. false is passed because the child registration is already gone.
    if (n < m) {
        if (n >= 1) {
            CStackLayer* keep = e->layers[n - 1];
            CStackLayer* drop = e->layers[n];
            for (int32_t k = 0; k < keep->instances.count() && k < drop->instances.count(); ++k) {
                if (keep->instances[k]->process != nullptr && drop->instances[k]->process != nullptr)
                    keep->instances[k]->process->removeOutputLink(drop->instances[k]->process, 0, 0);
            }
        }
        for (int32_t l = n; l < m; ++l) {  // upstream first, see destroyElement
            CStackLayer* layer = e->layers[l];
            for (int32_t k = layer->instances.count() - 1; k >= 0; --k) destroyInstance(layer->instances[k], false);
            delete layer;
        }
        e->layers.setCount(n);
    } else {
        for (int32_t l = m; l < n; ++l) {
            auto* layer = new CStackLayer;
            e->layers.add(layer);
            for (int32_t k = 0; k < e->instanceCount; ++k) {
                CStackInstance* inst = newInstance(e, l);
                layer->instances.add(inst);
                if (l == 0) {
                    // Placeholders only; the feeds are attached below, after the new layers have
                    // been linked.
                    for (int32_t x = 0; x < e->items.count(); ++x) inst->feeds.add(nullptr);
                } else {
                    CStackInstance* before = e->layers[l - 1]->instances[k];
                    if (before->process != nullptr && inst->process != nullptr)
                        before->process->addOutputLink(inst->process, 0, 0);
                }
            }
        }
    }
    if (n > 0) {
        // Only a stack that had no layers needs feeds here; otherwise layer 0 was kept along with
        // its own.
        if (m == 0) {
            CStackLayer* layer0 = e->layers[0];
            for (int32_t x = 0; x < e->items.count(); ++x) {
                if (e->items[x].keyCount == 0) continue;
                for (int32_t k = 0; k < layer0->instances.count(); ++k) {
                    CStackInstance* inst = layer0->instances[k];
                    while (inst->feeds.count() <= x) inst->feeds.add(nullptr);
                    if (inst->feeds[x] == nullptr) inst->feeds[x] = attachFeed(inst, e->items[x].portNumber);
                }
            }
        }
        CStackLayer* last = e->layers[n - 1];
        for (int32_t k = 0; k < last->instances.count(); ++k) {
            if (last->instances[k]->process != nullptr) addChildProcess(last->instances[k]->process);
        }
    }
}

// Resolves in advance where each input channel goes, so that a round only walks a flat list.
// Channels without an element, layer, instance or feed get no entry and are not handed over.
void CAudioProcessStack::buildHandOverList() {
    handOver.setCount(0);
    for (int32_t j = 0; j < inputPorts.count(); ++j) {
        CProcessInputPort* port = inputPorts[j];
        for (int32_t c = 0; c < port->channelCount; ++c) {
            const CChannelChunk& m = port->mixed[c];
            if (m.group < 0 || m.group >= 8 || groupMap[m.group] < 0) continue;
            CStackElement* e = elements[groupMap[m.group]];
            if (e->layers.count() == 0 || m.key < 0 || m.key >= 32) continue;
            CStackLayer* layer0 = e->layers[0];
            const int32_t k = e->channelToInstance[m.key];
            const int32_t x = j < e->portItemIndex.count() ? e->portItemIndex[j] : -1;
            if (k >= layer0->instances.count() || x < 0) continue;
            CStackInstance* inst = layer0->instances[k];
            if (x >= inst->feeds.count() || inst->feeds[x] == nullptr) continue;
            CProcessLink* f = inst->feeds[x];
            // One feed carries several channels but needs one new segment per rebuild; the mask
            // bit of item x makes sure that only the first channel acquires it.
            if (!(inst->preparedMask & (1 << (x % 32)))) {
                f->acquireSegment(sampleRate);
                inst->preparedMask |= 1 << (x % 32);
            }
            f->current->addChannel(m.key, m.group, inputLatency);
            // Stores the address of the channel's chunk pointer, because that pointer changes each
            // round.
            handOver.add(CHandOver{f->current, &port->channelChunks[c], m.key});
        }
    }
    // One element with one instance per layer: the run list is its chain, layer by layer.
    chainSegment = nullptr;
    if (elements.count() == 1 && elements[0]->instanceCount == 1 && runList.count() > 0 &&
        runList.count() == elements[0]->layers.count() && handOver.count() > 0) {
        chainSegment = handOver[0].segment;
        // A single differing segment, as with channels from two ports, rules the shortcut out.
        for (int32_t i = 1; i < handOver.count(); ++i) {
            if (handOver[i].segment != chainSegment) chainSegment = nullptr;
        }
    }
}

// Tries to deliver the input straight to the output of the last layer. Each test comes before the
// first push, so on false nothing has changed and process can run the round normally.
bool CAudioProcessStack::passChainOn() {
    CLinkSegment* s = chainSegment;
    // Each layer reads what the one before pushes into.
    for (int32_t l = 0; l < runList.count() && s != nullptr; ++l) s = runList[l]->passOnTarget(s);
    if (s == nullptr) return false;
    for (int32_t i = 0; i < handOver.count(); ++i) {
        const CChunkRing* ring = s->ringOf(handOver[i].key);
        if (ring == nullptr || ring->isFull() || (*handOver[i].chunk)->handle == kZEFTANoBuffer) return false;
    }
    for (int32_t i = 0; i < handOver.count(); ++i)
        s->ringOf(handOver[i].key)->push(handOnInput(*handOver[i].chunk, true), frames);
    // The layers did not run, so each is told how many frames went past it.
    for (int32_t l = 0; l < runList.count(); ++l) runList[l]->skipRound(frames);
    return true;
}

// Runs rounds while input is available: hand the input to layer 0, run the instances in order,
// then advance. The links are advanced last because the hand-over still reads their chunks.
void CAudioProcessStack::process() {
    while (processAvailable()) {
        if (chainSegment == nullptr || !passChainOn()) {
            // Every channel slot of the ports has one hand-over at most.
            for (int32_t i = 0; i < handOver.count(); ++i)
                handOver[i].segment->pushChunk(handOver[i].key, handOnInput(*handOver[i].chunk, true), frames);
            for (int32_t i = 0; i < runList.count(); ++i) {
                // Prepares the next instance's data while the current one is being processed.
                if (i + 1 < runList.count()) prefetchRound(runList[i + 1]);
                runList[i]->process();
            }
        }
        time += frames / sampleRate;
        if (advanceBlock()) return;
    }
}

}  // namespace qel
