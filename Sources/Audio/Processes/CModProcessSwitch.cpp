// Process switch: "process-list" parsing and the rebuild of the selected alternative.
#include "Sources/Audio/Processes/CModProcessSwitch.h"

#include "Sources/Audio/Graph/CAudioProcess.h"
#include "Sources/Audio/Graph/CAudioProcessStack.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Fills alternatives from items of the form index:path or index:path=childName, separated by
// semicolons. The first bad item ends the parsing with an error that gives its zero-based
// position. The base class goes first, and its error is passed on before any attribute is read.
CError* CModProcessSwitchDef::initChilds() {
    if (CError* err = CAudioProcessDefBase::initChilds()) return QEL_PASS_NAMED(err, fullName);
    const CString defChildName(getAttrString("def-child-name"));
    defIndex = getAttrInt("def-index");
    isAllpassBank = getAttrBool("is-allpass-bank");
    // Emptied so that a repeated call does not find its own earlier entries and report them as
    // duplicates.
    alternatives.clear();
    CStringArray items;
    split(getAttrString("process-list"), items, ';', true);
    for (int32_t n = 0; n < items.count(); ++n) {
        const CString& item = items[n];
        const int32_t colon = findChar(item, ':', 0);
        if (colon < 0) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CModProcessSwitchDef_init_NoIndex No index delimiter ':' "
                                   "found in item #%1.",
                                   n);
        }
        const CString indexText = mid(item, 0, colon);
        bool ok = false;
        const int32_t index = indexText.isWide() ? parseIntTextWide(indexText.wideData(), &ok)
                                                 : parseIntText(indexText.narrowData(), &ok);
        if (!ok || index < 0) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CModProcessSwitchDef_init_IndexError Invalid index value "
                                   "'%1' in item #%2.",
                                   indexText, n);
        }
        bool inserted = false;
        // The entry is made before its path is resolved; an index already present comes back with
        // inserted false and is refused, so each index has one alternative.
        auto* node = alternatives.findOrInsert(index, &inserted);
        if (!inserted) {
            return QEL_ERROR_NAMED(fullName,
                                   "@qelstr_CModProcessSwitchDef_init_IndexDupeError Duplicate index "
                                   "value '%1' used in item #%2.",
                                   indexText, n);
        }
        CString path = mid(item, colon + 1, -1);
        // For "3:a=b" the path is "a=b" with eq at 1, which gives the child name "b" and leaves
        // the path "a".
        const int32_t eq = findChar(path, '=', 0);
        if (eq >= 0) {
            node->value.childName = mid(path, eq + 1, -1);
            path = mid(path, 0, eq);
        }
        // The default also applies when nothing follows the equals sign.
        if (node->value.childName.isEmpty()) node->value.childName = defChildName;
        if (CError* err = findObjectChecked(node->value.definition, path)) return QEL_PASS_NAMED(err, fullName);
    }
    return nullptr;
}

// Null for an index without an entry; update then tries defIndex, which may have none either.
const CModProcessSwitchDef::CEntry* CModProcessSwitchDef::find(int32_t index) const {
    const auto* node = alternatives.find(index);
    return node != nullptr ? &node->value : nullptr;
}

// Entries that build the same chain.
static bool sameChain(const void* a, const void* b) {
    // Entries are compared by content, so two indices that name the same definition and child name
    // share their parked processes. A null entry matches only another null.
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    const auto* x = static_cast<const CModProcessSwitchDef::CEntry*>(a);
    const auto* y = static_cast<const CModProcessSwitchDef::CEntry*>(b);
    return x->definition == y->definition && x->childName == y->childName;
}

// Holds the parameters of a process and of every process inside it.
static void holdParams(CAudioProcessBase* p) {
    // The flag is set on the container itself and then, by recursion, on what it contains. A
    // nested switch is followed through running, which covers its leaving chain as well as its
    // current one.
    p->paramsHeld = true;
    if (auto* c = dynamic_cast<CAudioProcess*>(p)) {
        for (int32_t i = 0; i < c->childrenInOrder.count(); ++i) {
            if (c->childrenInOrder[i]->process != nullptr) holdParams(c->childrenInOrder[i]->process);
        }
    } else if (auto* st = dynamic_cast<CAudioProcessStack*>(p)) {
        for (int32_t i = 0; i < st->runList.count(); ++i) holdParams(st->runList[i]);
    } else if (auto* sw = dynamic_cast<CModProcessSwitch*>(p)) {
        for (int32_t i = 0; i < sw->running.count(); ++i) holdParams(sw->running[i]);
    }
}

