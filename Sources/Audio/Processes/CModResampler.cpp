// Resampler: the stage sequence (insert, remove, run) and the stage count from the oversampling parameters.
#include "Sources/Audio/Processes/CModResampler.h"

#include <algorithm>

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Processes/CModDecimator.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Keeps a chain of owned stage processes in signal order and fits its length to the oversampling
// factor. update turns the two parameters into a stage count and grows or shrinks the sequence
// through insertStage and removeStage, which rewire the links around the stage and refresh
// runList, the list that process runs. Revivable stages that leave are parked under their
// definition and depth. prepareChanges fills the same store ahead of time, so that insertStage can
// revive a stage instead of building one.
CModProcessSeq::~CModProcessSeq() {
    for (int32_t i = stages.count() - 1; i >= 0; --i) {
        delete stages[i]->process;
        delete stages[i];
    }
    stages.setCount(0);
    runList.setCount(0);
    for (int32_t i = 0; i < parkedStages.count(); ++i) {
        delete parkedStages[i]->process;
        delete parkedStages[i];
    }
    parkedStages.setCount(0);
}

// Depth is part of the key because one definition serves several rates: the soft filter is used at
// depth 3 (4 times the host's rate) and at depth 5 (8 times), and each is prepared for its own
// rate.
CModProcessSeq::CStage* CModProcessSeq::takeParked(const CAudioProcessDefBase* def, int32_t depth) {
    for (int32_t i = 0; i < parkedStages.count(); ++i) {
        CStage* stage = parkedStages[i];
        if (stage->definition != def || stage->depth != depth) continue;
        for (int32_t j = i + 1; j < parkedStages.count(); ++j) parkedStages[j - 1] = parkedStages[j];
        parkedStages.setCount(parkedStages.count() - 1);
        return stage;
    }
    return nullptr;
}

void CModProcessSeq::rebuildRunList() {
    runList.setCount(0);
    for (int32_t i = 0; i < stages.count(); ++i) runList.add(stages[i]->process);
}

void CModProcessSeq::reset() {
    CAudioProcessBase::reset();
    for (int32_t i = 0; i < stages.count(); ++i) stages[i]->process->reset();
}

void CModProcessSeq::unlinkPorts() {
    for (int32_t i = 0; i < stages.count(); ++i) stages[i]->process->unlinkPorts();
    CAudioProcessBase::unlinkPorts();
}

void CModProcessSeq::process() { runChildRounds(runList); }

void CModProcessSeq::prepareChanges() {
    for (int32_t i = 0; i < runList.count(); ++i) runList[i]->prepareChanges();
}

CString CModProcessSeq::nextStageName(const char* kind) {
    CString name = fullName;
    append(name, ".");
    append(name, kind);
    // The counter rises even when the build that follows fails, so the numbers can have gaps. A
    // revived stage keeps its old name and takes no number.
    if (numbering) append(name, fromInt(stageCounter++, 0, 10));
    return name;
}

void CModProcessSeq::prepareStage(CAudioProcessDefBase* def, int32_t depth, const char* kind,
                                  double rate) {
    if (def == nullptr) return;
    // A stage in the sequence needs no parked twin: if it is revivable, removeStage parks it when
    // it leaves.
    for (int32_t i = 0; i < stages.count(); ++i) {
        if (stages[i]->definition == def && stages[i]->depth == depth) return;
    }
    for (int32_t i = 0; i < parkedStages.count(); ++i) {
        if (parkedStages[i]->definition == def && parkedStages[i]->depth == depth) {
            // A stage parked earlier is made ready again on each call, because the input channels
            // or the rate may have changed since.
            parkedStages[i]->process->prepareParked(mainInputChannels(), rate);
            return;
        }
    }
    const CString name = nextStageName(kind);
    CAudioProcessBase* p = buildParked(def, name, groupIndex, elementIndex, mainInputChannels(), rate);
    // A failed build leaves no entry behind, so the next prepareChanges tries this depth again.
    if (p == nullptr) return;
    auto* stage = new CStage;
    stage->name = name;
    stage->process = p;
    stage->definition = def;
    stage->depth = depth;
    parkedStages.add(stage);
}

