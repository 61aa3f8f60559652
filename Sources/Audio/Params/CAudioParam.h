// The shared runtime parameter of an instance: values per group and element, change delivery, observers.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioParamBinding.h"
#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioParamInfo.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Core/CBridgeBase.h"
#include "Sources/Core/CSeqLockValue.h"
#include "Sources/Core/CSmallArray.h"
#include "Sources/Core/CString.h"

namespace qel {

class CAudioParam;
class CAudioParamCollector;
class CAudioParamConverter;
struct CAudioParamDecodedBlock;
class CAudioParamFilter;
class CAudioParamRegistryHooks;
class CAudioParamUndoRecorder;
class CByteBuffer;
class CError;

// What observers of a parameter receive from the collector's subject. origin is the change's
// source, key the parameter's address (the link key observers attach under: setTarget(collector,
// param)). Observers never call the host: they add deferred calls to lockContext.
struct CAudioParamNotify : CBridgeNotification {
    const void* sourceObject = nullptr;
    CAudioParam* param = nullptr;
    const CAudioParamChange* change = nullptr;
    CAudioParamLock* lockContext = nullptr;
};

// What a writer on the graph thread needs of the definition to address one component-0 value
// without the parameter's lock: the format changes carry and component 0's converter and limits
// (all that CAudioParamConverter's conversions read of the info).
struct CAudioParamDefView {
    bool isDefined = false;
    CAudioParamFormat format;
    const CAudioParamConverter* converter = nullptr;  // shared tree; null without converters
    double minValue = 0.0;
    double maxValue = 0.0;
};

// The single holder of one named parameter of an instance. Created and owned by the collector
// (constructed inside its map entry, so its address never changes); not a tree object.
//
// Every write is one operation under `lock`: the values change (recorded in the open undo
// step), the change is queued for the audio side, the selector registry and the observers are
// told, and host calls that result run only after the outermost parameter lock is released
// (CAudioParamLock). Operations take an optional outer lock state ("lock") and a change
// context; nested operations share the outermost state.
//
// Lock order: `lock`, then the environment lock (queueing), the selector registry's locks,
// the collector subject's lock with each observer's lock inside it, then the other parameters
// of a filter. `dependentsLock` is taken alone and each dependent's lock inside it.
//
// Threads: writes from any thread; definedView is written by setDef under `lock` and read
// from any thread without it; audioValues, pending, touchCycle and bindings belong to the
// thread that runs or builds the graph (the collector's hand-over) and take no lock.
class CAudioParam {
public:
    static constexpr int32_t kWholeSet = CAudioParamChange::kWholeSet;

    CAudioParam() = default;
    CAudioParam(const CAudioParam&) = delete;
    CAudioParam& operator=(const CAudioParam&) = delete;
    // Drops the references of the records still pending; storages cleared.
    ~CAudioParam();

    // Applies one change: group extension, undo record, audio-side queue, selector registry,
    // observers, filters.
    void setValues(const CAudioParamChange& change, CAudioParamLock* lock,
                   const CAudioParamApplyContext& context);
    // Adopts a definition; an equal one (name, element size, data type) changes nothing.
    // Otherwise the version rises by one and both storages take the new defaults (no undo).
    void setDef(const CAudioParamInfo& def, CAudioParamLock* lock,
                const CAudioParamApplyContext& context);
    // Sets one element of a string parameter (outermost lock); other parameters ignore it.
    void setElementString(int32_t group, int32_t element, const CString& text,
                          const void* source, CAudioParamUndoRecorder* undoData,
                          CAudioParamPendingList* pendingList);
    // Text of one element of a string parameter; empty for others and undefined ones.
    CString getElementString(int32_t group, int32_t element);
    // Back to defaultValues: group/element -1 = all; fromFirst takes default 0/0 for an element.
    void resetToDefaults(int32_t group, int32_t element, CAudioParamLock* lock,
                         const CAudioParamApplyContext& context, bool fromFirst);
    // Back to the element defaults of currentValues (group 9999: the whole set).
    void resetToElementDefaults(int32_t group, int32_t element, bool lastElement,
                                CAudioParamLock* lock, const CAudioParamApplyContext& context);
    // Loads a value block (stream string name, storage data set) into the current values, or
    // into defaultValues when asDefaults (nothing announced then). decoded, for the load of a
    // group or an element (group not -1, not asDefaults) of a block that never changes: keeps
    // the block's data set as read, so that a later load of the same block for the same
    // definition of this parameter does not read it again.
    CError* loadElements(const CByteBuffer& block, CAudioParamLock* lock, bool asDefaults,
                         const CAudioParamApplyContext& context, int32_t group, int32_t element,
                         bool lastElement, CAudioParamDecodedBlock* decoded = nullptr);
    // Fills block with the definition name (minus prefixLength characters) and the storage data
    // set of the current values (group -1: all). Write failures go to the debug log.
    void saveElements(CByteBuffer& block, CAudioParamLock* lock, int32_t group,
                      int32_t prefixLength);
    // Sets every text dependent whose element 0 of group is not exactly "User" to "User".
    void setDependentsUser(int32_t group, CAudioParamUndoRecorder* undoData);
    // Used by CAudioParamFilter::attach only: appends the filter and feeds it the current state.
    void addFilter(CAudioParamFilter* filter, double timeStamp);

