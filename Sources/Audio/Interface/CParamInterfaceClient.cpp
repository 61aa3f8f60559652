// The parameter interface client: set-up, release, commands and the five reply handlers.
#include "Sources/Audio/Interface/CParamInterfaceClient.h"

#include "Sources/Audio/Interface/CInterfaceMessage.h"
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"
#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {

// Turns calls on the client into named messages for the base, and the base's replies back into
// listener calls. Commands build a message and pass it to send(), which gives it to the connector.
// For a reply, the connector points reader at one message and runs the event named at its start.
// Both paths meet in the record trees: the listen commands file a listener under a new id, and the
// handlers look up the id a reply carries. Replies may be delivered before send() returns, so
// whatever a handler needs must be stored before the command goes out.
template <CError* (CParamInterfaceClient::*Handler)()>
CError* runReply(CObject* object) {
    // The event table takes plain functions, so the member is bound at compile time. Calling
    // through a pointer to a virtual member still reaches a derived class's override.
    if (CError* err = (static_cast<CParamInterfaceClient*>(object)->*Handler)()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

// These strings must match the name that opens each reply, because the connector reads that name
// and passes it to runEvent().
void CParamInterfaceClient::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("update-undo-history", &runReply<&CParamInterfaceClient::onUpdateUndoHistory>);
    table->setEvent("update-param-info", &runReply<&CParamInterfaceClient::onUpdateParamInfo>);
    table->setEvent("update-param", &runReply<&CParamInterfaceClient::onUpdateParam>);
    table->setEvent("update-registry", &runReply<&CParamInterfaceClient::onUpdateRegistry>);
    table->setEvent("registry-data", &runReply<&CParamInterfaceClient::onRegistryData>);
}

CError* CParamInterfaceClient::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    CParamInterfaceClientConnector* found = nullptr;
    if (CError* err = findObjectByAttr(found, CString("client-connector"), true))
        return QEL_PASS_NAMED(err, fullName);
    connector = found;
    {
        // The connector reads its client pointer under this same lock while delivering, so the
        // hand-over cannot fall in the middle of a delivery.
        platform::ScopedLock hold(found->connectorLock);
        found->client = this;
        clientId = static_cast<uint32_t>(found->clientId);
    }
    // Sent last: the answer may be handled inside this send(), which needs the connector to know
    // its client already.
    CInterfaceMessage message("request-undo-history");
    message.u32(clientId);
    send(message);
    return nullptr;
}

// Order matters: the unlisten commands need the connector, so it is left only after they are sent.
// Records are not erased here, as the loops are still walking the trees.
void CParamInterfaceClient::release() {
    for (auto& node : paramRecords) {
        CInterfaceMessage message("unlisten-param");
        message.i32(node.key);
        send(message);
    }
    for (auto& node : registryRecords) sendUnlistenRegistry(static_cast<uint32_t>(node.key));
    if (connector != nullptr) {
        platform::ScopedLock hold(connector->connectorLock);
        // Cleared only if it still points here, so another client that has since taken over the
        // connector keeps its place.
        if (connector->client == this) connector->client = nullptr;
    }
    CObject::release();
}

// With the in-process connector the command runs on the base during this call. False means there
// is no connector or the command failed; the error itself does not reach the caller.
bool CParamInterfaceClient::send(CInterfaceMessage& message) {
    CByteBuffer block;
    message.finish(block);
    if (connector == nullptr) return false;
    return connector->sendClientData(block);
}

// By the formula in the header, client 2 with counter 0 gets (2 << 16) + 1 + 0 = 131073. On
// failure the error is reported and destroyed here, and id becomes 0, which callers treat as "no
// id".
bool CParamInterfaceClient::makeId(uint32_t& counter, uint32_t& id) {
    if (CError* err = nextInterfaceId(clientId, counter, id)) {
        reportError(QEL_PASS_NAMED(err, fullName));
        CError::destroy(err);
        id = 0;
        return false;
    }
    return true;
}

// ---- Commands ------------------------------------------------------------------------------

