// The parameter interface base: parameter, registry and preset commands.
#include "Sources/Audio/Interface/CInterfaceLockOrder.h"
#include "Sources/Audio/Interface/CInterfaceMessage.h"
#include "Sources/Audio/Interface/CParamInterfaceBase.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {

// Reads a command's 32-bit fields in order; the first one missing ends the read with its error.
template <typename... Fields>
CError* readFields(CInputStream& reader, Fields&... fields) {
    CError* err = nullptr;
    ((err = err != nullptr ? err : reader.readInt32(fields)), ...);
    return err;
}

}  // namespace

// ---- Parameters ----------------------------------------------------------------------------

CError* CParamInterfaceBase::onListenParam() {
    CString name;
    int32_t listenerId = 0;
    if (CError* e = reader.readString(name)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(listenerId)) return QEL_PASS_NAMED(e, fullName);
    if (collector == nullptr) return nullptr;
    // Acquired before the undo lock: the collector's lock comes first when it offers a new
    // parameter to the registries, which take the undo lock inside their own.
    CAudioParam* param = collector->acquireParam(name);

    CParamInterfaceParamBridge* bridge = nullptr;
    {
        CInterfaceLockScope hold(kLockUndo, undoLock);
        auto* node = paramListeners.findOrInsert(listenerId);
        if (node->value != nullptr) return nullptr;  // an id in use changes nothing
        bridge = new CParamInterfaceParamBridge(this, param, listenerId);
        node->value = bridge;
    }
    // Attached and answered under the parameter's lock only, so no change slips in between;
    // the undo lock is not held while the collector's subject lock is taken (registries
    // notify under their subject locks and their listeners take the undo lock).
    CInterfaceLockScope paramHold(kLockParameter, param->lock);
    bridge->setTarget(static_cast<CBridgeBase*>(collector), param);
    if (param->info.isDefined) {
        CAudioParamChange defaults;
        fillGroupChange(param, CAudioParamChange::kWholeSet, defaults);
        sendParamInfo(listenerId, param->info, &defaults);
        sendParamGroups(listenerId, param);
    } else {
        sendParamInfo(listenerId, param->info, nullptr);
    }
    return nullptr;
}

CError* CParamInterfaceBase::onUnlistenParam() {
    int32_t listenerId = 0;
    if (CError* e = reader.readInt32(listenerId)) return QEL_PASS_NAMED(e, fullName);
    CInterfaceLockScope hold(kLockUndo, undoLock);
    auto* node = paramListeners.find(listenerId);
    if (node == nullptr) return nullptr;
    CParamInterfaceParamBridge* bridge = node->value;
    paramListeners.erase(node);
    bridge->setTarget(nullptr, nullptr);
    delete bridge;
    return nullptr;
}

CError* CParamInterfaceBase::onChangeParam() {
    int32_t listenerId = 0;
    int32_t undoId = 0;
    if (CError* e = readFields(reader, listenerId, undoId)) return QEL_PASS_NAMED(e, fullName);
    CAudioParamChangeData holder;
    CAudioParamChange change;
    if (CError* e = change.load(holder, reader)) return QEL_PASS_NAMED(e, fullName);
    change.source = this;

    CAudioParamLock guard;
    CAudioParam* param = nullptr;
    {
        CInterfaceLockScope hold(kLockUndo, undoLock);
        auto* node = paramListeners.find(listenerId);
        if (node == nullptr) return nullptr;
        param = node->value->param;

        CInterfaceLockOrder::enter(kLockParameter, &param->lock);
        guard.enter(param->lock, nullptr);
        // A change prepared for another definition of the parameter never reaches it.
        if (param->info.isDefined && change.format == param->info.format) {
            CParamUndoData* step = nullptr;
            if (auto* open = openSteps.find(undoId)) step = open->value;
            if (step != nullptr) noteStepElements(*step, param, change.group, change.first, change.count);
            if (param->info.isStorable) param->setDependentsUser(change.group, step);
            CAudioParamApplyContext context;
            context.undoData = step;
            param->setValues(change, &guard, context);
        }
    }
    // The calls collected under the parameter's lock run after the undo lock is released too:
    // a registry rename among them notifies the registry's bridges, whose interface listener
    // takes the undo lock after the bridge lock (the order a preset activation takes them in).
    // The parameter's lock is released before those calls run, so its record goes first.
    CInterfaceLockOrder::leave(kLockParameter, &param->lock);
    guard.leave();
    return nullptr;
}

