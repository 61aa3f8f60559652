// Runtime parameter: applying, resetting, loading and saving values under the parameter lock, and announcing changes.
#include "Sources/Audio/Params/CAudioParam.h"

#include <algorithm>

#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamData.h"
#include "Sources/Audio/Params/CAudioParamDecodedPreset.h"
#include "Sources/Audio/Params/CAudioParamFilter.h"
#include "Sources/Audio/Params/CAudioParamRegistryHooks.h"
#include "Sources/Audio/Params/CAudioParamUndoRecorder.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// A change built by the parameter itself: its own values and, for non-numeric data, its own
// item set. Elements are copied in (items cloned), so the change never points into a storage
// it is applied to (a whole-set change frees the storage's defaults and items first). Up to 16
// doubles stay inline.
class COwnChange {
public:
    explicit COwnChange(const CAudioParamFormat& format) : format_(format) {}

    // Appends one element: esize doubles from src (null: zeros / an empty item), whose keys
    // name items of srcItems when the format is not numeric.
    void addElement(const double* src, const CAudioParamData* srcItems) {
        // Non-numeric data takes one double per element, the item key, whatever esize says. For
        // numeric data an esize below 1 counts as 1, which also keeps the division in count()
        // valid.
        const int32_t esize = format_.isNumeric() ? std::max(format_.esize, 1) : 1;
        const int32_t at = values_.count();
        values_.setCount(at + esize);
        if (format_.isNumeric()) {
            for (int32_t j = 0; j < esize; ++j) values_[at + j] = src != nullptr ? src[j] : 0.0;
            return;
        }
        // Stands in when the caller has no item set, so the copy below has a set to look in and
        // yields an empty item.
        static const CAudioParamData kNoItems;
        const int32_t key = CAudioParamData::keyOf(src != nullptr ? src[0] : 0.0);
        // The stored value is the key of the copy inside items_, not the source's key, which has a
        // meaning only together with srcItems.
        values_[at] = items_.copyItemOrEmpty(key, srcItems != nullptr ? *srcItems : kNoItems,
                                             format_.dtype);
        ++count_;
    }

    // Numeric data derives its count from the values: 6 doubles with an esize of 3 are 2 elements.
    // Non-numeric data is counted in addElement.
    int32_t count() const {
        return format_.isNumeric() ? values_.count() / std::max(format_.esize, 1) : count_;
    }

    // The change points into this object's values and items, so the object must outlive each use
    // of the change and must not gain elements meanwhile.
    CAudioParamChange make(int32_t group, int32_t first, bool truncate, const void* source) const {
        CAudioParamChange c;
        c.group = group;
        c.first = first;
        c.count = count();
        c.truncate = truncate;
        c.source = source;
        c.format = format_;
        c.values = values_.data();
        c.items = &items_;
        return c;
    }

private:
    CAudioParamFormat format_;
    CAudioParamValueList values_;
    CAudioParamData items_;
    // Stays 0 for numeric data, because addElement returns before raising it.
    int32_t count_ = 0;
};

// Doubles per element, the stride for walking a value list; the same rule as in
// COwnChange::addElement.
int32_t elementSize(const CAudioParamFormat& format) {
    return format.isNumeric() ? std::max(format.esize, 1) : 1;
}

}  // namespace

CAudioParam::~CAudioParam() {
    // Members go in reverse order: dependents, pending (each record loses one reference),
    // audioValues, bindings, filters, defaultValues, currentValues, info, the locks.
}

// ---- Writing ---------------------------------------------------------------------------------

