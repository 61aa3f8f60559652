// The visualisation collector: items, listener changes and the enable rule, the packet, and the
// export binding through the process-wide slot registry.
#include "Sources/Audio/Interface/CAudioVizCollector.h"

#include <algorithm>
#include <cmath>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Interface/CVizDataList.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// The enable rule's change: element 0 of group 0 set to *value.
CAudioParamChange enableChange(const void* source, const CAudioParamFormat& format, const double* value) {
    // The change points at the caller's double and holds no copy, so it can be used only while
    // that variable lives. The source is the collector itself in both uses.
    CAudioParamChange change;
    change.group = 0;
    change.first = 0;
    change.count = 1;
    change.source = source;
    change.format = format;
    change.values = value;
    return change;
}

void deleteDataMap(CAudioVizCollector::DataMap* map) {
    if (map == nullptr) return;
    // The map owns the data in its lists but not the items that are its keys; those belong to the
    // collector.
    for (auto& node : *map) {
        for (CAudioVizData* data : node.value) delete data;
        node.value.setCount(0);
    }
    delete map;
}

// Whether the calling thread does real-time work (the audio thread's process call).
bool inRealTimeWork() {
    // Setting the flag returns its former value, which is how it is read here; the second call
    // puts it back, so the thread's state is unchanged on return.
    const bool realTime = poolSetRealTime(false);
    poolSetRealTime(realTime);
    return realTime;
}

int32_t roundHalfAway(double value) {
    // Halves move away from zero on both sides: 2.5 gives 3, and -2.5 gives -floor(3.0), which is
    // -3.
    return static_cast<int32_t>(value < 0.0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

}  // namespace

namespace {

// Counts the bytes written to it and keeps none: the length of a body before the body.
class CLengthStream : public COutputStream {
public:
    CError* write(const void*, int32_t count) override {
        length += count;
        return nullptr;
    }
    int64_t length = 0;
};

}  // namespace

// Writes the kind, the body's length in bytes and then the body. item.write must put out the same
// bytes on both passes, or the length would not match what follows it.
CError* writeVizItemRecord(COutputStream& stream, const CAudioVizData& item) {
    // The body is written twice, once to measure it, so that no buffer is allocated per item.
    CLengthStream body;
    if (CError* e = item.write(body)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(item.kind)) return QEL_PASS(e);
    if (CError* e = stream.writeInt32(static_cast<int32_t>(body.length))) return QEL_PASS(e);
    if (CError* e = item.write(stream)) return QEL_PASS(e);
    return nullptr;
}

// ---- Parameter bridges ---------------------------------------------------------------------

CVizCollectorParamBridge::~CVizCollectorParamBridge() { setTarget(nullptr, nullptr); }

namespace {

void publishLater(void* collector, int32_t, double) {
    // Has the shape addDeferredCall asks for; the two numbers that come with the call are not
    // used.
    static_cast<CAudioVizCollector*>(collector)->publishExportSlotNames();
}

}  // namespace

void CVizCollectorParamBridge::onNotify(const CBridgeNotification* record) {
    // Only raises a flag. The slots are changed by the next update, the code that also works with
    // the bindings, and not by the thread that changed the parameter.
    if (isSlotParam) owner->requestRebind();
    // The names read three parameters under their locks: that runs once the notifying
    // parameter's lock is left, never inside it.
    const auto* notify = static_cast<const CAudioParamNotify*>(record);
    if (notify != nullptr && notify->lockContext != nullptr) {
        notify->lockContext->addDeferredCall(owner, &publishLater, 0, 0.0);
    } else {
        owner->publishExportSlotNames();
    }
}

// ---- Set-up and release --------------------------------------------------------------------

CAudioVizCollector::~CAudioVizCollector() {
    // The collector is a subject with observers of its own, so it is retired before any of its
    // members go.
    retireSubject();
    // Deleting a bridge also clears its target, so the three parameters are let go before the data
    // they would lead to is torn down.
    delete exportSlotListener;
    delete groupNamesListener;
    delete instanceNameListener;
    delete pendingSlotListeners;
    deleteDataMap(pendingData.exchange(nullptr));
    for (std::atomic<DataMap*>& spare : spareData) deleteDataMap(spare.exchange(nullptr));
    while (CAudioVizData* data = spareSpectra.pop()) delete data;
    while (CAudioVizData* data = spareMeters.pop()) delete data;
    while (CAudioVizData* data = m_smallSpectra.pop()) delete data;
    // Deleted after the data maps, which use the items as keys, and valid up to here for every
    // pointer handed out by findItem and acquireItem.
    for (auto& node : items) delete node.value;
    delete pendingListeners.exchange(nullptr);
    delete m_spareListeners.exchange(nullptr);
}

CObject* CAudioVizCollector::create(CClassTable* table) { return createObject<CAudioVizCollector>(table); }

CError* CAudioVizCollector::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectChecked(enableDef, CString("shared::audio.param-enable-viz")))
        return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(env, CString("env"), true)) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(paramCollector, CString("param-collector"), true))
        return QEL_PASS_NAMED(err, fullName);

    const CString slotParamName = getAttrString("export-slot-param");
    // Without this attribute the instance takes no part in exporting. The null slotList is what
    // update, queueData, writeVizData and the name methods test, and init still succeeds.
    if (slotParamName.isEmpty()) {
        slotList = nullptr;
        return nullptr;
    }
    slotList = CVizDataList::attach(instanceNumber);
    // Set to a value that stands for nothing seen yet, so that the first packet finds the
    // registry's counter changed and notifies the observers.
    lastSeenVersion = -1;
    auto* collectorSubject = static_cast<CBridgeBase*>(paramCollector);
    exportSlotParam = paramCollector->acquireParam(slotParamName);
    // Deleting the old bridge first lets init run again without leaving two bridges on one
    // parameter. The true below marks the slot parameter, whose changes also ask for a rebind; the
    // other two change names alone.
    delete exportSlotListener;
    exportSlotListener = new CVizCollectorParamBridge(this, true);
    exportSlotListener->setTarget(collectorSubject, exportSlotParam);
    groupNamesParam = paramCollector->acquireParam(CString("plugin.modMain.io-params.group-names"));
    delete groupNamesListener;
    groupNamesListener = new CVizCollectorParamBridge(this, false);
    groupNamesListener->setTarget(collectorSubject, groupNamesParam);
    instanceNameParam = paramCollector->acquireParam(CString("plugin.modMain.instance-name"));
    delete instanceNameListener;
    instanceNameListener = new CVizCollectorParamBridge(this, false);
    instanceNameListener->setTarget(collectorSubject, instanceNameParam);
    // Binds at once, without waiting for update. The bridges are already listening, so a change
    // that arrives meanwhile raises the flag and is picked up later.
    rebindExportSlots();
    return nullptr;
}

