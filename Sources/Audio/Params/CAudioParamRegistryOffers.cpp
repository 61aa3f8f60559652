// Parameter registry: offers, the initial preset, value capture, resets and mode selection.
#include <cmath>
#include <cstdint>

#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDecodedPreset.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamRegistryLoadCheck.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {

// True when name is longer than prefix and begins with it (code unit by code unit, any mix of
// widths).
bool extendsPrefix(const CString& name, const CString& prefix) {
    const int32_t n = prefix.length();
    if (name.length() <= n) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (name.charAt(i) != prefix.charAt(i)) return false;
    }
    return true;
}

// A selector value as a stored-preset index: rounded half away from zero. False for values
// that give no int32 (NaN, infinities, beyond the range): they select no preset.
bool selectorIndex(double v, int32_t& index) {
    const double rounded = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return false;
    index = static_cast<int32_t>(rounded);
    return true;
}

// True when the member takes part in a store: defined, and storable or persistent.
bool isStoredMember(const CAudioParam& member) {
    return member.info.isDefined && (member.info.isStorable || member.info.isPersistent);
}

// True when group `group` of the member's values exists and holds at least one element.
bool holdsGroup(const CAudioParam& member, int32_t group) {
    const CAudioParamStorage& values = member.currentValues;
    return values.isSetUp() && group < values.groupCount() && values.elementCount(group) > 0;
}

void logAndDrop(CError* err) {
    if (err == nullptr) return;
    reportError(err);
    CError::destroy(err);
}

}  // namespace

// ---- Membership ----------------------------------------------------------------------------

bool CAudioParamRegistry::offerParam(const CString& name, CAudioParam* param) {
    if (!extendsPrefix(name, hierarchyPrefix)) return false;
    platform::ScopedLock guard(pendingLock);
    if (pendingParams == nullptr) {
        pendingParams = new CSmallArray<CAudioParamPendingEntry>();
        pendingParams->setCapacity(3);
    }
    pendingParams->add(CAudioParamPendingEntry{param, &name});
    // An editor edit of any member of a mode registry with a name parameter shows "User".
    if (presetNameParam != nullptr && !isEnumerated && !isMaster && param != presetNameParam) {
        platform::ScopedLock dependents(param->dependentsLock);
        bool listed = false;
        for (int32_t i = 0; i < param->dependents.count() && !listed; ++i) {
            listed = param->dependents[i] == presetNameParam;
        }
        if (!listed) param->dependents.add(presetNameParam);
    }
    return true;
}

void CAudioParamRegistry::applyInitialPreset() {
    if (!isMaster || sessionBank == nullptr || sessionBank->presetCount() == 0) return;
    platform::ScopedLock guard(registryLock);
    const CAudioPreset& first = *sessionBank->preset(0);
    // A damaged stored default preset must not leave the instance half loaded: the members
    // then keep their definitions' defaults.
    if (CError* err = CAudioParamRegistryLoadCheck::run(*this, first, true)) {
        logAndDrop(QEL_PASS_NAMED(err, fullName));
        return;
    }
    const CAudioParamApplyContext none{};
    logAndDrop(applyPreset(first, false, true, none, -1, -1, false));
    logAndDrop(applyPreset(first, true, false, none, -1, -1, false));
}

// ---- Capture -------------------------------------------------------------------------------

void CAudioParamRegistry::storeToPreset(CAudioPreset& preset, bool copyName, int32_t group) {
    storeMembers(preset, copyName, group, false);
}

void CAudioParamRegistry::storeToBankPreset(CAudioPreset& preset, bool copyName) {
    storeMembers(preset, copyName, -1, true);
}

void CAudioParamRegistry::storeMembers(CAudioPreset& preset, bool copyName, int32_t group,
                                       bool spreadPersistent) {
    preset.clear();
    if (copyName && isMaster && sessionBank != nullptr && currentPreset >= 0 &&
        currentPreset < sessionBank->presetCount()) {
        preset.name = sessionBank->preset(currentPreset)->name;
    }
    const int32_t prefixLength = defNamePrefix.length();
    platform::ScopedLock guard(paramsLock);
    flushPendingParams();
    for (auto* node = params.first(); node != nullptr; node = params.next(node)) {
        CAudioParam* member = node->value;
        CAudioParamLock state;
        state.enter(member->lock, nullptr);
        if (isStoredMember(*member) && (group == -1 || holdsGroup(*member, group))) {
            CByteBuffer& block = preset.findOrInsertEntry(node->key);
            member->saveElements(block, &state, group, prefixLength);
            // A saved bank carries every persistent value identically in all its programs.
            if (spreadPersistent && member->info.isPersistent && sessionBank != nullptr) {
                for (int32_t i = 0; i < sessionBank->presetCount(); ++i) {
                    CAudioPreset* other = sessionBank->preset(i);
                    if (i == currentPreset || other == &preset) continue;
                    other->findOrInsertEntry(node->key).assign(block.getData(),
                                                               block.getLength());
                }
            }
        }
        state.leave();  // the member's deferred calls run here
    }
}