void CAudioParam::setValues(const CAudioParamChange& c, CAudioParamLock* outer,
                            const CAudioParamApplyContext& context) {
    // Nesting under the caller's lock state keeps the deferred calls back until the outermost
    // state leaves. Every change to currentValues except a full block load passes through this
    // method, so undo recording and announcing happen here.
    CAudioParamLock state;
    state.enter(lock, outer);

    // Group extension: a change that starts past the group's end becomes one change from the
    // end on, the gap filled with element defaults. Only for values the storage would take.
    if (c.group != kWholeSet && CAudioParamStorage::isWithinLimits(c) &&
        currentValues.isSetUp() && currentValues.format() == c.format) {
        // With 2 elements present and a change of 1 element at first = 5, the extended change
        // starts at 2 and holds 4 elements: defaults for 2, 3 and 4, then the new one. A change at
        // first = 2 is a plain append and is not extended.
        const int32_t n = currentValues.elementCount(c.group);
        if (n < c.first) {
            COwnChange extended(c.format);
            for (int32_t i = n; i < c.first; ++i) {
                // An element without a default comes back as null and is added as zeros or an
                // empty item.
                extended.addElement(currentValues.defaultElement(i), &currentValues.items());
            }
            const int32_t esize = elementSize(c.format);
            for (int32_t k = 0; k < c.count; ++k) {
                extended.addElement(c.values != nullptr ? c.values + k * esize : nullptr, c.items);
            }
            // The nested call starts exactly at the group's end, so it does not extend again. Undo
            // and observers get one change that covers the gap too; recording or announcing here
            // as well would double it.
            setValues(extended.make(c.group, n, c.truncate, c.source), &state, context);
            state.leave();
            return;
        }
    }

    if (context.undoData != nullptr && !info.isUndoDisabled) {
        // The old values must be recorded before applyChange overwrites them and the new ones
        // after it, as both are read from currentValues.
        context.undoData->recordOldValues(getName(), c.group, currentValues, false);
        currentValues.applyChange(c);
        context.undoData->recordNewValues(getName(), c.group, currentValues, false);
    } else {
        currentValues.applyChange(c);
    }
    // Comes after the change is applied, so an observer that reads the parameter back finds the
    // state that c led to.
    announce(c, state, context, true);
    state.leave();
}

bool CAudioParam::isFormatOnAudioSide(const CAudioParamFormat& format) const {
    // The last whole set handed over decides, else what the audio side holds.
    const CAudioParamChange* lastWholeSet = nullptr;
    // The list is walked to its end, so a later whole set replaces an earlier one. If the audio
    // side holds format A and a whole set of format B is still pending, B is the answer: it will
    // be in place before anything queued now arrives.
    for (const auto* node = pending.head(); node != nullptr; node = node->next) {
        if (node->record->change.group == kWholeSet) lastWholeSet = &node->record->change;
    }
    if (lastWholeSet != nullptr) return lastWholeSet->format == format;
    return audioValues.isSetUp() && audioValues.format() == format;
}

void CAudioParam::reserveAudioRoom(int32_t g, int32_t elements) {
    audioValues.reserveRoom(g, elements);
    for (CAudioParamBinding* b = bindings.first(); b != nullptr; b = b->next) {
        // A binding to group -1 takes part for any g, and with a single-group format the binding's
        // own group number does not matter.
        if (b->group == -1 || b->group == g || audioValues.format().isSingleGroup)
            b->processValues->reserveRoom(g, elements);
    }
}

// Passes on a change that currentValues already holds: first towards the audio side, then to the
// selector registry, the bridges and the filters. The caller holds the parameter lock through
// state, which is handed on so that receivers can nest under it.
void CAudioParam::announce(const CAudioParamChange& c, CAudioParamLock& state,
                           const CAudioParamApplyContext& context, bool toSelector) {
    // A pending list takes precedence: the change is collected there and not queued as well.
    // Without a list, a change marked isDelivered is not queued, yet the observers below still
    // hear of it.
    if (context.pendingList != nullptr) {
        context.pendingList->add(this, c, context.timeStamp);
    } else if (collector != nullptr && !context.isDelivered) {
        collector->queueChange(this, c, context.isImmediate, context.timeStamp);
    }
    // toSelector is false just for the groups that a full block load removed.
    if (toSelector && selectorRegistry != nullptr) {
        selectorRegistry->onEnumParamChanged(c, context);
    }
    if (collector != nullptr) {
        // The notification lives on the stack and points to c and state, so its pointers hold only
        // while notifyBridges runs.
        CAudioParamNotify notify;
        notify.origin = c.source;
        notify.key = static_cast<int64_t>(reinterpret_cast<std::intptr_t>(this));
        notify.sourceObject = c.source;
        notify.param = this;
        notify.change = &c;
        notify.lockContext = &state;
        collector->notifyBridges(&notify);
    }
    for (int32_t i = 0; i < filters.count(); ++i) {
        filters[i]->onParamChange(this, c, &state, context);
    }
}

