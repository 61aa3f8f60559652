// The undo owner: init, the bounded history with merging, listing, and moving the position.
#include "Sources/Audio/Params/CAudioParamUndo.h"

#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Audio/Params/CParamUndoDataList.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

CAudioParamUndo::~CAudioParamUndo() {
    if (history != nullptr) {
        CParamUndoDataList* owned = history;
        history = nullptr;
        owned->destroy(1u);
    }
}

CError* CAudioParamUndo::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    undoCountMax = getAttrInt("undo-count-max");
    if (undoCountMax < kMinUndoCount) undoCountMax = kMinUndoCount;
    return nullptr;
}

void CAudioParamUndo::onHistoryReplaced() {}

void CAudioParamUndo::submitUndoData(CParamUndoData* step, bool lockHeld) {
    if (step == nullptr) return;
    if (!lockHeld) undoLock.lock();

    if (step->snapshotCount() == 0) {
        step->destroy(1u);  // recorded nothing: no entry, no notification
    } else {
        if (history == nullptr) history = new CParamUndoDataList();
        const int32_t position = history->position;
        CParamUndoData* previous = position > 0 ? history->step(position - 1) : nullptr;
        if (step->isMergeable && previous != nullptr && previous->isMergeable &&
            previous->undoId == step->undoId && previous->matchesForMerge(*step)) {
            // The previous entry keeps its old values and takes the new ones; count, position
            // and the redo entries stay, nothing is notified.
            previous->takeNewValues(*step);
            step->destroy(1u);
        } else {
            history->truncate(position);
            // A limit of 0 only when init never ran; the history still stays bounded.
            const int32_t limit = undoCountMax > 0 ? undoCountMax : kMinUndoCount;
            while (history->count() >= limit) history->removeFirst();
            history->append(step);
            history->position = history->count();
            onHistoryReplaced();
        }
    }

    if (!lockHeld) undoLock.unlock();
}

void CAudioParamUndo::getUndoHistory(CStringArray& titles, int32_t& position) {
    titles.clear();
    titles.add(CString("Undo history start"));
    platform::ScopedLock guard(undoLock);
    if (history == nullptr) {
        position = 0;
        return;
    }
    for (int32_t i = 0; i < history->count(); ++i) titles.add(history->step(i)->title);
    position = history->position;
}

void CAudioParamUndo::setUndoHistoryPos(int32_t target, bool notify) {
    platform::ScopedLock guard(undoLock);
    if (history == nullptr || target < 0 || target > history->count() ||
        target == history->position) {
        return;
    }
    while (history->position > target) {
        --history->position;
        applyStep(*history->step(history->position), false);
    }
    while (history->position < target) {
        applyStep(*history->step(history->position), true);
        ++history->position;
    }
    if (notify) onHistoryReplaced();
}

void CAudioParamUndo::applyStep(const CParamUndoData& step, bool redo) {
    if (collector == nullptr) return;
    // One batch per step, handed to the audio side after the last parameter.
    CAudioParamPendingList* batch = new CAudioParamPendingList();
    CAudioParamApplyContext context;
    context.pendingList = batch;
    for (const CParamUndoData::EntryMap::Node& node : step.entries) {
        if (!node.value) continue;
        CAudioParam* param = collector->acquireParam(node.key);
        for (const CParamUndoGroup* snapshot : node.value->groupSnapshots) {
            const CAudioParamValueList& values = redo ? snapshot->newValues : snapshot->oldValues;
            CAudioParamChange change;
            change.group = snapshot->groupIndex;
            change.first = 0;
            change.count = redo ? snapshot->newCount : snapshot->oldCount;
            change.truncate = true;
            change.source = nullptr;  // reaches every listener like any other change
            change.format = snapshot->format;
            change.values = values.count() > 0 ? values.data() : nullptr;
            change.items = &snapshot->items;
            param->setValues(change, nullptr, context);
        }
    }
    collector->queueChanges(batch);
    delete batch;  // the collector queued references to its records
}

}  // namespace qel
