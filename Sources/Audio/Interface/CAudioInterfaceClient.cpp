// The audio interface client: channel mirror, visualisation listeners and messages, group names.
#include "Sources/Audio/Interface/CAudioInterfaceClient.h"

#include "Sources/Audio/Converters/CAudioParamConverter.h"
#include "Sources/Audio/Interface/CAudioInterfaceVizProcessor.h"
#include "Sources/Audio/Interface/CInterfaceMessage.h"
#include "Sources/Audio/Params/CAudioParamChange.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CStringOps.h"

namespace qel {

namespace {

// Turns messages from the audio side into mirrored values and events, and the editor's calls into
// outgoing messages. buildClassTable ties each message name through runReply to a handler, which
// reads its payload from the shared reader in the order it was written. The count and rate
// handlers store the new values first and then raise an event of the message's name. Visualisation
// handlers pass the work to vizProcessor and do nothing while none is attached. Group names come
// by another path: CGroupNamesParamListener fills groupNamesInfo and groupNamesValues, from which
// getGroupName makes a text.
template <CError* (CAudioInterfaceClient::*Handler)()>
CError* runReply(CObject* object) {
    if (CError* err = (static_cast<CAudioInterfaceClient*>(object)->*Handler)()) return QEL_PASS(err);
    return nullptr;
}

}  // namespace

CObject* CAudioInterfaceClient::create(CClassTable* table) { return createObject<CAudioInterfaceClient>(table); }

void CAudioInterfaceClient::buildClassTable(CClassTable* table) {
    // The parent class fills the table first; the entries below are then set on top of its own.
    CParamInterfaceClient::buildClassTable(table);
    // The handlers are virtual and called through member pointers, so an override in a derived
    // class runs without an entry of its own.
    table->setEvent("start-viz", &runReply<&CAudioInterfaceClient::onStartViz>);
    table->setEvent("stop-viz", &runReply<&CAudioInterfaceClient::onStopViz>);
    table->setEvent("clear-client", &runReply<&CAudioInterfaceClient::onClearClient>);
    table->setEvent("update-internal-channel-count",
                    &runReply<&CAudioInterfaceClient::onUpdateInternalChannelCount>);
    table->setEvent("update-group-count", &runReply<&CAudioInterfaceClient::onUpdateGroupCount>);
    table->setEvent("update-io-channel-counts", &runReply<&CAudioInterfaceClient::onUpdateIOChannelCounts>);
    table->setEvent("update-sample-rate", &runReply<&CAudioInterfaceClient::onUpdateSampleRate>);
    table->setEvent("viz-data", &runReply<&CAudioInterfaceClient::onVizData>);
    table->setEvent("export-slot-names", &runReply<&CAudioInterfaceClient::onExportSlotNames>);
    table->setEvent("import-channel-labels", &runReply<&CAudioInterfaceClient::onImportChannelLabels>);
}

void CAudioInterfaceClient::sendRequest(const char* name) {
    CInterfaceMessage message(name);
    message.u32(clientId);
    send(message);
}

CError* CAudioInterfaceClient::init() {
    if (CError* err = CParamInterfaceClient::init()) return QEL_PASS_NAMED(err, fullName);
    // The defaults are set before the requests go out: set afterwards, they could overwrite an
    // answer that has already come in.
    internalChannelCount = 2;
    groupCount = 2;
    inputCount = 2;
    outputCount = 2;
    sidechainCount = 0;
    sampleRate = 44100.0;
    sendRequest("request-internal-channel-count");
    sendRequest("request-group-count");
    sendRequest("request-io-channel-counts");
    sendRequest("request-sample-rate");
    const CString groupNames = getAttrString("group-names-param");
    // Without the attribute nothing is listened to, groupNamesInfo stays undefined and
    // getGroupName answers with plain numbers.
    if (!groupNames.isEmpty()) {
        // The owner is set before listening starts, because the listener ignores everything it is
        // told while its owner is null.
        groupNamesListener.owner = this;
        listenParam(groupNames, &groupNamesListener);
    }
    return nullptr;
}

void CAudioInterfaceClient::release() {
    // One message per listener still registered, sent before the parent class is released. The
    // loop leaves the records in the map.
    for (auto& node : vizListeners) {
        CInterfaceMessage message("unlisten-viz");
        message.i32(node.key);
        send(message);
    }
    CParamInterfaceClient::release();
}

// ---- Visualisation commands ----------------------------------------------------------------

uint32_t CAudioInterfaceClient::listenViz(int32_t exportSlot, const CString& name) {
    uint32_t id = 0;
    // The id is taken before anything is recorded, so running out of ids leaves both the map and
    // the audio side as they were.
    if (!makeId(vizCounter, id)) return 0;
    // The record is in the map before the message is sent, so release can take back every listener
    // that was announced.
    CVizClientRecord& record = vizListeners.findOrInsert(static_cast<int32_t>(id))->value;
    record.exportSlot = exportSlot;
    record.name = name;
    CInterfaceMessage message("listen-viz");
    message.i32(exportSlot).string(name).u32(id);
    send(message);
    return id;
}

void CAudioInterfaceClient::unlistenViz(uint32_t id) {
    auto* node = vizListeners.find(static_cast<int32_t>(id));
    // An unknown id sends nothing, so a second call with the same id has no effect.
    if (node == nullptr) return;
    CInterfaceMessage message("unlisten-viz");
    message.u32(id);
    send(message);
    // Looked up again instead of reusing node: send ran in between, and the entry may no longer be
    // there.
    if (auto* again = vizListeners.find(static_cast<int32_t>(id))) vizListeners.erase(again);
}

void CAudioInterfaceClient::requestVizData() { sendRequest("request-viz-data"); }

void CAudioInterfaceClient::requestExportSlotNames() { sendRequest("request-export-slot-names"); }

// ---- Group names ---------------------------------------------------------------------------

CString& CAudioInterfaceClient::getGroupName(CString& out, int32_t group) {
    if (!groupNamesInfo.isDefined) {
        // Groups count from 0 but are shown from 1: group 0 gets the name "1".
        out = fromInt(group + 1, 0, 10);
        return out;
    }
    double value = 0.0;
    const CAudioParamStorage& values = groupNamesValues;
    // The parameter keeps one name per group as the elements of its own group 0, so group is the
    // element index here. If that element is missing, the default of the same index is used, then
    // the first default. With one stored element and two defaults, group 1 takes defaults()[1] and
    // group 5 takes defaults()[0].
    if (values.groupCount() > 0 && values.elementCount(0) > group) {
        value = values.element(0, group)[0];
    } else if (values.defaults().count() > group) {
        value = values.defaults()[group];
    } else if (values.defaults().count() > 0) {
        value = values.defaults()[0];
    } else {
        out = fromInt(group + 1, 0, 10);
        return out;
    }
    // The stored value is a number; the first converter makes the text from it. Without a
    // converter the group's number stands in.
    if (groupNamesInfo.converters.count() > 0 && groupNamesInfo.converters[0] != nullptr) {
        out = groupNamesInfo.converters[0]->valueToText(groupNamesInfo, 0, value, &values.items(), 0);
    } else {
        out = fromInt(group + 1, 0, 10);
    }
    return out;
}

CError* CGroupNamesParamListener::onParamInfo(CInputStream& reader) {
    if (owner == nullptr) return nullptr;
    if (CError* e = owner->groupNamesInfo.load(reader)) return QEL_PASS_NAMED(e, owner->fullName);
    // Converter paths are resolved in the shared tree; a missing one leaves numbers as names.
    CError::destroy(owner->groupNamesInfo.parseConverterNames());
    // The storage takes the new format only after the load succeeded; onParamChange compares later
    // changes with that same format.
    owner->groupNamesValues.setFormat(owner->groupNamesInfo.format);
    return nullptr;
}

void CGroupNamesParamListener::onParamChange(const CAudioParamChange& change) {
    if (owner == nullptr || !owner->groupNamesInfo.isDefined) return;
    // A change made for another format is dropped, as its values need not fit the storage's
    // present layout.
    if (!(change.format == owner->groupNamesInfo.format)) return;
    owner->groupNamesValues.applyChange(change);
}

// ---- Replies -------------------------------------------------------------------------------

CError* CAudioInterfaceClient::onClearClient() {
    if (vizProcessor != nullptr) vizProcessor->resetListeners();
    return nullptr;
}

CError* CAudioInterfaceClient::onStartViz() {
    if (vizProcessor != nullptr) vizProcessor->startViz();
    return nullptr;
}

CError* CAudioInterfaceClient::onStopViz() {
    if (vizProcessor != nullptr) vizProcessor->stopViz();
    return nullptr;
}

CError* CAudioInterfaceClient::onUpdateInternalChannelCount() {
    int32_t count = 0;
    // Read into a local first, so a failed read leaves the old count in place. The event follows
    // the store, so its receivers see the new value.
    if (CError* e = reader.readInt32(count)) return QEL_PASS_NAMED(e, fullName);
    internalChannelCount = count;
    if (CError* e = sendEvent(CString("update-internal-channel-count"))) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CAudioInterfaceClient::onUpdateGroupCount() {
    int32_t count = 0;
    if (CError* e = reader.readInt32(count)) return QEL_PASS_NAMED(e, fullName);
    groupCount = count;
    if (CError* e = sendEvent(CString("update-group-count"))) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CAudioInterfaceClient::onUpdateIOChannelCounts() {
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t sidechains = 0;
    if (CError* e = reader.readInt32(inputs)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(outputs)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readInt32(sidechains)) return QEL_PASS_NAMED(e, fullName);
    // Stored only once all three reads have succeeded: a message cut short changes none of the
    // counts.
    inputCount = inputs;
    outputCount = outputs;
    sidechainCount = sidechains;
    if (CError* e = sendEvent(CString("update-io-channel-counts"))) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CAudioInterfaceClient::onUpdateSampleRate() {
    int32_t counter = 0;
    double rate = 0.0;
    if (CError* e = reader.readInt32(counter)) return QEL_PASS_NAMED(e, fullName);
    if (CError* e = reader.readDouble(rate)) return QEL_PASS_NAMED(e, fullName);
    // An equal counter is accepted: after 5, an answer with 4 is dropped, while 5 and 6 are taken.
    if (counter < lastSampleRateCounter) return nullptr;  // a late answer never overwrites a newer rate
    lastSampleRateCounter = counter;
    sampleRate = rate;
    if (CError* e = sendEvent(CString("update-sample-rate"))) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CAudioInterfaceClient::onVizData() {
    // With no processor attached the payload stays unread and the message counts as handled.
    if (vizProcessor == nullptr) return nullptr;
    if (CError* e = vizProcessor->readVizData(reader)) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CAudioInterfaceClient::onExportSlotNames() {
    if (vizProcessor == nullptr) return nullptr;
    if (CError* e = vizProcessor->readExportSlotNames(reader)) return QEL_PASS_NAMED(e, fullName);
    return nullptr;
}

CError* CAudioInterfaceClient::onImportChannelLabels() {
    // Answers the incoming message by sending one of the same name back. Unlike sendRequest it
    // carries no client id, and an error from building it is returned instead of sending it.
    CInterfaceMessage message("import-channel-labels");
    if (CError* e = message.takeError()) return QEL_PASS_NAMED(e, fullName);
    send(message);
    return nullptr;
}

}  // namespace qel
