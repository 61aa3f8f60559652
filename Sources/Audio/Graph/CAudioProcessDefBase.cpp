// Process definitions: attribute reading, child collection, name resolution and process-tree building.
#include "Sources/Audio/Graph/CAudioProcessDefBase.h"

#include "Sources/Audio/Graph/CAudioProcessBase.h"
#include "Sources/Audio/Graph/CAudioProcessStack.h"
#include "Sources/Audio/Graph/CAudioProcessMB.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamLock.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// The entries are allocated by initChilds() and belong to this list; the parameter definitions
// they point to are children of the tree and are not deleted here.
CAudioProcessDefBase::~CAudioProcessDefBase() {
    for (int32_t i = 0; i < paramDefs.count(); ++i) delete paramDefs[i];
    paramDefs.setCount(0);
}

CError* CAudioProcessDefBase::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    multibandFreqParam = getAttrString("multiband-freq-param");
    multibandCountParam = getAttrString("multiband-count-param");
    stackParam = getAttrString("stack-param");
    isStacked = getAttrBool("is-stacked");
    isSmoothUpdate = getAttrBool("is-smooth-update");
    stackIndexShift = getAttrInt("stack-index-shift");
    isMultiband = getAttrBool("is-multiband");
    isTerminalWhole = getAttrBool("is-terminal-whole");
    isChannelStack = getAttrBool("is-channel-stack");
    isPrototype = getAttrBool("is-prototype");
    isOutOfOrder = getAttrBool("is-outoforder");
    isGroup0 = getAttrBool("is-group0");
    isElement0 = getAttrBool("is-element0");
    bypassStateId = getAttrInt("bypass-state-id");
    useAllParamGroups = getAttrBool("use-all-param-groups");
    useAllParamElements = getAttrBool("use-all-param-elements");
    useTimeShift = getAttrBool("use-time-shift");
    isWeightedInput = getAttrBool("is-weighted-input");
    // The shift is added to the element index of each process built from this definition, so a
    // negative value is refused here, before any process exists.
    if (stackIndexShift < 0) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid "
                               "stack index shift value '%1' specified.",
                               stackIndexShift);
    }
    return nullptr;
}

// Gathers parameter definitions from direct children and from one level inside "core:object"
// children, storing each with a name relative to the process. A parameter "gain" inside an object
// "eq" becomes ".eq.gain", a direct one ".gain". The leading dot lets registerParamDefs() append
// the name straight to the process name.
CError* CAudioProcessDefBase::initChilds() {
    if (CError* err = CObject::initChilds()) return QEL_PASS_NAMED(err, fullName);
    allocTable.collect(this);
    // Frees the entries of an earlier call before the list is refilled; setCount(0) alone would
    // lose the pointers.
    for (int32_t i = 0; i < paramDefs.count(); ++i) delete paramDefs[i];
    paramDefs.setCount(0);
    for (int32_t i = 0; i < children.count(); ++i) {
        CObject* child = children[i];
        if (child->tag.equalsText("core:object")) {
            for (int32_t j = 0; j < child->children.count(); ++j) {
                auto* def = dynamic_cast<CAudioParamDef*>(child->children[j]);
                if (def == nullptr) continue;
                CString rel(".");
                append(rel, child->getAttrString("name"));
                append(rel, ".");
                append(rel, def->getAttrString("name"));
                paramDefs.add(new CParamDefEntry{def, rel});
            }
        } else if (auto* def = dynamic_cast<CAudioParamDef*>(child)) {
            CString rel(".");
            append(rel, def->getAttrString("name"));
            paramDefs.add(new CParamDefEntry{def, rel});
        }
    }
    smoothUpdateIndices.setCount(0);
    // Comes after collect(), because the names are mapped through the table gathered there;
    // isSmoothIndex() searches the resulting slots.
    allocTable.mapNamesToSlots(getAttrString("smooth-update-params"), smoothUpdateIndices);
    return nullptr;
}

bool CAudioProcessDefBase::isSmoothIndex(int32_t index) const {
    for (int32_t i = 0; i < smoothUpdateIndices.count(); ++i) {
        if (smoothUpdateIndices[i] == index) return true;
    }
    return false;
}

