// Container process: child records, bypass states, link collection and realisation, run order.
#include "Sources/Audio/Graph/CAudioProcess.h"

#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

// Stores a parameter change in one of the state's two storages and tells whether it was taken.
// With groupIndex 2, changes for group 2 and for the whole set pass, a change for group 3 is
// refused, and one for group 0 passes only when either operand is read from group 0. A refused
// change leaves the storage as it was.
bool CAudioProcessBypassState::applyChange(const CAudioParamChange& change,
                                           CProcessParamStorage& storage) const {
    const bool accepted = change.group == groupIndex || change.group == CAudioParamChange::kWholeSet ||
                          (change.group == 0 && (definition->isGroup0 || definition->isAndGroup0));
    if (!accepted) return false;
    storage.applyChange(change);
    return true;
}

// Reads both operands and lets the definition compare them. A state that is not multiband reads
// element 0 whatever element is asked for, and each operand picks group 0 or the process's own
// group by its own flag. The 0.0 is the value used when a storage has none to give.
bool CAudioProcessBypassState::isActive(int32_t element) const {
    const int32_t e = definition->isMultiband ? element : 0;
    const double x = first.read(definition->isGroup0 ? 0 : groupIndex, e, 0.0);
    const double y = second.read(definition->isAndGroup0 ? 0 : groupIndex, e, 0.0);
    return definition->evaluate(x, y);
}

// The run order, the linked set, the id map and the ordered list only point at objects owned
// elsewhere, so they are emptied before those objects go. The states are owned through
// bypassStates and the child records through childrenByName; a record owns its running process as
// well as its parked one.
CAudioProcess::~CAudioProcess() {
    runOrder.setCount(0);
    linkedSet.clear();
    bypassStatesById.clear();
    for (int32_t i = 0; i < bypassStates.count(); ++i) delete bypassStates[i];
    bypassStates.setCount(0);
    childrenInOrder.setCount(0);
    for (auto& node : childrenByName) {
        CAudioProcessChild* child = node.value;
        delete child->process;
        delete child->parked;
        delete child;
    }
    childrenByName.clear();
}

// Sets up records only: no child process is built here, since acquire does that once a link needs
// the child. The first failing child ends the set-up, and the records added before it stay until
// the destructor.
CError* CAudioProcess::init() {
    auto* def = dynamic_cast<CAudioProcessDef*>(definition);
    if (def == nullptr) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def "
                               "of invalid class supplied.");
    }
    for (int32_t i = 0; i < def->childDefs.count(); ++i) {
        CAudioProcessDefBase* childDef = def->childDefs[i];
        // Prototypes get no record, so a link that names one finds no child and is dropped by
        // collectLinks.
        if (childDef->isPrototype) continue;
        if (CError* err = addProcess(childDef)) return QEL_PASS_NAMED(err, fullName);
    }
    for (int32_t i = 0; i < def->bypassStates.count(); ++i) addBypassState(def->bypassStates[i]);
    return nullptr;
}

// Adds the record of one child under its name, which must be unique within this container because
// links find their ends by it. A duplicate returns an error and leaves the existing record alone.
CError* CAudioProcess::addProcess(CAudioProcessDefBase* childDef) {
    const CString name(childDef->getAttrString("name"));
    bool inserted = false;
    auto* node = childrenByName.findOrInsert(name, &inserted);
    if (!inserted) {
        return QEL_ERROR_NAMED(fullName,
                               "@qelstr_CAudioProcess_addProcess_DupeName Duplicate audio process "
                               "name '%1'.",
                               name);
    }
    auto* child = new CAudioProcessChild;
    // The full name is the path from the container: "main" with a child "eq" gives "main.eq".
    // Parameter names are resolved against such paths.
    child->fullName = fullName;
    append(child->fullName, ".");
    append(child->fullName, name);
    // A node is only a junction for links. It gets no process: collectLinks replaces it by the
    // sources that feed it, and applyLinks is not called for it.
    child->isNode = childDef->tag.equalsText("audio:modNode");
    child->definition = childDef;
    node->value = child;
    childrenInOrder.add(child);
    structureChanged = true;
    return nullptr;
}

