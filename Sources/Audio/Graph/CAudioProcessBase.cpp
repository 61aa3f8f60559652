// Process base: construction, destruction, ports, output links, forwards and providers.
#include "Sources/Audio/Graph/CAudioProcessBase.h"

#include <cmath>

#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CProcessDelayItem.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamBinding.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

// Halves go away from zero because the magnitude is rounded and the sign put back: 2.5 gives
// floor(3.0) = 3, and -2.5 gives -floor(3.0) = -3. The rounded value must fit in 32 bits, since
// the cast doesn't check it.
int32_t roundToNearestInt(double x) {
    return static_cast<int32_t>(x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5));
}

CAudioProcessBase::CAudioProcessBase() = default;

// The bindings go back to their parameters first, because each one holds pointers to a value
// storage and to this process's change queue. Only then are the nodes that contain storages
// deleted and the queue emptied. The parameters must still exist at this point.
CAudioProcessBase::~CAudioProcessBase() {
    for (int32_t i = 0; i < collectorBindings.count(); ++i) {
        CAudioParamBinding* b = collectorBindings[i];
        b->param->bindings.release(b);
    }
    collectorBindings.setCount(0);
    for (auto& node : bindings) delete node.value;
    bindings.clear();
    for (int32_t i = 0; i < inputPorts.count(); ++i) delete inputPorts[i];
    inputPorts.setCount(0);
    clearChangeQueue();
}

CError* CAudioProcessBase::init() { return nullptr; }
void CAudioProcessBase::update() {}
void CAudioProcessBase::process() {}
void CAudioProcessBase::bindPorts() {}

// Undoes the running state but keeps the object, its ports and its binding records, so that revive
// can put them back to use. Bindings are detached here, not released as in the destructor, and
// they stay in collectorBindings for revive to reattach.
void CAudioProcessBase::park() {
    for (int32_t i = 0; i < collectorBindings.count(); ++i) {
        CAudioParamBinding* b = collectorBindings[i];
        b->param->bindings.detach(b);
    }
    // Runs after the detach, so no parameter can queue another change behind the cleared queue.
    clearChangeQueue();
    dropTimedFlags();
    changePending = 0;
    applyAll = false;
    // The ports stay, but their incoming links are deleted outright. A producer keeps a bare
    // pointer to the link's segment in its outputSegments, so every producer must have dropped its
    // output link to this process before this runs.
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t l = 0; l < port->links.count(); ++l) delete port->links[l];
        port->links.setCount(0);
        port->alive = false;
        // These slots can point at chunks in the rings of the links just deleted, so none may
        // survive into the next life of the port.
        for (CChannelChunk*& chunk : port->channelChunks) chunk = nullptr;
        port->mixed.reset();
        port->channelCount = 0;
        port->sourceSlots.setCount(0);
        port->forwards.setCount(0);
        port->changeCounter = 0;
    }
    directLinks.setCount(0);
    copyPairs.setCount(0);
    forwardPushCount = 0;
    aheadCount = 0;
    delayItems.setCount(0);
    // With this false, the next round takes the general form and doesn't read the direct lists
    // emptied above.
    directInput = false;
}

// Sets the fields a running process changes back to their initial values, apart from the clock,
// which starts at startTime. Without a context or collector the bindings stay detached.
void CAudioProcessBase::revive(double startTime) {
    time = startTime;
    frames = 0;
    roundEnd = 0.0;
    sampleRate = 44100.0;
    samplePeriod = 1.0 / 44100.0;
    outputSampleRate = 44100.0;
    inputLatency = 0;
    timeShift = 0.0;
    reconfigured = false;
    timeMismatchCount = 0;
    pendingStructureChanges = 0;
    directInput = false;
    outputFade = nullptr;
    // The counter moves on and is never set back to 0, so a plan of pushes kept from before the
    // parking can't match it by chance.
    ++outputsVersion;
    paramsHeld = false;
    applyAll = false;
    // Must come before the reattachment at the end: that queues the current values and marks them
    // pending, and clearing the mark afterwards would hide them from the next quiet round.
    changePending = 0;
    for (auto& node : bindings) {
        if (node.value->changedGroups != nullptr) *node.value->changedGroups = 0;
    }
    CAudioParamCollector* collector = processContext != nullptr ? processContext->collector : nullptr;
    if (collector == nullptr) return;
    for (int32_t i = 0; i < collectorBindings.count(); ++i) collector->reattachBinding(collectorBindings[i]);
}

