// "audio:param-collector": the per-instance hub that owns the shared parameters and hands their changes to the audio side once per block.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamBinding.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Core/CBridgeBase.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioEnv;
class CAudioParamPendingList;
class CAudioParamRegistryHooks;
class CAudioParamStorage;
class CClassTable;
class CError;

// Owns every CAudioParam of an instance (created on first request by full name, never removed
// before the collector dies), offers each to the registries, keeps the batch of changes queued
// from any thread, and once per block hands the batch to the parameters' audio-side copies and
// to every bound process:
//
//   writer threads           queueChange / queueChanges ---> pendingChanges (env lock)
//   block start (graph thr.) applyPendingChanges:
//     1. exchange pendingChanges for null (an atomic; no lock on this path)
//     2. fold each touched parameter's `pending` into its audioValues, drop those references
//     3. cycle + 1 (steps 2 and 3 also without a batch when immediate changes touched some)
//     4. each batch record R, in queue order: timeStamp += block time; R -> param.pending;
//        R -> every matching binding's process queue (one reference each), flag byte = 1
//
// Writers, serialised by the env lock, take the batch out of pendingChanges (exchange for null),
// add to it and put it back; while a writer holds it the block start finds no batch and takes
// the changes with the next block. So the list is only ever touched by whoever took it out.
//
// One record is shared by reference count between the batch, the parameter's pending list and
// the process queues. The hand-over allocates nothing: the emptied batch list is kept (with its
// nodes) for the next batch, and the pending lists and process queues take their nodes from the
// collector's node store, where each writer reserved the nodes its records will take (one in
// the parameter's pending list, and for every binding of the parameter one in its process's
// queue and one more should the process be revived with the parameter's pending records).
//
// Its CBridgeBase part is the subject of every parameter observer: attach with
// setTarget(collector, param); parameters notify with a CAudioParamNotify keyed by themselves.
//
// Threads and locks: acquisition, start (but not its initial presets), registration and
// findRegistry hold collectorLock (offers run inside it: collectorLock -> registry pending
// lock -> dependentsLock). The batch lock is env->lock (parameter lock -> env lock), taken by
// writers only. The
// audio-side state (touchedParams, cycle, each parameter's pending/audioValues/bindings,
// process queues) takes no lock: immediate queueing, addBinding, the remap table and
// applyPendingChanges run on the thread that builds or runs the graph, never concurrently.
class CAudioParamCollector : public CObject, public CBridgeBase {
public:
    CAudioParamCollector() = default;
    ~CAudioParamCollector() override;

    // Creator of "audio:param-collector" (default class table).
    static CObject* create(CClassTable* table);

    // CObject::init, then env from the attribute "env" (required, a CAudioEnv).
    CError* init() override;

    // The parameter of that full name, created when absent; never null. A first acquisition
    // after start offers it to the registries.
    CAudioParam* acquireParam(const CString& name);
    // Follows paramRemaps to the last name of the chain (no lock), then acquireParam. Without
    // evenUnmapped, null (creating nothing) when paramRemaps maps the name to no different
    // name: one look in the table where isRemapped and then acquireRemappedParam take two.
    CAudioParam* acquireRemappedParam(const CString& name, bool evenUnmapped = true);
    // True when paramRemaps maps the name to a different name.
    bool isRemapped(const CString& name);
    // The parameter of that full name when it exists, else null; creates nothing.
    CAudioParam* findParam(const CString& name);
    // Remap table writing (graph builder): the entry of `from` is inserted when absent and its
    // target set to `to`. Both are full names.
    void setRemap(const CString& from, const CString& to);

    void addRegistry(CAudioParamRegistryHooks* registry);
    void removeRegistry(CAudioParamRegistryHooks* registry);
    // The first registry whose full object name equals name (code unit by code unit), or null.
    CAudioParamRegistryHooks* findRegistry(const CString& name);

    // Once, after the instance is built: offers every parameter in key order, then lets every
    // registry apply its initial preset. Later calls do nothing.
    void start();

    // Any thread (called under param's lock): into the batch (merged while the environment is
    // inactive), or, immediate, straight into param's pending list and its bound processes
    // (graph thread only).
    void queueChange(CAudioParam* param, const CAudioParamChange& change, bool isImmediate,
                     double timeStamp);
    // Any thread: hands over a collected batch. Its records are appended to the collector's
    // batch (merged into a batch that was there while the environment is inactive); the
    // caller keeps and frees its list.
    void queueChanges(CAudioParamPendingList*& list);