void CAudioVizCollector::release() {
    if (slotList != nullptr) {
        for (CVizCollectorParamBridge* bridge : {exportSlotListener, groupNamesListener, instanceNameListener}) {
            // The bridges are cut off first, so that no parameter change asks for a rebind or
            // publishes names while the slots are being given back.
            if (bridge != nullptr) bridge->setTarget(nullptr, nullptr);
        }
        for (int32_t g = 0; g < kGroupCount; ++g) {
            if (boundSlot[g] == nullptr) continue;
            // The name is cleared while exportIndex still tells which slot was held; after that
            // the record itself is released.
            slotList->setSlotName(exportIndex[g], CString(), -1);
            boundSlot[g]->release();
            boundSlot[g] = nullptr;
        }
        boundCount = 0;
    }
    CObject::release();
}

// ---- Items and listeners -------------------------------------------------------------------

CVizItem* CAudioVizCollector::findOrInsertItem(const CString& name) {
    // Needs itemLock held, as acquireItem does: it protects the map and lets one writer at a time
    // change the head of the published list.
    auto* node = items.findOrInsert(name);
    if (node->value == nullptr) {
        node->value = new CVizItem();
        node->value->name = name;
        node->value->owner = this;
        // The name, owner and link are filled in before the release store makes the item visible.
        // Readers walk the list without a lock and would otherwise meet a half-built item.
        node->value->nextPublished = m_publishedItems.load(std::memory_order_relaxed);
        m_publishedItems.store(node->value, std::memory_order_release);
    }
    return node->value;
}

CVizItem* CAudioVizCollector::findItem(const CString& name) {
    // Items are never unlinked and their names never change: the list needs no lock to read.
    for (CVizItem* item = m_publishedItems.load(std::memory_order_acquire); item != nullptr;
         item = item->nextPublished) {
        if (item->name == name) return item;
    }
    // A name that no module of this instance produces and no local listener asked for.
    return acquireItem(name);
}

CVizItem* CAudioVizCollector::acquireItem(const CString& name) {
    // May allocate and may wait for the lock, which is why findItem tries the published list
    // first.
    platform::ScopedLock hold(itemLock);
    return findOrInsertItem(name);
}

void CAudioVizCollector::addListener(CVizItem* item) {
    // The first listener switches producers on at the next update: their data then finds room
    // and items ready (the analyser's with value blocks).
    if (!m_queueReserved.exchange(true, std::memory_order_acq_rel)) reserveQueue();
    // Queued after the reserve on purpose: once the change is visible, update may switch the
    // producer on at once.
    queueListenerChange(item, +1);
}