void CAudioParam::setDef(const CAudioParamInfo& def, CAudioParamLock* outer,
                         const CAudioParamApplyContext& context) {
    CAudioParamLock state;
    state.enter(lock, outer);
    // Name, element size and data type decide whether the definition is the same. If they match,
    // the call leaves current values, defaults and defVersion as they are, so setting a definition
    // again does not reset the parameter.
    if (info.isDefined && info.name == def.name && info.format.esize == def.format.esize &&
        info.format.dtype == def.format.dtype) {
        state.leave();
        return;
    }
    // Taken before info is overwritten, since the assignment would bring in def's own version.
    // Going from 3 to 4 makes a block decoded under version 3 fail the comparison in loadElements.
    const int32_t version = info.format.defVersion + 1;
    info = def;
    info.format.defVersion = version;
    info.isDefined = true;
    CAudioParamDefView view;
    view.isDefined = true;
    view.format = info.format;
    if (!info.converters.isEmpty()) view.converter = info.converters[0];
    if (!info.minValues.isEmpty()) view.minValue = info.minValues[0];
    if (!info.maxValues.isEmpty()) view.maxValue = info.maxValues[0];
    // Stored once, after all fields are filled in, so the view goes out as a whole. An empty
    // converter or limit list leaves that field at the view's initial value.
    definedView.store(view);

    // Cleared first so that a definition without a usable registry does not keep the previous one.
    // The lookup precedes the default values below because announcing them already reaches the
    // registry.
    selectorRegistry = nullptr;
    if (!info.registryName.isEmpty() && info.format.esize == 1 && info.format.isNumeric() &&
        collector != nullptr) {
        selectorRegistry =
            dynamic_cast<CAudioParamRegistryHooks*>(collector->findObject(info.registryName));
    }

    // Keeps the caller's pending list and timing but drops the undo recorder, so the values set by
    // a definition do not become an undo step.
    const CAudioParamApplyContext noUndo{nullptr, context.pendingList, context.isImmediate,
                                         context.timeStamp};
    const int32_t esize = elementSize(info.format);
    for (int32_t i = 0; i < info.defGroupCount(); ++i) {
        const CAudioParamValueList& values = info.defGroup(i);
        CAudioParamChange c;
        // Group 0 goes out as the whole set, which replaces the old defaults and items; the later
        // groups are then laid on top. Three default groups are sent as kWholeSet, 1, 2. In
        // another order the whole set would wipe what came before it.
        c.group = i == 0 ? kWholeSet : i;
        c.first = 0;
        c.count = values.count() / esize;
        c.truncate = true;
        c.source = this;
        c.format = info.format;
        c.values = values.data();
        c.items = &info.items;
        setValues(c, &state, noUndo);
        // The same change also builds the copy that resetToDefaults reads. It is applied directly,
        // without undo or announcement.
        defaultValues.applyChange(c);
    }
    state.leave();
}

void CAudioParam::setElementString(int32_t group, int32_t element, const CString& text,
                                   const void* source, CAudioParamUndoRecorder* undoData,
                                   CAudioParamPendingList* pendingList) {
    CAudioParamLock state;
    state.enter(lock, nullptr);
    if (info.isDefined && info.format.dtype == kParamDataString) {
        // The item set and the key are locals that the change points to; they last until setValues
        // has returned. The key is valid only in this set.
        CAudioParamData items;
        const double key = items.addString(text);
        CAudioParamChange c;
        c.group = group;
        c.first = element;
        c.count = 1;
        c.truncate = false;
        c.source = source;
        c.format = info.format;
        c.values = &key;
        c.items = &items;
        // An element past the group's end is allowed: setValues fills the gap before it with
        // defaults.
        setValues(c, &state, CAudioParamApplyContext{undoData, pendingList, false, 0.0});
    }
    state.leave();
}

CString CAudioParam::getElementString(int32_t group, int32_t element) {
    platform::ScopedLock guard(lock);
    return elementStringLocked(group, element);
}

// The caller holds the lock. Used by getElementString and by setDependentsUser, which has already
// entered the dependent's lock.
CString CAudioParam::elementStringLocked(int32_t group, int32_t element) {
    if (!info.isDefined || info.format.dtype != kParamDataString) return CString();
    // A missing element is not an error: it is looked up with the key of 0.0.
    const double* value = currentValues.isSetUp() ? currentValues.element(group, element) : nullptr;
    const int32_t key = CAudioParamData::keyOf(value != nullptr ? *value : 0.0);
    return CString(currentValues.items().getString(key));
}

