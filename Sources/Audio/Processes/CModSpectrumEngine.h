// The analysis of one spectrum-analyser channel: ring of the last N samples, Hann-windowed real
// FFTs every hop samples, power accumulators and the snapshots that the analyser publishes.
#pragma once

#include <cstdint>

#include "Sources/Core/CError.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CSmallArray.h"
#include "Zefta/CZEFTAContext.h"

namespace qel {

class CZEFTARealDFTPlan;
class CZEFTARealDFTWorkspace;

// One finished snapshot as handed to the owner: values holds bins doubles (the powers of bins
// 0 to N/2, bin k at k × sampleRate / fftSize Hz) and stays valid only during the call.
struct CModSpectrumSnapshotInfo {
    bool secondary;       // of the secondary accumulator
    double time;          // unit clock at the centre of the analysed frame, seconds
    int32_t spectrumType; // the type of the accumulator: 0 RT Avg, 1 Max, 2 Avg, 3 RT Max
    double duration;      // Max and Avg: seconds since the accumulation start; else averaging time
    double sampleRate;
    int32_t fftSize;
    int32_t bins;
    const double* values;
};

// Receives the finished snapshots in creation order (the analyser module turns them into
// visualisation data items). Audio thread.
class CModSpectrumSink {
public:
    virtual void onSpectrumSnapshot(const CModSpectrumSnapshotInfo& snapshot) = 0;

protected:
    ~CModSpectrumSink() = default;
};

// Thread: everything runs on the thread that runs the graph (the audio thread), inside the
// owner's update, reset and process calls, except reserve and prepare. Set-up and
// re-initialisation take slots and a plan; processing takes two scratch slots per frame and
// one slot per snapshot; snapshot records are recycled, so nothing is allocated once the
// pending and spare lists have grown. The analysis buffers are the context's lasting buffers.
//
// Off the audio thread (activation), prepare makes ready what any block size the unit can
// take needs, so that switching the analysis on and changing its size allocate nothing and
// take no lock on the audio thread:
//
//   prepare: the ring and both accumulators of the largest size, held for the unit's life;
//            then for the context, the records of the workspace's shared plans of orders
//            6..15 and free lasting buffers for a frame and the snapshots of the largest size
//
// A shared plan is built when a unit first takes its size: set-up asks the workspace for it
// (CZEFTARealDFTWorkspace::requestBuild), whose owner builds it off the audio thread
// (buildRequested); until then the unit fills its ring and skips its frames. A unit that was
// never prepared builds a plan of its own at set-up.
class CModSpectrumEngine {
public:
    // Parameter slots, in registration order, and their changed bits (1 << slot).
    enum Param : int32_t {
        kBlockSize = 0,  // order - 6: 0 to 9 (N = 64 to 32768)
        kOverlap,        // fraction of a frame shared with the next, 0 to 0.9375
        kAvgTime,        // seconds
        kType,           // primary spectrum type
        kReset,          // any change restarts the accumulators; the value is not read
        kSecType,        // secondary spectrum type
        kSecEnable,      // >= 0.5: secondary accumulator on
        kParamCount
    };
    // Values taken for a parameter that has no storage.
    static constexpr double kFallback[kParamCount] = {5.0, 0.5, 0.3, 0.0, 0.0, 0.0, 0.0};
    static constexpr int32_t kMinOrder = 6;
    static constexpr int32_t kMaxOrder = 15;

    // What the owner's environment tells the unit at each parameter application.
    struct CEnv {
        double sampleRate = 44100.0;
        double runningTime = 0.0;  // seconds, the audio environment's running time
        double vizFps = 30.0;      // publication rate; 0: never publish
    };

    explicit CModSpectrumEngine(CZEFTAContext* context) : m_context(context) {}
    // Destroys the pending snapshots, releases the buffers and gives the plan back.
    ~CModSpectrumEngine();
    CModSpectrumEngine(const CModSpectrumEngine&) = delete;
    CModSpectrumEngine& operator=(const CModSpectrumEngine&) = delete;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    // Set-up thread, while the context's graph does not run; repeated calls add nothing. The
    // first failure is returned: the unit then builds what is missing when it needs it.
    CError* prepare();

