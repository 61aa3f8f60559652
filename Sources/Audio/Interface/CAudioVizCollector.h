// The per-instance hub of visualisation data: named items, listener counts, the packet, export slots.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CDeliveredValue.h"
#include "Sources/Core/CBridge.h"
#include "Sources/Core/CBridgeBase.h"
#include "Sources/Core/CLockFreeRing.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"

namespace qel {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioVizCollector;
class CAudioVizData;
class CAudioVizDataMeter;
class CAudioVizDataSpectrum;
class CClassTable;
class CError;
class COutputStream;
class CVizDataList;
class CVizSlotRecord;

// One visualisation name. Created on first use and kept for the collector's life, so the
// pointer that acquireItem returns stays valid. Counts change only on the audio thread.
struct CVizItem {
    static constexpr int32_t kGroupCount = 8;
    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CString name;
    CAudioVizCollector* owner = nullptr;
    int32_t listenerCount = 0;                // local and remote listeners, never below 0
    int32_t remoteTotal = 0;                  // remote listeners (export slots)
    int32_t remoteCount[kGroupCount] = {};    // remote listeners per local group
    // The parameter "<name>-enable", acquired and defined by the first local listener's thread
    // so that the enable rule on the audio thread need not look it up (null until then).
    std::atomic<CAudioParam*> enableParam{nullptr};
    // The enable rule's last value, delivered to the audio side and waiting for
    // syncDeliveredEnables to reach the parameter's current values.
    CDeliveredValue enableDelivered;
    // Audio thread: a value setEnable could not hand over (a definition was being published)
    // waits in the collector's retry list for the next update.
    double enableRetryValue = 0.0;
    CVizItem* nextEnableRetry = nullptr;
    bool isEnableRetryQueued = false;
    // The item made before it in the collector's list of items that any thread may walk.
    CVizItem* nextPublished = nullptr;
};

// Observer of the export-slot parameter (rebind and names) or of a name parameter (names).
class CVizCollectorParamBridge : public CBridge {
public:
    CVizCollectorParamBridge(CAudioVizCollector* collector, bool rebind) : owner(collector), isSlotParam(rebind) {}
    ~CVizCollectorParamBridge() override;
    void onNotify(const CBridgeNotification* record) override;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CAudioVizCollector* owner;
    bool isSlotParam;
};

// "audio:viz-collector". Producers (meters, the analyser) queue data items for their item on
// the audio thread; the editor's listeners come and go through the interface base; every
// "request-viz-data" takes everything queued since the last one as one packet:
//
//   f64 header time | entries: u32 count (>= 1), string name, count x (u32 kind, u32 length,
//   body) | u32 0
//
// Hand-overs are queues the consumer takes whole with one atomic exchange; the audio thread
// never waits and takes no lock:
//
//   listener changes (UI -> audio): writers, serialised by listenerChangeLock, take the list
//     out of pendingListeners (exchange for null), add to it and put it back; update takes it
//     with one exchange (or finds null while a writer holds it, and takes it at the next one).
//   pending data (audio -> UI): queueData takes the map out of pendingData (or an emptied
//     one the UI gave back, see spareData), appends and puts it back; writeVizData takes it
//     with one exchange and serialises it outside every lock. Whoever took the map out owns it
//     until it puts it back, so the two sides never touch one map at once.
//   written items (UI -> audio): spectrum and meter items of written packets go back through
//     lock-free rings, where acquireSpectrum and acquireMeter find them (spectra with their
//     value blocks). The UI thread keeps a stock of such items there from the first listener
//     on (each poll tops it up), so the audio thread never makes one: when the editor has not
//     come by for long enough to empty a ring, a snapshot or reading finds no item and is
//     dropped.
//
// Each item keeps its newest 1024 data items; older ones are dropped and counted. In real-time
// work (the audio thread's process call) queueData allocates nothing: it queues only into the
// room that the UI thread made outside real-time work (two spare maps, each with a node for
// every item and a list of kListRoom entries per node, made with the first listener and
// renewed with every packet), so an item keeps at most its newest kListRoom data items there,
// and one that finds no map or node is dropped and counted; a stalled editor thus costs the
// audio thread nothing. One producer thread at a time (the thread that runs the graph) calls
// queueData, acquireSpectrum and acquireMeter.
//
// The first listener of a name sets the parameter "<name>-enable" to 1.0 and the last one
// leaving sets it to 0.0 (at the next update), which the graph's bypass states read. The
// listener's thread acquires and defines the parameter; the update hands the value to the
// audio side at once without a lock (the collector's immediate path), and
// syncDeliveredEnables, on another thread, writes it into the parameter's current values and
// tells its observers, as a host write made on the audio thread reaches them. A value whose
// definition has not reached the audio side yet goes over with the sync instead, queued
// after it. So does the value of an item that only remote listeners reach (export slots):
// no parameter is ready for it, and the sync acquires and defines it.
//
// With "export-slot-param" set, the collector also publishes copies of its groups' items
// through the process-wide CVizDataList and fetches the slots its editor listens to.
//
// Its CBridgeBase part is notified under key 0 when the export slot names may have changed.
class CAudioVizCollector : public CObject, public CBridgeBase {
public:
    static constexpr int32_t kMaxItemsPerName = 1024;
    static constexpr int32_t kGroupCount = CVizItem::kGroupCount;