// ---- Resets ------------------------------------------------------------------------------------

void CAudioParam::resetToDefaults(int32_t g, int32_t e, CAudioParamLock* outer,
                                  const CAudioParamApplyContext& context, bool fromFirst) {
    // A negative g resets all groups, a negative e the whole group g, otherwise the single element
    // e. A group number at or past the current group count is ignored.
    CAudioParamLock state;
    state.enter(lock, outer);
    if (!info.isDefined || (g >= 0 && g >= currentValues.groupCount())) {
        state.leave();
        return;
    }

    // Group i back to the defaults' group i; a group the defaults lack is emptied.
    auto resetGroup = [&](int32_t i) {
        const bool has = defaultValues.isSetUp() && i < defaultValues.groupCount();
        COwnChange change(has ? defaultValues.format() : currentValues.format());
        if (has) {
            const int32_t esize = elementSize(defaultValues.format());
            const double* values = defaultValues.groupValues(i);
            for (int32_t k = 0; k < defaultValues.elementCount(i); ++k) {
                change.addElement(values + k * esize, &defaultValues.items());
            }
        }
        // Without default values the change holds no elements, and truncating from element 0 then
        // empties the group.
        setValues(change.make(i, 0, true, this), &state, context);
    };

    if (g < 0) {
        // The larger count covers both directions. With 5 current groups and 2 default groups,
        // groups 0 and 1 get their defaults and 2 to 4 are emptied; with 2 and 4, groups 2 and 3
        // are set from the defaults as well.
        const int32_t groups = std::max(currentValues.groupCount(),
                                        defaultValues.isSetUp() ? defaultValues.groupCount() : 0);
        for (int32_t i = 0; i < groups; ++i) resetGroup(i);
    } else if (e < 0) {
        resetGroup(g);
    } else {
        // Missing elements before e first, each from its element default.
        for (int32_t k = currentValues.elementCount(g); k < e; k = currentValues.elementCount(g)) {
            const double* def = currentValues.defaultElement(k);
            if (def == nullptr) break;
            COwnChange change(currentValues.format());
            change.addElement(def, &currentValues.items());
            setValues(change.make(g, k, false, this), &state, context);
            if (currentValues.elementCount(g) <= k) break;  // refused: do not loop
        }
        // With fromFirst, element 0 of default group 0 serves as the model for whichever element
        // is being reset.
        const int32_t gd = fromFirst ? 0 : g;
        const int32_t ed = fromFirst ? 0 : e;
        // The stored defaults come first, then the element default of e. If neither exists, the
        // element stays as it is.
        if (defaultValues.isSetUp() && ed < defaultValues.elementCount(gd)) {
            COwnChange change(defaultValues.format());
            change.addElement(defaultValues.element(gd, ed), &defaultValues.items());
            setValues(change.make(g, e, false, this), &state, context);
        } else if (const double* def = currentValues.defaultElement(e)) {
            COwnChange change(currentValues.format());
            change.addElement(def, &currentValues.items());
            setValues(change.make(g, e, false, this), &state, context);
        }
    }
    state.leave();
}