void CAudioVizCollector::removeListener(CVizItem* item) { queueListenerChange(item, -1); }

void CAudioVizCollector::queueListenerChange(CVizItem* item, int32_t delta) {
    // Acquired here so that setEnable finds the parameter ready on the audio thread. It comes
    // before listenerChangeLock, so no parameter lock is taken inside that one.
    if (paramCollector != nullptr) enableParamOf(item);
    platform::ScopedLock hold(listenerChangeLock);
    // The lock keeps writers apart; update takes no lock and just swaps the pointer. While a list
    // is being edited it is out of pendingListeners, so update sees null and leaves the changes
    // for its next run.
    CSmallArray<ListenerChange>* changes = pendingListeners.exchange(nullptr, std::memory_order_acquire);
    if (changes == nullptr) changes = m_spareListeners.exchange(nullptr, std::memory_order_acquire);
    if (changes == nullptr) changes = new CSmallArray<ListenerChange>();
    bool merged = false;
    for (ListenerChange& change : *changes) {
        // Changes to one item are summed: a listener added and removed before the next update
        // leaves a delta of 0, which switches nothing.
        if (change.item == item) {
            change.delta += delta;
            merged = true;
            break;
        }
    }
    if (!merged) changes->add(ListenerChange{item, delta});
    // A plain store is enough: other writers are held off by the lock, and update only ever puts
    // null here.
    pendingListeners.store(changes, std::memory_order_release);
}

void CAudioVizCollector::addSlotListener(int32_t slot, const CString& name) {
    // Slots outside the registry's range are ignored, which includes the -1 that stands for live
    // data.
    if (slot < 0 || slot >= CVizDataList::kSlotCount) return;
    // Two separate records are kept: the registry's count tells the exporting instance that
    // someone listens, while the map below tells this instance's writeVizData what to fetch.
    if (slotList != nullptr) slotList->addPendingListener(slot, name);
    platform::ScopedLock hold(slotListenerChangeLock);
    if (pendingSlotListeners == nullptr) pendingSlotListeners = new SlotMap();
    CSmallArray<SlotDelta>& list = pendingSlotListeners->findOrInsert(name)->value;
    for (SlotDelta& entry : list) {
        if (entry.slot == slot) {
            ++entry.delta;
            return;
        }
    }
    list.add(SlotDelta{slot, +1});
}

void CAudioVizCollector::removeSlotListener(int32_t slot, const CString& name) {
    if (slot < 0 || slot >= CVizDataList::kSlotCount) return;
    if (slotList != nullptr) slotList->removePendingListener(slot, name);
    platform::ScopedLock hold(slotListenerChangeLock);
    if (pendingSlotListeners == nullptr) pendingSlotListeners = new SlotMap();
    CSmallArray<SlotDelta>& list = pendingSlotListeners->findOrInsert(name)->value;
    for (SlotDelta& entry : list) {
        if (entry.slot == slot) {
            --entry.delta;
            return;
        }
    }
    // A negative entry may come first. A later add of the same slot and name brings it to 0, and
    // writeVizData skips it.
    list.add(SlotDelta{slot, -1});
}

// Writes the enable parameter only when the count leaves 0 or returns to it. From 0, a delta of +2
// stores 2 and enables; from 2, a delta of +1 stores 3 and writes nothing; from 3, a delta of -3
// stores 0 and disables.
void CAudioVizCollector::applyDelta(CVizItem* item, int32_t delta) {
    const int32_t old = item->listenerCount;
    const int32_t sum = old + delta;
    item->listenerCount = sum > 0 ? sum : 0;
    if (old == 0 && delta >= 1) {
        setEnable(item, 1.0);
    } else if (delta != 0 && sum == 0) {
        setEnable(item, 0.0);
    }
}

CAudioParam* CAudioVizCollector::enableParamOf(CVizItem* item) {
    if (CAudioParam* param = item->enableParam.load(std::memory_order_acquire)) return param;
    // The parameter is named after its item: an item "meter" would have "meter-enable".
    CString paramName = item->name;
    append(paramName, "-enable");
    CAudioParam* param = paramCollector->acquireParam(paramName);
    // Defined here, off the audio thread, so that the enable rule finds the format it writes.
    if (enableDef != nullptr) {
        CAudioParamLock guard;
        guard.enter(param->lock, nullptr);
        // An existing definition is kept; the lock covers both the test and the setting.
        if (!param->info.isDefined) param->setDef(enableDef->info, &guard, CAudioParamApplyContext());
        guard.leave();
    }
    // Stored last: a thread that loads the pointer sees the parameter after the step that defines
    // it.
    item->enableParam.store(param, std::memory_order_release);
    return param;
}