    CAudioVizCollector() = default;
    ~CAudioVizCollector() override;

    static CObject* create(CClassTable* table);

    // "audio.param-enable-viz" of the shared tree, "env", "param-collector", then the export
    // binding when "export-slot-param" is not empty.
    CError* init() override;
    // Leaves the export slots (names emptied, slots freed), then CObject::release.
    void release() override;

    CVizItem* acquireItem(const CString& name);
    void addListener(CVizItem* item);
    void removeListener(CVizItem* item);
    void addSlotListener(int32_t slot, const CString& name);
    void removeSlotListener(int32_t slot, const CString& name);
    // Audio thread, at the start of each process call: export step, then listener changes.
    void update();
    // Audio thread: an empty spectrum item for queueData whose value block holds at least bins
    // values (setCount up to bins allocates nothing), taken from the ring of written items and
    // the UI thread's stock. Never waits and never allocates: null when the ring holds no item,
    // or when its oldest item is too small (it goes back for reserveSpectra to replace); the
    // snapshot is then dropped and counted with droppedCount.
    CAudioVizDataSpectrum* acquireSpectrum(int32_t bins);
    // Audio thread: an item for queueData from the UI thread's stock of meter items (written
    // ones come back to it). Never waits; when the stock is empty, null in real-time work (the
    // reading is then dropped and counted with droppedCount) and a new item elsewhere.
    CAudioVizDataMeter* acquireMeter();
    // Audio thread: the collector owns data from now on. Never waits; in real-time work it
    // allocates nothing (see above), elsewhere only when the maps the packets travel in hold no
    // list or no room for the item yet.
    void queueData(CVizItem* item, CAudioVizData* data);
    // UI thread: the packet of everything queued since the last call.
    CError* writeVizData(COutputStream& stream);
    CError* writeExportSlotNames(COutputStream& stream);
    // True while an enable value delivered by update waits for syncDeliveredEnables (any thread).
    bool hasDeliveredEnables() const { return m_enablesDelivered.load(std::memory_order_acquire); }
    // Not the audio thread: the enable values update delivered, into each parameter's current
    // values (no undo, not queued again) with its observers told.
    void syncDeliveredEnables();
    // Any thread but the audio thread while it queues (activation): drops the pending data.
    void clearData();
    // Not the audio thread: tops the ring of spectrum items for acquireSpectrum up to count
    // items (as far as the ring holds), each new one with a value block of bins values; an
    // item the audio thread found too small is replaced. Takes no item out that the audio
    // thread may be waiting for.
    void reserveSpectra(int32_t count, int32_t bins);

    // Data items dropped because a name already held its most, or found no room in real-time
    // work, and spectrum snapshots and meter readings that found no item ready (any thread).
    uint64_t droppedCount() const { return m_dropped.load(std::memory_order_relaxed); }
    // The clock written into packets (the environment's running time at the last update).
    double clockNow() const { return m_clock.load(std::memory_order_relaxed); }

    // ---- Export slots ----
    void rebindExportSlots();
    void publishExportSlotNames();
    void requestRebind();

    CAudioParamDef* enableDef = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* paramCollector = nullptr;

    platform::RecursiveMutex listenerChangeLock;  // writers of pendingListeners only
    struct ListenerChange {
        CVizItem* item;
        int32_t delta;
    };
    std::atomic<CSmallArray<ListenerChange>*> pendingListeners{nullptr};  // owned

    platform::RecursiveMutex itemLock;
    CRBTree<CString, CVizItem*> items;  // owned

    using DataMap = CRBTree<CVizItem*, CPtrArrayOf<CAudioVizData>>;
    // The pending data (owned): held by whoever took it out, see the hand-overs above.
    std::atomic<DataMap*> pendingData{nullptr};
    // Written packets' maps, emptied (their nodes and list storage kept) and given back by the
    // UI, so that a running display allocates no node or list per item in steady state. Nodes
    // with empty lists are skipped when written.
    static constexpr int32_t kSpareMaps = 2;
    std::atomic<DataMap*> spareData[kSpareMaps] = {};  // owned
    // Written spectrum items, oldest first, with their value blocks (owned).
    static constexpr size_t kSpareSpectra = 32;
    CLockFreeRing<CAudioVizData> spareSpectra{kSpareSpectra};
    // Written and stocked meter items (owned): enough for more than a second of every meter's
    // readings between two packets.
    static constexpr size_t kSpareMeters = 1024;
    CLockFreeRing<CAudioVizData> spareMeters{kSpareMeters};
    // The entries each list of the spare maps has room for, for real-time work.
    static constexpr int32_t kListRoom = 256;