// ---- Resets and mode selection ---------------------------------------------------------------

void CAudioParamRegistry::resetToDefaults(const CAudioParamApplyContext& context, int32_t group,
                                          int32_t element, bool lastElement) {
    platform::ScopedLock guard(paramsLock);
    flushPendingParams();
    CAudioParamApplyContext local = context;
    CAudioParamPendingList* ownList = nullptr;
    if (local.pendingList == nullptr && !local.isImmediate) {
        ownList = new CAudioParamPendingList();
        local.pendingList = ownList;
    }
    for (auto* node = params.first(); node != nullptr; node = params.next(node)) {
        CAudioParam* member = node->value;
        CAudioParamLock state;
        state.enter(member->lock, nullptr);
        if (resolveParamDef(member, defNameRemaps, &state, local) && member->info.isStorable) {
            member->resetToDefaults(group, element, &state, local, lastElement);
        }
        state.leave();
    }
    if (ownList != nullptr) {
        if (collector != nullptr) collector->queueChanges(ownList);
        delete ownList;  // the collector queued references to its records
    }
    flushPendingParams();
}

CError* CAudioParamRegistry::checkStoredPreset(int32_t index) {
    platform::ScopedLock guard(paramsLock);
    if (index < storedChecked.count() && storedChecked[index] != 0) return nullptr;
    if (CError* err = CAudioParamRegistryLoadCheck::run(*this, *storedBank->preset(index), false)) return err;
    if (storedChecked.count() <= index) {
        const int32_t from = storedChecked.count();
        storedChecked.setCount(storedBank->presetCount());
        for (int32_t i = from; i < storedChecked.count(); ++i) storedChecked[i] = 0;
    }
    storedChecked[index] = 1;
    return nullptr;
}

CAudioParamDecodedPreset* CAudioParamRegistry::storedDecodedPreset(int32_t index) {
    if (index >= storedDecoded.count()) storedDecoded.resize(index + 1);
    if (storedDecoded[index] == nullptr) storedDecoded[index] = new CAudioParamDecodedPreset;
    return storedDecoded[index];
}

void CAudioParamRegistry::dropStoredDecoded() {
    for (CAudioParamDecodedPreset* preset : storedDecoded) delete preset;
    storedDecoded.setCount(0);
}

void CAudioParamRegistry::onEnumParamChanged(const CAudioParamChange& change,
                                             const CAudioParamApplyContext& context) {
    if (storedBank == nullptr) return;
    // The selector's own change carries the undo record; the mode values it pulls in do not.
    const CAudioParamApplyContext ctx{nullptr, context.pendingList, context.isImmediate,
                                      context.timeStamp};
    const int32_t stored = storedBank->presetCount();
    const double* values = change.values;

    // Applies stored preset `index` to (group, element); a value outside the bank resets.
    auto select = [&](bool hasValue, double value, int32_t element, bool lastElement) {
        int32_t index = -1;
        if (hasValue && selectorIndex(value, index) && index >= 0 && index < stored) {
            const CAudioPreset& mode = *storedBank->preset(index);
            platform::ScopedLock guard(paramsLock);
            CError* err = checkStoredPreset(index);
            if (err == nullptr) {
                err = applyPreset(mode, false, false, ctx, change.group, element, lastElement,
                                  storedDecodedPreset(index));
            }
            logAndDrop(err);
        } else {
            resetToDefaults(ctx, change.group, element, lastElement);
        }
    };

    if (!isElementEnum) {
        if (change.first > 0) return;
        select(change.count > 0 && values != nullptr, values != nullptr ? values[0] : 0.0, -1,
               false);
        return;
    }
    if (change.truncate && change.first == 0 && change.count == 0) {
        resetToDefaults(ctx, change.group, -1, false);
        return;
    }
    for (int32_t k = 0; k < change.count; ++k) {
        const bool last = k == change.count - 1 && change.truncate;
        select(values != nullptr, values != nullptr ? values[k] : 0.0, change.first + k, last);
    }
}

}  // namespace qel