// Works from the element defaults held in currentValues and, for the whole set, from the
// definition's default group 0. The case is chosen by g and e, where e = -1 means the entire
// group.
void CAudioParam::resetToElementDefaults(int32_t g, int32_t e, bool lastElement,
                                         CAudioParamLock* outer,
                                         const CAudioParamApplyContext& context) {
    CAudioParamLock state;
    state.enter(lock, outer);
    const CAudioParamFormat format = currentValues.format();
    // Format and row count are read before any change, since a whole-set change replaces the
    // element defaults they describe.
    const int32_t rows = currentValues.defaultElementCount();

    // All element defaults (rows), copied so that a whole-set change may replace them.
    auto addRows = [&](COwnChange& change) {
        for (int32_t i = 0; i < rows; ++i) {
            change.addElement(currentValues.defaultElement(i), &currentValues.items());
        }
    };
    // Element i of the definition's default group 0 (element 0 when that group is shorter).
    auto addInfoDefault = [&](COwnChange& change, int32_t i) {
        if (info.defGroupCount() == 0) return false;
        const CAudioParamValueList& list = info.defGroup(0);
        const int32_t esize = elementSize(info.format);
        const int32_t n = list.count() / esize;
        if (n == 0) return false;
        // With 2 elements in the list, i = 1 takes the second and i = 5 falls back to the first.
        // False means the definition has nothing to offer, and the callers then make no change.
        change.addElement(list.data() + (i < n ? i : 0) * esize, &info.items);
        return true;
    };

    if (g < 0) {
        COwnChange group0(format);
        addRows(group0);
        setValues(group0.make(0, 0, true, this), &state, context);
        for (int32_t i = 1; i < currentValues.groupCount(); ++i) {
            // The empty temporary lives until the end of the full statement, so the change stays
            // valid throughout setValues. Groups other than 0 end up empty.
            setValues(COwnChange(format).make(i, 0, true, this), &state, context);
        }
    } else if (e == -1 && g == kWholeSet) {
        if (info.defGroupCount() > 0) {
            const CAudioParamValueList& list = info.defGroup(0);
            const int32_t esize = elementSize(info.format);
            COwnChange change(format);
            for (int32_t i = 0; i < list.count() / esize; ++i) {
                change.addElement(list.data() + i * esize, &info.items);
            }
            setValues(change.make(kWholeSet, 0, true, this), &state, context);
        }
    } else if (e == -1 && g == 0) {
        COwnChange change(format);
        addRows(change);
        setValues(change.make(0, 0, true, this), &state, context);
    } else if (e == -1) {
        setValues(COwnChange(format).make(g, 0, true, this), &state, context);
    } else if (g == kWholeSet && e >= 1) {
        // Element defaults can only grow by one at the end. With 3 rows, e = 3 copies the 3 rows,
        // adds the definition's element and sends all 4 as a new whole set; e = 5 would leave a
        // hole and is just logged.
        if (e == rows) {
            COwnChange change(format);
            addRows(change);
            if (addInfoDefault(change, e)) {
                setValues(change.make(kWholeSet, 0, true, this), &state, context);
            }
        } else {
            CString text = info.name;
            // Works on a copy, so info.name keeps its form; the %s in the message needs narrow
            // characters.
            if (text.isWide()) text.narrow();
            debugLog("Unexpected Element %i (expected %i), param '%s'.", e, rows,
                     text.narrowData());
        }
    } else if (g == kWholeSet) {
        // Element 0 starts the element defaults afresh with a single row, to which calls with e =
        // 1, 2 and so on can append.
        COwnChange change(format);
        if (addInfoDefault(change, 0)) {
            setValues(change.make(kWholeSet, 0, true, this), &state, context);
        }
    } else if (e >= 0) {
        if (const double* def = currentValues.defaultElement(e)) {
            COwnChange change(format);
            change.addElement(def, &currentValues.items());
            // With lastElement set, whatever follows e in the group is cut off.
            setValues(change.make(g, e, lastElement, this), &state, context);
        }
    }
    state.leave();
}

// ---- Value blocks ------------------------------------------------------------------------------

