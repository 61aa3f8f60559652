// The host-neutral core of one plug-in instance: its object tree, its two graphs, host state and state chunks.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/LifeLock.h"
#include "Platform/Platform.h"
#include "Sources/Audio/Interface/CAudioInterfaceDataProvider.h"
#include "Sources/Audio/Params/CAudioExtParamHostBridge.h"
#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessContext.h"
#include "Sources/Audio/Graph/CLinkSegment.h"
#include "Sources/Core/CApplicationDataBridge.h"
#include "Sources/Core/CBridge.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/COwnedBridge.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"
#include "Zefta/CZEFTAContext.h"
#include "Zefta/ZeftaCpu.h"

namespace qel {

class CAudioCCTable;
class CAudioEnv;
class CAudioExtParam;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioProcessBase;
class CAudioProcessDefBase;
class CAudioVizCollector;
class CApplicationData;
class CError;
class CLinkSegment;
class CModOutput;
class CObject;
class CProcessLink;
class CZEFTAContext;
class CZEFTAContextObject;
class CZEFTARealDFTWorkspace;

// One instance, built by a host binding (CAudioWrapperVST) and driven by it:
//
//   construct -> init (tree from the "plugin" template, project attributes, graphs, host index)
//             -> start (interface, collector, one activate/deactivate cycle)
//             -> activate / deactivate around the host's resume / suspend; per block the
//                binding feeds the input feed, runs the main process and drains the output
//             -> destructor (graphs, tree, bridges)
//
// Host state reaches the graph only through the "host-..." parameters of "plugin.modMain".
//
// Threads: init, start, the destructor, the chunk calls and the data-provider queries run on
// the host's non-audio threads; setHostTempo, setHostRecording and setOffline on the audio
// thread inside the binding's process call; activate, deactivate and setSampleRate on the
// thread of the host's suspend and resume, serialised with processing by the binding.
// Store writes of the global parameters are posted to the thread that created the instance
// (the host's GUI thread) and run from its message pump, never under a parameter lock. So are
// the syncs of host parameter writes made on the audio thread (setHostValue): the audio side
// has them at the next block start, the current values and observers after the sync.
class CAudioWrapper : public CAudioExtParamHostBridge, public CAudioInterfaceDataProvider {
public:
    // Most channels the main process's input port carries (the host feed's limit).
    static constexpr int32_t kMaxFeedChannels = 16;

    // Observer of the master registry: program changes the host should display.
    class CProgramChangeBridge : public COwnedBridge<CAudioWrapper> {
    public:
        void onNotify(const CBridgeNotification* record) override;
    };
    // Observer of "plugin.modMain.main-window-size": the editor size follows it.
    class CWinSizeParamListener : public COwnedBridge<CAudioWrapper> {
    public:
        void onNotify(const CBridgeNotification* record) override;
    };
    // One parameter kept equal to a "dstr" text item of an application data store, both ways.
    class CGlobalParam : public CBridge {
    public:
        class CDataBridge : public CApplicationDataBridge<CGlobalParam> {
        public:
            void onNotify(const CBridgeNotification* record) override;
        };

        explicit CGlobalParam(CAudioWrapper* wrapper);
        ~CGlobalParam() override;
        // Binds to the parameter (found or created through the collector) and the store item,
        // and loads the stored text (the parameter's default text when the item is empty).
        void bind(CAudioParamCollector* collector, const CString& paramName,
                  CApplicationData* store, const CString& itemName);
        // The parameter changed: the store write is posted to the owner thread (see flush).
        void onNotify(const CBridgeNotification* record) override;
        // Owner thread: writes the parameter's current text to the store when a change is
        // pending. Takes the parameter's lock only to read the text.
        void flush();

        CDataBridge dataBridge;
        CAudioParam* param = nullptr;
        CApplicationData* store = nullptr;
        CString itemName;
        CString defaultText;

    private:
        // The stored text, applied; a text that gives no value within the parameter's range
        // (damaged, hand-edited, another version's) is logged and the default text applied.
        void applyStoredText();
        // Applies a text to element 0 of group 0 through the converter (no undo, not
        // time-stamped, this binding as the source). False when it gives no value within the
        // parameter's range: nothing is applied then.
        bool applyText(const CString& text);
        CAudioWrapper* m_wrapper;
        std::atomic<bool> m_writePending{false};
    };

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // ---- Host slots (the binding implements them) ----------------------------------------------
    virtual CError* init();
    virtual intptr_t hostUpdateDisplay() = 0;
    virtual intptr_t hostBeginEdit(int32_t index) = 0;
    virtual intptr_t hostEndEdit(int32_t index) = 0;
    virtual intptr_t hostResizeEditor(int32_t width, int32_t height);
    virtual void onLatencyChanged();