// The switch owns the processes in all three lists. A process is in only one of them at a time, so
// nothing is deleted twice; running merely repeats pointers from leaving and children and deletes
// nothing.
CModProcessSwitch::~CModProcessSwitch() {
    for (int32_t i = 0; i < parked.count(); ++i) delete parked[i].process;
    parked.setCount(0);
    for (int32_t i = leaving.count() - 1; i >= 0; --i) delete leaving[i];
    leaving.setCount(0);
    for (int32_t i = children.count() - 1; i >= 0; --i) delete children[i];
    children.setCount(0);
}

void CModProcessSwitch::bindPorts() {
    bindParam(0, &index, &indexChanged);
    bindParam(1, &count, &countChanged);
}

void CModProcessSwitch::prepareChanges() {
    // Running chains are prepared first, then the alternatives that are not in use, so that a
    // later update can take a ready process instead of building one.
    for (int32_t i = 0; i < running.count(); ++i) running[i]->prepareChanges();
    prepareParked(mainInputChannels(), sampleRate);
}

void CModProcessSwitch::reset() {
    CAudioProcessBase::reset();
    // A fade in progress ends at once: only the selected chain is heard from now on.
    if (leaving.count() > 0) {
        finishFade();
        // The flag armed for the end of this fade has lost its purpose, since finishFade has just
        // removed the leaving chain.
        dropTimedFlags();
        fadeEnded = false;
        // A selection put off during the fade is still waiting; a flag at the current time makes
        // it due now.
        if (selectAgain) armTimedFlag(time, &fadeEnded);
    }
    // The last child lets go of the fade object before that is stopped.
    if (children.count() > 0) children[children.count() - 1]->setOutputFade(nullptr);
    fadeIn.stop();
    for (int32_t i = 0; i < children.count(); ++i) children[i]->reset();
}

void CModProcessSwitch::unlinkPorts() {
    // Both chains are unlinked before the base class unlinks the switch's own ports.
    for (int32_t i = 0; i < leaving.count(); ++i) leaving[i]->unlinkPorts();
    for (int32_t i = 0; i < children.count(); ++i) children[i]->unlinkPorts();
    CAudioProcessBase::unlinkPorts();
}

// Takes a chain out of the graph and empties its list. All links go first: input to the first
// process, each process to its successor, last process to the switch's output. Only then is a
// process parked or deleted, so no link is left to one that is gone.
void CModProcessSwitch::removeChain(CPtrArrayOf<CAudioProcessBase>& chain, const void* entry) {
    if (chain.count() == 0) return;
    removeInputForward(0, chain[0], 0);
    for (int32_t i = 0; i + 1 < chain.count(); ++i) chain[i]->removeOutputLink(chain[i + 1], 0, 0);
    removeChildProcess(chain[chain.count() - 1]);
    for (int32_t i = 0; i < chain.count(); ++i) chain[i]->unlinkPorts();
    for (int32_t i = chain.count() - 1; i >= 0; --i) {
        CAudioProcessBase* p = chain[i];
        bool taken = false;
        // At most one process is parked per chain and position; a second one for the same place is
        // deleted. The position matters because in an allpass bank it decides the element index.
        for (int32_t k = 0; k < parked.count(); ++k)
            taken = taken || (sameChain(parked[k].entry, entry) && parked[k].position == i);
        if (entry != nullptr && !taken && p->isRevivable()) {
            p->park();
            // Ownership moves to parked. The record keeps the address of the entry inside the
            // definition's map, so that map must not change while records exist.
            parked.add(CParkedProcess{entry, i, p});
        } else {
            delete p;
        }
    }
    chain.setCount(0);
}

// Hands ownership of a matching parked process to the caller, who must revive it, or returns null
// when there is none.
CAudioProcessBase* CModProcessSwitch::takeParked(const void* entry, int32_t position) {
    for (int32_t k = 0; k < parked.count(); ++k) {
        if (!sameChain(parked[k].entry, entry) || parked[k].position != position) continue;
        CAudioProcessBase* p = parked[k].process;
        // The later records move down one place, which keeps their order and leaves no gap.
        for (int32_t j = k + 1; j < parked.count(); ++j) parked[j - 1] = parked[j];
        parked.setCount(parked.count() - 1);
        return p;
    }
    return nullptr;
}

// With fullName "sw" and childName "a" the result is "sw.a"; without a child name it is "sw". The
// entry must not be null.
void CModProcessSwitch::chainName(const void* entry, CString& name) const {
    const auto* e = static_cast<const CModProcessSwitchDef::CEntry*>(entry);
    name = fullName;
    if (!e->childName.isEmpty()) {
        append(name, ".");
        append(name, e->childName);
    }
}