// Creates a bypass state and binds its one or two operands to parameters. An operand is bound to
// group 0 when either its own flag or this process's definition asks for it.
void CAudioProcess::addBypassState(const CAudioProcessBypassStateDef* stateDef) {
    auto* state = new CAudioProcessBypassState;
    state->groupIndex = groupIndex;
    state->definition = stateDef;
    const bool elementAll = !stateDef->isMultiband || (definition != nullptr && definition->isElement0);
    const bool defGroup0 = definition != nullptr && definition->isGroup0;
    bindValueStorage(CAudioProcessDefBase::resolveName(stateDef->param, fullName), state->first,
                     elementAll, stateDef->isGroup0 || defGroup0);
    // Without a second parameter the second storage stays unbound, and isActive passes 0.0 for it.
    if (!stateDef->andParam.isEmpty()) {
        bindValueStorage(CAudioProcessDefBase::resolveName(stateDef->andParam, fullName),
                         state->second, elementAll, stateDef->isAndGroup0 || defGroup0);
    }
    bypassStates.add(state);
    // When two states share an id, the later one takes over the map entry and decides
    // isActiveState; the earlier one stays in bypassStates, which owns it.
    bypassStatesById.findOrInsert(stateDef->id)->value = state;
    structureChanged = true;
}

// Reaches only the children in the run order; parked ones are not touched.
void CAudioProcess::reset() {
    CAudioProcessBase::reset();
    for (int32_t i = 0; i < runOrder.count(); ++i) runOrder[i]->reset();
}

// Takes the parameter changes that are due and offers each to both operands of all states. An
// accepted change only marks the structure, even if the state's result stays the same; process
// then rebuilds once, however many changes came in.
void CAudioProcess::update() {
    consumeDueChanges([this](CAudioParamPendingChange* r) {
        for (int32_t s = 0; s < bypassStates.count(); ++s) {
            CAudioProcessBypassState* state = bypassStates[s];
            if (state->first.param == r->listener && state->applyChange(r->change, state->first))
                structureChanged = true;
            // The null test keeps a state without a second parameter from matching on an unbound
            // operand.
            if (state->second.param == r->listener && state->second.param != nullptr &&
                state->applyChange(r->change, state->second))
                structureChanged = true;
        }
    });
}

// Runs one round per pass for as long as a block is available.
void CAudioProcess::process() {
    while (processAvailable()) {
        // The graph is rebuilt before time moves on, so a child created or revived by the rebuild
        // gets the time at which this block starts. The flag is cleared first, so that a mark set
        // during the rebuild is kept for the next round.
        if (structureChanged) {
            structureChanged = false;
            rebuildGraph();
        }
        // The clock counts seconds: 480 frames at a rate of 48000 add 0.01.
        time += frames / sampleRate;
        // The result is kept rather than acted on at once, because the children still have to run
        // for this block before the loop is left.
        const bool done = advanceBlock();
        for (int32_t i = 0; i < runOrder.count(); ++i) {
            // Fetches the next child's data while the current one works; the last child has no
            // successor.
            if (i + 1 < runOrder.count()) prefetchRound(runOrder[i + 1]);
            runOrder[i]->process();
        }
        if (done) return;
    }
}

void CAudioProcess::unlinkPorts() {
    for (auto& node : linkedSet) {
        // The null key stands for the container's own output, and a child whose creation failed
        // has no process; both are passed over.
        if (node.key != nullptr && node.key->process != nullptr) node.key->process->unlinkPorts();
    }
    CAudioProcessBase::unlinkPorts();
}

