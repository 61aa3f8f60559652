// The audio side's end of the interface transport: runs client commands on the base and queues replies.
#pragma once

#include <cstdint>

#include "Platform/Platform.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CRBTree.h"

namespace qel {

class CByteBuffer;
class CClassTable;
class CError;
class CMemoryReader;
class CParamInterfaceBase;
class CParamInterfaceClientConnectorUni;

// One per instance, next to the interface base. A command from a client runs at once on the
// client's thread under connectorLock and then the base's baseLock; replies leave through the
// send operation of the derived connector.
class CParamInterfaceBaseConnector : public CObject {
public:
    CParamInterfaceBaseConnector() = default;
    ~CParamInterfaceBaseConnector() override = default;

    // Queues message on client clientId (kAllClients: a copy on every client, the last one
    // taking the block itself). An unknown client leaves the block with the caller.
    virtual void sendBaseData(int32_t clientId, CByteBuffer& message) = 0;
    // Runs one command (reader over its bytes at position 0) on the base object. Fails with
    // "No base object defined." while none is registered, or with the error of the name read
    // or of the handler.
    virtual CError* processClientData(const CMemoryReader& message);

    // The object that executes commands (null: commands fail), under connectorLock.
    void setBaseObject(CParamInterfaceBase* base);
    CParamInterfaceBase* getBaseObject();

    platform::RecursiveMutex connectorLock;
    CParamInterfaceBase* baseObject = nullptr;  // not owned
};

// The in-process base connector ("other:param-interface-base-connector-uni"): client
// connectors register under ids 0, 1, 2 ... (never reused) and receive replies in their queues.
class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
public:
    CParamInterfaceBaseConnectorUni() = default;
    ~CParamInterfaceBaseConnectorUni() override = default;

    static CObject* create(CClassTable* table);

    void sendBaseData(int32_t clientId, CByteBuffer& message) override;

    // Registers a client connector under the next id and returns it.
    int32_t registerClient(CParamInterfaceClientConnectorUni* client);
    void unregisterClient(int32_t clientId, CParamInterfaceClientConnectorUni* client);
    int32_t clientCount();

    platform::RecursiveMutex clientMapLock;  // guards the two fields below
    int32_t lastClientId = -1;
    CRBTree<int32_t, CParamInterfaceClientConnectorUni*> clients;  // ascending id; not owned
};

}  // namespace qel
