// The audio interface base: visualisation and channel commands, host edits and notifications.
#include "Sources/Audio/Interface/CAudioInterfaceBase.h"

#include "Sources/Audio/Interface/CAudioInterfaceDataProvider.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CInterfaceLockOrder.h"
#include "Sources/Audio/Interface/CInterfaceMessage.h"
#include "Sources/Audio/Interface/CParamInterfaceBaseConnector.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"

namespace qel {

namespace {

// Binds client commands to handler methods and sends the replies. buildClassTable registers each
// event with this adapter, which casts the object and forwards the handler's error. Handlers take
// their arguments from `reader` in a fixed order, and a reply is built in a CInterfaceMessage,
// finished into a byte block and sent to the client id the request carried. The listener map ties
// client listener ids to registrations at the collector, and the data provider supplies channel
// counts and the sample rate.
template <CError* (CAudioInterfaceBase::*Handler)()>
CError* runCommand(CObject* object) {
    if (CError* err = (static_cast<CAudioInterfaceBase*>(object)->*Handler)()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CExportSlotNameListener::~CExportSlotNameListener() { setTarget(nullptr, nullptr); }

// The notification's content is ignored: whatever it reports, the whole list of names goes to all
// clients again.
void CExportSlotNameListener::onNotify(const CBridgeNotification*) { owner->sendExportSlotNames(kAllClients); }

// Frees the listener records only; taking them off the collector is the part of release(), which
// leaves the records in the map for this loop.
CAudioInterfaceBase::~CAudioInterfaceBase() {
    delete exportSlotNameListener;
    for (auto& node : vizListeners) delete node.value;
}

CObject* CAudioInterfaceBase::create(CClassTable* table) { return createObject<CAudioInterfaceBase>(table); }

void CAudioInterfaceBase::buildClassTable(CClassTable* table) {
    CParamInterfaceBase::buildClassTable(table);
    // The handler is a template argument, so each instance is a plain function taking a CObject,
    // and no handler pointer has to be stored beside the name.
    table->setEvent("listen-viz", &runCommand<&CAudioInterfaceBase::onListenViz>);
    table->setEvent("unlisten-viz", &runCommand<&CAudioInterfaceBase::onUnlistenViz>);
    table->setEvent("request-viz-data", &runCommand<&CAudioInterfaceBase::onRequestVizData>);
    table->setEvent("request-export-slot-names", &runCommand<&CAudioInterfaceBase::onRequestExportSlotNames>);
    table->setEvent("request-internal-channel-count",
                    &runCommand<&CAudioInterfaceBase::onRequestInternalChannelCount>);
    table->setEvent("request-group-count", &runCommand<&CAudioInterfaceBase::onRequestGroupCount>);
    table->setEvent("request-io-channel-counts", &runCommand<&CAudioInterfaceBase::onRequestIOChannelCounts>);
    table->setEvent("request-sample-rate", &runCommand<&CAudioInterfaceBase::onRequestSampleRate>);
    table->setEvent("import-channel-labels", &runCommand<&CAudioInterfaceBase::onImportChannelLabels>);
}

CError* CAudioInterfaceBase::init() {
    if (CError* err = CParamInterfaceBase::init()) return QEL_PASS_NAMED(err, fullName);
    if (CError* err = findObjectByAttr(vizCollector, CString("viz-collector"), true))
        return QEL_PASS_NAMED(err, fullName);
    // Deleting null does nothing, so a first and a repeated init take the same path, and a repeat
    // does not leave the earlier listener behind.
    delete exportSlotNameListener;
    exportSlotNameListener = new CExportSlotNameListener(this);
    exportSlotNameListener->setTarget(static_cast<CBridgeBase*>(vizCollector), nullptr);
    return nullptr;
}

void CAudioInterfaceBase::release() {
    // Detached before the removals below, so that a notification raised while they run does not
    // send slot names to the clients.
    if (exportSlotNameListener != nullptr) exportSlotNameListener->setTarget(nullptr, nullptr);
    if (vizCollector != nullptr) {
        for (auto& node : vizListeners) {
            CVizListenerRecord* record = node.value;
            // The removal has to mirror how onListenViz registered the record: by item for slot
            // -1, by slot and name otherwise.
            if (record->exportSlot == -1) {
                vizCollector->removeListener(record->item);
            } else {
                vizCollector->removeSlotListener(record->exportSlot, record->name);
            }
        }
    }
    CParamInterfaceBase::release();
}

// Without a data provider the edit is dropped. onEditEnd makes the same check, so begin and end
// stay paired as long as the provider is not changed between them.
void CAudioInterfaceBase::onEditBegin(CAudioParam* param, int32_t group, int32_t element) {
    if (dataProvider != nullptr) dataProvider->beginEdit(param, group, element);
}

void CAudioInterfaceBase::onEditEnd(CAudioParam* param, int32_t group, int32_t element) {
    if (dataProvider != nullptr) dataProvider->endEdit(param, group, element);
}

void CAudioInterfaceBase::settleHostEdits() {
    if (dataProvider != nullptr) dataProvider->settleHostWrites();
}

// ---- Visualisation -------------------------------------------------------------------------

CError* CAudioInterfaceBase::onListenViz() {
    int32_t slot = 0;
    CString name;
    int32_t listenerId = 0;
    // The order slot, name, listener id is the message layout. All three are read before the lock
    // and the insertion, so a failed read leaves the map untouched.
    if (CError* e = reader.readInt32(slot)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readString(name)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(listenerId)) return QEL_PASS_NAMED(e, fullName);
    // Held to the end of the method, so that the map entry and the collector registration change
    // together; onUnlistenViz takes the same lock.
    CInterfaceLockScope hold(kLockUndo, undoLock);
    bool inserted = false;
    auto* node = vizListeners.findOrInsert(listenerId, &inserted);
    // A known id keeps its first registration: if id 7 listens on slot 2 and then asks for slot 3,
    // the second request succeeds without effect until id 7 is unlistened.
    if (!inserted) return nullptr;
    auto* record = new CVizListenerRecord();
    record->listenerId = listenerId;
    record->exportSlot = slot;
    node->value = record;
    // The record stays in the map even without a collector, so the id counts as taken and a later
    // unlisten finds it.
    if (vizCollector == nullptr) return nullptr;
    if (slot == -1) {
        // The item is kept in the record because removal needs this same item; a slot listener is
        // removed by slot and name instead, so the name is kept there.
        record->item = vizCollector->acquireItem(name);
        vizCollector->addListener(record->item);
    } else {
        record->name = name;
        vizCollector->addSlotListener(slot, name);
    }
    return nullptr;
}

CError* CAudioInterfaceBase::onUnlistenViz() {
    int32_t listenerId = 0;
    if (CError* e = reader.readInt32(listenerId)) return QEL_PASS_NAMED(e, fullName);
    CInterfaceLockScope hold(kLockUndo, undoLock);
    auto* node = vizListeners.find(listenerId);
    // An unknown id is not an error, so a repeated unlisten does nothing.
    if (node == nullptr) return nullptr;
    // The record pointer is taken out before the node is erased, as the record is still needed for
    // the removal below and is deleted last.
    CVizListenerRecord* record = node->value;
    vizListeners.erase(node);
    if (vizCollector != nullptr) {
        if (record->exportSlot == -1) {
            vizCollector->removeListener(record->item);
        } else {
            vizCollector->removeSlotListener(record->exportSlot, record->name);
        }
    }
    delete record;
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestVizData() {
    int32_t clientId = 0;
    if (CError* e = reader.readInt32(clientId)) return QEL_PASS_NAMED(e, fullName);
    CInterfaceMessage message("viz-data");
    // Without a collector the message carries its name and no data, and is still sent, so the
    // client gets an answer either way.
    if (vizCollector != nullptr) message.note(vizCollector->writeVizData(message.stream()));
    // Taken before the message is finished: if the collector failed to write its data, the error
    // goes back to the caller and no partial message is sent.
    if (CError* e = message.takeError()) return QEL_PASS_NAMED(e, fullName);
    CByteBuffer block;
    message.finish(block);
    send(clientId, block);
    return nullptr;
}

// Serves both a single client's request and the listener's broadcast, the client argument being
// the only difference.
void CAudioInterfaceBase::sendExportSlotNames(int32_t client) {
    CInterfaceMessage message("export-slot-names");
    if (vizCollector != nullptr) {
        message.note(vizCollector->writeExportSlotNames(message.stream()));
    } else {
        // A zero takes the place of the collector's data, so the message is not left without a
        // body.
        message.u32(0);
    }
    CByteBuffer block;
    message.finish(block);
    send(client, block);
}

CError* CAudioInterfaceBase::onRequestExportSlotNames() {
    int32_t clientId = 0;
    if (CError* e = reader.readInt32(clientId)) return QEL_PASS_NAMED(e, fullName);
    sendExportSlotNames(clientId);
    return nullptr;
}

// ---- Channels and sample rate --------------------------------------------------------------

CError* CAudioInterfaceBase::onRequestInternalChannelCount() {
    int32_t clientId = 0;
    if (CError* e = reader.readInt32(clientId)) return QEL_PASS_NAMED(e, fullName);
    // Checked after the client id is read: a malformed request still reports its error, while a
    // missing provider ends the command without error and without a reply.
    if (dataProvider == nullptr) return nullptr;
    CInterfaceMessage message("update-internal-channel-count");
    message.i32(dataProvider->getInternalChannelCount());
    CByteBuffer block;
    message.finish(block);
    send(clientId, block);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestGroupCount() {
    int32_t clientId = 0;
    if (CError* e = reader.readInt32(clientId)) return QEL_PASS_NAMED(e, fullName);
    if (dataProvider == nullptr) return nullptr;
    CInterfaceMessage message("update-group-count");
    message.i32(dataProvider->getGroupCount());
    CByteBuffer block;
    message.finish(block);
    send(clientId, block);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestIOChannelCounts() {
    int32_t clientId = 0;
    if (CError* e = reader.readInt32(clientId)) return QEL_PASS_NAMED(e, fullName);
    // The provider check sits in the send method, which is also usable without a request; with no
    // provider the request succeeds and nothing is sent.
    sendIOChannelCounts(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onRequestSampleRate() {
    int32_t clientId = 0;
    if (CError* e = reader.readInt32(clientId)) return QEL_PASS_NAMED(e, fullName);
    sendSampleRate(clientId);
    return nullptr;
}

CError* CAudioInterfaceBase::onImportChannelLabels() {
    if (dataProvider != nullptr) dataProvider->importChannelLabels();
    return nullptr;
}

// ---- Audio-side sends ----------------------------------------------------------------------

void CAudioInterfaceBase::setDataProvider(CAudioInterfaceDataProvider* provider) {
    // Null is accepted and switches off the edits and replies that need a provider. The pointer is
    // set before the connector is told, so that any call coming back from setBaseObject already
    // finds the new provider.
    dataProvider = provider;
    if (baseConnector != nullptr) baseConnector->setBaseObject(this);
}

// For messages that consist of their name alone: the message is finished without any value being
// written.
void CAudioInterfaceBase::sendNotification(const char* name, int32_t client) {
    CInterfaceMessage message(name);
    CByteBuffer block;
    message.finish(block);
    send(client, block);
}

void CAudioInterfaceBase::sendClearClient() { sendNotification("clear-client", kAllClients); }

void CAudioInterfaceBase::sendStartViz(int32_t client) { sendNotification("start-viz", client); }

void CAudioInterfaceBase::sendStopViz(int32_t client) { sendNotification("stop-viz", client); }

void CAudioInterfaceBase::sendIOChannelCounts(int32_t client) {
    if (dataProvider == nullptr) return;
    CInterfaceMessage message("update-io-channel-counts");
    // The order is the message layout: 2 inputs, 4 outputs and 1 sidechain go out as 2, 4, 1.
    message.i32(dataProvider->getInputCount())
        .i32(dataProvider->getOutputCount())
        .i32(dataProvider->getSidechainCount());
    CByteBuffer block;
    message.finish(block);
    send(client, block);
}

void CAudioInterfaceBase::sendSampleRate(int32_t client) {
    // Tested before the counter is touched, so a call without a provider uses up no number.
    if (dataProvider == nullptr) return;
    // The counter and the message order agree: both under the command lock.
    CInterfaceLockScope hold(kLockBase, baseLock);
    ++sampleRateCounter;
    CInterfaceMessage message("update-sample-rate");
    // The counter was raised first, so a stored 4 goes out as 5. The rate is read under the same
    // lock, so a message with a later number never carries a rate read before that of an earlier
    // one.
    message.u32(sampleRateCounter).f64(dataProvider->getSampleRate());
    CByteBuffer block;
    message.finish(block);
    send(client, block);
}

}  // namespace qel