bool CModProcessSeq::insertStage(int32_t position, const char* kind, CAudioProcessDefBase* def) {
    const int32_t count = stages.count();
    position = std::clamp(position, 0, count);
    // The key is the count before the insertion, not the position: the down-sampler inserts every
    // stage at position 0, which could not tell its stages apart.
    CStage* stage = def != nullptr ? takeParked(def, count) : nullptr;
    CAudioProcessBase* created = nullptr;
    if (stage != nullptr) {
        created = stage->process;
        created->revive(time);
    } else {
        const CString name = nextStageName(kind);
        if (def != nullptr) {
            if (CError* err = def->createProcessTree(created, name, processContext, time, groupIndex,
                                                     elementIndex, false, groupBound, false)) {
                reportError(err);
                CError::destroy(err);
                // A failed build can still hand back a process, which has to leave the graph
                // before it is deleted.
                if (created != nullptr) created->unlinkPorts();
                delete created;
                created = nullptr;
            }
        }
        // No link has been touched up to here, so returning false leaves the running sequence as
        // it was.
        if (created == nullptr) return false;
        stage = new CStage;
        stage->name = name;
        stage->process = created;
        stage->definition = def;
        stage->depth = count;
    }
    // Unlink at the insertion point.
    if (position == 0 && count > 0) {
        removeInputForward(0, stages[0]->process, 0);
    } else if (position > 0 && position < count) {
        stages[position - 1]->process->removeOutputLink(stages[position]->process, 0, 0);
    } else if (position == count && count > 0) {
        // Appending takes the output role away from the present last stage; the new stage receives
        // it through addChildProcess below.
        removeChildProcess(stages[count - 1]->process);
    }
    stages.add(nullptr);
    // Shifts from the back so that no entry is overwritten before it is copied. With position 0
    // and count 2, entry 1 moves to 2, entry 0 moves to 1, and slot 0 is free for the new stage.
    for (int32_t i = count; i > position; --i) stages[i] = stages[i - 1];
    stages[position] = stage;
    // Link it in.
    if (position > 0) {
        stages[position - 1]->process->addOutputLink(created, 0, 0);
    } else {
        addInputForward(0, created, 0);
    }
    if (position == count) {
        addChildProcess(created);
    } else {
        created->addOutputLink(stages[position + 1]->process, 0, 0);
    }
    rebuildRunList();
    return true;
}

void CModProcessSeq::removeStage(int32_t position) {
    const int32_t count = stages.count();
    if (position < 0 || position >= count) return;
    CStage* stage = stages[position];
    CAudioProcessBase* p = stage->process;
    CAudioProcessBase* prev = position > 0 ? stages[position - 1]->process : nullptr;
    CAudioProcessBase* next = position + 1 < count ? stages[position + 1]->process : nullptr;
    if (prev == nullptr) {
        removeInputForward(0, p, 0);
    } else {
        prev->removeOutputLink(p, 0, 0);
    }
    if (next == nullptr) removeChildProcess(p);
    // Also drops the link from p to the next stage, which was not removed above. This comes before
    // the neighbours are joined, so the next stage does not have two sources at once.
    p->unlinkPorts();
    if (next != nullptr) {
        if (prev == nullptr) {
            addInputForward(0, next, 0);
        } else {
            prev->addOutputLink(next, 0, 0);
        }
    } else if (prev != nullptr) {
        // The stage before the removed last one becomes the end of the chain and takes over the
        // output links. When the only stage goes, there is no neighbour to link.
        addChildProcess(prev);
    }
    bool taken = false;
    // At most one stage is parked per definition and depth; a second one is destroyed, as is a
    // process that cannot be revived.
    for (int32_t i = 0; i < parkedStages.count(); ++i)
        taken = taken || (parkedStages[i]->definition == stage->definition && parkedStages[i]->depth == stage->depth);
    if (!taken && p->isRevivable()) {
        p->park();
        parkedStages.add(stage);
    } else {
        delete p;
        delete stage;
    }
    for (int32_t i = position + 1; i < count; ++i) stages[i - 1] = stages[i];
    stages.setCount(count - 1);
    rebuildRunList();
}

CError* CModResampler::init() {
    if (CError* err = CAudioProcessBase::init()) return QEL_PASS_NAMED(err, fullName);
    if (definition == nullptr) return nullptr;
    isUpsampler = definition->getAttrBool("is-upsampler");
    const char* stepPath =
        isUpsampler ? "shared::audio.modUpsamplerInterpolator" : "shared::audio.modDownsamplerDecimator";
    if (CError* err = definition->findObjectChecked(rateStepDef, CString(stepPath))) return QEL_PASS(err);
    // Both directions share the two filter definitions; only the rate step differs between them.
    if (CError* err = definition->findObjectChecked(steepFilterDef, CString("shared::audio.modResamplerFilterSteep")))
        return QEL_PASS(err);
    if (CError* err = definition->findObjectChecked(softFilterDef, CString("shared::audio.modResamplerFilterSoft")))
        return QEL_PASS(err);
    return nullptr;
}

void CModResampler::bindPorts() {
    bindParam(0, &mode, &modeChanged);
    bindParam(1, &hostMode, &hostModeChanged);
}

