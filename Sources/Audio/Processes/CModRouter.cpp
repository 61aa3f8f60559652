// Router: route table from the routing and grouping parameters, output set-up, forwarding and averaging.
#include "Sources/Audio/Processes/CModRouter.h"

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

namespace {
// Element k of group 0 when the storage holds it; false otherwise.
bool readElement(const CProcessParamStorage* s, int32_t k, double& value) {
    // On false the value is left untouched, so callers preset it and can tell a missing element
    // from a stored 0.
    if (s == nullptr || !s->isSetUp() || s->groupCount() < 1 || k < 0 || k >= s->elementCount(0))
        return false;
    // Elements lie esize values apart, and the first value of element k is read: with an esize of
    // 2, element 3 starts at index 6.
    value = s->groupValues(0)[k * s->format().esize];
    return true;
}
}  // namespace

CError* CModRouter::init() {
    isOutput = definition != nullptr && definition->getAttrBool("is-output");
    return nullptr;
}

void CModRouter::bindPorts() {
    bindParam(0, &routing, &routingChanged);
    bindParam(1, &grouping, &groupingChanged);
}

// Rebuilds the route table from nothing, then declares the output channels and decides whether the
// router changes anything at all. Both directions fill the same table, so process need not know
// which one is in use. The routes point into the input port's channel chunks, so they hold only as
// long as that port keeps its channels.
void CModRouter::update() {
    routeCount = 0;
    CProcessInputPort* port = mainInput;
    const int32_t channels = port != nullptr ? port->channelCount : 0;
    if (!isOutput) {
        // Here each input channel names its output, counted from 1. Inputs with keys 0 and 1 that
        // both hold 3 share one route with output key 2 and are averaged.
        for (int32_t i = 0; i < channels; ++i) {
            double v = 0.0;
            if (!readElement(routing, port->mixed[i].key, v)) continue;
            const int32_t r = roundToNearestInt(v);
            if (r < 1) continue;
            CRoute* route = nullptr;
            for (int32_t j = 0; j < routeCount; ++j) {
                if (routes[j].outputKey == r - 1) route = &routes[j];
            }
            if (route == nullptr) {
                // Goes on instead of stopping when the table is full, because a later channel may
                // still join a route that exists.
                if (routeCount >= kMaxRoutes) continue;
                route = &routes[routeCount++];
                route->outputKey = r - 1;
                route->inputCount = 0;
            }
            // Inputs beyond the 32nd of a route are left out of its average.
            if (route->inputCount < 32) route->inputs[route->inputCount++] = &port->channelChunks[i];
        }
    } else if (routing != nullptr && routing->isSetUp() && routing->groupCount() > 0) {
        // Here each element is an output that names its input, counted from 1, so several outputs
        // can read one channel. If elements 0 and 1 both hold 2, outputs 0 and 1 each get the
        // input with key 1. An output whose input is not there gets no route.
        for (int32_t i = 0; i < routing->elementCount(0) && routeCount < kMaxRoutes; ++i) {
            double v = 0.0;
            readElement(routing, i, v);
            const int32_t r = roundToNearestInt(v);
            if (r < 1) continue;
            for (int32_t k = 0; k < channels; ++k) {
                if (port->mixed[k].key != r - 1) continue;
                CRoute& route = routes[routeCount++];
                route.outputKey = i;
                route.inputCount = 1;
                route.inputs[0] = &port->channelChunks[k];
                break;
            }
        }
    }
    for (int32_t j = 0; j < routeCount; ++j) {
        CRoute& route = routes[j];
        // The one input of a route is handed on with the ring's reference when no later route
        // reads it.
        route.lastUse = true;
        for (int32_t later = j + 1; later < routeCount && route.inputCount == 1; ++later) {
            for (int32_t k = 0; k < routes[later].inputCount; ++k) {
                if (routes[later].inputs[k] == route.inputs[0]) route.lastUse = false;
            }
        }
        route.scale = 1.0 / route.inputCount;
        double g = 0.0;
        // The group is looked up by output key, not by route number; without a stored element, the
        // storage's default applies, then group 0.
        if (!readElement(grouping, route.outputKey, g)) {
            const double* d = grouping != nullptr && grouping->isSetUp()
                                  ? grouping->defaultElement(route.outputKey)
                                  : nullptr;
            g = d != nullptr ? *d : 0.0;
        }
        route.group = roundToNearestInt(g);
    }
    outputSampleRate = sampleRate;
    outputChannelCount = 0;
    // The segments must be acquired before the channels are declared, since addChannel below
    // writes into each of them.
    for (int32_t i = 0; i < outputLinkCount; ++i)
        outputSegments[i] = outputLinks[i].link->acquireSegment(outputSampleRate);
    auto addChannel = [&](int32_t key, int32_t group) {
        if (CError* err = addOutputChannel(key, group, inputLatency)) {
            reportError(err);
            CError::destroy(err);
            return;
        }
        for (int32_t i = 0; i < outputLinkCount; ++i) outputSegments[i]->addChannel(key, group, inputLatency);
    };
    for (int32_t j = 0; j < routeCount; ++j) addChannel(routes[j].outputKey, routes[j].group);
    // With no route, one channel with key 0 is still declared, and process fills it with silence.
    if (routeCount == 0) addChannel(0, 0);
    // Every input channel routed alone to its own key, which the one output segment serves.
    identity = routeCount > 0 && port != nullptr && routeCount == port->channelCount && outputLinkCount == 1 &&
               outputSegments[0] != nullptr;
    // Order counts as well as keys: route j must carry input j. Swapping two channels therefore
    // ends the identity, even though each is routed alone.
    for (int32_t j = 0; j < routeCount && identity; ++j) {
        const CRoute& route = routes[j];
        identity = route.inputCount == 1 && route.inputs[0] == &port->channelChunks[j] &&
                   route.outputKey == port->mixed[j].key && outputSegments[0]->ringOf(route.outputKey) != nullptr;
    }
}

CLinkSegment* CModRouter::passOnTarget(const CLinkSegment* in) { return identity ? quietOutputFor(in) : nullptr; }

void CModRouter::handOut(int32_t key, ZEFTAHandle handle) { pushOutput(key, handle, frames); }

void CModRouter::process() {
    for (;;) {
        // A round its producer took ahead leaves the link empty.
        if (identity && passedAhead()) return;
        // Room is checked before a round is taken in, so no input is consumed that could not be
        // handed out.
        if (!outputsHaveRoom()) return;
        if (!processAvailable()) return;
        const int32_t n = frames;
        for (int32_t j = 0; j < routeCount; ++j) {
            const CRoute& route = routes[j];
            if (route.inputCount == 1) {
                // A single input is handed on without summing; lastUse tells whether a later route
                // still needs the same buffer.
                handOut(route.outputKey, handOnInput(*route.inputs[0], route.lastUse));
                continue;
            }
            const ZEFTAHandle out = sumGraphSources(kernel, route.inputs, route.inputCount, n, true);
            handOut(route.outputKey, out);
        }
        if (routeCount == 0) {
            const ZEFTAHandle silence = takeGraphBuffer(kernel, n * 8);
            runGraphKernel(kernel, &kZEFTA_fill0, n, 0.0, &silence, 1);
            handOut(0, silence);
        }
        // Time advances by the length of the round: 480 frames at 48000 add 0.01 seconds.
        time += n / sampleRate;
        if (advanceBlock()) return;
    }
}

}  // namespace qel
