// Parameter collector: acquisition by name, registry offers, batch queueing and the once-per-block hand-over.
#include "Sources/Audio/Params/CAudioParamCollector.h"

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamRegistryHooks.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"

namespace qel {

// Keeps the parameters under their full names, offers them to registries and carries value changes
// from writers to bound processes once per block. Queued changes travel in one list behind an
// atomic pointer: whoever works on it swaps null in, so it has one user at a time, and the emptied
// list is kept for later writers. Each parameter keeps the records of the current block in
// `pending`, and the next block folds them into `audioValues`. A process bound in between
// therefore gets `audioValues` first and the `pending` records after them.
CObject* CAudioParamCollector::create(CClassTable* table) {
    return createObject<CAudioParamCollector>(table);
}

// `touchedParams` holds plain pointers into the nodes of `paramsByName`, so it is emptied before
// the tree is. The three list slots may be null here, which `delete` accepts.
CAudioParamCollector::~CAudioParamCollector() {
    // Observers leave before the parameters they are keyed by.
    retireSubject();
    touchedParams.destroy(0);
    paramRemaps.clear();
    registries.destroy(0);
    registryGroups.clear();
    paramsByName.clear();
    delete pendingChanges.exchange(nullptr);
    delete spareList_.exchange(nullptr);
    delete surplusList_.exchange(nullptr);
}

CError* CAudioParamCollector::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(env, CString("env"), true)) {
        // With `env` null, `batchLock` falls back to the collector's own mutex and `queueChange`
        // treats the environment as inactive.
        env = nullptr;
        return QEL_PASS_NAMED(err, fullName);
    }
    isStarted = false;
    cycle = 0;
    touchedParams.setCount(0);
    return nullptr;
}

// The mutex is chosen anew at each call. Two writers exclude each other only if both see the same
// `env`, so it must not change while changes are being queued.
platform::RecursiveMutex& CAudioParamCollector::batchLock() {
    return env != nullptr ? env->lock : fallbackBatchLock_;
}

// ---- Parameters and remaps ---------------------------------------------------------------------

CAudioParam* CAudioParamCollector::acquireParam(const CString& name) {
    platform::ScopedLock guard(collectorLock);
    auto* node = paramsByName.findOrInsert(name);
    CAudioParam* param = &node->value;
    // A null `collector` marks a node that `findOrInsert` has just made. An existing parameter
    // skips this block, so it is set up and offered here once.
    if (param->collector == nullptr) {
        // Points at the key inside the tree node, not at the caller's string, which may be gone
        // after the call.
        param->name = &node->key;
        param->collector = this;
        param->pending.setNodeStore(&nodeStore);
        // Before the start nothing is offered here, because `start` walks the whole tree. Both
        // test `isStarted` under `collectorLock`, so a parameter acquired on another thread
        // meanwhile is not missed.
        if (isStarted) offer(node->key, param);
    }
    return param;
}

// With entries a -> b and b -> c, asking for a looks up a, b and c, finds no entry for c and
// acquires c. An entry that maps a name to itself ends the chain too. With a -> b and b -> a the
// count is 2, so the walk stops after three looks and acquires b.
CAudioParam* CAudioParamCollector::acquireRemappedParam(const CString& name, bool evenUnmapped) {
    const CString* current = &name;
    // The tree must not map names in a circle; a chain longer than the table is one.
    for (int32_t steps = 0; steps <= paramRemaps.count(); ++steps) {
        const auto* entry = paramRemaps.find(*current);
        if (entry == nullptr || CString::compare(entry->value, *current) == 0) break;
        current = &entry->value;
    }
    // Compares addresses, not text: `current` leaves `name` only when an entry with a different
    // target was followed.
    if (!evenUnmapped && current == &name) return nullptr;
    return acquireParam(*current);
}

bool CAudioParamCollector::isRemapped(const CString& name) {
    const auto* entry = paramRemaps.find(name);
    return entry != nullptr && CString::compare(entry->value, name) != 0;
}

CAudioParam* CAudioParamCollector::findParam(const CString& name) {
    platform::ScopedLock guard(collectorLock);
    auto* node = paramsByName.find(name);
    return node != nullptr ? &node->value : nullptr;
}