// Opens a new link count. Afterwards previousCount tells what was linked and count what is wanted,
// and applyLinks acts on the difference: 1 and 0 is a link to remove, 0 and 1 one to make, 1 and 1
// one to leave alone.
void CAudioProcess::startLinkCount() {
    for (int32_t i = 0; i < childrenInOrder.count(); ++i) {
        for (auto& it : childrenInOrder[i]->links) {
            it.previousCount = it.count;
            it.count = 0;
        }
    }
    for (auto& it : outputList) {
        it.previousCount = it.count;
        it.count = 0;
    }
}

// Takes the whole graph down by opening a count and collecting nothing: all wanted counts are 0,
// so applyLinks removes each link and release parks or deletes the children.
void CAudioProcess::park() {
    startLinkCount();
    for (auto& node : childrenByName) {
        if (!node.value->isNode) applyLinks(node.value, node.value->links);
    }
    applyLinks(nullptr, outputList);
    for (int32_t i = 0; i < childrenInOrder.count(); ++i) {
        // This matters for nodes, whose lists applyLinks does not compact; the other lists are
        // already empty here.
        childrenInOrder[i]->links.setCount(0);
        childrenInOrder[i]->orderIndex = 0;
    }
    runOrder.setCount(0);
    structureChanged = false;
    CAudioProcessBase::park();
}

// Parking removed all links, so the graph has to be built again on the next round.
void CAudioProcess::revive(double startTime) {
    CAudioProcessBase::revive(startTime);
    structureChanged = true;
}

void CAudioProcess::prepareParked(int32_t channels, double rate) { prepareChildren(channels, rate); }

// Builds ahead the children that are not running, so that a later acquire only has to revive them.
// Running children are skipped, and one already parked passes the call on to its own content.
void CAudioProcess::prepareChildren(int32_t channels, double rate) {
    for (int32_t i = 0; i < childrenInOrder.count(); ++i) {
        CAudioProcessChild* x = childrenInOrder[i];
        if (x->isNode || x->process != nullptr) continue;
        if (x->parked == nullptr) {
            x->parked = buildParked(x->definition, x->fullName, groupIndex, elementIndex, channels, rate);
        } else {
            x->parked->prepareParked(channels, rate);
        }
    }
}

void CAudioProcess::prepareChanges() {
    for (int32_t i = 0; i < runOrder.count(); ++i) runOrder[i]->prepareChanges();
    prepareChildren(mainInputChannels(), sampleRate);
}

// A rebuild still to come counts as unsettled, as it can add or remove children.
bool CAudioProcess::isSettled() const {
    if (structureChanged || !CAudioProcessBase::isSettled()) return false;
    return allSettled(runOrder);
}

// An id without a state counts as inactive, so a child or link that refers to none is not
// bypassed.
bool CAudioProcess::isActiveState(int32_t id) const {
    const auto* node = bypassStatesById.find(id);
    return node != nullptr && node->value->isActive(elementIndex);
}

bool CAudioProcess::isChildBypassed(const CAudioProcessDefBase* childDef) const {
    return isActiveState(childDef->bypassStateId);
}

// One active state out of the list is enough to bypass the link.
bool CAudioProcess::isLinkBypassed(const CAudioProcessLinkDef* linkDef) const {
    for (int32_t i = 0; i < linkDef->bypassStateIds.count(); ++i) {
        if (isActiveState(linkDef->bypassStateIds[i])) return true;
    }
    return false;
}

CAudioProcessChild* CAudioProcess::childByName(const CString& name) const {
    const auto* node = childrenByName.find(name);
    return node != nullptr ? node->value : nullptr;
}

// A bypassed child is reported as missing, which makes collectLinks drop the explicit links at
// both of its ends.
CAudioProcessChild* CAudioProcess::findChild(const CString& name) const {
    CAudioProcessChild* child = childByName(name);
    if (child == nullptr || isChildBypassed(child->definition)) return nullptr;
    return child;
}