    // Export fields.
    CVizDataList* slotList = nullptr;
    int32_t lastSeenVersion = -1;
    int32_t exportIndex[kGroupCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    CVizSlotRecord* boundSlot[kGroupCount] = {};
    int32_t boundCount = 0;
    std::atomic<bool> rebindFlag{false};
    int32_t instanceNumber = 0;
    struct SlotDelta {
        int32_t slot;
        int32_t delta;
    };
    using SlotMap = CRBTree<CString, CSmallArray<SlotDelta>>;
    platform::RecursiveMutex slotListenerChangeLock;
    SlotMap* pendingSlotListeners = nullptr;  // owned
    SlotMap slotListeners;                    // UI thread
    CAudioParam* exportSlotParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParam* instanceNameParam = nullptr;
    CVizCollectorParamBridge* exportSlotListener = nullptr;  // owned
    CVizCollectorParamBridge* groupNamesListener = nullptr;  // owned
    CVizCollectorParamBridge* instanceNameListener = nullptr;  // owned

private:
    // The enable rule: the only place where "<name>-enable" changes.
    void applyDelta(CVizItem* item, int32_t delta);
    // Any thread but the audio thread: one listener more or fewer for item at the next update.
    void queueListenerChange(CVizItem* item, int32_t delta);
    // Audio thread: the enable value to the audio side, lock-free when the parameter is ready;
    // while its definition is being published the value is retried at the next update.
    void setEnable(CVizItem* item, double value);
    // Audio thread, at the start of update: setEnable again for the items waiting to retry.
    void retryEnables();
    // Audio thread: the remote listeners of name in the slot bound to group g change by delta.
    void applyRemoteDelta(int32_t g, const CString& name, int32_t delta);
    // The item of name without a lock when it exists (any thread), else acquireItem's.
    CVizItem* findItem(const CString& name);
    // Under the parameter's lock: writes value when the parameter is defined (isDelivered:
    // the audio side has it already).
    void writeEnableLocked(CAudioParam* param, double value, bool isDelivered);
    // The item's "<name>-enable" parameter, acquired and defined on the first call.
    CAudioParam* enableParamOf(CVizItem* item);
    CVizItem* findOrInsertItem(const CString& name);
    void readExportIndices(int32_t indices[kGroupCount]);
    CError* writeEntryHead(COutputStream& stream, int32_t count, const CString& name);
    // Hands a written packet's spectrum items to spareSpectra (deleting the others and those
    // the ring has no room for) and gives its emptied map back as spareData.
    void recycleDataMap(DataMap* map);
    // queueData's map: the pending one, else a spare one, else a new one (null instead in
    // real-time work).
    DataMap* takeDataMap(bool realTime);
    // An item that leaves the pending data unwritten: back to spareSpectra or spareMeters,
    // else deleted.
    void dropData(CAudioVizData* data);
    // Not the audio thread, at the first listener: the room queueData takes in real-time work
    // (both spare maps, each with a node for every item made so far and room for kListRoom
    // entries in each node's list), then stockItems.
    void reserveQueue();
    // Not the audio thread, from the first listener on (every packet): the stocks of spectrum
    // and meter items topped up.
    void stockItems();
    // Not the audio thread, on a map no other thread holds: a node with room for kListRoom
    // entries for every item made so far.
    void prepareDataMap(DataMap& map);

    // Kept in stock from the first listener on (and topped up at every packet): enough items
    // for the snapshots of a few packets, each holding the bins of the largest analysis (32768
    // points).
    static constexpr int32_t kReservedSpectra = 8;
    static constexpr int32_t kReservedSpectrumBins = 16385;
    // Set by the first listener: from then on the UI thread keeps the room and the stocks.
    std::atomic<bool> m_queueReserved{false};
    // Audio thread -> UI thread: items that acquireSpectrum found too small, for reserveSpectra.
    CLockFreeRing<CAudioVizData> m_smallSpectra{kSpareSpectra};
    std::atomic<CSmallArray<ListenerChange>*> m_spareListeners{nullptr};  // emptied, for reuse
    std::atomic<double> m_clock{0.0};
    std::atomic<bool> m_enablesDelivered{false};  // some item's enableDelivered may be pending
    CVizItem* m_enableRetries = nullptr;  // audio thread: items linked by nextEnableRetry
    std::atomic<CVizItem*> m_publishedItems{nullptr};  // the newest item; made under itemLock
    std::atomic<uint64_t> m_dropped{0};
};

// Writes one item record (u32 kind, u32 body length, body) through a scratch buffer.
CError* writeVizItemRecord(COutputStream& stream, const CAudioVizData& item);

}  // namespace qel