void CParamInterfaceBase::noteStepElements(CParamUndoData& step, CAudioParam* param, int32_t group, int32_t first,
                                           int32_t count) {
    auto* entryNode = step.entries.findOrInsert(param->getName());
    if (!entryNode->value) entryNode->value.reset(new CParamUndoEntry());
    CElementKeyMap& keys = entryNode->value->elementKeys;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t element = first + i;
        const int32_t key = (element << 8) | (group & 0xFF);
        bool inserted = false;
        auto* keyNode = keys.findOrInsert(key, &inserted);
        if (inserted) {
            keyNode->value = param;
            onEditBegin(param, group, element);
        }
    }
}

CError* CParamInterfaceBase::onResetParam() {
    int32_t listenerId = 0;
    int32_t group = 0;
    int32_t element = 0;
    int32_t undoId = 0;
    int32_t firstDefault = 0;
    if (CError* e = readFields(reader, listenerId, group, element, undoId, firstDefault)) {
        return QEL_PASS_NAMED(e, fullName);
    }

    CInterfaceLockScope hold(kLockUndo, undoLock);
    auto* node = paramListeners.find(listenerId);
    if (node == nullptr) return nullptr;
    CAudioParam* param = node->value->param;
    CInterfaceLockOrder::enter(kLockParameter, &param->lock);
    CAudioParamLock guard;
    guard.enter(param->lock, nullptr);
    if (param->info.isDefined) {
        CAudioParamApplyContext context;
        if (auto* open = openSteps.find(undoId)) {
            context.undoData = open->value;
            // A reset of one element inside a step is an edit like a change: its host gesture
            // begins here and ends when the step closes.
            if (group >= 0 && element >= 0) noteStepElements(*open->value, param, group, element, 1);
        }
        param->resetToDefaults(group, element, &guard, context, firstDefault != 0);
    }
    guard.leave();
    CInterfaceLockOrder::leave(kLockParameter, &param->lock);
    return nullptr;
}

// ---- Registries ----------------------------------------------------------------------------

CError* CParamInterfaceBase::onListenRegistry() {
    CString name;
    int32_t listenerId = 0;
    if (CError* e = reader.readString(name)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(listenerId)) return QEL_PASS_NAMED(e, fullName);
    CAudioParamRegistry* registry = nullptr;
    if (collector != nullptr) {
        if (CAudioParamRegistryHooks* hooks = collector->findRegistry(name))
            registry = dynamic_cast<CAudioParamRegistry*>(hooks->registryObject());
    }
    CParamInterfaceRegistryBridge* bridge = nullptr;
    {
        CInterfaceLockScope hold(kLockUndo, undoLock);
        auto* node = registryListeners.findOrInsert(listenerId);
        if (node->value != nullptr) return nullptr;
        bridge = new CParamInterfaceRegistryBridge(this, listenerId);
        bridge->registry = registry;
        node->value = bridge;
    }
    // Attached and answered after the undo lock is left: a registry notifies its listeners
    // under its subject lock (and often its registry lock), and the listeners then take the
    // undo lock, so the undo lock never comes before those (commands run one at a time under
    // the base lock, so the record cannot go meanwhile).
    if (registry != nullptr) {
        bridge->setTarget(static_cast<CBridgeBase*>(registry), nullptr);
        sendRegistryUpdate(listenerId, false);
        sendRegistryUpdate(listenerId, true);
    }
    return nullptr;
}

CError* CParamInterfaceBase::onUnlistenRegistry() {
    int32_t listenerId = 0;
    if (CError* e = reader.readInt32(listenerId)) return QEL_PASS_NAMED(e, fullName);
    CParamInterfaceRegistryBridge* bridge = nullptr;
    {
        CInterfaceLockScope hold(kLockUndo, undoLock);
        auto* node = registryListeners.find(listenerId);
        if (node == nullptr) return nullptr;
        bridge = node->value;
        registryListeners.erase(node);
    }
    // Detached outside the undo lock (see onListenRegistry); a notification still running
    // ends before the detach returns, and the client drops a reply for an id it no longer
    // listens with.
    bridge->setTarget(nullptr, nullptr);
    delete bridge;
    return nullptr;
}

namespace {

// Reads the listener id of a registry command and finds its registry.
CError* readRegistry(CParamInterfaceBase& base, int32_t& listenerId, CAudioParamRegistry*& registry) {
    if (CError* e = base.reader.readInt32(listenerId)) return QEL_PASS_NAMED(e, base.fullName);
    if (CError* e = base.getRegistry(listenerId, registry)) return QEL_PASS_NAMED(e, base.fullName);
    return nullptr;
}

}  // namespace