    // ---- Run-time operations -----------------------------------------------------------------
    void start();
    // The work that the audio side and the host's calls left for later (store writes, the
    // sync of host writes and visualisation enables, refills of the pooled allocator's
    // reserves, FFT plans, preset renames) belongs to the instance, not to the thread that
    // made it: the binding delivers it from the next call into the instance on a thread that
    // is not the audio thread, whichever thread that is, one caller at a time (never inside a
    // pump). The number of handler calls made.
    int deliverDeferredWork() {
        m_workPosted.store(false, std::memory_order_relaxed);
        return platform::pumpDomain(m_domain);
    }
    // Any thread, without a lock: true when work was posted since the last delivery began
    // (a preset rename left for later is not counted).
    bool hasDeferredWork() const { return m_workPosted.load(std::memory_order_relaxed); }
    // The domain of that work: a target created on a thread while a DomainScope of it is open
    // there belongs to the instance (creation and init open one).
    platform::DeliveryDomain& deliveryDomain() { return m_domain; }
    // The lock of the instance's user-interface life (platform/LifeLock.h): its targets and its
    // editor's windows carry it, and the binding holds it while the editor opens, closes or
    // idles and while the instance goes. Other instances never wait for it.
    const platform::LifeLock& life() const { return m_life; }
    // True when the calling thread is the audio thread of the active graph (the thread of the
    // last host block).
    bool onGraphThread() const {
        return m_graphActive.load(std::memory_order_acquire) &&
               std::this_thread::get_id() == m_graphThread.load(std::memory_order_relaxed);
    }
    void activate();
    void deactivate();
    void updateIOConfig();
    // One round of frames frames of silence through the graph, after the visualisation
    // enables, the graph thread's host writes and the pending changes were taken; the running
    // time moves on by frames.
    void runSilence(int32_t frames);
    // Both processes back to the state of a resume (their state cleared, their latency kept).
    void resetProcesses();
    // Runs silence through the active graph in blocks of the host's size, so that every
    // process, also those behind the graph's latency, has taken the changes made so far
    // (activation): at least the graph's latency, then until the graph is settled
    // (CAudioProcessBase::isSettled), at most the latency, kWarmUpFrames and kWarmUpSeconds.
    void warmUp();
    // The frames of one warm-up slice: the host's block size (at most 8192).
    int32_t warmUpSlice() const;
    // The largest kernel buffer a slice needs at the highest oversampling factor.
    int32_t oversampledBufferBytes() const;
    // The rates the graph supports (hertz, bounds included): its filter designs, oversampling
    // and warm-up are made for them. A rate outside (or not a number) is not taken.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;
    static bool isSupportedSampleRate(double rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }
    void setSampleRate(double rate);
    void setHostTempo(double tempo);
    void setHostRecording(bool recording);
    void setOffline(bool offline);
    void clearLatencyChange();
    // Writes one value to element 0 of group 0 of a numeric, defined parameter (no undo).
    void setParamValue(CAudioParam* param, double value, const void* source = nullptr);
    // The host's set-parameter call, from any thread. While active, on the thread that last
    // ran a block it only records the value (no lock, no allocation); the next block start
    // delivers it (or deactivate, whichever comes first).
    void setHostValue(int32_t index, double value);
    // Graph thread, at the start of every host block: remembers the calling thread as the
    // graph thread and takes the changes for the block (takeBlockChanges).
    void beginHostBlock();
    // Host writes made on the graph thread and delivered reach the current values and the
    // observers (any other thread; the owner's pump does it on its own).
    void syncHostWrites();
    // Before the current values are stored or replaced (a program change, a state chunk, a
    // preset operation of the editor): every host write made on the graph thread reaches them,
    // whether a block has delivered it or not, so that it belongs to the program that was
    // current when the host made it. Any thread outside a block, the graph thread between
    // blocks too; takes parameter locks.
    void settleHostWrites() override;