// The process is created, given its parameter values, parked and then prepared, in that order. The
// caller owns the result. On failure nothing is left behind: the error is logged and destroyed,
// and a partly built process is deleted.
CAudioProcessBase* CAudioProcessBase::buildParked(CAudioProcessDefBase* def, const CString& name,
                                                 int32_t group, int32_t element,
                                                 int32_t channels, double rate) {
    // The stack and multiband wrappers a definition asks for are not revivable.
    if (def->isStacked || def->isMultiband) return nullptr;
    // Starts as null so that the deletes below do nothing when creation produced no object.
    CAudioProcessBase* p = nullptr;
    if (CError* err = def->createProcessTree(p, name, processContext, time, group, element, false,
                                             groupBound, false, true)) {
        reportError(err);
        CError::destroy(err);
        delete p;
        return nullptr;
    }
    if (p == nullptr || !p->isRevivable()) {
        delete p;
        return nullptr;
    }
    // The values a binding would have queued go into the storage bound to their parameter, in
    // the order of the bindings, for the parameters that prepareParked applies: what applying
    // the queue would give before parking drops it.
    p->bindsForParking = false;
    CAudioParamCollector* collector = processContext != nullptr ? processContext->collector : nullptr;
    for (int32_t i = 0; collector != nullptr && i < p->collectorBindings.count(); ++i) {
        CAudioParamBinding* b = p->collectorBindings[i];
        // Bindings whose parameter has no node in the tree are passed over; there is no node
        // storage to fill for them.
        if (auto* node = p->bindings.find(static_cast<const void*>(b->param)))
            collector->applyCurrentValues(b, node->value->storage);
    }
    p->park();
    p->prepareParked(channels, rate);
    return p;
}

// Each link is cut down to its newest segment, which is then emptied. A link with three segments
// loses the oldest two. The loop leaves one in place, because a link is expected to hold at least
// one segment.
void CAudioProcessBase::reset() {
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t l = 0; l < port->links.count(); ++l) {
            CProcessLink* link = port->links[l];
            const bool dropped = link->segments.count() > 1;
            while (link->segments.count() > 1) link->dropFirstSegment();
            // The segment now read differs from the one the direct lists name, and this flag makes
            // processAvailable leave its quiet form. A link that had a single segment keeps its
            // flag as it was.
            if (dropped) link->segmentSwitched = true;
            link->segments[0]->releaseAll();
            link->available = 0;
        }
    }
    for (int32_t i = 0; i < delayItems.count(); ++i) delayItems[i]->line.reset();
}

// A dead link still in the list counts as unsettled, since a reconfiguration has yet to take it
// out. Queued chunks don't count, because reset would release them.
bool CAudioProcessBase::isSettled() const {
    if (pendingStructureChanges > 0 || !paramQueue.isEmpty()) return false;
    for (const CProcessInputPort* port : inputPorts) {
        for (const CProcessLink* link : port->links) {
            if (!link->alive || link->segmentSwitched || link->segments.count() > 1) return false;
        }
    }
    return true;
}

CProcessInputPort* CAudioProcessBase::findInputPort(int32_t number) const {
    for (int32_t i = 0; i < inputPorts.count(); ++i) {
        if (inputPorts[i]->number == number) return inputPorts[i];
    }
    return nullptr;
}

// Creates the port on first request, so it never returns null; findInputPort is the form that only
// looks. The first port numbered 0 becomes the main input, and the direct lists are invalidated
// because they don't cover the new port.
CProcessInputPort* CAudioProcessBase::getInputPort(int32_t number) {
    if (CProcessInputPort* port = findInputPort(number)) return port;
    auto* port = new CProcessInputPort(number);
    inputPorts.add(port);
    if (number == 0 && mainInput == nullptr) mainInput = port;
    directInput = false;
    return port;
}