CError* CParamInterfaceBase::onSetCurrentProgram() {
    int32_t listenerId = 0;
    int32_t index = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = readRegistry(*this, listenerId, registry)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(index)) return QEL_PASS_NAMED(e, fullName);
    settleHostEdits();
    registry->selectPreset(index, this);
    return nullptr;
}

CError* CParamInterfaceBase::onRenamePreset() {
    int32_t listenerId = 0;
    int32_t index = 0;
    CString name;
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = readRegistry(*this, listenerId, registry)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(index)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readString(name)) return QEL_PASS_NAMED(e, fullName);
    registry->renamePreset(index, name, this);
    return nullptr;
}

CError* CParamInterfaceBase::onActivateFactoryPreset() {
    int32_t listenerId = 0;
    int32_t index = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = readRegistry(*this, listenerId, registry)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(index)) return QEL_PASS_NAMED(e, fullName);
    settleHostEdits();
    registry->activateROMPreset(index, true);
    return nullptr;
}

CError* CParamInterfaceBase::onActivatePreset() {
    int32_t listenerId = 0;
    int32_t group = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = readRegistry(*this, listenerId, registry)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(group)) return QEL_PASS_NAMED(e, fullName);
    settleHostEdits();
    if (CError* e = registry->activatePreset(reader, false, group)) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CParamInterfaceBase::onRequestPreset() {
    int32_t listenerId = 0;
    int32_t tag = 0;
    int32_t factory = 0;
    int32_t index = 0;
    int32_t group = 0;
    if (CError* e = readFields(reader, listenerId, tag, factory, index, group)) {
        return QEL_PASS_NAMED(e, fullName);
    }
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = getRegistry(listenerId, registry)) return QEL_PASS_NAMED(e, fullName);
    CInterfaceMessage message("registry-data");
    message.i32(listenerId).i32(tag).u32(1);
    if (factory == 0) settleHostEdits();
    if (CError* e = registry->acquirePreset(factory != 0, index, group, message.stream()))
        return QEL_PASS_NAMED(e, fullName);
    if (CError* e = message.takeError()) return QEL_PASS_NAMED(e, fullName);
    CByteBuffer block;
    message.finish(block);
    send(clientOfId(static_cast<uint32_t>(listenerId)), block);
    return nullptr;
}

CError* CParamInterfaceBase::onRequestBank() {
    int32_t listenerId = 0;
    int32_t tag = 0;
    int32_t factory = 0;
    if (CError* e = readFields(reader, listenerId, tag, factory)) return QEL_PASS_NAMED(e, fullName);
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = getRegistry(listenerId, registry)) return QEL_PASS_NAMED(e, fullName);
    CInterfaceMessage message("registry-data");
    message.i32(listenerId).i32(tag).u32(0);
    if (factory == 0) settleHostEdits();
    if (CError* e = registry->acquireBank(factory != 0, message.stream())) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = message.takeError()) return QEL_PASS_NAMED(e, fullName);
    CByteBuffer block;
    message.finish(block);
    send(clientOfId(static_cast<uint32_t>(listenerId)), block);
    return nullptr;
}

CError* CParamInterfaceBase::onSetDefaultPreset() {
    int32_t listenerId = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = readRegistry(*this, listenerId, registry)) return QEL_PASS_NAMED(e, fullName);
    // A preset body that cannot be read, or that fails to apply, is reported to the sender.
    if (CError* e = registry->loadPreset(reader)) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

namespace {

// A command that names only its registry listener and runs one registry operation on the
// current values (a reset, an A/B exchange or copy), host edits settled first.
template <void (CAudioParamRegistry::*Operation)()>
CError* runRegistryOperation(CParamInterfaceBase& base) {
    int32_t listenerId = 0;
    CAudioParamRegistry* registry = nullptr;
    if (CError* e = readRegistry(base, listenerId, registry)) return QEL_PASS_NAMED(e, base.fullName);
    base.settleHostEdits();
    (registry->*Operation)();
    return nullptr;
}

}  // namespace

CError* CParamInterfaceBase::onActivateDefaultPreset() {
    return runRegistryOperation<&CAudioParamRegistry::masterReset>(*this);
}

CError* CParamInterfaceBase::onExchangeShadowPreset() {
    return runRegistryOperation<&CAudioParamRegistry::swapWithBuffer>(*this);
}

CError* CParamInterfaceBase::onUpdateShadowPreset() {
    return runRegistryOperation<&CAudioParamRegistry::copyToBuffer>(*this);
}

}  // namespace qel
