// The editor side's end of the parameter interface: ids, listener records, commands and replies.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CCheckedObject.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CRBTree.h"
#include "Sources/Core/CStringArray.h"

namespace qel {

class CAudioPreset;
class CAudioPresetBank;
class CByteBuffer;
class CClassTable;
class CInputStream;
class CInterfaceMessage;
class CParamInterfaceClientConnector;
struct CAudioParamChange;

// Receiver of one parameter's replies (parameter bridges, the group-names mirror).
class CParamInterfaceParamListener : public CCheckedObject {
public:
    // Reads exactly one parameter info data set from reader.
    virtual CError* onParamInfo(CInputStream& reader) = 0;
    virtual void onParamChange(const CAudioParamChange& change) = 0;
};

// Receiver of one registry's replies (preset lists, preset manager, plug-in control).
class CParamInterfaceRegistryListener : public CCheckedObject {
public:
    virtual void onRegistered() = 0;
    virtual void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names,
                                  uint32_t current) {
        (void)factory, (void)registryId, (void)names, (void)current;
    }
    virtual void onPresetData(uint32_t tag, const CAudioPreset& preset) { (void)tag, (void)preset; }
    virtual void onBankData(uint32_t tag, const CAudioPresetBank& bank) { (void)tag, (void)bank; }
};

// One listener record: the name given at registration and the listener (not owned).
template <class Listener>
struct CParamInterfaceListenerRecord {
    CString name;
    Listener* listener = nullptr;
};

// The parameter interface client ("interface-client" of the editor tree, through
// CAudioInterfaceClient). Commands are built and handed to the client connector, which runs
// them on the base at once; replies caused on this thread are handled before the command
// returns, others arrive later through the connector (Sources/Audio/Interface/
// CParamInterfaceClientConnector.h). Everything runs on the editor's thread.
//
// Ids: parameter listeners, registry listeners and undo steps share one counter; id =
// (client id << 16) + 1 + counter. Once a client has made 65535 of them the operations that
// need a new id fail (listenParam and createUndoData return 0, listenRegistry stores 0) and
// send nothing, so no id ever falls into another client's range.
class CParamInterfaceClient : public CObject {
public:
    CParamInterfaceClient() = default;
    ~CParamInterfaceClient() override = default;

    // "release-child-bridged" and the five replies of the parameter protocol.
    static void buildClassTable(CClassTable* table);

    // CObject::init, "client-connector", the client id, then "request-undo-history".
    CError* init() override;
    // "unlisten-param" and "unlisten-registry" for every record (ascending ids; the records
    // stay), leaves the connector, then CObject::release.
    void release() override;

    // ---- Commands ------------------------------------------------------------------------
    uint32_t listenParam(const CString& name, CParamInterfaceParamListener* listener);
    void unlistenParam(uint32_t id);
    void changeParam(uint32_t listenerId, const CAudioParamChange& change, uint32_t undoId);
    void resetParam(uint32_t listenerId, uint32_t group, uint32_t element, uint32_t undoId,
                    bool firstDefault);
    uint32_t createUndoData(const CString& title, bool merge, uint32_t mergeKey);
    void removeUndoData(uint32_t undoId);
    void submitUndoData(uint32_t undoId, const CString& title);
    void setUndoHistoryPos(uint32_t position);
    void listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener, uint32_t* id);
    void unlistenRegistry(uint32_t id);
    void sendUnlistenRegistry(uint32_t id);
    void setCurrentProgram(uint32_t listenerId, uint32_t index);
    void renamePreset(uint32_t listenerId, uint32_t index, const CString& name);
    void activateFactoryPreset(uint32_t listenerId, uint32_t index);
    bool activatePreset(uint32_t listenerId, const CAudioPreset& preset, uint32_t group);
    void requestPreset(uint32_t listenerId, uint32_t tag, bool factory, uint32_t index, uint32_t group);
    void requestBank(uint32_t listenerId, uint32_t tag, bool factory);
    void exchangeShadowPreset(uint32_t listenerId);
    void updateShadowPreset(uint32_t listenerId);
    void activateDefaultPreset(uint32_t listenerId);
    void setDefaultPreset(uint32_t listenerId, const CAudioPreset& preset);

    // ---- Undo history as last received -------------------------------------------------
    int32_t getUndoHistoryCount() const { return undoTitles.count(); }
    const CString& getUndoHistoryTitle(int32_t index) const { return undoTitles[index]; }
    uint32_t getUndoHistoryPos() const { return undoPosition; }

    // ---- Replies -----------------------------------------------------------------------
    virtual CError* onUpdateUndoHistory();
    virtual CError* onUpdateParamInfo();
    virtual CError* onUpdateParam();
    virtual CError* onUpdateRegistry();
    virtual CError* onRegistryData();

    // Hands a finished message to the connector; true when the base's handler succeeded.
    bool send(CInterfaceMessage& message);
    // A new id from the shared counter; false (the error logged) once the range is used up.
    bool makeId(uint32_t& counter, uint32_t& id);

    uint32_t clientId = 0;
    CParamInterfaceClientConnector* connector = nullptr;  // not owned
    uint32_t idCounter = 0;
    CStringArray undoTitles;
    uint32_t undoPosition = 0;
    platform::RecursiveMutex clientLock;  // held by the connector during a delivery
    CMemoryReader reader{nullptr, 0};     // the reply being run
    CRBTree<int32_t, CParamInterfaceListenerRecord<CParamInterfaceParamListener>> paramRecords;
    CRBTree<int32_t, CParamInterfaceListenerRecord<CParamInterfaceRegistryListener>> registryRecords;
};

}  // namespace qel