// An existing entry is overwritten. Only later lookups see the new target; parameters already
// acquired stay as they are.
void CAudioParamCollector::setRemap(const CString& from, const CString& to) {
    paramRemaps.findOrInsert(from)->value = to;
}

// ---- Registries --------------------------------------------------------------------------------

void CAudioParamCollector::offer(const CString& name, CAudioParam* param) {
    // Enumerated registries are asked first, and the first one that accepts the parameter ends the
    // offer. Only when none accepts it do the other registries get it, and then each of them does,
    // whatever the others return.
    for (int32_t i = 0; i < registries.count(); ++i) {
        if (registries[i]->isEnumeratedRegistry() && registries[i]->offerParam(name, param)) {
            return;
        }
    }
    for (int32_t i = 0; i < registries.count(); ++i) {
        if (!registries[i]->isEnumeratedRegistry()) registries[i]->offerParam(name, param);
    }
}

void CAudioParamCollector::addRegistry(CAudioParamRegistryHooks* registry) {
    platform::ScopedLock guard(collectorLock);
    // Groups are keyed by the length of the prefix, not its text, so registries with different
    // prefixes of equal length share a group in the order they were added. Parameters that exist
    // already are not offered here.
    registryGroups.findOrInsert(registry->hierarchyPrefixText().length())->value.add(registry);
    rebuildRegistryList();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistryHooks* registry) {
    platform::ScopedLock guard(collectorLock);
    // The group is found by the prefix length as it is now, so the prefix must still have the
    // length it had in `addRegistry`.
    auto* node = registryGroups.find(registry->hierarchyPrefixText().length());
    if (node == nullptr) return;
    auto& group = node->value;
    for (int32_t i = 0; i < group.count(); ++i) {
        if (group[i] != registry) continue;
        // Later entries move down one place instead of the last one filling the gap, which keeps
        // the offer order within the group. A group left empty stays in the tree and adds nothing
        // to the list.
        for (int32_t j = i + 1; j < group.count(); ++j) group[j - 1] = group[j];
        group.setCount(group.count() - 1);
        break;
    }
    rebuildRegistryList();
}

// Walks the groups from the largest key down, so registries with longer prefixes are offered a
// parameter earlier. Prefix lengths 0, 5 and 12 give the order 12, 5, 0.
void CAudioParamCollector::rebuildRegistryList() {
    registries.setCount(0);
    for (auto* node = registryGroups.last(); node != nullptr; node = registryGroups.prev(node)) {
        for (int32_t i = 0; i < node->value.count(); ++i) registries.add(node->value[i]);
    }
}

CAudioParamRegistryHooks* CAudioParamCollector::findRegistry(const CString& name) {
    platform::ScopedLock guard(collectorLock);
    for (int32_t i = 0; i < registries.count(); ++i) {
        // A registry without an object has no name to compare and is passed over.
        CObject* object = registries[i]->registryObject();
        if (object != nullptr && CString::compare(object->fullName, name) == 0) {
            return registries[i];
        }
    }
    return nullptr;
}

void CAudioParamCollector::start() {
    CPtrArrayOf<CAudioParamRegistryHooks> starting;
    {
        platform::ScopedLock guard(collectorLock);
        if (isStarted) return;
        isStarted = true;
        for (auto* node = paramsByName.first(); node != nullptr; node = paramsByName.next(node)) {
            offer(node->key, &node->value);
        }
        // The loop below runs without the lock, while `addRegistry` or `removeRegistry` may
        // rebuild `registries`, so it works on its own list. The registries in it must stay alive
        // until the loop ends.
        starting = registries;
    }
    // Outside collectorLock: applying a preset takes the registry's locks and the members'
    // locks, and may acquire a missing parameter (collectorLock) inside them.
    for (int32_t i = 0; i < starting.count(); ++i) starting[i]->applyInitialPreset();
}

// ---- Queueing ----------------------------------------------------------------------------------

CAudioParamPendingList* CAudioParamCollector::takeEmptyList() {
    // The acquire order pairs with the exchanges at the end of `applyPendingChanges`, so the list
    // is seen as the audio thread left it after `clear`.
    CAudioParamPendingList* list = spareList_.exchange(nullptr, std::memory_order_acquire);
    if (list == nullptr) list = surplusList_.exchange(nullptr, std::memory_order_acquire);
    return list != nullptr ? list : new CAudioParamPendingList();
}