CError* CAudioProcessBase::addOutputChannel(int32_t key, int32_t group, int32_t latency) {
    if (key < 0 || key >= CLinkSegment::kMaxKeys) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessBase_addOutputChannel_Key Output channel key "
                               "%1 is outside 0 to 31.",
                               key);
    }
    if (outputChannelCount >= kMaxOutputChannels) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessBase_addOutputChannel_Count A process has at "
                               "most %1 output channels.",
                               kMaxOutputChannels);
    }
    // This only describes the channel. It names no buffer, and addOutputLink copies the key, group
    // and latency into the segment of each link made later, so channels added after a link don't
    // reach that link's segment here.
    CChannelChunk& c = outputChannels[outputChannelCount++];
    c.key = key;
    c.group = group;
    c.latency = latency;
    c.handle = kZEFTANoBuffer;
    return nullptr;
}

// The link belongs to the consumer's port, and the producer only keeps a pointer to it. Clearing
// directInput sends the consumer's next round through the general form, where the new link can be
// taken in.
CProcessLink* CAudioProcessBase::makeLink(CProcessInputPort* port, double offset,
                                          int32_t sourcePort) {
    port->alive = true;
    auto* link = new CProcessLink(offset, sourcePort, kernel, &port->changeCounter);
    port->links.add(link);
    directInput = false;
    return link;
}

// Takes one of three routes. A process with its own output makes a link into the consumer; a
// composite with providers passes the request to each of them; a composite without providers
// forwards its port 0 to the consumer, so its input passes straight through. The link is recorded
// in all three cases, so that providers added later can be connected too.
void CAudioProcessBase::addOutputLink(CAudioProcessBase* consumer, int32_t consumerPort,
                                      int32_t outputPort) {
    if (outputLinkCount >= kMaxOutputLinks) {
        debugLogNamed(fullName, "output link refused: a process has at most %d", kMaxOutputLinks);
        return;
    }
    const int32_t index = outputLinkCount;
    ++outputsVersion;
    outputLinks.add(COutputLink{consumer, consumerPort, outputPort, nullptr});
    outputLinkCount = outputLinks.count();
    // Further references each pushed chunk needs beyond the one its producer holds: 3 links need 2
    // more, 1 link needs none, and no link gives -1, the reference to give up.
    fanOutExtra = outputLinkCount - 1;
    if (producesOwnOutput) {
        // Offset is the producer's clock minus the consumer's: a producer at 2.0 s feeding a
        // consumer at 1.5 s gives 0.5. Differences below the epsilon aren't counted as a mismatch.
        const double offset = time - consumer->time;
        if (timesDiffer(time, consumer->time)) ++consumer->timeMismatchCount;
        CProcessLink* link =
            consumer->makeLink(consumer->getInputPort(consumerPort), offset, outputPort);
        outputLinks[index].link = link;
        CLinkSegment* segment = link->acquireSegment(outputSampleRate);
        for (int32_t i = 0; i < outputChannelCount; ++i) {
            const CChannelChunk& c = outputChannels[i];
            segment->addChannel(c.key, c.group, c.latency);
        }
        outputSegments[index] = segment;
    } else if (outputProviders.count() > 0) {
        for (int32_t i = 0; i < outputProviders.count(); ++i)
            outputProviders[i]->addOutputLink(consumer, consumerPort, outputPort);
    } else {
        addInputForward(0, consumer, consumerPort);
    }
}

// In the consumer's port, the first link that is `link` goes dead.
static void killLink(CAudioProcessBase* consumer, int32_t consumerPort, CProcessLink* link) {
    // The link is only marked, not deleted, because it sits in the consumer's list and the
    // consumer may still hold pointers to it. An unknown port or link is ignored.
    CProcessInputPort* port = consumer->findInputPort(consumerPort);
    if (port == nullptr) return;
    for (int32_t i = 0; i < port->links.count(); ++i) {
        if (port->links[i] == link) {
            port->links[i]->alive = false;
            return;
        }
    }
}