void CAudioVizCollector::writeEnableLocked(CAudioParam* param, double value, bool isDelivered) {
    CAudioParamLock guard;
    guard.enter(param->lock, nullptr);
    CAudioParamApplyContext context;
    // True when setEnable has already queued the change for the audio side, so that only the
    // parameter's own values still have to follow.
    context.isDelivered = isDelivered;
    // enableParamOf defined the parameter when it acquired it.
    if (param->info.isDefined) {
        param->setValues(enableChange(this, param->info.format, &value), &guard, context);
    }
    guard.leave();
}

// Called on the audio thread through update and takes no parameter lock. The value goes one of
// three ways: queued at once, left for syncDeliveredEnables, or kept for the next update while the
// definition is being published.
void CAudioVizCollector::setEnable(CVizItem* item, double value) {
    if (paramCollector == nullptr) return;
    CAudioParam* param = item->enableParam.load(std::memory_order_acquire);
    if (param == nullptr) {
        // Only remote listeners reached the item: the sync acquires and defines the
        // parameter and queues the value, off this thread.
        item->enableDelivered.publish(value, true);
        m_enablesDelivered.store(true, std::memory_order_release);
        return;
    }
    CAudioParamDefView def;
    if (!param->definedView.tryLoad(def)) {
        // Another thread is publishing the definition: the audio thread does not wait for it.
        item->enableRetryValue = value;
        // The flag keeps an item from being linked twice, which would turn the list into a loop. A
        // newer value simply replaces the one that waits.
        if (!item->isEnableRetryQueued) {
            item->isEnableRetryQueued = true;
            item->nextEnableRetry = m_enableRetries;
            m_enableRetries = item;
        }
        return;
    }
    if (!def.isDefined) return;
    // The change can be queued directly only if the audio side already uses this format. In both
    // cases the value is also published, with the flag telling whether syncDeliveredEnables still
    // has to have it queued.
    const bool immediate = param->isFormatOnAudioSide(def.format);
    if (immediate) {
        paramCollector->queueChange(param, enableChange(this, def.format, &value), true, clockNow());
    }
    item->enableDelivered.publish(value, !immediate);
    // Raised after the value is published: the sync that sees the flag then finds the value.
    m_enablesDelivered.store(true, std::memory_order_release);
}

void CAudioVizCollector::applyRemoteDelta(int32_t g, const CString& name, int32_t delta) {
    CVizItem* item = findItem(name);
    // Remote and local listeners share listenerCount, so a producer stays on while either kind
    // remains: with one of each the count is 2, and losing the remote one leaves 1. The remote
    // counts are kept besides, to tell queueData whether a group needs a copy for export.
    applyDelta(item, delta);
    item->remoteTotal += delta;
    item->remoteCount[g] += delta;
}

void CAudioVizCollector::retryEnables() {
    // The list is detached first because setEnable may put an item back on it. For the same reason
    // the link is read and the flag cleared before the call.
    CVizItem* item = m_enableRetries;
    m_enableRetries = nullptr;
    while (item != nullptr) {
        CVizItem* next = item->nextEnableRetry;
        item->nextEnableRetry = nullptr;
        item->isEnableRetryQueued = false;
        setEnable(item, item->enableRetryValue);
        item = next;
    }
}

void CAudioVizCollector::syncDeliveredEnables() {
    // Cleared before the items are searched, so a value published during the search raises the
    // flag again and is not lost until some later change.
    if (!m_enablesDelivered.exchange(false, std::memory_order_acq_rel)) return;
    // Items live as long as the collector: taken out under itemLock, written outside it, so
    // that no parameter lock is taken inside it.
    CSmallArray<CVizItem*> delivered;
    {
        platform::ScopedLock hold(itemLock);
        for (auto& node : items) {
            if (node.value->enableDelivered.isPending()) delivered.add(node.value);
        }
    }
    for (CVizItem* item : delivered) {
        double value = 0.0;
        bool queues = false;
        if (!item->enableDelivered.take(value, queues)) continue;
        // enableParamOf also covers items reached by remote listeners alone, whose parameter has
        // not been acquired yet.
        writeEnableLocked(enableParamOf(item), value, !queues);
    }
}

