// Preset dry run: each value block a registry would load, read into a scratch storage.
#include "Sources/Audio/Params/CAudioParamRegistryLoadCheck.h"

#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamStorage.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// The member of key, acquired from the collector when the registry does not know it yet (as
// the apply does); null when it still is no member (it belongs to an enumerated registry).
// Caller holds paramsLock.
CAudioParam* findMember(CAudioParamRegistry& registry, const CString& key) {
    if (const auto* node = registry.params.find(key)) return node->value;
    if (registry.collector == nullptr) return nullptr;
    CString fullName(registry.hierarchyPrefix);
    append(fullName, key);
    registry.collector->acquireParam(fullName);
    registry.flushPendingParams();
    const auto* node = registry.params.find(key);
    return node != nullptr ? node->value : nullptr;
}

// Reads block the way CAudioParam::loadElements does, into a scratch storage of format.
CError* readBlock(const CByteBuffer& block, const CAudioParamFormat& format) {
    CMemoryReader reader(block.getData(), block.getLength());
    CString definitionName;
    if (CError* err = reader.readString(definitionName)) return QEL_PASS(err);
    CAudioParamStorage scratch;
    scratch.setFormat(format);
    if (CError* err = scratch.load(reader)) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CError* CAudioParamRegistryLoadCheck::run(CAudioParamRegistry& registry,
                                          const CAudioPreset& preset, bool withPersistent) {
    platform::ScopedLock guard(registry.paramsLock);
    registry.flushPendingParams();
    const CAudioParamApplyContext noChange{};
    for (const CAudioPreset::EntryMap::Node& entry : preset.entries()) {
        CAudioParam* member = findMember(registry, entry.key);
        if (member == nullptr) continue;
        CAudioParamLock state;
        state.enter(member->lock, nullptr);
        CError* err = nullptr;
        if (registry.resolveParamDef(member, registry.defNameRemaps, &state, noChange) &&
            (member->info.isStorable || (withPersistent && member->info.isPersistent))) {
            err = readBlock(entry.value, member->info.format);
        }
        state.leave();
        if (err != nullptr) return QEL_PASS_NAMED(err, registry.fullName);
    }
    return nullptr;
}

}  // namespace qel