    // ---- Host state chunk -------------------------------------------------------------------
    // 16 zero bytes (with the header flag), the compressed chunk "aprs" or "abnk", then the
    // trailer (CHostStateTrailer): the current program (bank only) and the values of the
    // instance's own host parameters.
    static constexpr int32_t kChunkHeaderSize = 16;
    CError* getChunk(CByteBuffer& out, bool isPreset, bool withHeader);
    // A block that is not whole (no more than the header, cut short, a damaged or partial
    // trailer) fails, and so does a chunk that does not read or does not fit: the instance
    // stays as it was. What follows a whole trailer is not read. After a
    // chunk that loads, a bank's trailer selects its program, and every host parameter of the
    // instance's own takes the trailer's value, or its default when the chunk names none.
    CError* setChunk(const void* data, int64_t size, bool isPreset, bool withHeader);
    // A host parameter whose value belongs to this instance but is no preset data: defined,
    // neither storable nor persistent, and not a setting shared through the stores.
    bool isInstanceHostParam(CAudioExtParam* ext);

    // ---- Data provider --------------------------------------------------------------------------
    int32_t getInternalChannelCount() override { return internalChannelCount; }
    int32_t getGroupCount() override { return groupCount; }
    int32_t getInputCount() override;
    int32_t getOutputCount() override;
    int32_t getSidechainCount() override;
    double getSampleRate() override;
    void beginEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void importChannelLabels() override;

    int32_t updateWindowSize();
    CGlobalParam* addGlobalParam();

    // ---- Parsers of the project's texts ---------------------------------------------------------
    // Integer text: optional "-", then "0x"/"0X"/"#"/"$" and hex digits, or decimal digits.
    static bool parseIntegerText(const CString& text, int32_t& value);
    CError* acquirePluginCode();
    CError* parseVersion();
    // The message pump of the instance's owner thread delivers posted store writes here.
    void flushGlobalParams();

    // ---- Fields ---------------------------------------------------------------------------------
    CObject* instanceRoot = nullptr;  // owned
    CObject* project = nullptr;
    CObject* pluginObject = nullptr;
    CAudioExtParamList* extParamList = nullptr;
    CAudioParamRegistry* masterRegistry = nullptr;
    uint32_t pluginCode = 0;
    int32_t internalChannelCount = 0;
    int32_t groupCount = 0;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t versionBuild = 0;
    bool forceTwoChannels = false;
    std::atomic<bool> hostIOChangePending{true};
    bool vizAlwaysActive = false;
    CZEFTAContext* kernel = nullptr;
    CProcessLink* inputFeed = nullptr;
    CLinkSegment* currentFeedSegment = nullptr;
    int32_t inputCount = 0;
    int32_t outputCount = 0;
    bool ioConfigChanged = false;
    int32_t sidechainCount = 0;
    CPtrArrayOf<CString> channelLabels;  // owned
    platform::RecursiveMutex wrapperLock;
    std::atomic<bool> started{false};
    CAudioEnv* env = nullptr;
    CAudioInterfaceBase* interfaceBase = nullptr;
    CZEFTAContextObject* kernelObject = nullptr;
    CAudioProcessContext processContext;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CString pluginName;
    CString vendorName;
    CAudioProcessDefBase* mainDef = nullptr;
    CString mainName;
    CAudioProcessBase* mainProcess = nullptr;  // owned
    CAudioProcessDefBase* outputDef = nullptr;
    CString outputName;
    CAudioProcessBase* outputProcess = nullptr;  // owned
    CModOutput* outputModule = nullptr;
    CAudioCCTable* ccTable = nullptr;
    // host parameter index: param -> ((element << 8) | group) -> host index
    std::map<const CAudioParam*, std::map<int32_t, int32_t>> hostParamIndex;
    bool latencyChangeCleared = false;
    int32_t rtOversamplingSetting = 0;
    int32_t oversamplingLevel = 1;
    int32_t hostOversamplingMode = 0;
    double hostTempo = 0.0;
    bool hostRecording = false;
    bool useHostTempo = false;
    bool useHostRecording = false;
    bool offline = false;
    CAudioParam* paramOversamplingMode = nullptr;
    CAudioParam* paramOffline = nullptr;
    CAudioParam* paramLatencyChange = nullptr;
    CAudioParam* paramBpm = nullptr;
    CAudioParam* paramRec = nullptr;
    CAudioParam* paramWindowSize = nullptr;
    int32_t editorWidth = 0;
    int32_t editorHeight = 0;
    bool useWindowResizing = false;
    CWinSizeParamListener* winSizeListener = nullptr;  // owned
    CPtrArrayOf<CGlobalParam> globalParams;              // owned
    CProgramChangeBridge programChangeBridge;

protected:
    // Channels of the input feed: the configured inputs, at most kMaxFeedChannels.
    int32_t feedChannelCount() const { return std::clamp(inputCount, 0, kMaxFeedChannels); }

