// Mid/side coder: output set-up, pairing of channels by the "pairs" parameter, coding rounds.
#include "Sources/Audio/Processes/CModMSCoder.h"

#include <algorithm>

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Core/CError.h"

namespace qel {

// Sorts the main input's channels into pairs to code and channels to pass, then runs one kernel
// call per pair and round. update rebuilds both index lists, chooses the encode or decode kernel
// and works out whether the stage changes nothing at all; process and passOnTarget rely on those
// results.
void CModMSCoder::bindPorts() {
    bindParam(0, &pairsParam, &pairsChanged);
    bindParam(1, &modeParam, &modeChanged);
    bindParam(2, &bypassParam, &bypassChanged);
}

void CModMSCoder::rebuildPairs() {
    pairCount = 0;
    passThroughCount = 0;
    CProcessInputPort* port = mainInput;
    // The cap matches the 32 entries of passThrough and paired.
    const int32_t channels = port != nullptr ? std::min(port->channelCount, 32) : 0;
    if (getParamValue(bypassParam, 0.0) >= 0.5) {
        for (int32_t i = 0; i < channels; ++i) passThrough[passThroughCount++] = i;
        return;
    }
    CPair records[kMaxPairs];
    int32_t recordCount = 0;
    bool paired[32] = {};
    for (int32_t i = 0; i < channels; ++i) {
        double v = 0.0;
        if (pairsParam == nullptr || !pairsParam->readGroup0(port->mixed[i].key, v)) continue;
        const int32_t h = roundToNearestInt(v);
        if (h == 0) continue;
        CPair* record = nullptr;
        for (int32_t j = 0; j < recordCount; ++j) {
            if (records[j].number == h) record = &records[j];
        }
        // The first channel with a number opens a record and the second completes it. Numbers 1,
        // 2, 1, 1 on channels 0 to 3 give the pair (0, 2); channel 3 finds the record full and
        // passes, as does channel 1, which has no partner.
        if (record == nullptr) {
            if (recordCount == kMaxPairs) continue;  // values outside 1..4 beyond four pairs
            records[recordCount++] = CPair{h, i, -1};
        } else if (record->second < 0) {
            record->second = i;
            paired[record->first] = true;
            paired[i] = true;
        }
    }
    // Records with one member are dropped. Their channel was never marked as paired, so the next
    // loop lets it pass.
    for (int32_t j = 0; j < recordCount; ++j) {
        if (records[j].second >= 0) pairs[pairCount++] = records[j];
    }
    for (int32_t i = 0; i < channels; ++i) {
        if (!paired[i]) passThrough[passThroughCount++] = i;
    }
}

void CModMSCoder::update() {
    if (reconfigured) mirrorMainInputChannels();
    rebuildPairs();
    double mode = 0.0;
    // Without a value for key 0 the parameter's default counts, and without a default 0, which
    // selects encoding.
    if (modeParam != nullptr && !modeParam->readGroup0(0, mode)) {
        const double* d = modeParam->isSetUp() ? modeParam->defaultElement(0) : nullptr;
        mode = d != nullptr ? *d : 0.0;
    }
    coder = roundToNearestInt(mode) == 0 ? &kZEFTA_msenc : &kZEFTA_msdec;
    // Every channel passes, in channel order, on a key the one output segment serves.
    CProcessInputPort* port = mainInput;
    // The count test also fails when the cap left channels out of the lists, so identity is true
    // only if every channel really passes.
    identity = pairCount == 0 && port != nullptr && passThroughCount == port->channelCount && outputLinkCount == 1 &&
               outputSegments[0] != nullptr;
    for (int32_t p = 0; p < passThroughCount && identity; ++p)
        identity = passThrough[p] == p && outputSegments[0]->ringOf(port->mixed[p].key) != nullptr;
}

CLinkSegment* CModMSCoder::passOnTarget(const CLinkSegment* in) { return identity ? quietOutputFor(in) : nullptr; }

void CModMSCoder::process() {
    for (;;) {
        // A round its producer took ahead leaves the link empty.
        if (identity && passedAhead()) return;
        if (!outputsHaveRoom()) return;
        if (!processAvailable()) return;
        const int32_t n = frames;
        for (int32_t p = 0; p < passThroughCount; ++p) {
            // A channel passed through is in no pair: nothing else reads it.
            const int32_t i = passThrough[p];
            pushOutput(mainInput->mixed[i].key, handOnInput(mainInput->channelChunks[i], true), n);
        }
        for (int32_t p = 0; p < pairCount; ++p) {
            const CPair& pair = pairs[p];
            // Both results need both inputs, hence two new buffers. Inputs 0.6 and 0.2 encode to
            // 0.4 and 0.2, which decode back to 0.6 and 0.2.
            const ZEFTAHandle a = takeGraphBuffer(kernel, n * 8);
            const ZEFTAHandle b = takeGraphBuffer(kernel, n * 8);
            kernel->makeCall(coder, n, 0.0, a, b, mainInput->channelChunks[pair.first]->handle,
                             mainInput->channelChunks[pair.second]->handle);
            // The results go out on the keys of the pair's own members, so the set of output keys
            // stays that of the input.
            pushOutput(mainInput->mixed[pair.first].key, a, n);
            pushOutput(mainInput->mixed[pair.second].key, b, n);
        }
        time += n / sampleRate;
        if (advanceBlock()) return;
    }
}

}  // namespace qel