    // Graph thread: the audio side holds, or has been handed, values of this format, so that a
    // change of it queued now reaches the processes after the definition that made the format.
    bool isFormatOnAudioSide(const CAudioParamFormat& format) const;
    // Graph thread while the graph does not run (an activation): audioValues and the storages
    // of the bound processes that take group g get room for `elements` elements in it, so that
    // changes up to that element (a host's automation) grow nothing on the audio thread.
    void reserveAudioRoom(int32_t g, int32_t elements);

    const CString& getName() const { return name != nullptr ? *name : CString::sharedEmpty(); }

    // ---- Fields ------------------------------------------------------------------------------
    platform::RecursiveMutex lock;          // guards every field below except dependents
    CAudioParamCollector* collector = nullptr;
    CAudioParamInfo info;                   // undefined until setDef
    CSeqLockValue<CAudioParamDefView> definedView;  // info's view, read without the lock
    const CString* name = nullptr;          // the collector's map key
    CAudioParamStorage currentValues;
    CAudioParamStorage defaultValues;
    CPtrArrayOf<CAudioParamFilter> filters; // not owned
    CAudioParamBindingPool bindings;        // graph thread
    CAudioParamStorage audioValues;         // graph thread: values as delivered
    CAudioParamPendingList pending;         // graph thread: handed over, not yet folded in
    int32_t touchCycle = 0;                 // graph thread
    // The collector's batch that a record of this parameter last went into, that batch's
    // generation then (see CAudioParamPendingList::generation), and the first and last record
    // of this parameter there (chained by nextInBatch): while list and generation are the
    // batch's now, they are this parameter's records in the batch; else it holds none of them.
    // The collector's batch lock guards them.
    const CAudioParamPendingList* batchMarkList = nullptr;
    uint64_t batchMarkGeneration = 0;
    CAudioParamPendingChange* batchFirst = nullptr;
    CAudioParamPendingChange* batchLast = nullptr;
    CAudioParamRegistryHooks* selectorRegistry = nullptr;
    platform::RecursiveMutex dependentsLock;  // guards dependents
    CPtrArrayOf<CAudioParam> dependents;      // not owned

private:
    // setValues steps 4, (5,) 6 and 7 for a change already applied to currentValues.
    void announce(const CAudioParamChange& change, CAudioParamLock& state,
                  const CAudioParamApplyContext& context, bool toSelector);
    // Text of element e of group g of currentValues (element defaults when missing), under lock.
    CString elementStringLocked(int32_t group, int32_t element);
    // The part of loadElements after a group or element load has read the block's data set
    // into scratch (clamped): scratch's group 0 into group g from element e on.
    void applyLoadedElements(const CAudioParamStorage& scratch, CAudioParamLock& state,
                             const CAudioParamApplyContext& context, int32_t group,
                             int32_t element, bool lastElement);
};

}  // namespace qel
