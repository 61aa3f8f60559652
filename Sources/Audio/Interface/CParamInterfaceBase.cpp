// The parameter interface base: set-up, release, bridges, replies and the undo commands.
#include "Sources/Audio/Interface/CParamInterfaceBase.h"

#include "Sources/Audio/Interface/CInterfaceLockOrder.h"
#include "Sources/Audio/Interface/CInterfaceMessage.h"
#include "Sources/Audio/Interface/CParamInterfaceBaseConnector.h"
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

namespace {

// Turns a member function into the plain function that the class table stores. Handler is a
// template argument, so each command gets a function of its own with nothing to capture. The cast
// is unchecked: the object must be a CParamInterfaceBase.
template <CError* (CParamInterfaceBase::*Handler)()>
CError* runCommand(CObject* object) {
    if (CError* err = (static_cast<CParamInterfaceBase*>(object)->*Handler)()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

// ---- Bridges -------------------------------------------------------------------------------

CParamInterfaceParamBridge::~CParamInterfaceParamBridge() { setTarget(nullptr, nullptr); }

// Runs on the thread that changed the parameter, while that thread still holds its locks. A change
// of the whole set goes out with the parameter's info, any other change as a plain update-param
// message.
void CParamInterfaceParamBridge::onNotify(const CBridgeNotification* record) {
    const auto* notify = static_cast<const CAudioParamNotify*>(record);
    if (notify == nullptr || notify->change == nullptr) return;
    // The parameter's lock and the collector's subject lock are held by the notifying thread.
    CInterfaceLockMark held(kLockParameter, &param->lock);
    // Both marks only record what is held and lock nothing. They come in level order, 4 and then
    // 5, so the client map and queue locks of the send below are checked against them.
    CInterfaceLockMark subject(kLockSubject, owner->collector);
    const CAudioParamChange& change = *notify->change;
    if (change.group == CAudioParamChange::kWholeSet) {
        // The mutex is recursive, so taking it again on the thread that already holds it only
        // nests. It keeps info steady while it is being written.
        platform::ScopedLock hold(param->lock);
        owner->sendParamInfo(listenerId, param->info, &change);
        return;
    }
    CInterfaceMessage message("update-param");
    message.i32(listenerId);
    message.note(change.save(message.stream()));
    CByteBuffer block;
    message.finish(block);
    // The listener id carries its client in the upper 16 bits: listener 0x20005 is sent to client
    // 2.
    owner->send(clientOfId(static_cast<uint32_t>(listenerId)), block);
}

CParamInterfaceRegistryBridge::~CParamInterfaceRegistryBridge() { setTarget(nullptr, nullptr); }

void CParamInterfaceRegistryBridge::onNotify(const CBridgeNotification*) {
    // The registry's subject lock is held by the notifying thread. The bridge stays while its
    // notification runs (detaching waits for it), and with it the registry it was made for.
    CInterfaceLockMark subject(kLockSubject, registry);
    // Uses the bridge's own registry pointer instead of going through sendRegistryUpdate(). That
    // method looks the listener up under the undo lock (level 3), which must not be taken while
    // the subject lock (level 5) is held.
    owner->sendRegistryNames(listenerId, registry, false);
}

// ---- Set-up and release --------------------------------------------------------------------

CParamInterfaceBase::~CParamInterfaceBase() {
    // The two listener maps own their bridges, and each bridge detaches itself in its destructor.
    // Steps still open were neither submitted nor removed, so they are destroyed here.
    for (auto& node : paramListeners) delete node.value;
    for (auto& node : registryListeners) delete node.value;
    for (auto& node : openSteps) node.value->destroy(1u);
}

// Binds each command name to its handler. The names are part of the message format, so changing a
// string here cuts off every sender that still uses the old one.
void CParamInterfaceBase::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("create-undo-data", &runCommand<&CParamInterfaceBase::onCreateUndoData>);
    table->setEvent("remove-undo-data", &runCommand<&CParamInterfaceBase::onRemoveUndoData>);
    table->setEvent("submit-undo-data", &runCommand<&CParamInterfaceBase::onSubmitUndoData>);
    table->setEvent("request-undo-history", &runCommand<&CParamInterfaceBase::onRequestUndoHistory>);
    table->setEvent("set-undo-history-pos", &runCommand<&CParamInterfaceBase::onSetUndoHistoryPos>);
    table->setEvent("listen-param", &runCommand<&CParamInterfaceBase::onListenParam>);
    table->setEvent("unlisten-param", &runCommand<&CParamInterfaceBase::onUnlistenParam>);
    table->setEvent("change-param", &runCommand<&CParamInterfaceBase::onChangeParam>);
    table->setEvent("reset-param", &runCommand<&CParamInterfaceBase::onResetParam>);
    table->setEvent("listen-registry", &runCommand<&CParamInterfaceBase::onListenRegistry>);
    table->setEvent("unlisten-registry", &runCommand<&CParamInterfaceBase::onUnlistenRegistry>);
    table->setEvent("set-current-program", &runCommand<&CParamInterfaceBase::onSetCurrentProgram>);
    table->setEvent("rename-preset", &runCommand<&CParamInterfaceBase::onRenamePreset>);
    table->setEvent("activate-factory-preset", &runCommand<&CParamInterfaceBase::onActivateFactoryPreset>);
    table->setEvent("activate-preset", &runCommand<&CParamInterfaceBase::onActivatePreset>);
    table->setEvent("request-preset", &runCommand<&CParamInterfaceBase::onRequestPreset>);
    table->setEvent("request-bank", &runCommand<&CParamInterfaceBase::onRequestBank>);
    table->setEvent("set-default-preset", &runCommand<&CParamInterfaceBase::onSetDefaultPreset>);
    table->setEvent("activate-default-preset", &runCommand<&CParamInterfaceBase::onActivateDefaultPreset>);
    table->setEvent("exchange-shadow-preset", &runCommand<&CParamInterfaceBase::onExchangeShadowPreset>);
    table->setEvent("update-shadow-preset", &runCommand<&CParamInterfaceBase::onUpdateShadowPreset>);
}

// Finds the two objects this one works with. Until it has succeeded baseConnector may be null,
// which is why send() and release() test it.
CError* CParamInterfaceBase::init() {
    if (CError* err = CAudioParamUndo::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(baseConnector, CString("base-connector"), true))
        return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(collector, CString("param-collector"), true))
        return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

void CParamInterfaceBase::release() {
    // Without the undo lock: a registry notifies under its own locks and its listeners then
    // take the undo lock. Release runs on the thread that takes the tree apart.
    for (auto& node : paramListeners) node.value->setTarget(nullptr, nullptr);
    for (auto& node : registryListeners) node.value->setTarget(nullptr, nullptr);
    // Comes after the bridges are detached, so no listener notification is still on its way to the
    // connector when the link is cut. The bridge objects themselves live until the destructor.
    if (baseConnector != nullptr) baseConnector->setBaseObject(nullptr);
    CObject::release();
}

// Every reply leaves through here. Without a connector the message is dropped silently. clientId
// may be kAllClients.
void CParamInterfaceBase::send(int32_t clientId, CByteBuffer& message) {
    if (baseConnector != nullptr) baseConnector->sendBaseData(clientId, message);
}

// ---- Undo history --------------------------------------------------------------------------

void CParamInterfaceBase::onHistoryReplaced() { sendUndoHistory(); }

void CParamInterfaceBase::sendUndoHistory() { sendUndoHistoryTo(kAllClients); }

// Sends the position, the number of titles and then the titles. With two titles and position 1 the
// arguments are 1, 2, first title, second title. The titles are collected into a local array
// first, so the count and the strings written after it always agree.
void CParamInterfaceBase::sendUndoHistoryTo(int32_t clientId) {
    CStringArray titles;
    int32_t position = 0;
    getUndoHistory(titles, position);
    CInterfaceMessage message("update-undo-history");
    message.i32(position).i32(titles.count());
    for (int32_t i = 0; i < titles.count(); ++i) message.string(titles[i]);
    CByteBuffer block;
    message.finish(block);
    send(clientId, block);
}

void CParamInterfaceBase::onEditBegin(CAudioParam*, int32_t, int32_t) {}

void CParamInterfaceBase::onEditEnd(CAudioParam*, int32_t, int32_t) {}

void CParamInterfaceBase::settleHostEdits() {}

// Reports the end of editing for each element the step has recorded. It must run while the step is
// still alive, so the remove and submit handlers call it before they give the step away.
void CParamInterfaceBase::endEdits(CParamUndoData& step) {
    for (auto& entry : step.entries) {
        if (!entry.value) continue;
        // The key packs two numbers: the low 8 bits and everything above them. Key 0x0302 is
        // passed on as 2 and 3, so the first number has room only for 0 to 255.
        for (auto& key : entry.value->elementKeys) onEditEnd(key.value, key.key & 0xFF, key.key >> 8);
    }
}

CError* CParamInterfaceBase::onCreateUndoData() {
    int32_t undoId = 0;
    CString title;
    int32_t merge = 0;
    int32_t mergeKey = 0;
    if (CError* e = reader.readInt32(undoId)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readString(title)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(merge)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(mergeKey)) return QEL_PASS_NAMED(e, fullName);
    // All arguments are read before the lock is taken and the map changed, so a message that is
    // cut short leaves the open steps as they were.
    CInterfaceLockScope hold(kLockUndo, undoLock);
    // A new node starts with a null value. If the id is already in use, the old step is destroyed
    // and the new one takes its place, so each id has one open step at most.
    auto* node = openSteps.findOrInsert(undoId);
    if (node->value != nullptr) node->value->destroy(1u);
    node->value = new CParamUndoData(title, merge != 0, mergeKey);
    return nullptr;
}

CError* CParamInterfaceBase::onRemoveUndoData() {
    int32_t undoId = 0;
    if (CError* e = reader.readInt32(undoId)) return QEL_PASS_NAMED(e, fullName);
    CInterfaceLockScope hold(kLockUndo, undoLock);
    auto* node = openSteps.find(undoId);
    // An unknown id is not an error; the command then has no effect.
    if (node == nullptr) return nullptr;
    CParamUndoData* step = node->value;
    endEdits(*step);
    // The step pointer was copied out of the node beforehand, because the node is gone after this
    // call while the step still has to be destroyed.
    openSteps.erase(node);
    step->destroy(1u);
    return nullptr;
}

CError* CParamInterfaceBase::onSubmitUndoData() {
    int32_t undoId = 0;
    CString title;
    if (CError* e = reader.readInt32(undoId)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readString(title)) return QEL_PASS_NAMED(e, fullName);
    CInterfaceLockScope hold(kLockUndo, undoLock);
    auto* node = openSteps.find(undoId);
    if (node == nullptr) return nullptr;
    CParamUndoData* step = node->value;
    endEdits(*step);
    // An empty title keeps the one given when the step was created.
    if (!title.isEmpty()) step->title = title;
    // The step leaves the map before it is submitted, so the destructor and a later command with
    // the same id no longer reach it. This method does not touch it after the submit.
    openSteps.erase(node);
    submitUndoData(step, true);
    return nullptr;
}

CError* CParamInterfaceBase::onRequestUndoHistory() {
    int32_t clientId = 0;
    if (CError* e = reader.readInt32(clientId)) return QEL_PASS_NAMED(e, fullName);
    // Only the client that asked gets the reply, unlike sendUndoHistory(), which addresses all of
    // them.
    sendUndoHistoryTo(clientId);
    return nullptr;
}

CError* CParamInterfaceBase::onSetUndoHistoryPos() {
    int32_t position = 0;
    if (CError* e = reader.readInt32(position)) return QEL_PASS_NAMED(e, fullName);
    setUndoHistoryPos(position, true);
    return nullptr;
}

// ---- Replies of listeners ------------------------------------------------------------------

void CParamInterfaceBase::sendParamInfo(int32_t listenerId, const CAudioParamInfo& info,
                                        const CAudioParamChange* change) {
    // The info is written from the caller's reference without locking here. A caller that passes a
    // parameter's own info must hold that parameter's lock, as the bridge does.
    CInterfaceMessage message("update-param-info");
    message.i32(listenerId);
    message.note(info.save(message.stream()));
    // The flag tells the reader whether a change record follows, since the message has no other
    // sign of it.
    message.boolean(change != nullptr);
    if (change != nullptr) message.note(change->save(message.stream()));
    CByteBuffer block;
    message.finish(block);
    send(clientOfId(static_cast<uint32_t>(listenerId)), block);
}

// Describes the stored values without copying them: items and values point into the parameter's
// storage. The parameter's lock must therefore be held from this call until the change has been
// saved.
void CParamInterfaceBase::fillGroupChange(CAudioParam* param, int32_t group, CAudioParamChange& change) {
    const CAudioParamStorage& storage = param->currentValues;
    change.group = group;
    change.first = 0;
    change.truncate = true;
    change.source = this;
    change.format = storage.format();
    change.items = &storage.items();
    if (group == CAudioParamChange::kWholeSet) {
        // Counts elements, not single values: 12 default values with an esize of 3 make 4
        // elements. An esize of 0 or less is taken as 1, which avoids a division by zero.
        const int32_t esize = change.format.esize > 0 ? change.format.esize : 1;
        change.count = storage.defaults().count() / esize;
        change.values = change.count > 0 ? storage.defaults().data() : nullptr;
    } else {
        change.count = storage.elementCount(group);
        // An empty group gets a null pointer, so groupValues() is not called for it.
        change.values = change.count > 0 ? storage.groupValues(group) : nullptr;
    }
}

// Sends one update-param message for each group, in the same form the parameter bridge uses: 3
// groups give 3 messages, no groups give none. The caller holds the parameter's lock, so all
// messages show the same state.
void CParamInterfaceBase::sendParamGroups(int32_t listenerId, CAudioParam* param) {
    for (int32_t g = 0; g < param->currentValues.groupCount(); ++g) {
        CAudioParamChange change;
        fillGroupChange(param, g, change);
        CInterfaceMessage message("update-param");
        message.i32(listenerId);
        message.note(change.save(message.stream()));
        CByteBuffer block;
        message.finish(block);
        send(clientOfId(static_cast<uint32_t>(listenerId)), block);
    }
}

void CParamInterfaceBase::sendRegistryUpdate(int32_t listenerId, bool factory) {
    CAudioParamRegistry* registry = nullptr;
    {
        // The lock covers only the lookup and ends with this block, before the registry is asked
        // for its names. A listener that is gone, or has no registry, simply gets no message.
        CInterfaceLockScope hold(kLockUndo, undoLock);
        auto* node = registryListeners.find(listenerId);
        if (node == nullptr || node->value->registry == nullptr) return;
        registry = node->value->registry;
    }
    sendRegistryNames(listenerId, registry, factory);
}

void CParamInterfaceBase::sendRegistryNames(int32_t listenerId, CAudioParamRegistry* registry, bool factory) {
    // A factory list is sent only for a registry marked isMaster; for others the request ends
    // without a reply.
    if (registry == nullptr || (factory && !registry->isMaster)) return;
    // The names are read without the undo lock: the registry takes its own lock first and
    // the undo lock inside it (program changes), never the other way round.
    CStringArray names;
    int32_t current = -1;
    registry->getPresetNames(factory, names, current);
    CInterfaceMessage message("update-registry");
    // The argument order is listener id, factory flag, registry id, current index, name count,
    // names. The count comes from the same local array as the names, so a change in the registry
    // meanwhile cannot make them differ.
    message.i32(listenerId).boolean(factory).string(registry->registryId).i32(current).i32(names.count());
    for (int32_t i = 0; i < names.count(); ++i) message.string(names[i]);
    CByteBuffer block;
    message.finish(block);
    send(clientOfId(static_cast<uint32_t>(listenerId)), block);
}

// Unlike sendRegistryUpdate(), a missing listener is an error here, and registry is then left
// unassigned. The undo lock is released on return, so the caller can enter the registry without
// holding it.
CError* CParamInterfaceBase::getRegistry(int32_t listenerId, CAudioParamRegistry*& registry) {
    CInterfaceLockScope hold(kLockUndo, undoLock);
    auto* node = registryListeners.find(listenerId);
    if (node != nullptr && node->value->registry != nullptr) {
        registry = node->value->registry;
        return nullptr;
    }
    return QEL_ERROR_NAMED(fullName, "@qelstr_CParamInterfaceBase_getRegistry_NotFound No param registry "
                                     "object '%1' found.",
                           static_cast<int64_t>(listenerId));
}

// Sends a client its whole state again: parameter values first, then registry names, then the undo
// history. Listeners of other clients are passed over by their id; for client 2 only keys from
// 0x20001 to 0x2FFFF match.
void CParamInterfaceBase::resendClientState(int32_t clientId, CParamInterfaceClientConnector* connector) {
    CSmallArray<int32_t> registryIds;
    {
        CInterfaceLockScope hold(kLockUndo, undoLock);
        for (auto& node : paramListeners) {
            if (clientOfId(static_cast<uint32_t>(node.key)) != clientId) continue;
            CAudioParam* param = node.value->param;
            // Level 4 inside level 3, as the lock order asks. Parameter changes are notified under
            // this lock, so none can slip in between the floor noted next and the groups sent
            // after it.
            CInterfaceLockScope paramHold(kLockParameter, param->lock);
            if (connector != nullptr) connector->noteResyncFloor(node.key);
            // A parameter that is not yet defined has its floor noted but sends no values.
            if (param->info.isDefined) sendParamGroups(node.key, param);
        }
        for (auto& node : registryListeners) {
            // Only the ids are collected here, because reading the names takes the registry's
            // lock, which must not happen inside the undo lock.
            if (clientOfId(static_cast<uint32_t>(node.key)) == clientId) registryIds.add(node.key);
        }
    }
    // Each id is looked up again, so a listener removed since the loop above is skipped and no old
    // registry pointer is used.
    for (int32_t id : registryIds) sendRegistryUpdate(id, false);
    sendUndoHistoryTo(clientId);
}

}  // namespace qel