uint32_t CParamInterfaceClient::listenParam(const CString& name, CParamInterfaceParamListener* listener) {
    uint32_t id = 0;
    if (!makeId(idCounter, id)) return 0;
    // The record goes in before the command, because a reply that arrives during send() is dropped
    // if its id is not found.
    auto& record = paramRecords.findOrInsert(static_cast<int32_t>(id))->value;
    record.name = name;
    record.listener = listener;
    CInterfaceMessage message("listen-param");
    message.string(name).u32(id);
    send(message);
    return id;
}

void CParamInterfaceClient::unlistenParam(uint32_t id) {
    auto* node = paramRecords.find(static_cast<int32_t>(id));
    // An unknown or already removed id is ignored, and no command is sent.
    if (node == nullptr) return;
    CInterfaceMessage message("unlisten-param");
    message.u32(id);
    send(message);
    // Looked up again because handlers run during send() may have changed the tree, for instance
    // by removing this very record, which would leave node dangling.
    if (auto* again = paramRecords.find(static_cast<int32_t>(id))) paramRecords.erase(again);
}

void CParamInterfaceClient::changeParam(uint32_t listenerId, const CAudioParamChange& change,
                                        uint32_t undoId) {
    CInterfaceMessage message("change-param");
    message.u32(listenerId).u32(undoId);
    // The change is written straight into the message's stream, so it has to come after the two
    // ids.
    message.note(change.save(message.stream()));
    send(message);
}

void CParamInterfaceClient::resetParam(uint32_t listenerId, uint32_t group, uint32_t element,
                                       uint32_t undoId, bool firstDefault) {
    CInterfaceMessage message("reset-param");
    message.u32(listenerId).u32(group).u32(element).u32(undoId).boolean(firstDefault);
    send(message);
}

// The id is chosen on this side, so the caller can use it at once without waiting for a reply. It
// shares idCounter with the listeners, so an undo step and a listener of this client never get the
// same id.
uint32_t CParamInterfaceClient::createUndoData(const CString& title, bool merge, uint32_t mergeKey) {
    uint32_t id = 0;
    if (!makeId(idCounter, id)) return 0;
    CInterfaceMessage message("create-undo-data");
    message.u32(id).string(title).boolean(merge).u32(mergeKey);
    send(message);
    return id;
}

void CParamInterfaceClient::removeUndoData(uint32_t undoId) {
    CInterfaceMessage message("remove-undo-data");
    message.u32(undoId);
    send(message);
}

void CParamInterfaceClient::submitUndoData(uint32_t undoId, const CString& title) {
    CInterfaceMessage message("submit-undo-data");
    message.u32(undoId).string(title);
    send(message);
}

// undoPosition is not touched here; it changes only when an "update-undo-history" reply is
// handled.
void CParamInterfaceClient::setUndoHistoryPos(uint32_t position) {
    CInterfaceMessage message("set-undo-history-pos");
    message.u32(position);
    send(message);
}

void CParamInterfaceClient::listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener,
                                           uint32_t* idOut) {
    uint32_t id = 0;
    if (!makeId(idCounter, id)) {
        if (idOut != nullptr) *idOut = 0;
        return;
    }
    auto& record = registryRecords.findOrInsert(static_cast<int32_t>(id))->value;
    record.name = name;
    record.listener = listener;
    // Stored before sending, so a listener called back during send() can already see its own id.
    if (idOut != nullptr) *idOut = id;
    CInterfaceMessage message("listen-registry");
    message.string(name).u32(id);
    send(message);
    // Called even if the command failed, and possibly after the first onRegistryUpdate(). It uses
    // the parameter, not record, since a handler may have erased the record by now.
    if (listener != nullptr) listener->onRegistered();
}

void CParamInterfaceClient::unlistenRegistry(uint32_t id) {
    if (registryRecords.find(static_cast<int32_t>(id)) == nullptr) return;
    sendUnlistenRegistry(id);
    // A fresh lookup for the same reason as in unlistenParam().
    if (auto* again = registryRecords.find(static_cast<int32_t>(id))) registryRecords.erase(again);
}