void CAudioVizCollector::update() {
    if (env != nullptr) m_clock.store(env->runningTime, std::memory_order_relaxed);
    const double now = clockNow();
    // Values left from the last run go first. Done after the new changes, a retry could put an
    // older value over a newer one.
    retryEnables();

    if (slotList != nullptr) {
        // The relaxed load keeps the usual case cheap. The flag is cleared before the rebind, so a
        // request made during it is kept for the next update.
        if (rebindFlag.load(std::memory_order_relaxed) &&
            rebindFlag.exchange(false, std::memory_order_acq_rel)) {
            rebindExportSlots();
        }
        for (int32_t g = 0; g < kGroupCount && boundCount > 0; ++g) {
            CVizSlotRecord* slot = boundSlot[g];
            if (slot == nullptr) continue;
            slot->pruneItems(now);
            CRBTree<CString, int32_t>* taken = slot->takePendingListeners();
            if (taken == nullptr) continue;
            // The registry's changes come as one sum for each name and are booked under the group
            // that owns the slot. The emptied map goes back to the slot for reuse.
            for (auto& change : *taken) applyRemoteDelta(g, change.key, change.value);
            slot->recyclePendingListeners(taken);
        }
    }

    if (pendingListeners.load(std::memory_order_relaxed) == nullptr) return;
    CSmallArray<ListenerChange>* taken = pendingListeners.exchange(nullptr, std::memory_order_acq_rel);
    if (taken == nullptr) return;
    for (const ListenerChange& change : *taken) applyDelta(change.item, change.delta);
    // Emptied, the list serves the next writer: listener changes free nothing here.
    taken->setCount(0);
    // The slot is usually empty because the writer took the spare from it, and deleting null does
    // nothing.
    delete m_spareListeners.exchange(taken, std::memory_order_acq_rel);
}

// ---- Data ----------------------------------------------------------------------------------