    // Largest input magnitude the graph takes (+120 dBFS), far above any signal: the squares,
    // filter gains and gain curves of the graph stay within the range of double for every value
    // up to it, while 1e300 from a 64-bit host would overflow its detectors to infinity.
    static constexpr double kFeedLimit = 1e6;

    // The most silence run through a new graph before its first real block: the graph's
    // latency, then kWarmUpFrames for the delay items' fades (512 frames, twice) and
    // kWarmUpSeconds for two module cross-fades (15 ms each), with room to spare. The warm-up
    // ends sooner once the graph is settled.
    static constexpr int32_t kWarmUpFrames = 1024;
    static constexpr double kWarmUpSeconds = 0.05;
    // Free kernel buffers of the largest size kept beyond those the graph has used, for the
    // modules a change cross-fades beside the old ones (every band of both groups at once
    // takes about 150 at 2x) and the parked parts it links in, and the most memory they may
    // take (256 buffers of 64 KiB, the size of blocks of 512 frames at 8x).
    static constexpr int32_t kHeadroomBuffers = 256;
    static constexpr int64_t kHeadroomBytes = int64_t{16} << 20;
    // Of that headroom, the memory made present at once: the first buffers the blocks after
    // activation take, for the size the graph uses now (about 60 of them at 1x).
    static constexpr int64_t kHeadroomPresentBytes = int64_t{512} << 10;
    // The highest oversampling factor: activation sizes the free kernel buffers for its blocks.
    static constexpr int32_t kMaxOversampling = 8;

    // A host's input sample as the graph takes it: a NaN or an infinity (a fault upstream in the
    // host's chain) becomes silence, so that it cannot reach the graph's filters and followers,
    // and a larger value than kFeedLimit that limit.
    static double feedSample(double sample) {
        return std::isfinite(sample) ? std::clamp(sample, -kFeedLimit, kFeedLimit) : 0.0;
    }
    // feedSample over n samples, two at a time where SSE2 is there (the magnitude test as a
    // mask, then maxpd(-limit, v) and minpd(limit, v), which select as std::clamp does).
    template <typename Sample>
    static void feedSamples(const Sample* source, double* buffer, int32_t n) {
        int32_t i = 0;
#if defined(__x86_64__)
        if (n >= 4 && zeftaCpuHasAvx()) i = feedSamplesAvx(source, buffer, n);
#endif
#if defined(__SSE2__)
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
        const __m128d lo = _mm_set1_pd(-kFeedLimit), hi = _mm_set1_pd(kFeedLimit);
        for (; i + 2 <= n; i += 2) {
            const __m128d v = _mm_set_pd(static_cast<double>(source[i + 1]), static_cast<double>(source[i]));
            const __m128d finite = _mm_and_pd(_mm_cmple_pd(_mm_and_pd(v, magnitude), largest), v);
            _mm_storeu_pd(buffer + i, _mm_min_pd(hi, _mm_max_pd(lo, finite)));
        }
#endif
        for (; i < n; ++i) buffer[i] = feedSample(static_cast<double>(source[i]));
    }
#if defined(__x86_64__)
    // The two-at-a-time loop of feedSamples four at a time, over [0, n - n % 4); returns where
    // it stopped.
    template <typename Sample>
    __attribute__((target("avx"))) static int32_t feedSamplesAvx(const Sample* source, double* buffer, int32_t n) {
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
        const __m256d lo = _mm256_set1_pd(-kFeedLimit), hi = _mm256_set1_pd(kFeedLimit);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            __m256d v;
            if constexpr (std::is_same_v<Sample, float>) {
                v = _mm256_cvtps_pd(_mm_loadu_ps(source + i));
            } else {
                v = _mm256_set_pd(static_cast<double>(source[i + 3]), static_cast<double>(source[i + 2]),
                                  static_cast<double>(source[i + 1]), static_cast<double>(source[i]));
            }
            const __m256d finite = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(v, magnitude), largest, _CMP_LE_OS), v);
            _mm256_storeu_pd(buffer + i, _mm256_min_pd(hi, _mm256_max_pd(lo, finite)));
        }
        return i;
    }