void CModProcessSwitch::prepareParked(int32_t channels, double rate) {
    auto* def = static_cast<CModProcessSwitchDef*>(definition);
    // Banks are left out: the length of their chain depends on the count parameter, whereas the
    // code below prepares only position 0.
    if (def->isAllpassBank) return;
    for (const auto& node : def->alternatives) {
        const CModProcessSwitchDef::CEntry* entry = &node.value;
        // The current and the leaving chain already have live processes, which return to parked
        // when they are removed.
        if (entry->definition == nullptr || sameChain(entry, childEntry) || sameChain(entry, leavingEntry))
            continue;
        bool found = false;
        for (int32_t k = 0; k < parked.count() && !found; ++k) {
            if (!sameChain(parked[k].entry, entry) || parked[k].position != 0) continue;
            parked[k].process->prepareParked(channels, rate);
            found = true;
        }
        if (found) continue;
        CString name;
        chainName(entry, name);
        // When nothing is built, no record is added, and update creates the process on selection.
        if (CAudioProcessBase* p = buildParked(entry->definition, name, groupIndex, elementIndex, channels, rate))
            parked.add(CParkedProcess{entry, 0, p});
    }
}

void CModProcessSwitch::park() {
    // A leaving chain is removed before the current one, each under its own entry, so both can be
    // revived later.
    finishFade();
    removeChain(children, childEntry);
    childEntry = nullptr;
    // Values outside ordinary parameter ranges, so that the next update does not take the old
    // selection for the current one.
    currentIndex = -99999;
    currentCount = -1;
    childDefinition = nullptr;
    childEntryName = nullptr;
    fadeIn.stop();
    fadeOut.stop();
    fadeEnded = false;
    selectAgain = false;
    // finishFade returns early without a leaving chain, and running would then still point to
    // processes that were just parked or deleted.
    running.setCount(0);
    CAudioProcessBase::park();
}

void CModProcessSwitch::finishFade() {
    if (leaving.count() == 0) return;
    removeChain(leaving, leavingEntry);
    leavingEntry = nullptr;
    fadeOut.stop();
    // running still lists the removed processes, so it has to be rebuilt before the next round.
    collectRunning();
}

// Must follow each change to leaving or children, because process and prepareChanges go through
// this list. During a fade both chains are in it, the leaving one first.
void CModProcessSwitch::collectRunning() {
    running.setCount(0);
    for (int32_t i = 0; i < leaving.count(); ++i) running.add(leaving[i]);
    for (int32_t i = 0; i < children.count(); ++i) running.add(children[i]);
}