// Mirrors the three routes of addOutputLink. One call removes one matching entry, so a connection
// made twice needs two calls; without a match nothing changes.
void CAudioProcessBase::removeOutputLink(CAudioProcessBase* consumer, int32_t consumerPort,
                                         int32_t outputPort) {
    int32_t index = -1;
    for (int32_t i = 0; i < outputLinks.count(); ++i) {
        const COutputLink& o = outputLinks[i];
        if (o.consumer == consumer && o.consumerPort == consumerPort && o.outputPort == outputPort) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    ++outputsVersion;
    if (producesOwnOutput) {
        killLink(consumer, consumerPort, outputLinks[index].link);
    } else if (outputProviders.count() > 0) {
        for (int32_t i = 0; i < outputProviders.count(); ++i)
            outputProviders[i]->removeOutputLink(consumer, consumerPort, outputPort);
    } else {
        removeInputForward(0, consumer, consumerPort);
    }
    // outputLinks and outputSegments share their indexes and must shift together. Removing entry 1
    // of 3 moves entry 2 to slot 1 and clears segment slot 2.
    for (int32_t i = index + 1; i < outputLinks.count(); ++i) {
        outputLinks[i - 1] = outputLinks[i];
        outputSegments[i - 1] = outputSegments[i];
    }
    outputLinks.setCount(outputLinks.count() - 1);
    outputSegments[outputLinks.count()] = nullptr;
    outputLinkCount = outputLinks.count();
    fanOutExtra = outputLinkCount - 1;
}

void CAudioProcessBase::addInputForward(int32_t portNumber, CAudioProcessBase* target,
                                        int32_t targetPort) {
    CProcessInputPort* port = getInputPort(portNumber);
    if (port->forwards.count() >= CProcessInputPort::kMaxForwards) {
        debugLogNamed(fullName, "forward refused: a port has at most %d",
                      CProcessInputPort::kMaxForwards);
        return;
    }
    CPortForward& f = *port->forwards.add(CPortForward{target, targetPort, nullptr, nullptr});
    port->alive = true;
    const double offset = time - target->time;
    if (timesDiffer(time, target->time)) ++target->timeMismatchCount;
    f.link = target->makeLink(target->getInputPort(targetPort), offset, 0);
    // While a reconfiguration is due, the port's channels may still change, so the forward keeps
    // its link but gets no segment here.
    if (pendingStructureChanges > 0) return;
    f.segment = f.link->acquireSegment(sampleRate);
    for (int32_t k = 0; k < port->channelCount; ++k) {
        const CChannelChunk& m = port->mixed[k];
        f.segment->addChannel(m.key, m.group, m.latency);
    }
    // makeLink invalidated the target's lists, not this process's, so a directly fed process must
    // add the new pushes to its own forward list itself.
    if (directInput) buildForwardPushes();
}

void CAudioProcessBase::removeInputForward(int32_t portNumber, CAudioProcessBase* target,
                                           int32_t targetPort) {
    CProcessInputPort* port = findInputPort(portNumber);
    if (port == nullptr) return;
    int32_t index = -1;
    for (int32_t i = 0; i < port->forwards.count(); ++i) {
        if (port->forwards[i].target == target && port->forwards[i].targetPort == targetPort) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    killLink(target, targetPort, port->forwards[index].link);
    for (int32_t i = index + 1; i < port->forwards.count(); ++i) port->forwards[i - 1] = port->forwards[i];
    port->forwards.setCount(port->forwards.count() - 1);
    // The forward list names the segment of the forward just dropped.
    if (directInput) buildForwardPushes();
}

void CAudioProcessBase::setOutputFade(COutputFade* fade) {
    outputFade = fade;
    ++outputsVersion;
    for (int32_t i = 0; i < outputProviders.count(); ++i) outputProviders[i]->setOutputFade(fade);
}

// The first provider replaces the pass-through: the forwards from port 0 to the consumers are
// withdrawn, or consumers would get the input besides the provider's output. Later providers are
// added beside it. The provider isn't owned.
void CAudioProcessBase::addChildProcess(CAudioProcessBase* provider) {
    outputProviders.add(provider);
    if (outputFade != nullptr) provider->setOutputFade(outputFade);
    const bool first = outputProviders.count() == 1;
    for (int32_t i = 0; i < outputLinks.count(); ++i) {
        const COutputLink o = outputLinks[i];
        if (first) removeInputForward(0, o.consumer, o.consumerPort);
        provider->addOutputLink(o.consumer, o.consumerPort, o.outputPort);
    }
}

void CAudioProcessBase::removeChildProcess(CAudioProcessBase* provider) {
    int32_t index = -1;
    for (int32_t i = 0; i < outputProviders.count(); ++i) {
        if (outputProviders[i] == provider) {
            index = i;
            break;
        }
    }
    if (index < 0) return;
    for (int32_t i = 0; i < outputLinks.count(); ++i) {
        const COutputLink o = outputLinks[i];
        provider->removeOutputLink(o.consumer, o.consumerPort, o.outputPort);
    }
    for (int32_t i = index + 1; i < outputProviders.count(); ++i)
        outputProviders[i - 1] = outputProviders[i];
    outputProviders.setCount(outputProviders.count() - 1);
    // With the last provider gone, the composite goes back to passing its port 0 to every recorded
    // consumer, as addOutputLink does when there are no providers.
    if (outputProviders.count() == 0) {
        for (int32_t i = 0; i < outputLinks.count(); ++i)
            addInputForward(0, outputLinks[i].consumer, outputLinks[i].consumerPort);
    }
}

// Cuts what leaves this process, first towards its consumers and then the remaining forwards of
// all ports, such as those feeding a composite's children. Links coming in from producers are left
// alone, and those producers must remove them themselves.
void CAudioProcessBase::unlinkPorts() {
    ++outputsVersion;
    // Entry 0 is removed on each pass, so the loop ends when the list is empty. Providers must
    // stay listed until then, since they hold the actual links.
    while (outputLinks.count() > 0) {
        const COutputLink o = outputLinks[0];
        if (producesOwnOutput) {
            killLink(o.consumer, o.consumerPort, o.link);
        } else if (outputProviders.count() > 0) {
            for (int32_t i = 0; i < outputProviders.count(); ++i)
                outputProviders[i]->removeOutputLink(o.consumer, o.consumerPort, o.outputPort);
        } else {
            removeInputForward(0, o.consumer, o.consumerPort);
        }
        for (int32_t i = 1; i < outputLinks.count(); ++i) {
            outputLinks[i - 1] = outputLinks[i];
            outputSegments[i - 1] = outputSegments[i];
        }
        outputLinks.setCount(outputLinks.count() - 1);
        outputSegments[outputLinks.count()] = nullptr;
    }
    outputLinkCount = 0;
    fanOutExtra = -1;
    outputProviders.setCount(0);
    for (int32_t p = 0; p < inputPorts.count(); ++p) {
        CProcessInputPort* port = inputPorts[p];
        for (int32_t i = 0; i < port->forwards.count(); ++i)
            killLink(port->forwards[i].target, port->forwards[i].targetPort, port->forwards[i].link);
        port->forwards.setCount(0);
    }
    // The forward list names rings in the segments of the forwards just dropped, so it must not be
    // used again.
    forwardPushCount = 0;
    aheadCount = 0;
}

// The feeder takes the producer's place: the offset is its start time minus this process's time,
// so a start at 1.0 s against 0.25 s gives 0.75.
CProcessLink* CAudioProcessBase::addInputFeed(int32_t port, int32_t sourcePort, double startTime) {
    const double offset = startTime - time;
    if (timesDiffer(startTime, time)) ++timeMismatchCount;
    return makeLink(getInputPort(port), offset, sourcePort);
}

CError* CAudioProcessBase::addFeedChannels(CProcessLink* feed, int32_t count) {
    if (count < 0 || count > 16) {
        return QEL_ERROR("@qelstr_CAudioProcessBase_addFeedChannels_Count A port carries at most "
                         "16 channels; %1 were given.",
                         count);
    }
    // The count was checked before this loop, so a refused call leaves the segment untouched. A
    // count of 0 is accepted and adds nothing.
    for (int32_t k = 0; k < count; ++k) feed->current->addChannel(k, 0, 0);
    return nullptr;
}

// The binding keeps the addresses of the storage, the queue and the pending mark, so the storage
// must stay in place until the binding is detached or released. Without a collector the storage is
// left unbound.
void CAudioProcessBase::bindValueStorage(const CString& name, CProcessParamStorage& storage,
                                         bool allElements, bool allGroups) {
    CAudioParamCollector* collector = processContext ? processContext->collector : nullptr;
    if (collector == nullptr) return;
    // Through the remap table, so that parameters that exist only as remaps are found.
    CAudioParam* param = collector->acquireRemappedParam(name);
    storage.param = param;
    // -1 stands for every group or element; otherwise the binding is limited to this process's
    // own.
    const int32_t group = allGroups ? -1 : groupIndex;
    const int32_t element = allElements ? -1 : elementIndex;
    if (param->info.isDefined && !param->audioValues.isSetUp())
        storage.setup(param->info, group, element);
    CAudioParamBinding* b =
        collector->addBinding(param, &paramQueue, &storage, &changePending, group, element, !bindsForParking);
    collectorBindings.add(b);
}

}  // namespace qel
