// The base connector: command execution on the base, and the in-process client table.
#include "Sources/Audio/Interface/CParamInterfaceBaseConnector.h"

#include "Sources/Audio/Interface/CInterfaceLockOrder.h"
#include "Sources/Audio/Interface/CInterfaceMessage.h"
#include "Sources/Audio/Interface/CParamInterfaceBase.h"
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CMemoryReader.h"

namespace qel {

void CParamInterfaceBaseConnector::setBaseObject(CParamInterfaceBase* base) {
    CInterfaceLockScope hold(kLockBaseConnector, connectorLock);
    baseObject = base;
}

CParamInterfaceBase* CParamInterfaceBaseConnector::getBaseObject() {
    CInterfaceLockScope hold(kLockBaseConnector, connectorLock);
    return baseObject;
}

CError* CParamInterfaceBaseConnector::processClientData(const CMemoryReader& message) {
    // Declared first: replies to this client are delivered after both locks are left.
    CInterfaceDeliveryScope deliverAfter;
    CInterfaceLockScope connector(kLockBaseConnector, connectorLock);
    CParamInterfaceBase* base = baseObject;
    if (base == nullptr) {
        return QEL_ERROR_NAMED(fullName, "@qelstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject "
                                         "No base object defined.");
    }
    CInterfaceLockScope command(kLockBase, base->baseLock);
    // A command sent from inside a reply handler runs nested in another command: the outer
    // command's reader position comes back afterwards.
    const CMemoryReader outer = base->reader;
    base->reader = message;
    CString name;
    CError* err = base->reader.readString(name);
    if (err == nullptr) err = base->runEvent(name);
    base->reader = outer;
    return err ? QEL_PASS_NAMED(err, fullName) : nullptr;
}

CObject* CParamInterfaceBaseConnectorUni::create(CClassTable* table) {
    return createObject<CParamInterfaceBaseConnectorUni>(table);
}

void CParamInterfaceBaseConnectorUni::sendBaseData(int32_t clientId, CByteBuffer& message) {
    // Connectors on the sending thread deliver after the client map lock is left, so that a
    // reply handler never runs with it held.
    CSmallArray<CParamInterfaceClientConnector*> direct;
    {
        CInterfaceLockScope hold(kLockClientMap, clientMapLock);
        if (clientId == kAllClients) {
            const int32_t n = clients.count();
            int32_t i = 0;
            for (auto& node : clients) {
                CParamInterfaceClientConnectorUni* client = node.value;
                ++i;
                CByteBuffer copy;
                CByteBuffer& block = (i == n) ? message : copy;
                if (i != n) copy.assign(message.getData(), message.getLength());
                if (client->queueBaseData(block)) direct.add(client);
            }
        } else if (auto* node = clients.find(clientId)) {
            if (node->value->queueBaseData(message)) direct.add(node->value);
        }
    }
    for (int32_t i = 0; i < direct.count(); ++i) direct[i]->deliverSoon();
}

int32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* client) {
    CInterfaceLockScope hold(kLockClientMap, clientMapLock);
    const int32_t id = ++lastClientId;
    clients.findOrInsert(id)->value = client;
    return id;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(int32_t clientId,
                                                       CParamInterfaceClientConnectorUni* client) {
    CInterfaceLockScope hold(kLockClientMap, clientMapLock);
    auto* node = clients.find(clientId);
    if (node != nullptr && node->value == client) clients.erase(node);
}

int32_t CParamInterfaceBaseConnectorUni::clientCount() {
    CInterfaceLockScope hold(kLockClientMap, clientMapLock);
    return clients.count();
}

}  // namespace qel