CError* CAudioParam::loadElements(const CByteBuffer& block, CAudioParamLock* outer,
                                  bool asDefaults, const CAudioParamApplyContext& context,
                                  int32_t g, int32_t e, bool lastElement,
                                  CAudioParamDecodedBlock* decoded) {
    // There are three ways through: the block becomes the stored defaults, it replaces all current
    // values (g = -1), or its group 0 is applied to one group or element. Only the last can use or
    // fill decoded.
    CAudioParamLock state;
    state.enter(lock, outer);
    const bool partial = !asDefaults && g != -1;
    // The check covers the parameter and its definition version, not the bytes, so the caller must
    // pair a decoded block with one and the same byte block.
    if (partial && decoded != nullptr && decoded->member == this &&
        decoded->defVersion == info.format.defVersion) {
        // The same bytes read for the same definition give the same data set.
        applyLoadedElements(decoded->values, state, context, g, e, lastElement);
        state.leave();
        return nullptr;
    }
    // The name has to be read although it is not used, because the values follow it in the stream.
    CMemoryReader reader(block.getData(), block.getLength());
    CString definitionName;  // names the value block; not compared
    if (CError* err = reader.readString(definitionName)) {
        state.leave();
        return QEL_PASS(err);
    }

    if (asDefaults) {
        CError* err = defaultValues.load(reader);
        // Stored defaults are not the current values, so this way announces nothing and records no
        // undo.
        if (err == nullptr) defaultValues.clampToInfo(info);
        state.leave();
        return err != nullptr ? QEL_PASS(err) : nullptr;
    }

    if (g == -1) {
        const int32_t oldCount = currentValues.groupCount();
        CAudioParamUndoRecorder* undo = info.isUndoDisabled ? nullptr : context.undoData;
        // load replaces the groups, so their old contents must be recorded before it runs.
        if (undo != nullptr) {
            for (int32_t j = 0; j < oldCount; ++j) {
                undo->recordOldValues(getName(), j, currentValues, false);
            }
        }
        if (CError* err = currentValues.load(reader)) {
            state.leave();
            return QEL_PASS(err);
        }
        // Comes before the new values are recorded and announced, so undo, audio side and
        // observers all get the limited values.
        currentValues.clampToInfo(info);
        const int32_t newCount = currentValues.groupCount();
        if (undo != nullptr) {
            // The last argument is true where the group does not exist on that side. Going from 2
            // groups to 4, groups 2 and 3 get such an old entry; going from 4 to 2, they get such
            // a new entry instead. Either way each group has both an old and a new record.
            for (int32_t j = oldCount; j < newCount; ++j) {
                undo->recordOldValues(getName(), j, currentValues, true);
            }
            for (int32_t j = 0; j < newCount; ++j) {
                undo->recordNewValues(getName(), j, currentValues, false);
            }
            for (int32_t j = newCount; j < oldCount; ++j) {
                undo->recordNewValues(getName(), j, currentValues, true);
            }
        }
        for (int32_t j = 0; j < newCount; ++j) {
            // Points straight into currentValues without a copy, which works because the change is
            // announced here and not applied again.
            CAudioParamChange c;
            c.group = j;
            c.count = currentValues.elementCount(j);
            c.truncate = true;
            c.source = this;
            c.format = currentValues.format();
            c.values = currentValues.groupValues(j);
            c.items = &currentValues.items();
            announce(c, state, context, true);
        }
        // A removed group reaches the audio side and the observers as an emptied group.
        for (int32_t j = newCount; j < oldCount; ++j) {
            CAudioParamChange c;
            c.group = j;
            c.truncate = true;
            c.source = this;
            c.format = currentValues.format();
            c.items = &currentValues.items();
            announce(c, state, context, false);
        }
        state.leave();
        return nullptr;
    }

    CAudioParamStorage local;
    CAudioParamStorage& scratch = decoded != nullptr ? decoded->values : local;
    // Cleared before loading, so a block whose load fails is not taken for a decoded one by a
    // later call. It is set again after loading and clamping have succeeded.
    if (decoded != nullptr) decoded->member = nullptr;
    scratch.setFormat(info.format);
    if (CError* err = scratch.load(reader)) {
        state.leave();
        return QEL_PASS(err);
    }
    scratch.clampToInfo(info);
    if (decoded != nullptr) {
        decoded->member = this;
        decoded->defVersion = info.format.defVersion;
    }
    applyLoadedElements(scratch, state, context, g, e, lastElement);
    state.leave();
    return nullptr;
}

void CAudioParam::applyLoadedElements(const CAudioParamStorage& scratch, CAudioParamLock& state,
                                      const CAudioParamApplyContext& context, int32_t g,
                                      int32_t e, bool lastElement) {
    // The elements come from the block's group 0, whichever group g they are meant for. An empty
    // block asks for the element defaults instead.
    const int32_t loaded = scratch.elementCount(0);
    if (loaded < 1) {
        resetToElementDefaults(g, e, lastElement, &state, context);
        return;
    }
    // The change holds copies: scratch may be a kept block that a nested application reads
    // again.
    const int32_t esize = elementSize(scratch.format());
    const double* values = scratch.groupValues(0);
    COwnChange change(scratch.format());
    // e = -1 replaces the whole group with all loaded elements; the cases below use the first
    // loaded element only.
    if (e == -1) {
        for (int32_t k = 0; k < loaded; ++k) change.addElement(values + k * esize, &scratch.items());
        setValues(change.make(g, 0, true, this), &state, context);
    } else if (g != kWholeSet) {
        change.addElement(values, &scratch.items());
        setValues(change.make(g, e, lastElement, this), &state, context);
    } else if (e < 1) {
        change.addElement(values, &scratch.items());
        setValues(change.make(kWholeSet, 0, true, this), &state, context);
    } else {
        const int32_t rows = currentValues.defaultElementCount();
        // The same append rule as in resetToElementDefaults: with 2 rows, e = 2 sends a whole set
        // of 3, the old rows first and the loaded element last.
        if (e == rows) {
            for (int32_t i = 0; i < rows; ++i) {
                change.addElement(currentValues.defaultElement(i), &currentValues.items());
            }
            change.addElement(values, &scratch.items());
            setValues(change.make(kWholeSet, 0, true, this), &state, context);
        } else {
            CString text = info.name;
            if (text.isWide()) text.narrow();
            debugLog("Unexpected LoadElement %i (expected %i), param '%s'.", e, rows,
                     text.narrowData());
        }
    }
}