// `touchCycle` stands in for a search of the array. In cycle 7 the first call adds the parameter
// and stores 7, and further calls return at once. After the step to 8 the stored 7 no longer
// matches, so no parameter has to be reset.
void CAudioParamCollector::touch(CAudioParam* param) {
    if (param->touchCycle == cycle) return;
    touchedParams.add(param);
    param->touchCycle = cycle;
}

namespace {
// List objects are reused for later batches, so the address alone could match a mark left by an
// earlier batch; the generation is compared with it.
bool holdsRecordsOf(const CAudioParamPendingList* batch, const CAudioParam* param) {
    return param->batchMarkList == batch && param->batchMarkGeneration == batch->generation();
}
}  // namespace

// Links the records of one parameter through `nextInBatch`, apart from the queue order of the
// batch. With records R1 of p, R2 of q and R3 of p, the chain of p is R1 -> R3. The marks in the
// parameter are renewed with its first record in a batch, which drops an older chain without
// walking it.
void CAudioParamCollector::chain(const CAudioParamPendingList* batch, CAudioParam* param,
                                 CAudioParamPendingChange* record) {
    const bool holds = holdsRecordsOf(batch, param);
    if (holds && param->batchLast == record) return;  // the same record again leaves no loop
    // The record becomes the tail, so a link from an earlier chain must not stay in it.
    record->nextInBatch = nullptr;
    if (holds) {
        param->batchLast->nextInBatch = record;
    } else {
        param->batchMarkList = batch;
        param->batchMarkGeneration = batch->generation();
        param->batchFirst = record;
    }
    param->batchLast = record;
}

// The mark is tested first because `batchFirst` may still point at a record of an earlier batch;
// it is read only when the mark fits this one.
bool CAudioParamCollector::merged(const CAudioParamPendingList* batch, const CAudioParam* param,
                                  const CAudioParamChange& change, double timeStamp) {
    return holdsRecordsOf(batch, param) &&
           CAudioParamPendingList::tryMergeInChain(param->batchFirst, change, timeStamp);
}

// A parameter with 3 held bindings reserves 1 + 2 * 3 = 7 nodes per record. The batch sums these
// up, so that `applyPendingChanges` can report the whole amount to the node store at once.
void CAudioParamCollector::reserveFor(CAudioParamPendingList* batch, const CAudioParam* param) {
    const int64_t nodes = 1 + 2 * static_cast<int64_t>(param->bindings.heldCount());
    batch->reservedNodes += nodes;
    nodeStore.reserve(nodes);
}

void CAudioParamCollector::queueChange(CAudioParam* param, const CAudioParamChange& change,
                                       bool isImmediate, double timeStamp) {
    if (!isImmediate) {
        platform::ScopedLock guard(batchLock());
        CAudioParamPendingList* batch = pendingChanges.exchange(nullptr, std::memory_order_acquire);
        if (batch == nullptr) batch = takeEmptyList();
        const bool active = env != nullptr && env->isActive;
        // While the environment is active each change goes to `add` as its own, with its own time
        // stamp. While it is inactive a change is first tried against the parameter's records
        // already in the batch.
        if (active || !merged(batch, param, change, timeStamp)) {
            if (CAudioParamPendingChange* record = batch->add(param, change, timeStamp)) {
                reserveFor(batch, param);
                chain(batch, param, record);
            }
        }
        // The slot is still null here: other writers wait for the lock, and the block start puts
        // nothing into it. The store therefore overwrites no list, and its release order makes the
        // new records visible to the audio thread.
        pendingChanges.store(batch, std::memory_order_release);
        return;
    }
    CAudioParamPendingChange* record = param->pending.add(param, change, timeStamp);
    if (record == nullptr) return;
    // Without this the next `applyPendingChanges` would not visit the parameter, and its record
    // would neither reach `audioValues` nor leave `pending`.
    touch(param);
    for (CAudioParamBinding* b = param->bindings.first(); b != nullptr; b = b->next) {
        if (!b->matches(record->change)) continue;
        if (b->processChanges->append(record)) *b->changedFlag = 1;
    }
}