    // Parameter application: values holds the kParamCount current values (kFallback for a
    // parameter without storage), changed the bits of the parameters whose change reached the
    // unit; fresh is set for a new unit and on every reconfiguration. The block-size order is
    // kept within 6..15 and the hop at 1..N samples. Re-initialising fails when slots or a plan
    // cannot be had; the unit then analyses nothing until the next successful one.
    CError* applyParams(const double* values, uint32_t changed, bool fresh, const CEnv& env);
    // The owner's reset: new zeroed ring and accumulators, snapshots dropped, accumulation
    // start = running time; countdown, unit clock and last publication time stay.
    CError* reset(double runningTime);
    // Takes frames samples from input (frames may be 0), analyses a frame every hop samples,
    // then hands every finished snapshot to sink.
    void process(ZEFTAHandle input, int32_t frames, CModSpectrumSink& sink);

    int32_t order() const { return m_order; }
    int32_t fftSize() const { return m_size; }
    int32_t bins() const { return m_bins; }
    int32_t hop() const { return m_hop; }
    double alpha() const { return m_alpha; }
    int32_t type() const { return m_type; }
    int32_t secondaryType() const { return m_secondaryType; }
    bool isSecondaryOn() const { return m_secondaryOn; }
    double unitClock() const { return m_clock; }
    ZEFTAHandle primaryAccumulator() const { return m_primary; }
    ZEFTAHandle secondaryAccumulator() const { return m_secondary; }

private:
    struct CSnapshot {
        ~CSnapshot() { release(); }
        // Drops the watch and the buffer; the record can be used again.
        void release();
        static void* operator new(std::size_t size) { return allocBlock(size); }
        static void operator delete(void* block) noexcept { freeBlock(block); }

        uint8_t done = 0;
        CZEFTAContext* context = nullptr;
        ZEFTAHandle handle = kZEFTANoBuffer;
        uint8_t watched = 0;
        double time = 0.0;
        uint8_t secondary = 0;
    };

    CError* setupAnalysis();
    void releaseAnalysis();
    void analyseFrame();
    void takeSnapshot(ZEFTAHandle accumulator, uint32_t frameCount, bool secondary);
    void publishSnapshots(CModSpectrumSink& sink);
    void recycle(CSnapshot* snapshot);
    static const CZEFTAKernelDesc* kernelOf(int32_t type);

    CZEFTAContext* m_context;
    double m_sampleRate = 44100.0;
    double m_vizFps = 30.0;
    bool m_ready = false;  // buffers and plan set up
    int32_t m_order = kMinOrder + 5;
    int32_t m_size = 1 << (kMinOrder + 5);
    int32_t m_bins = (1 << (kMinOrder + 4)) + 1;
    double m_hopFraction = 0.5;
    int32_t m_hop = 1;
    double m_avgTime = 0.3;
    double m_alpha = 0.0;
    int32_t m_type = 0;
    int32_t m_secondaryType = 0;
    bool m_secondaryOn = false;
    double m_windowScale = 0.0;
    CZEFTARealDFTWorkspace* m_workspace = nullptr;
    CZEFTARealDFTPlan* m_plan = nullptr;
    bool m_planShared = false;  // the workspace's shared plan, never released by the unit
    // Held from prepare on: the ring and the accumulators of the largest size, which set-up
    // hands out (one reference more) instead of acquiring buffers.
    ZEFTABufferRef m_ringStore;
    ZEFTABufferRef m_primaryStore;
    ZEFTABufferRef m_secondaryStore;
    ZEFTAHandle m_ring = kZEFTANoBuffer;
    int32_t m_writePos = 0;
    int32_t m_countdown = 1;
    ZEFTAHandle m_primary = kZEFTANoBuffer;
    uint32_t m_primaryCount = 0;
    ZEFTAHandle m_secondary = kZEFTANoBuffer;
    uint32_t m_secondaryCount = 0;
    double m_clock = 0.0;
    double m_accumulationStart = 0.0;
    double m_lastPublication = 0.0;
    double m_publicationInterval = 1.0 / 30.0;
    CPtrArrayOf<CSnapshot> m_pending;
    CPtrArrayOf<CSnapshot> m_spare;  // released records, reused before a new one is made
    uint8_t m_pendingFlag = 0;
};

}  // namespace qel