// Ends a finished fade, reads index and count, and rebuilds the chain only if the selection really
// differs. The old chain either moves to leaving and fades out or is removed at once; the new one
// is made of parked processes where possible and linked in at the end.
void CModProcessSwitch::update() {
    // Comes before the selection test, so that a change put off by this fade finds leaving empty
    // and goes ahead.
    if (fadeEnded) {
        fadeEnded = false;
        finishFade();
    }
    if (indexChanged == 0 && countChanged == 0 && !reconfigured && !selectAgain) return;
    // Only one fade runs at a time. If index goes from 0 to 1 and then, during that fade, to 2 and
    // 3, the values are read again afterwards and only 3 is built.
    if (leaving.count() > 0) {
        selectAgain = true;
        return;
    }
    selectAgain = false;
    const int32_t i = roundToNearestInt(getParamValue(index, 0.0));
    const int32_t c = roundToNearestInt(getParamValue(count, 0.0));
    // Rounded values are compared, so a move from 1.2 to 1.4 stays at 1 and rebuilds nothing.
    if (i == currentIndex && c == currentCount) return;
    currentIndex = i;
    currentCount = c;
    auto* def = static_cast<CModProcessSwitchDef*>(definition);
    const CModProcessSwitchDef::CEntry* entry = def->find(i);
    if (entry == nullptr) entry = def->find(def->defIndex);
    // In a bank, a count of 5 at elementIndex 1 gives 3 processes, with elements 2, 3 and 4. A
    // count of 2 or less gives none there.
    const int32_t number = def->isAllpassBank ? c - elementIndex - 1 : 1;
    // Another index may lead to the same chain, for instance through defIndex; with an equal
    // length it keeps running without a break.
    if (entry != nullptr && entry->definition == childDefinition && childEntryName != nullptr &&
        entry->childName == *childEntryName && number == children.count())
        return;
    // While the stream runs, a chain that gives way to another fades out beside it.
    const bool fade = children.count() > 0 && time > 0.0 && entry != nullptr &&
                      entry->definition != nullptr && number >= 1;
    if (fade) {
        // Only the pointers move; the links of the old chain stay, so it goes on receiving input
        // while it fades.
        for (int32_t k = 0; k < children.count(); ++k) leaving.add(children[k]);
        children.setCount(0);
        leavingEntry = childEntry;
        childEntry = nullptr;
        fadeOut.start(kernel, roundToNearestInt(kFadeSeconds * sampleRate), false);
        leaving[leaving.count() - 1]->setOutputFade(&fadeOut);
        for (int32_t k = 0; k < leaving.count(); ++k) holdParams(leaving[k]);
    } else {
        removeChain(children, childEntry);
        childEntry = nullptr;
    }
    childDefinition = nullptr;
    childEntryName = nullptr;
    // With nothing to build the switch has no children, and running must still drop the pointers
    // to the removed chain.
    if (entry == nullptr || entry->definition == nullptr || number < 1) {
        collectRunning();
        return;
    }
    childDefinition = entry->definition;
    childEntryName = &entry->childName;
    childEntry = entry;
    for (int32_t k = 0; k < number; ++k) {
        // A parked process of the same chain and position is preferred to a new one and continues
        // from the current time.
        CAudioProcessBase* child = takeParked(entry, k);
        if (child != nullptr) {
            child->revive(time);
            children.add(child);
            continue;
        }
        chainName(entry, childName);
        const int32_t element = def->isAllpassBank ? elementIndex + 1 + k : elementIndex;
        // createProcessTree adds the alternative's own stack index shift to the element index.
        CError* err = entry->definition->createProcessTree(child, childName, processContext, time,
                                                           groupIndex, element, false, groupBound,
                                                           false);
        // A failure is reported and the loop goes on; a null child is left out, so the chain may
        // be shorter than number.
        if (err != nullptr) {
            reportError(err);
            CError::destroy(err);
        }
        if (child != nullptr) children.add(child);
    }
    // The length is rounded to whole frames exactly as for the two fades, so the flag falls due at
    // their end.
    if (fade) armTimedFlag(time + roundToNearestInt(kFadeSeconds * sampleRate) / sampleRate, &fadeEnded);
    if (children.count() > 0) {
        // Input enters at the first child, each child feeds the next, and the last one delivers
        // the switch's output. removeChain undoes these same links.
        addInputForward(0, children[0], 0);
        for (int32_t k = 0; k + 1 < children.count(); ++k) children[k]->addOutputLink(children[k + 1], 0, 0);
        addChildProcess(children[children.count() - 1]);
        if (fade) {
            fadeIn.start(kernel, roundToNearestInt(kFadeSeconds * sampleRate), true);
            children[children.count() - 1]->setOutputFade(&fadeIn);
        }
    }
    collectRunning();
}

void CModProcessSwitch::process() {
    // The chains' last processes make this process's output.
    if (children.count() > 0) children[children.count() - 1]->keptFrameParity = keptFrameParity;
    if (leaving.count() > 0) leaving[leaving.count() - 1]->keptFrameParity = keptFrameParity;
    // During a fade this runs the leaving and the new chain in the same rounds, each with its own
    // output fade.
    runChildRounds(running);
}

CLinkSegment* CModProcessSwitch::passOnTarget(const CLinkSegment* in) {
    // The one running child, fed through the one forward, passes on (asked first: a child that
    // does not is the common answer); nothing of the switch's own waits (changes, flags, a
    // fade, delay items) and its one link reads `in`, which holds nothing, as runChildRounds'
    // pass-on finds it.
    if (running.count() != 1 || inputPorts.count() != 1) return nullptr;
    const CProcessInputPort& port = *inputPorts[0];
    if (port.forwards.count() != 1 || port.forwards[0].target != running[0] || port.forwards[0].segment == nullptr)
        return nullptr;
    CLinkSegment* const out = running[0]->passOnTarget(port.forwards[0].segment);
    if (out == nullptr || delayItems.count() > 0 || !readsQuietly(in)) return nullptr;
    return out;
}

void CModProcessSwitch::skipRound(int32_t count) {
    CAudioProcessBase::skipRound(count);
    // Needs a running child: index 0 is valid under the condition passOnTarget checks, exactly one
    // entry in running.
    running[0]->skipRound(count);
}

}  // namespace qel