// Builds a full name from a relative one. A leading "/" makes the rest absolute and ignores the
// base; each leading "^" drops the last dotted part of the base. With base "a.b.c", "/x.y" gives
// "x.y", "^.gain" gives "a.b.gain" and "^^gain" gives "a.gain".
CString CAudioProcessDefBase::resolveName(const CString& relativeName, const CString& baseName) {
    if (relativeName.length() > 0 && relativeName.charAt(0) == '/') return mid(relativeName, 1, -1);
    CString current(baseName);
    int32_t start = 0;
    while (start < relativeName.length() && relativeName.charAt(start) == '^') {
        int32_t cut = -1;
        for (int32_t i = current.length() - 1; i >= 0; --i) {
            if (current.charAt(i) == '.') {
                cut = i;
                break;
            }
        }
        current = cut >= 0 ? mid(current, 0, cut) : CString();
        ++start;
    }
    const CString rest = mid(relativeName, start, -1);
    // Nothing left after the carets names the base or its ancestor itself: "^" on "a.b" gives "a",
    // and an empty name returns the base unchanged.
    if (rest.isEmpty()) return current;
    // The dot is added only when missing, so "gain" and ".gain" resolve alike.
    if (rest.charAt(0) != '.') append(current, ".");
    append(current, rest);
    return current;
}

void CAudioProcessDefBase::registerParamDefs(const CString& processName,
                                             CAudioParamCollector* collector, double startTime) {
    if (collector == nullptr) return;
    for (int32_t i = 0; i < paramDefs.count(); ++i) {
        const CParamDefEntry* e = paramDefs[i];
        const CAudioParamInfo& info = e->def->info;
        // Parameters with none of these flags are not acquired here.
        if (!(info.isGlobal || info.isStorable || info.isPersistent)) continue;
        CString full(processName);
        append(full, e->relativeName);
        // A remapped name gets no parameter of its own here, which requires the remaps to be set
        // in the collector before this runs.
        if (collector->isRemapped(full)) continue;
        CAudioParam* param = collector->acquireParam(full);
        const CAudioParamApplyContext context{nullptr, nullptr, false, startTime};
        param->setDef(info, nullptr, context);
    }
}

// Builds one process and stores it in slot. Multiband is tested before stacking, so a definition
// with both flags first yields the band container; a call with isBand set then yields a stack, and
// one with isBand and isLayer both set yields the process from createProcess().
CError* CAudioProcessDefBase::createProcessTree(CAudioProcessBase*& slot, const CString& name,
                                                CAudioProcessContext* context, double startTime,
                                                int32_t groupIndex, int32_t elementIndex,
                                                bool isLayer, bool isGroupBound, bool isBand,
                                                bool forParking) {
    CAudioProcessBase* p = nullptr;
    if (isMultiband && !isBand) {
        p = new CAudioProcessMB();
    } else if (isStacked && !isLayer) {
        p = new CAudioProcessStack();
    } else {
        p = createProcess();
    }
    p->fullName = name;
    p->definition = this;
    p->processContext = context;
    p->env = context != nullptr ? context->env : nullptr;
    p->kernel = context != nullptr ? context->kernel : nullptr;
    p->time = startTime;
    p->groupIndex = groupIndex;
    p->isLayer = isLayer;
    // Element 2 with a shift of 3 is stored as 5.
    p->elementIndex = elementIndex + stackIndexShift;
    p->useAllParamGroups = useAllParamGroups;
    p->groupBound = isGroupBound;
    p->useAllParamElements = useAllParamElements;
    p->useTimeShift = useTimeShift;
    // Starting values, kept consistent as a rate and its reciprocal.
    p->sampleRate = 44100.0;
    p->samplePeriod = 1.0 / 44100.0;
    p->bindsForParking = forParking;
    p->getInputPort(0);
    CAudioParamCollector* collector = context != nullptr ? context->collector : nullptr;
    // Layers and bands skip this, so remaps and parameters are registered by the enclosing call,
    // under its name.
    if (!isLayer && !isBand && collector != nullptr) {
        for (int32_t r = 0; r < allocTable.remapDefs.count(); ++r) {
            const CAudioParamRemapDef* remap = allocTable.remapDefs[r];
            for (int32_t i = 0; i < remap->remaps.count(); ++i) {
                // Both ends are resolved against this process's name. All remaps are entered
                // before registerParamDefs(), which checks them to decide what to skip.
                collector->setRemap(resolveName(remap->remaps[i]->from, name),
                                    resolveName(remap->remaps[i]->to, name));
            }
        }
        registerParamDefs(name, collector, startTime);
    }
    // Runs once the name, context and index fields above are filled in, and while any previous
    // process in the slot still exists.
    p->bindPorts();
    if (slot != nullptr) {
        delete slot;
        slot = nullptr;
    }
    // Stored before init(), so if that fails the new process is still reachable through slot and
    // stays with the caller, who gets the error as well.
    slot = p;
    if (CError* err = p->init()) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
