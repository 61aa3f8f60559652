// Meter and statistics module: ballistics into the meter state, readings every interval, items to the collector.
#include "Sources/Audio/Processes/CModMeter.h"

#include <algorithm>
#include <cmath>

#include "Sources/Audio/Graph/GraphKernel.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Core/CAttributeValue.h"
#include "Zefta/ZeftaMeter.h"

namespace qel {

namespace {

// Runs the input through a metering kernel whose state lives in kernel buffers, and at a regular
// frame interval takes a two-value reading for the visualisation collector. updateSettings reads
// the definition once and restarts the statistics when a ballistics key changes. process cuts
// blocks at the reading points and processSegment runs each piece. Results are reported through
// ready flags, so publishReadings may deliver a reading in a later block than the one that asked
// for it. These keys also index the changed flags.
enum : int32_t {
    kPeakTime = 0,
    kRmsTime,
    kGain,
    kBiasTime,
    kUseBias,
    kRelease,
    kPeakGain,
    kRmsTime2,
    kRelease2,
    kUseTime2,
};

// Rounded half away from zero within [lo, hi]; not a number gives lo.
int32_t roundedWithin(double value, int32_t lo, int32_t hi) {
    // The negated test catches not-a-number, for which every ordered comparison is false. Together
    // with the upper test it keeps unconvertible values away from the rounding.
    if (!(value >= lo)) return lo;
    if (value >= hi) return hi;
    return std::max(lo, roundToNearestInt(value));
}

// The most doubles a hold window takes (10 s at 384 kHz in one-frame intervals).
constexpr int32_t kMaxWindowLength = 1 << 22;

}  // namespace

// ---- Definition ----

CError* CModMeterDef::init() {
    if (CError* err = CAudioProcessDefBase::init()) return QEL_PASS_NAMED(err, fullName);
    isDiff = getAttrBool("is-diff");
    isCompression = getAttrBool("is-compression");
    isInverted = getAttrBool("is-inverted");
    const CString& text = getAttrString("fps");
    hasFps = text.length() > 0;
    fps = 30.0;
    // hasFps stays true when the text does not parse, so such a definition runs at 30 and not at
    // the environment's rate.
    if (hasFps && !parseDecimalText(text, fps)) fps = 30.0;
    return nullptr;
}

// ---- Module ----

void CModMeterModule::CReading::release() {
    if (context != nullptr && result != kZEFTANoBuffer) {
        // The watch has to end before the reference goes. Readings are reused, and a late
        // completion could otherwise set the flag of a newer one.
        if (watched) context->unwatchBuffer(result);
        context->releaseBuffer(result);
    }
    result = kZEFTANoBuffer;
    watched = 0;
    ready = 0;
}

CModMeterModule::~CModMeterModule() {
    // This moves the pending readings to the spare list, so the loop below frees them all.
    dropReadings();
    for (int32_t i = spare.count() - 1; i >= 0; --i) delete spare[i];
    spare.setCount(0);
    if (stateBuffer != kZEFTANoBuffer) kernel->releaseBuffer(stateBuffer);
    if (windowBuffer != kZEFTANoBuffer) kernel->releaseBuffer(windowBuffer);
}

void CModMeterModule::regParams() {
    for (int32_t k = 0; k < kParamCount; ++k) regParam(k);
}

void CModMeterModule::initFromDef() {
    defRead = true;
    CAudioVizCollector* collector = processContext != nullptr ? processContext->vizCollector : nullptr;
    vizItem = collector != nullptr ? collector->acquireItem(fullName) : nullptr;
    const auto* def = static_cast<const CModMeterDef*>(definition);
    const CAudioEnv* env = processContext != nullptr ? processContext->env : nullptr;
    double rate = env != nullptr ? env->vizFps : 0.0;
    // A rate given by the definition takes precedence over the environment's.
    if (def != nullptr && def->hasFps) rate = def->fps;
    // No readings rate (0, negative or not a number) would leave the kernel interval undefined.
    readingsRate = rate > 0.0 && std::isfinite(rate) ? rate : kFallbackRate;
    inverted = def != nullptr && def->isInverted;
    twoInputs = def != nullptr && def->isDiff;
    if (twoInputs) {
        accumulateKernel = &kZEFTA_meterd;
        emitKernel = &kZEFTA_metersubd;
        initialValue = 1.0;
    } else if (def != nullptr && def->isCompression) {
        accumulateKernel = &kZEFTA_meterc;
        emitKernel = &kZEFTA_metersubc;
        initialValue = 1.0;
    } else {
        accumulateKernel = &kZEFTA_meter;
        emitKernel = &kZEFTA_metersub;
        initialValue = 0.0;
    }
}

void CModMeterModule::updateSettings() {
    if (!defRead) initFromDef();
    // The two gains are left out on purpose of this list: they scale readings, not the running
    // state, so changing them keeps the statistics.
    const bool restart = allChanged || changed[kPeakTime] || changed[kRmsTime] || changed[kBiasTime] ||
                         changed[kUseBias] || changed[kRelease] || changed[kRmsTime2] || changed[kRelease2] ||
                         changed[kUseTime2];
    if (restart) {
        CChannelChunk** found = nullptr;
        if (inputCount >= 1) owner->findInputLinks(&found, inputs, 1, 1);
        // A link found through the owner comes first, then the second input; with neither, portB
        // falls back to port A.
        secondInput = found != nullptr ? found : inputCount >= 2 ? inputs[1] : nullptr;
        channelCount = 0;  // a meter feeds nothing
        // Must be set before the call below, which otherwise returns before it sets up the
        // interval and the buffers.
        initialised = true;
        resetState();
    }
    if (allChanged || changed[kGain]) gain = param(kGain, 1.0);
    if (allChanged || changed[kPeakGain]) peakGain = param(kPeakGain, 1.0);
}

void CModMeterModule::resetState() {
    readingsReady = 0;
    dropReadings();
    if (!initialised) return;
    readingInterval = std::max(kMinReadingInterval, roundedWithin(sampleRate / readingsRate, 0, 1 << 30));
    countdown = readingInterval;
    const CAudioEnv* env = processContext != nullptr ? processContext->env : nullptr;
    // The clock starts behind the running time by the input latency: 480 frames at 48000 Hz set it
    // back by 0.01 s.
    clock = (env != nullptr ? env->runningTime.load(std::memory_order_relaxed) : 0.0) - inputLatency / sampleRate;
    initStats();
}

void CModMeterModule::initStats() {
    if (stateBuffer != kZEFTANoBuffer) kernel->releaseBuffer(stateBuffer);
    stateBuffer = takeGraphBuffer(kernel, int32_t{sizeof(ZEFTAMeterState)});
    // At least one frame per interval: a readings rate above twice the sample rate would
    // otherwise give an empty interval and a hold window of unbounded length.
    intervalFrames = roundedWithin(sampleRate / readingsRate, 1, 1 << 30);
    // The peak time in seconds becomes a number of intervals: 1 s at 48000 Hz with 1600-frame
    // intervals gives 30 slots.
    windowLength = roundedWithin(param(kPeakTime, 1.0) * sampleRate / intervalFrames, 1, kMaxWindowLength);
    const bool useTime2 = param(kUseTime2, 0.0) >= 0.5;
    if (windowBuffer != kZEFTANoBuffer) kernel->releaseBuffer(windowBuffer);
    windowBuffer = takeGraphBuffer(kernel, windowLength * int32_t{sizeof(double)});
    auto* st = reinterpret_cast<ZEFTAMeterState*>(kernel->resolve(stateBuffer));
    if (st == nullptr || windowBuffer == kZEFTANoBuffer) return;
    st->initialLevel = initialValue;
    st->historyLength = windowLength;
    st->segmentLength = intervalFrames;
    st->integrationTime = useTime2 ? param(kRmsTime2, 0.15) : param(kRmsTime, 0.15);
    st->releaseTime = useTime2 ? param(kRelease2, 0.0) : param(kRelease, 0.0);
    st->slowTime = param(kBiasTime, 1.0);
    st->mode = param(kUseBias, 0.0) >= 0.5 ? 1 : 0;
    // The settings above must be in the state before this run, which is given only the two
    // buffers, the sample rate and a frame count of 0.
    const ZEFTAHandle ops[2] = {windowBuffer, stateBuffer};
    runGraphKernel(kernel, &kZEFTA_meteri, 0, sampleRate, ops, 2);
}

ZEFTAHandle CModMeterModule::portA() const { return input(0)->handle; }

ZEFTAHandle CModMeterModule::portB() const {
    if (secondInput != nullptr && *secondInput != nullptr && (*secondInput)->handle != kZEFTANoBuffer)
        return (*secondInput)->handle;
    return portA();
}

void CModMeterModule::processSegment(bool emit) {
    const ZEFTAHandle a = zeftaAdvance(portA(), segmentOffset);
    const ZEFTAHandle b = zeftaAdvance(portB(), segmentOffset);
    CReading* reading = nullptr;
    if (emit) {
        const ZEFTAHandle result = takeGraphBuffer(kernel, 2 * int32_t{sizeof(double)});
        if (result != kZEFTANoBuffer) {
            if (spare.count() > 0) {
                reading = spare[spare.count() - 1];
                spare.setCount(spare.count() - 1);
            } else {
                reading = new CReading();
            }
            reading->context = kernel;
            reading->result = result;
            pending.add(reading);
            // Registered before the kernel runs, because the watch may fire during that run.
            kernel->watchBuffer(result, &reading->ready, &readingsReady);
            reading->watched = 1;
        }
    }
    // Also taken when no result buffer could be had: the reading is lost, but its frames still
    // enter the statistics.
    if (reading == nullptr) {
        const ZEFTAHandle ops[4] = {windowBuffer, stateBuffer, a, b};
        runGraphKernel(kernel, accumulateKernel, segmentLength, 0.0, ops, twoInputs ? 4 : 3);
        return;
    }
    const ZEFTAHandle ops[5] = {windowBuffer, stateBuffer, reading->result, a, b};
    runGraphKernel(kernel, emitKernel, segmentLength, gain, ops, twoInputs ? 5 : 4);
    if (reading->ready) reading->watched = 0;  // fired, and cleared by the context
}

CAudioVizDataMeter* CModMeterModule::createVizData(const double* reading) {
    CAudioVizCollector* collector = processContext != nullptr ? processContext->vizCollector : nullptr;
    // The collector's stock serves the audio thread; with none left the reading is dropped.
    auto* item = collector != nullptr ? collector->acquireMeter() : new CAudioVizDataMeter();
    if (item == nullptr) return nullptr;
    if (inverted) {
        // Inversion takes the reciprocal before the gain: a second value of 0.5 with a peak gain
        // of 2 gives 4, where the plain form gives 1.
        item->value1 = 1.0 / reading[0];
        item->value2 = peakGain / reading[1];
    } else {
        item->value1 = reading[0];
        item->value2 = reading[1] * peakGain;
    }
    return item;
}

void CModMeterModule::dropReadings() {
    for (int32_t i = 0; i < pending.count(); ++i) {
        // release clears the ready flag, which processSegment relies on when it reuses a spare
        // reading without resetting it.
        pending[i]->release();
        spare.add(pending[i]);
    }
    pending.setCount(0);
}

void CModMeterModule::publishReadings() {
    if (!readingsReady) return;
    // Lowered before the scan, so that a completion during the scan raises it again for the next
    // call.
    readingsReady = 0;
    CAudioVizCollector* collector = processContext != nullptr ? processContext->vizCollector : nullptr;
    int32_t kept = 0;
    for (int32_t i = 0; i < pending.count(); ++i) {
        CReading* r = pending[i];
        if (!r->ready) {
            // Unfinished readings move to the front in their old order; kept never passes i, so no
            // unread entry is overwritten.
            pending[kept++] = r;
            continue;
        }
        CAudioVizDataMeter* item =
            collector != nullptr && vizItem != nullptr ? createVizData(kernel->resolve(r->result)) : nullptr;
        if (item != nullptr) {
            item->channel = channelKey < 0 ? 0 : channelKey;
            item->element = element;
            item->group = group;
            item->time = clock;
            collector->queueData(vizItem, item);
        }
        // The buffer is given back whether or not an item was queued, so a missing collector does
        // not pile up readings.
        r->release();
        spare.add(r);
    }
    pending.setCount(kept);
}

void CModMeterModule::process() {
    if (stateBuffer == kZEFTANoBuffer || windowBuffer == kZEFTANoBuffer || inputCount < 1) return;
    int32_t n = frames;
    segmentOffset = 0;
    while (n > 0) {
        // With an interval of 1600 and blocks of 512, three blocks bring the countdown to 64. The
        // fourth emits after 64 frames, then accumulates the other 448 and leaves 1152. A block
        // that ends exactly on the interval emits at once.
        if (n < countdown) {
            segmentLength = n;
            countdown -= n;
            clock += n / sampleRate;
            processSegment(false);
            break;
        }
        segmentLength = countdown;
        countdown = readingInterval;
        clock += segmentLength / sampleRate;
        processSegment(true);
        segmentOffset += segmentLength;
        n -= segmentLength;
    }
    publishReadings();
}

// ---- Process ----

}  // namespace qel