// Only sends and leaves the record alone, which lets release() call it while iterating over
// registryRecords.
void CParamInterfaceClient::sendUnlistenRegistry(uint32_t id) {
    CInterfaceMessage message("unlisten-registry");
    message.u32(id);
    send(message);
}

void CParamInterfaceClient::setCurrentProgram(uint32_t listenerId, uint32_t index) {
    CInterfaceMessage message("set-current-program");
    message.u32(listenerId).u32(index);
    send(message);
}

void CParamInterfaceClient::renamePreset(uint32_t listenerId, uint32_t index, const CString& name) {
    CInterfaceMessage message("rename-preset");
    message.u32(listenerId).u32(index).string(name);
    send(message);
}

void CParamInterfaceClient::activateFactoryPreset(uint32_t listenerId, uint32_t index) {
    CInterfaceMessage message("activate-factory-preset");
    message.u32(listenerId).u32(index);
    send(message);
}

// Unlike the other preset commands, this one returns the result of send(), so the caller learns
// whether the base accepted the preset.
bool CParamInterfaceClient::activatePreset(uint32_t listenerId, const CAudioPreset& preset, uint32_t group) {
    CInterfaceMessage message("activate-preset");
    message.u32(listenerId).u32(group);
    message.note(preset.write(message.stream()));
    return send(message);
}

// Nothing is returned here. Preset data reaches the listener through onRegistryData(), which
// passes on the tag found in the reply so that answers can be told apart.
void CParamInterfaceClient::requestPreset(uint32_t listenerId, uint32_t tag, bool factory, uint32_t index,
                                          uint32_t group) {
    CInterfaceMessage message("request-preset");
    message.u32(listenerId).u32(tag).boolean(factory).u32(index).u32(group);
    send(message);
}

void CParamInterfaceClient::requestBank(uint32_t listenerId, uint32_t tag, bool factory) {
    CInterfaceMessage message("request-bank");
    message.u32(listenerId).u32(tag).boolean(factory);
    send(message);
}

void CParamInterfaceClient::exchangeShadowPreset(uint32_t listenerId) {
    CInterfaceMessage message("exchange-shadow-preset");
    message.u32(listenerId);
    send(message);
}

void CParamInterfaceClient::updateShadowPreset(uint32_t listenerId) {
    CInterfaceMessage message("update-shadow-preset");
    message.u32(listenerId);
    send(message);
}

void CParamInterfaceClient::activateDefaultPreset(uint32_t listenerId) {
    CInterfaceMessage message("activate-default-preset");
    message.u32(listenerId);
    send(message);
}

void CParamInterfaceClient::setDefaultPreset(uint32_t listenerId, const CAudioPreset& preset) {
    CInterfaceMessage message("set-default-preset");
    message.u32(listenerId);
    message.note(preset.write(message.stream()));
    send(message);
}

// ---- Replies -------------------------------------------------------------------------------