int32_t CModResampler::targetStageCount(int32_t m, int32_t h) {
    m = std::clamp(m, 0, kMaxMode);
    h = std::clamp(h, 0, kMaxHostMode);
    // A mode other than 0 overrides the host mode. Mode 3 gives 2 * (3 - 1) = 4 stages, factor 4;
    // mode 1 gives none, factor 1; mode 0 with host mode 3 gives 6 stages, factor 8.
    return m != 0 ? 2 * (m - 1) : 2 * h;
}

namespace {
// Element 0 of group 0, rounded; limited to 0..max (a value that is no number reads as `def`).
int32_t readMode(const CProcessParamStorage* storage, double def, int32_t max) {
    double v = storage != nullptr ? storage->read(0, 0, def) : def;
    // Only NaN differs from itself. std::clamp would let it through, and it has no integer value
    // to round to.
    if (!(v == v)) v = def;
    return roundToNearestInt(std::clamp(v, 0.0, static_cast<double>(max)));
}
}  // namespace

CAudioProcessDefBase* CModResampler::stageDefinition(int32_t depth) const {
    // Depths 0 to 5 give rate step, steep, rate step, soft, rate step, soft.
    if (depth % 2 == 0) return rateStepDef;
    return depth == 1 ? steepFilterDef : softFilterDef;
}

void CModResampler::prepareChanges() {
    CModProcessSeq::prepareChanges();
    // A pair added at depth c (even) doubles the rate: its filter runs at the host's rate times
    // 2^(c/2 + 1), in both sequences; an interpolator takes the rate below that, a decimator
    // that rate.
    const double hostRate = processContext != nullptr && processContext->env != nullptr
                                ? processContext->env->sampleRate
                                : sampleRate;
    // The highest mode asks for 2 * (4 - 1) = 6 stages, so depths 0 to 5 are covered.
    for (int32_t depth = 0; depth < targetStageCount(kMaxMode, 0); ++depth) {
        const double pairRate = hostRate * static_cast<double>(1 << (depth / 2 + 1));
        const bool filter = depth % 2 == 1;
        // With a host rate of 48000, depths 2 and 3 have a pair rate of 48000 * 4 = 192000: the
        // filter and a decimator are prepared for 192000, an interpolator for 96000.
        const double rate = filter || !isUpsampler ? pairRate : pairRate / 2.0;
        prepareStage(stageDefinition(depth), depth, filter ? "modFilter" : "modInterpDecim", rate);
    }
}

bool CModResampler::addPair() {
    const int32_t c = stages.count();
    // The up-sampler appends the rate step and then the filter. The down-sampler inserts both at
    // the front, so the filter, inserted second, ends up before its decimator.
    if (!insertStage(isUpsampler ? c : 0, "modInterpDecim", stageDefinition(c))) return false;
    if (insertStage(isUpsampler ? c + 1 : 0, "modFilter", stageDefinition(c + 1))) return true;
    removeStage(isUpsampler ? c : 0);  // no half pairs
    return false;
}

// The pointers lead into a neighbouring process, so they must be set again after each change to
// the sequence; update does so on both ways out once it has changed something.
void CModResampler::linkKeptParities() {
    // The down-sampler's pairs run filter first: [filter, decimator, filter, decimator, ...].
    for (int32_t i = 0; i < stages.count(); ++i) {
        CAudioProcessBase* p = stages[i]->process;
        const auto* next = i + 1 < stages.count() && !isUpsampler && stages[i]->definition != rateStepDef
                               ? dynamic_cast<const CModDecimator*>(stages[i + 1]->process)
                               : nullptr;
        p->keptFrameParity = next != nullptr ? &next->keptParity : nullptr;
    }
    // A parked filter must not keep a pointer to a decimator that no longer follows it or may be
    // destroyed.
    for (int32_t i = 0; i < parkedStages.count(); ++i) parkedStages[i]->process->keptFrameParity = nullptr;
}

// Growing and shrinking work at the same end, so stages leave in the reverse order of their
// insertion and the depths of those that stay still run from 0 without gaps.
void CModResampler::update() {
    const int32_t target = targetStageCount(readMode(mode, 1.0, kMaxMode), readMode(hostMode, 0.0, kMaxHostMode));
    if (target == stages.count()) {
        // Once the count matches the target, the remembered failure is forgotten, so a count that
        // failed before may be tried again later.
        failedTarget = -1;
        return;
    }
    // Without this check, a build that fails would be repeated in every update on the audio
    // thread.
    if (target == failedTarget) return;
    while (stages.count() > target) removeStage(isUpsampler ? stages.count() - 1 : 0);
    while (stages.count() < target) {
        if (!addPair()) {
            // Pairs added before the failure stay: with a target of 6 and a failing second pair,
            // the sequence goes on with 2 stages.
            failedTarget = target;
            linkKeptParities();
            return;
        }
    }
    failedTarget = -1;
    linkKeptParities();
}

}  // namespace qel