// Follows the first live port-0 link upwards until it meets the container's input, shown by a null
// source. For input to A to B to C, asking for C steps to B, then to A, and returns true there.
// Other ports and further port-0 links are not looked at.
bool CAudioProcess::isFedFromInput(const CAudioProcessChild* child) const {
    // Bounded walk: a loop of port-0 links among children is not fed from the input.
    for (int32_t steps = 0; child != nullptr && steps <= childrenInOrder.count(); ++steps) {
        const CAudioProcessLinkItem* item = nullptr;
        for (const auto& it : child->links) {
            if (it.destinationPort == 0 && it.count > 0) {
                item = &it;
                break;
            }
        }
        if (item == nullptr) return false;
        if (item->source == nullptr) return true;
        child = item->source;
    }
    return false;
}

// Asks for one link. A link is identified by source, source port and destination port within the
// consumer's list, so asking twice gives one item with count 2, which applyLinks still treats as a
// single link. A null source is the container's input, a null consumer its output.
void CAudioProcess::countLink(CAudioProcessChild* source, int32_t sourcePort,
                              CAudioProcessChild* consumer, int32_t destinationPort) {
    CSmallArray<CAudioProcessLinkItem>& list = listOf(consumer);
    for (auto& it : list) {
        if (it.source == source && it.sourcePort == sourcePort &&
            it.destinationPort == destinationPort) {
            ++it.count;
            return;
        }
    }
    list.add(CAudioProcessLinkItem{source, sourcePort, destinationPort, 1, 0});
}

// Gives the consumer whatever feeds the node, going through nodes that feed nodes. With A and B
// feeding N1, and N1 feeding N2, calling it for N2 links A and B to the consumer's port. The port
// numbers at the node are not carried over: sources are taken at port 0.
void CAudioProcess::addNodeInputs(CAudioProcessChild* node, CAudioProcessChild* consumer,
                                  int32_t port) {
    for (int32_t i = 0; i < node->links.count(); ++i) {
        const CAudioProcessLinkItem it = node->links[i];
        if (it.count == 0) continue;
        if (it.source != nullptr && it.source->isNode) {
            // A node listed as its own source is skipped, since following it would recurse without
            // end.
            if (it.source != node) addNodeInputs(it.source, consumer, port);
        } else if (!(it.source == nullptr && consumer == nullptr)) {
            countLink(it.source, 0, consumer, port);
        }
    }
}