CAudioVizDataSpectrum* CAudioVizCollector::acquireSpectrum(int32_t bins) {
    // May return null, on any thread, if the pool is empty or its next item is too small; the
    // caller must then do without. An item that is too small is set aside for reserveSpectra to
    // delete, and the request counts as dropped.
    auto* spare = static_cast<CAudioVizDataSpectrum*>(spareSpectra.pop());
    if (spare != nullptr && spare->capacity() >= bins) return spare;
    // Growing the item's block here would take it from the heap: it waits for the UI thread.
    if (spare != nullptr && !m_smallSpectra.push(spare)) spareSpectra.push(spare);
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

void CAudioVizCollector::reserveSpectra(int32_t count, int32_t bins) {
    while (CAudioVizData* small = m_smallSpectra.pop()) delete small;
    // The audio thread pops while this pushes: the count is an estimate, which at worst makes
    // an item more or fewer this time.
    for (auto n = static_cast<int32_t>(spareSpectra.sizeEstimate()); n < count; ++n) {
        auto* spectrum = new CAudioVizDataSpectrum();
        // The pool owns an item once the push succeeds. If memory or room runs out, the item is
        // deleted here and the filling stops.
        if (!spectrum->reserve(bins) || !spareSpectra.push(spectrum)) {
            delete spectrum;
            return;
        }
    }
}

CAudioVizDataMeter* CAudioVizCollector::acquireMeter() {
    if (CAudioVizData* spare = spareMeters.pop()) return static_cast<CAudioVizDataMeter*>(spare);
    // Other threads may allocate when the pool is empty; real-time work gets null and has to skip
    // the reading.
    if (!inRealTimeWork()) return new CAudioVizDataMeter();
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

void CAudioVizCollector::stockItems() {
    reserveSpectra(kReservedSpectra, kReservedSpectrumBins);
    // The audio thread pops while this pushes: an estimate, as in reserveSpectra.
    for (auto n = spareMeters.sizeEstimate(); n < kSpareMeters; ++n) {
        auto* meter = new CAudioVizDataMeter();
        // A full pool refuses the item, which still belongs to this method then and is deleted.
        if (!spareMeters.push(meter)) {
            delete meter;
            return;
        }
    }
}

void CAudioVizCollector::prepareDataMap(DataMap& map) {
    // Items are never unlinked: the list needs no lock to read (see findItem).
    for (CVizItem* item = m_publishedItems.load(std::memory_order_acquire); item != nullptr;
         item = item->nextPublished) {
        // Gives every published item a node and a list with room, because queueData in real-time
        // work only looks nodes up and fills the room it finds. An item without a node would have
        // its data dropped there.
        CPtrArrayOf<CAudioVizData>& list = map.findOrInsert(item)->value;
        if (list.capacity() < kListRoom) list.setCapacity(kListRoom);
    }
}

void CAudioVizCollector::reserveQueue() {
    // A spare map is taken out while it is prepared (the audio thread then finds one fewer)
    // and put back into an empty slot; only this side fills the slots.
    for (std::atomic<DataMap*>& spare : spareData) {
        // Exchanged and not just read, so that queueData cannot pick up a map while its nodes are
        // being added.
        DataMap* map = spare.exchange(nullptr, std::memory_order_acq_rel);
        if (map == nullptr) map = new DataMap();
        prepareDataMap(*map);
        DataMap* empty = nullptr;
        if (!spare.compare_exchange_strong(empty, map, std::memory_order_acq_rel)) recycleDataMap(map);
    }
    stockItems();
}

// Takes ownership of data, which must not be null. Spectra and meters return to their pools; other
// kinds, and whatever a full pool refuses, are deleted.
void CAudioVizCollector::dropData(CAudioVizData* data) {
    if (data->kind == kVizSpectrum && spareSpectra.push(data)) return;
    if (data->kind == kVizMeter && spareMeters.push(data)) return;
    delete data;
}

void CAudioVizCollector::recycleDataMap(DataMap* map) {
    if (map == nullptr) return;
    for (auto& node : *map) {
        // Only the data goes; the nodes and the room in their lists stay, so the map can serve
        // real-time work again.
        for (CAudioVizData* data : node.value) dropData(data);
        node.value.setCount(0);
    }
    // The room for the items made since the map was last here, before it goes back.
    if (m_queueReserved.load(std::memory_order_acquire)) prepareDataMap(*map);
    for (std::atomic<DataMap*>& spare : spareData) {
        // Declared anew for each slot: a failed compare_exchange writes the pointer it found into
        // this variable, and the next slot would then be compared with that instead of null.
        DataMap* empty = nullptr;
        if (spare.compare_exchange_strong(empty, map, std::memory_order_acq_rel)) return;
    }
    delete map;
}

CAudioVizCollector::DataMap* CAudioVizCollector::takeDataMap(bool realTime) {
    // The pending map comes first, so that data gathers in one map until writeVizData takes it. A
    // spare starts a new one.
    if (DataMap* map = pendingData.exchange(nullptr, std::memory_order_acq_rel)) return map;
    for (std::atomic<DataMap*>& spare : spareData) {
        if (spare.load(std::memory_order_relaxed) == nullptr) continue;
        if (DataMap* map = spare.exchange(nullptr, std::memory_order_acq_rel)) return map;
    }
    return realTime ? nullptr : new DataMap();
}

void CAudioVizCollector::queueData(CVizItem* item, CAudioVizData* data) {
    if (item == nullptr || data == nullptr) {
        delete data;
        return;
    }
    // Takes ownership of data in every case: it ends in the pending map, in a pool or deleted.
    const int32_t g = data->group;
    CAudioVizData* copy = nullptr;
    CVizSlotRecord* slot = nullptr;
    if (slotList != nullptr && g >= 0 && g < kGroupCount && item->remoteTotal > 0 &&
        item->remoteCount[g] >= 1 && boundSlot[g] != nullptr) {
        slot = boundSlot[g];
        // Cloned before data enters the map: once the map is published, another thread may take it
        // and recycle data. The exporting slot's number goes on the copy, while the original is
        // marked -1 as live.
        copy = data->clone();
        copy->exportSlot = exportIndex[g];
        copy->time = 0.0;
    }
    // Real-time work queues only into the room the UI thread made (reserveQueue): no map, node
    // or list entry is made here, and data without room is dropped.
    const bool realTime = inRealTimeWork();
    DataMap* map = takeDataMap(realTime);
    // Real-time work only looks the node up, since inserting one would allocate; other threads may
    // add it.
    auto* node = map == nullptr ? nullptr : realTime ? map->find(item) : map->findOrInsert(item);
    // In real-time work the list's capacity is a limit too, so that add never has to grow it. If a
    // list has room for 4 and the general limit is 8, at most 4 are kept.
    const int32_t most = node == nullptr ? 0
                         : realTime      ? std::min(node->value.capacity(), kMaxItemsPerName)
                                         : kMaxItemsPerName;
    if (most > 0) {
        CPtrArrayOf<CAudioVizData>& list = node->value;
        if (list.count() >= most) {
            // A full list loses its oldest entry: with a limit of 3, a, b, c becomes b, c, d. The
            // order of arrival is kept, and the loss is counted.
            dropData(list[0]);
            for (int32_t i = 1; i < list.count(); ++i) list[i - 1] = list[i];
            list.setCount(list.count() - 1);
            m_dropped.fetch_add(1, std::memory_order_relaxed);
        }
        list.add(data);
        data->exportSlot = -1;
    } else {
        dropData(data);
        m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
    // Only this thread puts a map back: the slot is empty until it does.
    if (map != nullptr) pendingData.store(map, std::memory_order_release);
    // Uses the item, the copy and the group only, because data may already be gone at this point.
    if (copy != nullptr) slot->pushItem(item->name, copy, clockNow(), item->remoteCount[g]);
}

CError* CAudioVizCollector::writeEntryHead(COutputStream& stream, int32_t count, const CString& name) {
    // The count leads each entry and is at least 1 in both uses, which leaves 0 free to mark the
    // end of the packet.
    if (CError* e = stream.writeInt32(count)) return QEL_PASS(e);
    if (CError* e = stream.writeString(name)) return QEL_PASS(e);
    return nullptr;
}

// A packet is the clock as a double, then entries of count, name and records, then a count of 0.
// This instance's live data comes first, followed by what other slots hold for its listeners.
CError* CAudioVizCollector::writeVizData(COutputStream& stream) {
    DataMap* taken = pendingData.exchange(nullptr, std::memory_order_acq_rel);
    CError* err = stream.writeDouble(clockNow());
    if (taken != nullptr) {
        for (auto& node : *taken) {
            // Errors are carried in err and not returned from inside the loop, so that the map is
            // recycled below in every case. Data taken for a packet that fails is not queued
            // again.
            if (err != nullptr) break;
            if (node.value.count() == 0) continue;  // a node kept from an earlier packet
            err = writeEntryHead(stream, node.value.count(), node.key->name);
            for (int32_t i = 0; i < node.value.count() && err == nullptr; ++i)
                err = writeVizItemRecord(stream, *node.value[i]);
        }
    }
    recycleDataMap(taken);
    // The stocks for the snapshots and readings until the next packet.
    if (m_queueReserved.load(std::memory_order_acquire)) stockItems();

    if (err == nullptr && slotList != nullptr) {
        const int32_t version = slotList->getChangeCounter();
        // A changed counter means that slot names may have changed, so the collector's observers
        // are told; the names themselves travel separately through writeExportSlotNames.
        if (version != lastSeenVersion) {
            lastSeenVersion = version;
            notifyBridges(nullptr);
        }
        SlotMap* changes = nullptr;
        {
            platform::ScopedLock hold(slotListenerChangeLock);
            // The whole map is swapped out under the lock and merged after it, which keeps adding
            // and removing listeners from waiting for the merge.
            changes = pendingSlotListeners;
            pendingSlotListeners = nullptr;
        }
        if (changes != nullptr) {
            for (auto& change : *changes) {
                CSmallArray<SlotDelta>& list = slotListeners.findOrInsert(change.key)->value;
                for (const SlotDelta& delta : change.value) {
                    if (delta.delta == 0) continue;
                    int32_t found = -1;
                    for (int32_t i = 0; i < list.count(); ++i) {
                        if (list[i].slot == delta.slot) found = i;
                    }
                    if (found >= 0) {
                        // In slotListeners the delta field holds the running number of listeners.
                        // From 2, a change of -1 leaves 1; another -1 brings it to 0 and the entry
                        // is removed by moving the later ones down.
                        list[found].delta += delta.delta;
                        if (list[found].delta <= 0) {
                            for (int32_t i = found + 1; i < list.count(); ++i) list[i - 1] = list[i];
                            list.setCount(list.count() - 1);
                        }
                    } else if (delta.delta >= 1) {
                        list.add(delta);
                    }
                }
                // The key is there for certain, as findOrInsert ran for it above. Names without
                // listeners are removed so that the loop below does not visit them.
                if (list.isEmpty()) slotListeners.erase(slotListeners.find(change.key));
            }
            delete changes;
        }
        for (auto& entry : slotListeners) {
            for (const SlotDelta& listened : entry.value) {
                CVizSlotRecord* slot = slotList->slotAt(listened.slot);
                if (slot == nullptr || err != nullptr) continue;
                // The slot calls back with the items to write, and each becomes an entry of its
                // own with a count of 1. An error from the callback comes back through err, after
                // which the remaining slots are skipped.
                err = slot->deliver(entry.key, instanceNumber, [&](const CAudioVizData& data) -> CError* {
                    if (CError* e = writeEntryHead(stream, 1, entry.key)) return e;
                    return writeVizItemRecord(stream, data);
                });
            }
        }
    }
    if (err == nullptr) err = stream.writeInt32(0);
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

CError* CAudioVizCollector::writeExportSlotNames(COutputStream& stream) {
    // Without a registry a count of 0 is written, which a reader takes as an empty list of names.
    CError* err = slotList != nullptr ? slotList->writeSlotNames(stream) : stream.writeInt32(0);
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

void CAudioVizCollector::clearData() {
    // Whatever waits for the next packet goes back to the pools, and its map becomes a spare.
    recycleDataMap(pendingData.exchange(nullptr, std::memory_order_acq_rel));
    for (int32_t g = 0; g < kGroupCount && boundCount > 0; ++g) {
        CVizSlotRecord* slot = boundSlot[g];
        if (slot == nullptr) continue;
        // The slot's data is emptied under its own lock; the binding and the listener counts stay
        // as they are.
        platform::ScopedLock slotHold(slot->dataLock);
        for (auto& node : slot->items) node.value.clear();
        slot->items.clear();
    }
}

// ---- Export binding ------------------------------------------------------------------------

void CAudioVizCollector::requestRebind() { rebindFlag.store(true, std::memory_order_release); }

void CAudioVizCollector::readExportIndices(int32_t indices[kGroupCount]) {
    for (int32_t g = 0; g < kGroupCount; ++g) indices[g] = -1;
    if (exportSlotParam == nullptr) return;
    // Held while the definition and the values are read, so that all groups come from the same
    // state of the parameter.
    platform::ScopedLock hold(exportSlotParam->lock);
    const CAudioParamStorage& values = exportSlotParam->currentValues;
    for (int32_t g = 0; g < kGroupCount; ++g) {
        double value = 0.0;
        // An undefined parameter leaves the value at 0, which becomes index -1 and exports
        // nothing. Otherwise the group's first element counts, and the first default if it has
        // none.
        if (exportSlotParam->info.isDefined) {
            if (g < values.groupCount() && values.elementCount(g) >= 1) {
                value = values.element(g, 0)[0];
            } else if (values.defaults().count() > 0) {
                value = values.defaults()[0];
            }
        }
        // The parameter counts slots from 1 and uses 0 for none: 1 gives index 0, 48 gives 47, and
        // 2.6 rounds to 3 and gives 2.
        const int32_t index = roundHalfAway(value) - 1;
        // 48 slots: values outside 0..48 export nothing.
        indices[g] = (index >= 0 && index < CVizDataList::kSlotCount) ? index : -1;
    }
}

void CAudioVizCollector::rebindExportSlots() {
    if (slotList == nullptr) return;
    int32_t indices[kGroupCount];
    readExportIndices(indices);
    for (int32_t g = 0; g < kGroupCount; ++g) {
        // Groups whose slot stays the same keep their binding and their counts untouched.
        if (indices[g] == exportIndex[g]) continue;
        if (CVizSlotRecord* old = boundSlot[g]) {
            --boundCount;
            {
                // The counts hold the changes not taken yet: those are taken first, so that
                // what was added is what is taken away.
                platform::ScopedLock hold(old->listenerLock);
                if (CRBTree<CString, int32_t>* taken = old->takePendingListeners()) {
                    for (auto& change : *taken) applyRemoteDelta(g, change.key, change.value);
                    old->recyclePendingListeners(taken);
                }
                // Takes away all that this slot's listeners added. If the slot counts 3 and one of
                // them was still waiting, the group holds 2; the step above makes it 3, and this
                // one brings it to 0.
                for (auto& count : old->activeCounts) applyRemoteDelta(g, count.key, -count.value);
            }
            // Released after listenerLock is left, since the lock belongs to the record that is
            // given up.
            old->release();
            boundSlot[g] = nullptr;
        }
        exportIndex[g] = indices[g];
        if (indices[g] == -1) continue;
        CVizSlotRecord* slot = slotList->claimSlot(indices[g], instanceNumber);
        // A slot that could not be claimed leaves the group unbound: boundSlot stays null, and the
        // other methods pass over it.
        if (slot == nullptr) continue;
        boundSlot[g] = slot;
        ++boundCount;
        // The counts already hold the changes made so far: those are dropped.
        platform::ScopedLock hold(slot->listenerLock);
        if (CRBTree<CString, int32_t>* taken = slot->takePendingListeners()) slot->recyclePendingListeners(taken);
        // Starts from the full counts. With 3 listeners, one of them also still waiting, adding
        // both would give 4, so the waiting changes were thrown away first.
        for (auto& count : slot->activeCounts) applyRemoteDelta(g, count.key, count.value);
    }
}

void CAudioVizCollector::publishExportSlotNames() {
    if (slotList == nullptr) return;
    int32_t indices[kGroupCount];
    // Reads the parameter afresh instead of using exportIndex, which may lag behind until the next
    // update has rebound the slots.
    readExportIndices(indices);
    const CString instanceName =
        instanceNameParam != nullptr ? instanceNameParam->getElementString(0, 0) : CString();
    CRBTree<int32_t, CString> names;
    for (int32_t g = 0; g < kGroupCount; ++g) {
        if (indices[g] == -1) continue;
        // Builds, for example, "3: Lead (Main)" from index 2, an instance named "Lead" and a group
        // named "Main". A missing parameter leaves its part empty.
        CString name = fromInt(indices[g] + 1, 0, 10);
        append(name, ": ");
        append(name, instanceName);
        append(name, " (");
        if (groupNamesParam != nullptr) append(name, groupNamesParam->getElementString(0, g));
        append(name, ")");
        // Keyed by slot, so if two groups export to the same one, the name of the later group
        // stands.
        names.findOrInsert(indices[g])->value = name;
    }
    // Observers are told only if the registry reports a change, so publishing the same names again
    // sends nothing out.
    if (slotList->setInstanceSlotNames(names, instanceNumber)) notifyBridges(nullptr);
}

}  // namespace qel