void CAudioParamCollector::queueChanges(CAudioParamPendingList*& list) {
    if (list == nullptr) return;
    platform::ScopedLock guard(batchLock());
    CAudioParamPendingList* batch = pendingChanges.exchange(nullptr, std::memory_order_acquire);
    // Without a batch the records go as they are into a list of the collector's own, so that
    // the only lists the block start hands back are those kept for the writers.
    const bool fresh = batch == nullptr;
    if (fresh) batch = takeEmptyList();
    const bool active = env != nullptr && env->isActive;
    for (const auto* node = list->head(); node != nullptr; node = node->next) {
        CAudioParamPendingChange* record = node->record;
        // The listener is stored as an untyped pointer and the cast checks nothing, so every
        // record in the list must have been queued for a `CAudioParam`.
        auto* param = static_cast<CAudioParam*>(const_cast<void*>(record->listener));
        if (!fresh && !active && merged(batch, param, record->change, record->timeStamp)) continue;
        // The record itself is appended, not a copy, so it is shared with the caller's list.
        if (batch->append(record)) {
            reserveFor(batch, param);
            chain(batch, param, record);
        }
    }
    pendingChanges.store(batch, std::memory_order_release);
}

// ---- Audio side --------------------------------------------------------------------------------

CAudioParamBinding* CAudioParamCollector::addBinding(CAudioParam* param,
                                                     CAudioParamPendingList* processChanges,
                                                     CAudioParamStorage* processValues,
                                                     uint8_t* changedFlag, int32_t group,
                                                     int32_t element, bool queueValues) {
    // Must come before `sendCurrentValues`, which may put the first records into this queue.
    processChanges->setNodeStore(&nodeStore);
    CAudioParamBinding* binding = param->bindings.acquire();
    binding->param = param;
    binding->processChanges = processChanges;
    binding->processValues = processValues;
    binding->changedFlag = changedFlag;
    binding->group = group;
    binding->element = element;

    sendCurrentValues(binding, queueValues);
    return binding;
}

// Hands out older state first: `audioValues` holds what earlier blocks folded in, `pending` what
// came after. In the other order old values would cover newer ones. With three groups, a binding
// to group -1 gets changes for 0, 1 and 2, one to group 2 gets that alone, and one to group 5 gets
// no initial change. The values and items passed to `initial` point into `audioValues`, so they
// hold only as long as that storage is unchanged.
template <class Initial, class Pending>
void CAudioParamCollector::forEachCurrentChange(const CAudioParamBinding* binding,
                                                Initial&& initial, Pending&& pending) {
    const CAudioParamStorage& audio = binding->param->audioValues;
    if (audio.isSetUp()) {
        auto initialOf = [&](int32_t g) {
            CAudioParamChange c;
            c.group = g;
            c.first = 0;
            c.count = audio.elementCount(g);
            c.truncate = true;
            c.source = this;
            c.format = audio.format();
            c.values = c.count > 0 ? audio.groupValues(g) : nullptr;
            c.items = &audio.items();
            initial(c);
        };
        if (binding->group == -1) {
            for (int32_t g = 0; g < audio.groupCount(); ++g) initialOf(g);
        } else if (binding->group >= 0 && binding->group < audio.groupCount()) {
            initialOf(binding->group);
        }
    }
    for (const auto* node = binding->param->pending.head(); node != nullptr; node = node->next) {
        if (binding->matches(node->record->change)) pending(node->record);
    }
}

void CAudioParamCollector::sendCurrentValues(CAudioParamBinding* binding, bool queueValues) {
    const CAudioParamStorage& audio = binding->param->audioValues;
    // When `audioValues` is not set up, the process's storage keeps the format it has;
    // `reattachBinding` relies on this.
    if (audio.isSetUp()) {
        binding->processValues->setFormat(audio.format());
        binding->processValues->setDefaults(audio.defaults(), audio.items());
        // The process's storage gets the room the audio side has (made outside real-time work
        // when the binding is made; a process linked in again on the audio thread has it
        // still), so that its values and the changes after them grow nothing there.
        for (int32_t g = 0; g < audio.roomGroupCount(); ++g) {
            if (binding->group == -1 || binding->group == g || audio.format().isSingleGroup)
                binding->processValues->reserveRoom(g, audio.roomOf(g));
        }
    }
    if (!queueValues) return;
    forEachCurrentChange(
        binding,
        [&](const CAudioParamChange& c) {
            if (binding->processChanges->add(binding->param, c, -1.0) != nullptr) *binding->changedFlag = 1;
        },
        [&](CAudioParamPendingChange* record) {
            if (binding->processChanges->append(record)) *binding->changedFlag = 1;
        });
}