// Counts all links the current bypass states ask for: first the automatic chain through the
// children in order, then the explicit links. It changes only counts and lists; processes are
// touched later by applyLinks.
void CAudioProcess::collectLinks() {
    auto* def = static_cast<CAudioProcessDef*>(definition);
    if (def->isAutoLinks) {
        CPtrArrayOf<CAudioProcessChild> chain;
        for (int32_t i = 0; i < childrenInOrder.count(); ++i) {
            CAudioProcessChild* c = childrenInOrder[i];
            // Leaving a bypassed child out closes the chain over it: with A, X, B and X bypassed,
            // A feeds B directly.
            if (c->definition->isOutOfOrder || isChildBypassed(c->definition)) continue;
            c->orderIndex = chain.count();
            chain.add(c);
        }
        const int32_t n = chain.count();
        if (n > 0) {
            // Links into nodes are counted first, because the steps below read a node's list to
            // find what really feeds its successor. For the chain A, N, B with N a node, this
            // counts A into N; then B receives A, and the output receives B.
            if (chain[0]->isNode) countLink(nullptr, 0, chain[0], 0);
            for (int32_t i = 1; i < n; ++i) {
                if (chain[i]->isNode) countLink(chain[i - 1], 0, chain[i], 0);
            }
            if (!chain[0]->isNode) countLink(nullptr, 0, chain[0], 0);
            for (int32_t i = 1; i < n; ++i) {
                CAudioProcessChild* a = chain[i - 1];
                CAudioProcessChild* b = chain[i];
                if (b->isNode) continue;
                if (a->isNode) {
                    for (int32_t k = 0; k < a->links.count(); ++k) {
                        const CAudioProcessLinkItem it = a->links[k];
                        // Node lists keep items from earlier builds, with a count of 0 after
                        // startLinkCount; those are no longer wanted.
                        if (it.count <= 0) continue;
                        if (it.source != nullptr && it.source->isNode) {
                            addNodeInputs(it.source, b, 0);
                        } else {
                            countLink(it.source, 0, b, 0);
                        }
                    }
                } else {
                    countLink(a, 0, b, 0);
                }
            }
            CAudioProcessChild* last = chain[n - 1];
            if (last->isNode) {
                for (int32_t k = 0; k < last->links.count(); ++k) {
                    const CAudioProcessLinkItem it = last->links[k];
                    // A null source here would join input and output directly, so it is left out.
                    if (it.count <= 0 || it.source == nullptr) continue;
                    if (it.source->isNode) {
                        addNodeInputs(it.source, nullptr, 0);
                    } else {
                        countLink(it.source, 0, nullptr, 0);
                    }
                }
            } else {
                countLink(last, 0, nullptr, 0);
            }
        }
    }
    const CPtrArrayOf<CAudioProcessLinkDef>* group = def->linksOfState(-1);
    if (group == nullptr) return;
    // Two walks over the same links: the first counts those that end in a node, the second the
    // rest. The second replaces node sources by the nodes' own sources, so the node lists must be
    // complete whatever order the definition has.
    for (int32_t walk = 1; walk <= 2; ++walk) {
        for (int32_t i = 0; i < group->count(); ++i) {
            const CAudioProcessLinkDef* ld = (*group)[i];
            if (isLinkBypassed(ld)) continue;
            const bool srcIsIn = ld->srcName.equalsText("*");
            CAudioProcessChild* src = nullptr;
            if (!srcIsIn) {
                src = findChild(ld->srcName);
                if (src == nullptr) continue;
            }
            const bool dstIsOut = ld->dstName.equalsText("*");
            CAudioProcessChild* dst = nullptr;
            if (dstIsOut) {
                // Links to the output wait for the second walk, and a link from input to output is
                // dropped altogether.
                if (walk == 1 || srcIsIn) continue;
            } else {
                dst = findChild(ld->dstName);
                if (dst == nullptr) continue;
            }
            if (walk == 1) {
                if (dst != nullptr && dst->isNode) countLink(src, ld->srcPort, dst, ld->dstPort);
                continue;
            }
            if (dst != nullptr && dst->isNode) continue;
            if (srcIsIn) {
                countLink(nullptr, ld->srcPort, dst, ld->dstPort);
            } else if (src->isNode) {
                for (int32_t k = 0; k < src->links.count(); ++k) {
                    const CAudioProcessLinkItem it = src->links[k];
                    if (it.count <= 0) continue;
                    if (it.source != nullptr && it.source->isNode) {
                        addNodeInputs(it.source, dst, ld->dstPort);
                    } else if (it.source != nullptr) {
                        countLink(it.source, 0, dst, ld->dstPort);
                    } else if (!dstIsOut) {
                        countLink(nullptr, 0, dst, ld->dstPort);
                    }
                }
            } else {
                countLink(src, ld->srcPort, dst, ld->dstPort);
            }
        }
    }
}

