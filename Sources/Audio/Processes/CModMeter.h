// "audio:modMeter": level, compression and difference meters that publish two readings per interval as visualisation items.
#pragma once

#include <cstdint>

#include "Sources/Audio/Graph/CAudioModule.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Graph/CAudioProcessTerminal.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioVizDataMeter;
class CClassTable;
struct CVizItem;
struct CZEFTAKernelDesc;

// Base of the statistics modules: start the statistics, run one segment of the current pass
// (emit: finish a reading at its end), turn a reading's two values into a data item.
class CModStatsModule : public CAudioModule {
public:
    virtual void initStats() = 0;
    virtual void processSegment(bool emit) = 0;
    // A new item owned by the caller, or null when none can be had.
    virtual CAudioVizDataMeter* createVizData(const double* reading) = 0;
};

// One channel of a meter (or the whole terminal). Port 0 is measured; a difference meter
// divides by port 1 (the matching channel of port 1, else the terminal's second input, else
// port 0 itself). Parameter keys 0..9: "peak-time", "rms-time", "gain", "bias-time",
// "use-bias", "release", "peakgain", "rms-time2", "release2", "use-time2".
//
//   input --> accumulate kernel ... emit kernel (every reading interval) --> {r0, r1}
//         --> item {r0, r1 x peak gain} (inverted: {1 / r0, peak gain / r1}) --> collector
//
// A reading falls every max(32, round(rate / readings rate)) input frames whatever the pass
// lengths; the hold window counts intervals of round(rate / readings rate) frames, at least 1.
// A readings rate that is not a positive number is taken as 30 per second.
//
// The module has no outputs. Reading records are recycled and the items it hands to the
// collector come from the collector's stock (acquireMeter), so a running meter allocates
// nothing in real-time work; a reading that finds the stock empty is dropped. Audio thread,
// except construction and destruction.
class CModMeterModule : public CModStatsModule {
public:
    static constexpr int32_t kParamCount = 10;
    static constexpr int32_t kMinReadingInterval = 32;
    static constexpr double kFallbackRate = 30.0;

    // A reading waiting for its emit kernel: the kernel context sets `ready` through the
    // completion watch on the two-value result buffer.
    struct CReading {
        ~CReading() { release(); }
        void release();
        static void* operator new(std::size_t size) { return allocBlock(size); }
        static void operator delete(void* block) noexcept { freeBlock(block); }

        uint8_t ready = 0;
        CZEFTAContext* context = nullptr;
        ZEFTAHandle result = kZEFTANoBuffer;
        uint8_t watched = 0;
    };

    CModMeterModule() = default;
    ~CModMeterModule() override;

    void regParams() override;
    void applyParams() override { updateSettings(); }
    void process() override;

    // Once per instance: item record, readings rate and kind from the definition.
    void initFromDef();
    // Activation: initFromDef when not done yet, so that the item is not looked up (under the
    // collector's item lock) on the audio thread when the meter is switched on.
    void prepare() override {
        if (!defRead) initFromDef();
    }
    // Full restart when fresh or a ballistics parameter changed; gains always.
    void updateSettings();
    // The process's reset: pending readings dropped; an initialised module restarts.
    void resetState() override;

    void initStats() override;
    void processSegment(bool emit) override;
    CAudioVizDataMeter* createVizData(const double* reading) override;

    // The measured input of a segment (port 0) and the reference (port 1, else port 0).
    ZEFTAHandle portA() const;
    ZEFTAHandle portB() const;
    void dropReadings();
    void publishReadings();

    const CZEFTAKernelDesc* accumulateKernel = nullptr;
    const CZEFTAKernelDesc* emitKernel = nullptr;
    bool twoInputs = false;
    double initialValue = 0.0;
    bool inverted = false;
    double readingsRate = kFallbackRate;
    double gain = 1.0;
    double peakGain = 1.0;
    CChannelChunk** secondInput = nullptr;  // port 1 of this channel, or the second record
    CVizItem* vizItem = nullptr;            // the collector's, not owned
    ZEFTAHandle stateBuffer = kZEFTANoBuffer;
    ZEFTAHandle windowBuffer = kZEFTANoBuffer;
    int32_t windowLength = 1;
    int32_t intervalFrames = 1;    // hold-window interval of the kernels
    int32_t readingInterval = kMinReadingInterval;
    int32_t countdown = kMinReadingInterval;
    int32_t segmentLength = 0;
    int32_t segmentOffset = 0;
    double clock = 0.0;
    bool defRead = false;
    bool initialised = false;
    uint8_t readingsReady = 0;
    CPtrArrayOf<CReading> pending;  // owned
    CPtrArrayOf<CReading> spare;    // owned, reused before a new record is made
};

// Its process: the terminal template with the meter's reset.
class CModMeter : public CAudioProcessTerminal<CModMeterModule> {};

// The meter's node attributes, read once at init: "is-diff", "is-compression" (ignored for a
// difference meter), "is-inverted" and "fps" (empty: the audio environment's "viz-fps"; a text
// that is not a decimal number with an optional "-" and one "." or ",": 30).
class CModMeterDef : public CAudioModuleDef<CModMeter> {
public:
    static CObject* create(CClassTable* table) { return createObject<CModMeterDef>(table); }
    CError* init() override;

    bool isDiff = false;
    bool isCompression = false;
    bool isInverted = false;
    bool hasFps = false;     // "fps" not empty
    double fps = 30.0;       // its value (30 when the text is no number)
};

}  // namespace qel
