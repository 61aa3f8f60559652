// Decimator: output set-up with the halved latency, the phase across rounds and the odd-latency delay.
#include "Sources/Audio/Processes/CModDecimator.h"

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Core/CError.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/CZEFTAKernelTable.h"

namespace qel {

namespace {
// Halves the sample rate by copying every second frame of each channel into a shorter buffer. A
// reconfiguration announces the outputs and, for an odd input latency, builds one delay line per
// channel. The process loop then takes input blocks, delays them where needed, keeps the frames
// that phase selects and pushes them on. Phase carries the position across blocks, and keptParity
// is derived again whenever phase or the delay lines change.
constexpr int32_t kDelayChunkLength = 512;
constexpr double kDelayFadeSeconds = 0.015;
}  // namespace

CModDecimator::CModDecimator() {
    kernels[0] = &kZEFTA_decim2;
    kernels[1] = &kZEFTA_decim2s;
}

CModDecimator::~CModDecimator() { deleteDelayLines(); }

void CModDecimator::updateKeptParity() {
    bool fresh = false;
    for (int32_t i = 0; i < delayLines.count(); ++i) fresh = fresh || delayLines[i]->fresh;
    // Behind a delay of one frame, output position i holds input frame i - 1, so the kept input
    // frames have the other parity: phase 0 keeps the odd ones.
    keptParity = delayLines.count() == 0 ? phase : fresh ? -1 : phase ^ 1;
}

void CModDecimator::deleteDelayLines() {
    for (int32_t i = 0; i < delayLines.count(); ++i) delete delayLines[i];
    delayLines.setCount(0);
}

CError* CModDecimator::init() {
    phase = 0;
    updateKeptParity();
    return nullptr;
}

void CModDecimator::reset() {
    CAudioProcessBase::reset();
    phase = 0;
    for (int32_t i = 0; i < delayLines.count(); ++i) delayLines[i]->reset();
    updateKeptParity();
}

void CModDecimator::revive(double startTime) {
    CAudioProcessBase::revive(startTime);
    phase = 0;
    channelTable = nullptr;
    channelCount = 0;
    outputChannelCount = 0;
    // A fresh decimator has no delay lines before its first reconfiguration, which replaces
    // them anyway: the kept ones only start from silence.
    for (int32_t i = 0; i < delayLines.count(); ++i) delayLines[i]->reset();
    updateKeptParity();
}

void CModDecimator::announceOutputs(CAudioProcessBase& p, double factor, int32_t latency) {
    // The output rate is set before the segments are acquired, since each is requested at that
    // rate.
    p.outputSampleRate = factor * p.sampleRate;
    p.outputChannelCount = 0;
    for (int32_t i = 0; i < p.outputLinkCount; ++i)
        p.outputSegments[i] = p.outputLinks[i].link->acquireSegment(p.outputSampleRate);
    CProcessInputPort* port = p.mainInput;
    const int32_t count = port != nullptr ? port->channelCount : 0;
    for (int32_t k = 0; k < count; ++k) {
        const CChannelChunk& m = port->mixed[k];
        if (CError* err = p.addOutputChannel(m.key, m.group, latency)) {
            reportError(err);
            CError::destroy(err);
            // A channel that could not be added to the process is left out of every segment too,
            // so both lists stay alike.
            continue;
        }
        for (int32_t i = 0; i < p.outputLinkCount; ++i) p.outputSegments[i]->addChannel(m.key, m.group, latency);
    }
}

void CModDecimator::update() {
    if (!reconfigured) return;
    deleteDelayLines();
    const int32_t latency = inputLatency;
    // Latency 6 gives 3 and needs no delay. Latency 7 becomes 8 through the added frame and gives
    // 4.
    const int32_t halved = (latency + (latency & 1)) / 2;
    announceOutputs(*this, 0.5, halved);
    CProcessInputPort* port = mainInput;
    channelTable = port != nullptr ? port->channelChunks : nullptr;
    channelCount = port != nullptr ? port->channelCount : 0;
    // Phase is left alone by a reconfiguration, so the parity is worked out anew from its present
    // value.
    if ((latency & 1) == 0) {
        updateKeptParity();
        return;
    }
    const int32_t fade = roundToNearestInt(kDelayFadeSeconds * sampleRate);
    for (int32_t k = 0; k < channelCount; ++k) {
        auto* line = new CModUtilDelay;
        line->configure(kernel, kDelayChunkLength, fade, true);
        line->setDelay(1);
        delayLines.add(line);
    }
    updateKeptParity();
}

void CModDecimator::process() {
    // Runs until an output has no room, no input is available or advanceBlock ends the pass.
    for (;;) {
        if (!outputsHaveRoom()) return;
        if (!processAvailable()) return;
        const int32_t n = frames;
        const int32_t p = phase;
        // Counts the frames p, p + 2, ... below n: five frames keep three at phase 0 and two at
        // phase 1; a single frame at phase 1 keeps none.
        const int32_t kept = n > 0 ? (n - p + 1) >> 1 : 0;
        // A round that keeps nothing still moves the delay lines on.
        if (kept > 0 || (n > 0 && delayLines.count() > 0)) {
            for (int32_t k = 0; k < channelCount; ++k) {
                ZEFTAHandle source = channelTable[k]->handle;
                ZEFTAHandle delayed = kZEFTANoBuffer;
                if (k < delayLines.count()) {
                    CModUtilDelay* line = delayLines[k];
                    delayed = takeGraphBuffer(kernel, n * 8);
                    // Stores the first input frame as the held value before the line runs, because
                    // a fresh line fills its first output from it.
                    if (line->fresh && line->fillFromHeld && line->heldValue != kZEFTANoBuffer)
                        kernel->call2(&kZEFTA_copy, 1, line->heldValue, source);
                    line->process(source, delayed, n);
                    source = delayed;
                }
                if (kept > 0) {
                    const ZEFTAHandle out = takeGraphBuffer(kernel, kept * 8);
                    kernel->call2(kernels[p], kept, out, source);
                    pushOutput(mainInput->mixed[k].key, out, kept);
                }
                // The delayed buffer is temporary and is given back after the decimating kernel
                // has been called on it. Without a delay line the source belongs to the input and
                // is not released here.
                if (delayed != kZEFTANoBuffer) kernel->releaseBuffer(delayed);
            }
        }
        // An odd block flips the phase and an even one keeps it: five frames from phase 0 lead to
        // phase 1, and five more lead back to 0.
        phase = (p + n) & 1;
        updateKeptParity();
        // Time advances by input frames at the input rate, even when the round kept nothing.
        time += n / sampleRate;
        if (advanceBlock()) return;
    }
}

}  // namespace qel