// Adds one use of a child, the null key being the container's output. Each link item uses its
// consumer and, if it has one, its source: input to A to output leaves A with 2 uses and the
// output with 1. The process is made ready on the first use only.
void CAudioProcess::acquire(CAudioProcessChild* x) {
    bool inserted = false;
    auto* node = linkedSet.findOrInsert(x, &inserted);
    ++node->value;
    if (!inserted || x == nullptr) return;
    // A parked process is preferred to a new one; ownership moves from parked to process, so the
    // record does not hold it twice.
    if (x->parked != nullptr) {
        x->process = x->parked;
        x->parked = nullptr;
        x->process->revive(time);
        return;
    }
    CError* err = x->definition->createProcessTree(x->process, x->fullName, processContext, time,
                                                   groupIndex, elementIndex, false, groupBound,
                                                   false);
    // A failed creation is reported and the graph goes on without this child. The use stays
    // counted, so that later releases balance, and callers test process for null.
    if (err != nullptr) {
        reportError(err);
        CError::destroy(err);
    }
}

// Drops one use, and on the last one takes the child out of the graph.
void CAudioProcess::release(CAudioProcessChild* x) {
    auto* node = linkedSet.find(x);
    if (node == nullptr) return;
    if (--node->value > 0) return;
    linkedSet.erase(node);
    if (x == nullptr || x->process == nullptr) return;
    for (int32_t i = 0; i < runOrder.count(); ++i) {
        if (runOrder[i] == x->process) {
            // Closing the gap keeps the order of the others and leaves no pointer to a process
            // that may be deleted below.
            for (int32_t j = i + 1; j < runOrder.count(); ++j) runOrder[j - 1] = runOrder[j];
            runOrder.setCount(runOrder.count() - 1);
            break;
        }
    }
    // The ports are unlinked while the process still exists, before it is parked or deleted.
    x->process->unlinkPorts();
    if (x->process->isRevivable() && x->parked == nullptr) {
        x->process->park();
        x->parked = x->process;
    } else {
        delete x->process;
    }
    x->process = nullptr;
}

// Brings the real links of one consumer in line with its counts: the first loop removes unwanted
// links and packs the list, the second makes the new ones. For previous and wanted counts (1,0),
// (1,1), (0,1), (0,0), the first link is removed, the middle two are kept, the last is forgotten,
// and only the third is then connected.
void CAudioProcess::applyLinks(CAudioProcessChild* consumer,
                               CSmallArray<CAudioProcessLinkItem>& list) {
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count(); ++i) {
        const CAudioProcessLinkItem it = list[i];
        if (it.count > 0) {
            list[kept++] = it;
            continue;
        }
        // An item that was neither linked before nor wanted now holds no uses, so releasing it
        // would upset the counts.
        if (it.previousCount <= 0) continue;
        CAudioProcessChild* s = it.source;
        if (s != nullptr && consumer != nullptr) {
            // The link is cut before either end is released, because a release may delete the
            // process.
            if (s->process != nullptr && consumer->process != nullptr)
                s->process->removeOutputLink(consumer->process, it.destinationPort, it.sourcePort);
            release(s);
        } else if (s != nullptr) {
            if (s->process != nullptr) removeChildProcess(s->process);
            release(s);
        } else if (consumer != nullptr && consumer->process != nullptr) {
            removeInputForward(it.sourcePort, consumer->process, it.destinationPort);
        }
        release(consumer);
    }
    list.setCount(kept);
    for (int32_t i = 0; i < list.count(); ++i) {
        const CAudioProcessLinkItem it = list[i];
        if (it.previousCount > 0) continue;
        acquire(consumer);
        if (it.source != nullptr) {
            acquire(it.source);
            // The source could not be created. The item and its uses remain, and removal later
            // skips the missing process.
            if (it.source->process == nullptr) continue;
            if (consumer != nullptr) {
                if (consumer->process != nullptr)
                    it.source->process->addOutputLink(consumer->process, it.destinationPort,
                                                      it.sourcePort);
            } else {
                addChildProcess(it.source->process);
            }
        } else if (consumer != nullptr && consumer->process != nullptr) {
            addInputForward(it.sourcePort, consumer->process, it.destinationPort);
        }
    }
}