    // Graph thread: binds a process to a parameter. The process storage takes the format and
    // defaults of audioValues; the queue receives one initial record per (matching) group of
    // audioValues (time stamp -1), then the matching records of param's pending list.
    // With queueValues false the storage takes format, defaults and room alone, and neither
    // record is queued: applyCurrentValues gives the storage their values later.
    CAudioParamBinding* addBinding(CAudioParam* param, CAudioParamPendingList* processChanges,
                                   CAudioParamStorage* processValues, uint8_t* changedFlag,
                                   int32_t group, int32_t element, bool queueValues = true);
    // Graph thread: applies to storage, in their order, the changes of the records addBinding
    // queues for the binding (the initial ones, then the matching pending ones) without making
    // them: for a process built to be parked, whose queue is dropped unread when it parks.
    void applyCurrentValues(const CAudioParamBinding* binding, CAudioParamStorage& storage);

    // Graph thread: a binding detached while its process was parked goes live again and its
    // process is given the parameter's values as addBinding gives them, so that the process
    // starts from what a fresh binding would show it. Takes no lock; the records come from the
    // pooled allocator.
    void reattachBinding(CAudioParamBinding* binding);

    // Graph thread, at the start of every block with the environment's running time. Takes no
    // lock; allocates nothing after warm-up.
    void applyPendingChanges(double blockTime);

    // ---- Fields ------------------------------------------------------------------------------
    CAudioEnv* env = nullptr;
    // The nodes of the parameters' pending lists and of the bound processes' queues. Declared
    // before the parameters, so that it outlives their lists.
    CAudioParamNodeStore nodeStore;
    // Guards paramsByName, registryGroups, registries and isStarted. Lock order: a registry's
    // registryLock, its paramsLock and a parameter's lock come before collectorLock (an apply
    // may acquire a missing parameter); inside collectorLock only a registry's pendingLock and
    // then a parameter's dependentsLock are taken (offers). start() therefore applies the
    // initial presets after leaving it.
    platform::RecursiveMutex collectorLock;
    CRBTree<CString, CAudioParam> paramsByName;
    CRBTree<int32_t, CPtrArrayOf<CAudioParamRegistryHooks>> registryGroups;
    CPtrArrayOf<CAudioParamRegistryHooks> registries;  // offer order
    CRBTree<CString, CString> paramRemaps;              // full name -> target full name
    bool isStarted = false;
    int32_t cycle = 0;                                  // graph thread
    std::atomic<CAudioParamPendingList*> pendingChanges{nullptr};  // see the batch hand-over
    CPtrArrayOf<CAudioParam> touchedParams;             // graph thread

private:
    platform::RecursiveMutex& batchLock();
    // Offers one parameter to the registries (collectorLock held).
    void offer(const CString& name, CAudioParam* param);
    void rebuildRegistryList();
    // A fresh or recycled empty batch list (batch lock held).
    CAudioParamPendingList* takeEmptyList();
    // The binding's storage takes the format and defaults of audioValues, its queue the
    // initial records and the matching pending records (graph thread).
    void sendCurrentValues(CAudioParamBinding* binding, bool queueValues = true);
    // The changes of the binding's initial records, then the matching pending records, in
    // their order: initial(change) for the first, pending(record) for the others.
    template <class Initial, class Pending>
    void forEachCurrentChange(const CAudioParamBinding* binding, Initial&& initial,
                              Pending&& pending);
    // Records param in touchedParams once per cycle (graph thread).
    void touch(CAudioParam* param);
    // A record of param went into batch (batch lock held): its nodes on the graph thread are
    // reserved in the node store.
    void reserveFor(CAudioParamPendingList* batch, const CAudioParam* param);
    // Batch lock held. record, a record of param, went into batch: it joins param's records
    // there. merged folds a change of param into one of them as tryMerge would, walking param's
    // records only.
    static void chain(const CAudioParamPendingList* batch, CAudioParam* param, CAudioParamPendingChange* record);
    static bool merged(const CAudioParamPendingList* batch, const CAudioParam* param, const CAudioParamChange& change,
                       double timeStamp);

    platform::RecursiveMutex fallbackBatchLock_;        // batch lock while env is not resolved
    std::atomic<CAudioParamPendingList*> spareList_{nullptr};  // emptied batch kept for reuse
    std::atomic<CAudioParamPendingList*> surplusList_{nullptr};  // a second one (see above)
};

}  // namespace qel
