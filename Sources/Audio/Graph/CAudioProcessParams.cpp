// Process base: parameter binding, change application with round splitting, timed flags.
#include <algorithm>
#include <cmath>

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamBinding.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamScopeDef.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// An index without an allocation leaves *storage as it was; if that is null, getParamValue answers
// with the caller's default.
void CAudioProcessBase::bindParam(int32_t index, CProcessParamStorage** storage,
                                  int32_t* changedGroups) {
    if (definition == nullptr) return;
    CAudioParamAllocDef* alloc = definition->findAllocation(index);
    if (alloc == nullptr) return;
    bindParamAlloc(alloc, storage, changedGroups);
}

void CAudioProcessBase::bindParamAlloc(CAudioParamAllocDef* alloc, CProcessParamStorage** storage,
                                       int32_t* changedGroups) {
    bool group0 = definition != nullptr && definition->isGroup0;
    bool element0 = definition != nullptr && definition->isElement0;
    if (alloc->scope != nullptr) {
        group0 = alloc->scope->isGroup0(group0);
        element0 = alloc->scope->isElement0(element0);
    }
    CString full;
    assignJoined(full, fullName, '.', alloc->paramName);
    CAudioParamCollector* collector = processContext ? processContext->collector : nullptr;
    const bool global = alloc->paramDef != nullptr &&
                        (alloc->paramDef->info.isGlobal || alloc->paramDef->info.isStorable ||
                         alloc->paramDef->info.isPersistent);
    CAudioParam* param = collector != nullptr ? collector->acquireRemappedParam(full, global) : nullptr;
    if (param != nullptr) {
        bool inserted = false;
        // Keyed by the parameter's address, which is the listener that applyParamChanges looks up.
        // A second binding of the same parameter reuses the node and its storage.
        auto* node = bindings.findOrInsert(static_cast<const void*>(param), &inserted);
        if (inserted) node->value = new CBindingNode;
        CBindingNode* b = node->value;
        b->changedGroups = changedGroups;
        *storage = &b->storage;
        b->storage.param = param;
        b->storage.group0 = group0;
        b->storage.element0 = element0;
        // -1 means the binding is not narrowed to the process's own group or element.
        const int32_t group = (!groupBound || useAllParamGroups || group0) ? -1 : groupIndex;
        const int32_t element = (useAllParamElements || element0) ? -1 : elementIndex;
        if (param->info.isDefined && !param->audioValues.isSetUp())
            b->storage.setup(param->info, group, element);
        collectorBindings.add(
            collector->addBinding(param, &paramQueue, &b->storage, &changePending, group, element,
                                  !bindsForParking));
        return;
    }
    // No shared parameter was obtained, so the node serves as its own key. It keeps what setup
    // takes from the definition, and without a definition it is not set up.
    auto* b = new CBindingNode;
    bindings.findOrInsert(static_cast<const void*>(b))->value = b;
    b->changedGroups = changedGroups;
    b->storage.param = b;
    *storage = &b->storage;
    if (alloc->paramDef != nullptr) b->storage.setup(alloc->paramDef->info, groupIndex, elementIndex);
    b->storage.group0 = group0;
    b->storage.element0 = element0;
}

void CAudioProcessBase::markAllBindingsChanged() {
    for (auto& node : bindings) {
        if (node.value->changedGroups != nullptr) *node.value->changedGroups = -1;
    }
}

// Applies what falls due within the first sample of the round, runs update, then shortens the
// round so that the next change lands on a round start.
void CAudioProcessBase::applyParamChanges() {
    if (paramsHeld) clearChangeQueue();
    const double due = time + samplePeriod;
    int32_t kept = 0;
    for (int32_t i = 0; i < timedFlags.count(); ++i) {
        // Due flags are set and left out; the rest move forward in the same array and keep their
        // order.
        if (timedFlags[i].when < due) {
            *timedFlags[i].target = true;
        } else {
            timedFlags[kept++] = timedFlags[i];
        }
    }
    timedFlags.setCount(kept);
    // A queued change takes effect at timeStamp + timeShift, so the limit is shifted back to match
    // raw time stamps.
    roundEnd = due - timeShift;
    if (bindings.count() > 0) {
        consumeDueChanges([this](CAudioParamPendingChange* r) {
            auto* node = bindings.find(r->listener);
            if (node == nullptr) return;  // a parameter this process does not bind
            CBindingNode* b = node->value;
            b->storage.applyChange(r->change);
            if (b->changedGroups != nullptr) {
                // One bit per group modulo 32: group 3 sets 8, and group 35 sets the same bit. A
                // whole-set change marks all bits.
                const int32_t g = r->change.group;
                *b->changedGroups |= g == CAudioParamChange::kWholeSet ? -1 : static_cast<int32_t>(1u << (g & 31));
            }
            applyAll = true;
        });
    }
    update();
    // The masks are cleared only after update has had the chance to read them.
    if (applyAll) {
        applyAll = false;
        for (auto& node : bindings) {
            if (node.value->changedGroups != nullptr) *node.value->changedGroups = 0;
        }
    }
    reconfigured = false;
    changePending = (!paramQueue.isEmpty() || timedFlags.count() > 0) ? 1 : 0;
    if (!changePending) return;
    double next = HUGE_VAL;
    for (int32_t i = 0; i < timedFlags.count(); ++i) next = std::min(next, timedFlags[i].when);
    for (const auto* n = paramQueue.head(); n != nullptr; n = n->next)
        next = std::min(next, n->record->timeStamp + timeShift);
    const double count = (next - time) * sampleRate;
    // At 48000 Hz a change 0.001 s ahead gives 48, so a round of 256 frames is cut to 48. The 1e9
    // test comes first because a far-off time would overflow int32_t. Below 2, overdue changes
    // included, the round is one frame, so time still advances.
    const int32_t n = count > 1e9 ? kNoFrames : roundToNearestInt(count);
    if (n < 2) {
        frames = 1;
    } else {
        frames = std::min(frames, n);
    }
}

double CAudioProcessBase::getParamValue(const CProcessParamStorage* storage, double def) const {
    if (storage == nullptr) return def;
    return storage->read(groupIndex, elementIndex, def);
}

// target must stay valid until the flag fires or dropTimedFlags is called, as only its address is
// kept.
void CAudioProcessBase::armTimedFlag(double when, bool* target) {
    timedFlags.add(CTimedFlag{when, target});
    changePending = 1;
}

// The targets are not set, and changePending is left for the next applyParamChanges to work out
// again.
void CAudioProcessBase::dropTimedFlags() { timedFlags.setCount(0); }

}  // namespace qel