// Works out the wanted links, prunes what the input does not reach, applies the difference and
// orders the result. Pruning has to come before applyLinks, which would otherwise create processes
// for children about to be dropped.
void CAudioProcess::rebuildGraph() {
    startLinkCount();
    collectLinks();
    for (int32_t i = 0; i < childrenInOrder.count(); ++i) {
        CAudioProcessChild* c = childrenInOrder[i];
        c->orderIndex = 0;
        // A child without any items is left unmarked, so what it feeds into ports other than 0 is
        // kept.
        if (c->links.count() == 0) continue;
        const CAudioProcessLinkItem* first = nullptr;
        for (const auto& it : c->links) {
            if (it.destinationPort == 0 && it.count > 0) {
                first = &it;
                break;
            }
        }
        // A child stays only if its first live port-0 link leads back to the input. A null source
        // is the input itself and is tested first, as isFedFromInput returns false for null.
        const bool keep = first != nullptr && (first->source == nullptr || isFedFromInput(first->source));
        // Here orderIndex serves as a temporary mark, -1 for a dropped child. It is cleared before
        // buildRunOrder uses the field for its own purpose.
        c->orderIndex = keep ? 0 : -1;
        if (!keep) {
            for (auto& it : c->links) it.count = 0;
        }
    }
    // A dropped child loses its outgoing links as well, so that nothing waits on a process
    // that is never fed.
    auto dropFromPruned = [](CSmallArray<CAudioProcessLinkItem>& list) {
        for (auto& it : list) {
            if (it.source != nullptr && it.source->orderIndex == -1) it.count = 0;
        }
    };
    for (int32_t i = 0; i < childrenInOrder.count(); ++i) dropFromPruned(childrenInOrder[i]->links);
    dropFromPruned(outputList);
    for (int32_t i = 0; i < childrenInOrder.count(); ++i) childrenInOrder[i]->orderIndex = 0;
    for (auto& node : childrenByName) {
        if (!node.value->isNode) applyLinks(node.value, node.value->links);
    }
    applyLinks(nullptr, outputList);
    buildRunOrder();
}

// Orders the linked children so that each runs after its sources, by repeated passes that place
// whatever is ready. If the set yields B before A and A feeds B, the first pass places only A, the
// second B, and the third places nothing and ends the loop.
void CAudioProcess::buildRunOrder() {
    runOrder.setCount(0);
    CPtrArrayOf<CAudioProcessChild> entries;
    for (auto& node : linkedSet) {
        if (node.key != nullptr) node.key->orderIndex = 0;  // unplaced
        entries.add(node.key);
    }
    bool outputPlaced = false;
    auto isPlaced = [&](CAudioProcessChild* c) { return c == nullptr ? outputPlaced : c->orderIndex != 0; };
    int32_t placed = 0;
    for (;;) {
        int32_t placedNow = 0;
        for (int32_t i = 0; i < entries.count(); ++i) {
            CAudioProcessChild* e = entries[i];
            if (isPlaced(e)) continue;
            bool ready = true;
            for (const auto& it : listOf(e)) {
                // A source outside the linked set, or one not placed yet, holds its consumer back.
                // The container's input has no entry and holds back nothing.
                if (it.source != nullptr && (linkedSet.find(it.source) == nullptr || it.source->orderIndex == 0)) {
                    ready = false;
                    break;
                }
            }
            if (!ready) continue;
            if (e == nullptr) {
                outputPlaced = true;
            } else {
                // The value only says that the child is placed; its position is that in runOrder.
                // A child without a process is placed too, so that its consumers are not held up.
                e->orderIndex = 1;
                if (e->process != nullptr) runOrder.add(e->process);
            }
            ++placedNow;
        }
        placed += placedNow;
        if (placedNow == 0) break;
    }
    // Entries left over wait on each other in a loop or on a source that is not linked. Those
    // children are absent from runOrder and do not run.
    if (placed < entries.count()) debugLog("process seq err");
}

}  // namespace qel