#endif

    // Feeds `frames` frames on every input channel of the feed (fill(channel, buffer) writes
    // them; a channel whose buffer cannot be had is skipped), runs the main process, then
    // drains the output process round by round (round() runs after each round's wait).
    template <class Fill, class Round>
    void runGraph(int32_t frames, Fill fill, Round round) {
        const int32_t channels = feedChannelCount();
        for (int32_t c = 0; c < channels; ++c) {
            ZEFTAHandle h = kZEFTANoBuffer;
            if (CError* err = kernel->acquireBuffer(frames * static_cast<int32_t>(sizeof(double)), h)) {
                CError::destroy(err);
                continue;
            }
            fill(c, kernel->resolve(h));
            currentFeedSegment->pushChunk(c, h, frames);
        }
        mainProcess->process();
        while (outputProcess->processAvailable()) {
            kernel->waitAll();
            round();
            outputProcess->time += outputProcess->frames / outputProcess->sampleRate;
            if (outputProcess->advanceBlock()) break;
        }
    }

private:
    // The messages the instance's deferred work delivers (deliverDeferredWork): pending store writes; host writes made
    // on the graph thread and delivered there; a refill of the pooled allocator's reserves
    // that the graph thread drew on.
    static constexpr uint32_t kFlushGlobalParams = 0x0401u;
    static constexpr uint32_t kSyncHostWrites = 0x0402u;
    static constexpr uint32_t kRefillPoolReserves = 0x0403u;
    // The FFT plans that the graph asked for when it first took their size (the spectrum
    // analyser's sizes are reserved at activation and planned on first use).
    static constexpr uint32_t kBuildPlans = 0x0404u;

    CError* initFields();
    CError* initGraphs();
    void initHostIndex();
    void initStoredSettings();
    // Rebuilds the input feed segment for the configured channel count (I/O changed set).
    void rebuildInputFeed();
    // Activates a chunk's preset or bank body in the master registry (the caller holds its
    // lock); a body that fails puts the bank and program back as they were.
    CError* applyChunkBody(const CByteBuffer& body, bool isPreset);
    // Posts a store flush to the owner thread (any thread; never blocks).
    void postGlobalFlush();
    // Owner thread: builds the FFT plans the graph asked for, in the workspace of an active
    // graph (none between deactivation and the end of the next activation).
    void buildRequestedPlans();
    // The host index of one element of a parameter, or -1 when the host does not see it.
    int32_t hostIndexOf(const CAudioParam* param, int32_t group, int32_t element) const;

    // The changes a run of the graph takes at its start: the batch the other threads queued,
    // then the host writes recorded on the graph thread. The recorded writes come last, as
    // their sync writes them into the current values after everything queued before it: so
    // the audio side ends on the values the host is shown (a program the host selected before
    // it moved a value keeps the value moved).
    void takeBlockChanges();
    // Delivers the graph thread's recorded host writes and asks the owner thread for their
    // sync (and for that of the visualisation enables the update delivered), for a refill of
    // the pooled allocator's reserves when they run low, and for the FFT plans the graph asked
    // for (graph thread; a post that finds the queue full is tried again next block).
    void deliverHostWrites();

    // Posts one of the messages above to the instance's own target (any thread; never blocks
    // or allocates); false when the queue is full.
    bool postDeferred(uint32_t msg) {
        if (m_ownerQueue == nullptr || m_ownerQueue->post(msg, 0, 0) != 0) return false;
        m_workPosted.store(true, std::memory_order_relaxed);
        return true;
    }
    platform::DeliveryDomain m_domain;
    const platform::LifeLock m_life = platform::makeLifeLock();
    std::atomic<bool> m_workPosted{false};
    platform::TargetHandle m_ownerTarget;
    std::shared_ptr<platform::PostQueue> m_ownerQueue;
    std::atomic<std::thread::id> m_graphThread{};  // the thread of the last host block
    std::atomic<bool> m_graphActive{false};         // between activate and deactivate
    std::atomic<bool> m_syncPosted{false};          // a kSyncHostWrites waits for the pump
    std::atomic<bool> m_refillPosted{false};        // a kRefillPoolReserves waits for the pump
    std::atomic<bool> m_plansPosted{false};         // a kBuildPlans waits for the pump
    // The kernel's workspace of real-FFT plans: set on the set-up thread at the end of each
    // activation, null from the start of deactivation and before the kernel goes. The graph
    // thread and the owner thread's pump read it instead of looking the workspace up.
    std::atomic<CZEFTARealDFTWorkspace*> m_planWorkspace{nullptr};
    bool m_syncWanted = false;                      // graph thread: a delivered write not posted
    friend class CGlobalParam;
};

}  // namespace qel