// Uses the same walk as `sendCurrentValues`, so the storage ends up with the changes a queue would
// have delivered. Neither the binding's queue nor its flag byte is touched.
void CAudioParamCollector::applyCurrentValues(const CAudioParamBinding* binding,
                                              CAudioParamStorage& storage) {
    forEachCurrentChange(
        binding, [&](const CAudioParamChange& c) { storage.applyChange(c); },
        [&](CAudioParamPendingChange* record) { storage.applyChange(record->change); });
}

void CAudioParamCollector::reattachBinding(CAudioParamBinding* binding) {
    CAudioParam* param = binding->param;
    param->bindings.attach(binding);
    // `sendCurrentValues` passes on no format while `audioValues` is not set up, so the storage is
    // prepared from the parameter's definition before any pending record is sent.
    if (param->info.isDefined && !param->audioValues.isSetUp())
        binding->processValues->setup(param->info, binding->group, binding->element);
    sendCurrentValues(binding);
}

void CAudioParamCollector::applyPendingChanges(double blockTime) {
    // Immediate changes made on this thread since the last block (touched parameters) are
    // folded in even when no batch came: their lists would otherwise only grow.
    CAudioParamPendingList* batch = nullptr;
    // The relaxed load only spares the exchange when nothing waits. A writer may take the list
    // between the two steps, so `batch` can still be null afterwards.
    if (pendingChanges.load(std::memory_order_relaxed) != nullptr) {
        batch = pendingChanges.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (batch == nullptr && touchedParams.count() == 0) return;

    // What the processes were given with the previous batch becomes the audio-side state.
    for (int32_t i = 0; i < touchedParams.count(); ++i) {
        CAudioParam* param = touchedParams[i];
        for (const auto* node = param->pending.head(); node != nullptr; node = node->next) {
            param->audioValues.applyChange(node->record->change);
        }
        param->pending.clear();
    }
    touchedParams.setCount(0);
    // Has to stand between the fold and the batch loop. With the old number `touch` would take the
    // parameters just folded as still listed, and their new records would miss the next fold.
    ++cycle;
    if (batch == nullptr) return;

    for (const auto* node = batch->head(); node != nullptr; node = node->next) {
        CAudioParamPendingChange* record = node->record;
        // Queued stamps are relative to the block that picks them up: 0.002 with a block time of
        // 1.5 becomes 1.502. Immediate changes do not pass through here and keep the stamp they
        // were given.
        record->timeStamp += blockTime;
        auto* param = static_cast<CAudioParam*>(const_cast<void*>(record->listener));
        param->pending.append(record);
        // Lists the parameter for the fold at the next block; until then its records stay in
        // `pending`, where a new binding finds them.
        touch(param);
        for (CAudioParamBinding* b = param->bindings.first(); b != nullptr; b = b->next) {
            if (!b->matches(record->change)) continue;
            if (b->processChanges->append(record)) *b->changedFlag = 1;
        }
    }

    nodeStore.handedOver(batch->reservedNodes);
    // The list object is reused, so a sum left in it would be reported again with the next batch.
    batch->reservedNodes = 0;
    // The emptied list (nodes kept) serves the next batch, so steady state allocates nothing.
    // A writer that found no kept list while this one was out made another: it waits in the
    // second place. Writers take a list only while none is pending, so at most three exist
    // and the audio thread frees none.
    batch->clear();
    // If the first slot is empty, the list goes there and nothing is displaced. If it holds list
    // A, A moves to the second slot, and only a list found there would reach the `delete`.
    CAudioParamPendingList* displaced = spareList_.exchange(batch, std::memory_order_acq_rel);
    if (displaced != nullptr) displaced = surplusList_.exchange(displaced, std::memory_order_acq_rel);
    delete displaced;
}

}  // namespace qel
