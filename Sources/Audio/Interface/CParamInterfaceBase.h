// The audio side's end of the parameter interface: undo steps, parameter and registry listeners.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioParamUndo.h"
#include "Sources/Core/CBridge.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CAudioParam;
class CAudioParamInfo;
class CAudioParamRegistry;
class CClassTable;
class CParamInterfaceBase;
class CParamInterfaceBaseConnector;
class CParamInterfaceClientConnector;
class CParamUndoData;
struct CAudioParamChange;

// The base's bridge on one parameter: every change of the parameter becomes "update-param"
// (or "update-param-info" for a change of the whole set, group 9999) for client id >> 16.
class CParamInterfaceParamBridge : public CBridge {
public:
    CParamInterfaceParamBridge(CParamInterfaceBase* ownerBase, CAudioParam* target, int32_t id)
        : owner(ownerBase), param(target), listenerId(id) {}
    ~CParamInterfaceParamBridge() override;
    void onNotify(const CBridgeNotification* record) override;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CParamInterfaceBase* owner;
    CAudioParam* param;  // not owned
    int32_t listenerId;
};

// The base's bridge on one registry (none when no registry of the name existed): a change of
// the registry becomes "update-registry" (current bank) for client id >> 16.
class CParamInterfaceRegistryBridge : public CBridge {
public:
    CParamInterfaceRegistryBridge(CParamInterfaceBase* ownerBase, int32_t id)
        : owner(ownerBase), listenerId(id) {}
    ~CParamInterfaceRegistryBridge() override;
    void onNotify(const CBridgeNotification* record) override;

    static void* operator new(std::size_t size) { return allocBlock(size); }
    static void operator delete(void* block) noexcept { freeBlock(block); }

    CParamInterfaceBase* owner;
    CAudioParamRegistry* registry = nullptr;  // not owned
    int32_t listenerId;
};

// The parameter interface base. Commands arrive through the base connector (whose lock and
// then baseLock are held for the whole command), read their arguments from `reader` and act
// on the collector's parameters, the registries and the undo history. Replies leave through
// the base connector to client (id >> 16) or to every client.
//
// Tables (parameter listeners, registry listeners, open undo steps) and the history are
// guarded by undoLock (see CInterfaceLockOrder.h for the order of every interface lock).
//
// Where members are implemented:
//   CParamInterfaceBase.cpp           set-up, release, bridges, replies, undo commands
//   CParamInterfaceBaseCommands.cpp   parameter, registry and preset commands
class CParamInterfaceBase : public CAudioParamUndo {
public:
    CParamInterfaceBase() = default;
    // Frees the listener records (detaching their bridges) and the open steps.
    ~CParamInterfaceBase() override;

    // The builder of the parameter interface: "release-child-bridged" and the 21 commands.
    static void buildClassTable(CClassTable* table);

    // CAudioParamUndo::init, then "base-connector" and "param-collector".
    CError* init() override;
    // Detaches every listener bridge, clears the connector's base object, then CObject::release.
    void release() override;

    // The history changed: "update-undo-history" to every client.
    void onHistoryReplaced() override;
    virtual void sendUndoHistory();
    void sendUndoHistoryTo(int32_t clientId);

    // Edit-gesture hooks; empty here.
    virtual void onEditBegin(CAudioParam* param, int32_t group, int32_t element);
    virtual void onEditEnd(CAudioParam* param, int32_t group, int32_t element);
    // Before a registry command stores the current values into a preset or replaces them (a
    // program change, a preset activated, saved or exchanged): edits that have not reached the
    // current values yet reach them first, so that they stay with the program they were made
    // in. Empty here.
    virtual void settleHostEdits();
    // Ends every gesture the step began: entries in name order, keys ascending.
    void endEdits(CParamUndoData& step);
    // Files the elements in the step's entry of the parameter; each element filed for the first
    // time begins its host edit gesture. Under the undo and the parameter's lock.
    void noteStepElements(CParamUndoData& step, CAudioParam* param, int32_t group, int32_t first, int32_t count);

    // The 21 commands, in table order.
    virtual CError* onCreateUndoData();
    virtual CError* onRemoveUndoData();
    virtual CError* onSubmitUndoData();
    virtual CError* onRequestUndoHistory();
    virtual CError* onSetUndoHistoryPos();
    virtual CError* onListenParam();
    virtual CError* onUnlistenParam();
    virtual CError* onChangeParam();
    virtual CError* onResetParam();
    virtual CError* onListenRegistry();
    virtual CError* onUnlistenRegistry();
    virtual CError* onSetCurrentProgram();
    virtual CError* onRenamePreset();
    virtual CError* onActivateFactoryPreset();
    virtual CError* onActivatePreset();
    virtual CError* onRequestPreset();
    virtual CError* onRequestBank();
    virtual CError* onSetDefaultPreset();
    virtual CError* onActivateDefaultPreset();
    virtual CError* onExchangeShadowPreset();
    virtual CError* onUpdateShadowPreset();

    // The registry of a registry listener, or "No param registry object '%1' found.".
    CError* getRegistry(int32_t listenerId, CAudioParamRegistry*& registry);
    // "update-param-info": id, the info, then u32 1 and the change, or u32 0.
    void sendParamInfo(int32_t listenerId, const CAudioParamInfo& info, const CAudioParamChange* change);
    // "update-registry" for a registry listener (factory list only for the master registry).
    void sendRegistryUpdate(int32_t listenerId, bool factory);
    // The same for a listener of a known registry, without the undo lock: a registry's
    // notification runs under its subject lock, which comes after the undo lock.
    void sendRegistryNames(int32_t listenerId, CAudioParamRegistry* registry, bool factory);
    // The current values of one parameter listener: one "update-param" per group. The caller
    // holds the parameter's lock.
    void sendParamGroups(int32_t listenerId, CAudioParam* param);
    // After the client's reply queue overflowed: the current values of each of its parameter
    // listeners (telling connector each listener's floor under the parameter's lock), its
    // registry lists and the undo history, again. Owner thread of the client.
    void resendClientState(int32_t clientId, CParamInterfaceClientConnector* connector);
    // Hands a reply to the base connector (nothing without one).
    void send(int32_t clientId, CByteBuffer& message);

    CParamInterfaceBaseConnector* baseConnector = nullptr;  // not owned
    CRBTree<int32_t, CParamUndoData*> openSteps;            // owned steps; undoLock
    platform::RecursiveMutex baseLock;                      // held for one whole command
    CMemoryReader reader{nullptr, 0};                       // the command being run
    CRBTree<int32_t, CParamInterfaceParamBridge*> paramListeners;        // owned; undoLock
    CRBTree<int32_t, CParamInterfaceRegistryBridge*> registryListeners;  // owned; undoLock

protected:
    // The change record of one group of param (kWholeSet: the defaults), source this base.
    void fillGroupChange(CAudioParam* param, int32_t group, CAudioParamChange& change);
};

}  // namespace qel