void CAudioParam::saveElements(CByteBuffer& block, CAudioParamLock* outer, int32_t group,
                               int32_t prefixLength) {
    // Writes the name and then the values of the group, the order loadElements reads them in.
    CAudioParamLock state;
    state.enter(lock, outer);
    CMemoryWriteBuffer buffer;
    // A prefix length of 4 turns "amp.gain" into "gain". A name no longer than the prefix is
    // written as an empty string, and a length of 0 or less keeps the full name.
    const CString shortName =
        prefixLength > 0 ? (prefixLength < info.name.length() ? mid(info.name, prefixLength, -1)
                                                              : CString())
                         : info.name;
    CError* err = buffer.writeString(shortName);
    if (err == nullptr) err = currentValues.save(buffer, group);
    // The method returns no error, so a failure is reported and destroyed here. The block is
    // filled from the buffer in either case.
    if (err != nullptr) {
        err = QEL_PASS(err);
        reportError(err);
        CError::destroy(err);
    }
    buffer.getData(block, true);
    state.leave();
}

// ---- Dependents and filters --------------------------------------------------------------------

void CAudioParam::setDependentsUser(int32_t group, CAudioParamUndoRecorder* undoData) {
    // Lock order: dependentsLock first and held over the whole loop, then the lock of one
    // dependent at a time.
    platform::ScopedLock guard(dependentsLock);
    static const CString kUser("User");
    for (int32_t i = 0; i < dependents.count(); ++i) {
        CAudioParam* r = dependents[i];
        CAudioParamLock state;
        state.enter(r->lock, nullptr);
        // A dependent that already reads "User" is skipped, so it gets no change and no undo
        // record.
        if (r->info.isDefined && r->info.format.dtype == kParamDataString &&
            !(r->elementStringLocked(group, 0) == kUser)) {
            CAudioParamData items;
            const double key = items.addString(kUser);
            CAudioParamChange c;
            c.group = group;
            c.first = 0;
            c.count = 1;
            c.truncate = false;
            // This parameter is named as the source, not the dependent, so observers can see where
            // the change came from.
            c.source = this;
            c.format = r->info.format;
            c.values = &key;
            c.items = &items;
            r->setValues(c, &state, CAudioParamApplyContext{undoData, nullptr, false, 0.0});
        }
        state.leave();  // r's deferred calls run here
    }
}

// Brings a new filter up to date by replaying the present state as changes. The lock is held from
// adding to the last replayed group, so no other thread's change can slip in between.
void CAudioParam::addFilter(CAudioParamFilter* filter, double timeStamp) {
    platform::ScopedLock guard(lock);
    filters.add(filter);
    const CAudioParamApplyContext context{nullptr, nullptr, true, timeStamp};
    const CAudioParamFormat format = currentValues.format();
    COwnChange defaults(format);
    for (int32_t i = 0; i < currentValues.defaultElementCount(); ++i) {
        defaults.addElement(currentValues.defaultElement(i), &currentValues.items());
    }
    // The element defaults go first, as a whole set, and the groups follow on top, the same order
    // as in setDef. The filter gets a null lock state here, unlike in announce.
    filter->onParamChange(this, defaults.make(kWholeSet, 0, true, this), nullptr, context);
    for (int32_t g = 0; g < currentValues.groupCount(); ++g) {
        CAudioParamChange c;
        c.group = g;
        c.count = currentValues.elementCount(g);
        c.truncate = true;
        c.source = this;
        c.format = format;
        // These pointers lead into currentValues, so they hold only during the call.
        c.values = currentValues.groupValues(g);
        c.items = &currentValues.items();
        filter->onParamChange(this, c, nullptr, context);
    }
}

}  // namespace qel