CError* CParamInterfaceClient::onUpdateUndoHistory() {
    // The old list goes first, so a read that fails midway leaves only the titles read so far and
    // sends no event. A count of zero or less gives an empty list.
    undoTitles.clear();
    int32_t position = 0;
    int32_t count = 0;
    if (CError* e = reader.readInt32(position)) return QEL_PASS_NAMED(e, fullName);
    undoPosition = static_cast<uint32_t>(position);
    if (CError* e = reader.readInt32(count)) return QEL_PASS_NAMED(e, fullName);
    for (int32_t i = 0; i < count; ++i) {
        CString title;
        if (CError* e = reader.readString(title)) return QEL_PASS_NAMED(e, fullName);
        undoTitles.add(title);
    }
    // Sent once position and titles are both replaced, so handlers that query the history see a
    // complete state.
    if (CError* e = sendEvent(CString("undo-history-changed"))) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CParamInterfaceClient::onUpdateParamInfo() {
    int32_t id = 0;
    if (CError* e = reader.readInt32(id)) return QEL_PASS_NAMED(e, fullName);
    auto* node = paramRecords.find(id);
    // A reply can still be queued when its listener is removed, so a missing record is not an
    // error. The unread bytes do no harm, as each message gets its own reader.
    if (node == nullptr) return nullptr;
    // Copied out of the node because onParamInfo() may unlisten and erase the record; node is not
    // used after that call.
    CParamInterfaceParamListener* listener = node->value.listener;
    if (listener == nullptr) return nullptr;
    // The listener must consume exactly its own data, since the hasValues flag is read from the
    // next byte on.
    if (CError* e = listener->onParamInfo(reader)) return QEL_PASS_NAMED(e, fullName);
    int32_t hasValues = 0;
    if (CError* e = reader.readInt32(hasValues)) return QEL_PASS_NAMED(e, fullName);
    if (hasValues != 0) {
        // Both objects are locals, so the listener must not keep a reference to the change after
        // onParamChange() returns.
        CAudioParamChangeData holder;
        CAudioParamChange change;
        if (CError* e = change.load(holder, reader)) return QEL_PASS_NAMED(e, fullName);
        listener->onParamChange(change);
    }
    return nullptr;
}

CError* CParamInterfaceClient::onUpdateParam() {
    int32_t id = 0;
    if (CError* e = reader.readInt32(id)) return QEL_PASS_NAMED(e, fullName);
    auto* node = paramRecords.find(id);
    if (node == nullptr || node->value.listener == nullptr) return nullptr;
    CAudioParamChangeData holder;
    CAudioParamChange change;
    if (CError* e = change.load(holder, reader)) return QEL_PASS_NAMED(e, fullName);
    // No outside code has run since the lookup except the loading of the change, so the node is
    // used directly here.
    node->value.listener->onParamChange(change);
    return nullptr;
}

CError* CParamInterfaceClient::onUpdateRegistry() {
    int32_t id = 0;
    if (CError* e = reader.readInt32(id)) return QEL_PASS_NAMED(e, fullName);
    auto* node = registryRecords.find(id);
    if (node == nullptr || node->value.listener == nullptr) return nullptr;
    int32_t factory = 0;
    CString registryId;
    int32_t current = 0;
    int32_t count = 0;
    // The wire order differs from the callback's: current precedes the names. Factory 0, an id,
    // current 1, count 2, "A", "B" becomes onRegistryUpdate(false, id, {A, B}, 1).
    if (CError* e = reader.readInt32(factory)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readString(registryId)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(current)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(count)) return QEL_PASS_NAMED(e, fullName);
    CStringArray names;
    for (int32_t i = 0; i < count; ++i) {
        CString name;
        if (CError* e = reader.readString(name)) return QEL_PASS_NAMED(e, fullName);
        names.add(name);
    }
    // Reached only after every field was read, so a truncated reply never shows the listener a
    // partial list.
    node->value.listener->onRegistryUpdate(factory != 0, registryId, names, static_cast<uint32_t>(current));
    return nullptr;
}

CError* CParamInterfaceClient::onRegistryData() {
    int32_t id = 0;
    int32_t tag = 0;
    int32_t kind = 0;
    if (CError* e = reader.readInt32(id)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(tag)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(kind)) return QEL_PASS_NAMED(e, fullName);
    auto* node = registryRecords.find(id);
    if (node == nullptr || node->value.listener == nullptr) return nullptr;
    // Non-zero kind means one preset follows, zero a whole bank. Either is read completely before
    // the listener is called and lasts only for that call.
    if (kind != 0) {
        CAudioPreset preset;
        if (CError* e = preset.read(reader)) return QEL_PASS_NAMED(e, fullName);
        node->value.listener->onPresetData(static_cast<uint32_t>(tag), preset);
    } else {
        CAudioPresetBank bank;
        if (CError* e = bank.read(reader)) return QEL_PASS_NAMED(e, fullName);
        node->value.listener->onBankData(static_cast<uint32_t>(tag), bank);
    }
    return nullptr;
}

}  // namespace qel
