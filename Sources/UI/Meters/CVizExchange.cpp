// The visualisation exchange: polling, the pending queue and dispatch to receivers.
#include "Sources/UI/Meters/CVizExchange.h"

#include <cmath>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Views/ViewHandlerThunks.h"

namespace qel {

namespace {
// Moves visualisation packets from the interface client to registered receivers. Each timer tick
// asks the client for data; readVizData parses the packet, first releasing held items that have
// come due, then dispatching or holding the new ones. Receiver callbacks may change the
// registration table or re-enter, so dispatch works on a collected list and looks each receiver up
// again before calling it. The idle counters link both paths: a delivery clears them and the ticks
// advance them.
constexpr char kHeader[] = "Sources/UI/Meters/CVizExchange";
}  // namespace

CVizExchange::~CVizExchange() = default;

void CVizExchange::buildClassTable(CClassTable* table) {
    CObject::buildClassTable(table);
    table->setEvent("on-timer", &eventThunk<CVizExchange, &CVizExchange::onTimer, kHeader, 1>);
}

CError* CVizExchange::init() {
    if (CError* err = CObject::init()) return QEL_PASS_NAMED(err, fullName);
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.isRequired = true;
    active = true;
    vizFps = getAttrDouble("viz-fps");
    // Written as a negation so that NaN also becomes 1.
    if (!(vizFps >= 1.0)) vizFps = 1.0;
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (client != nullptr) client->vizProcessor = this;
    // At 30 ticks a second this is floor(7.5 + 0.5) = 8: eight ticks without data raise the
    // counter to 8 and the ninth resets the receiver. At 1 tick a second it is 0.
    idleLimit = static_cast<int32_t>(std::floor(0.25 * vizFps + 0.5));
    CAttributeMap map;
    map.getOrInsertCStr("fps").setReal(vizFps);
    if (CError* err = createChild(timer, CString::copy(getAttrString("timer-tag")), CString("timer"), false, &map)) {
        return QEL_PASS_NAMED(err, fullName);
    }
    listenObject(timer->fullName, CString("tick"), CString("on-timer"));
    if (client != nullptr) client->requestExportSlotNames();
    return nullptr;
}

void CVizExchange::release() {
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
        // Another processor may have taken the place since init, so the pointer is cleared only if
        // it still refers to this object.
        if (client->vizProcessor == this) client->vizProcessor = nullptr;
        for (auto& name : listeners) {
            for (auto& record : name.second) client->unlistenViz(record.second.vizListenerId);
        }
    }
    CObject::release();
}

// Records are keyed by name and then by receiver, so one receiver can register under several
// names, each with its own filters and idle state. A new record starts idle, so the timer does not
// reset a receiver that has had no data yet.
void CVizExchange::addListener(CVizListener* listener, const CString& vizName, int32_t exportSlot, int32_t group,
                               int32_t channel) {
    RecordMap& records = listeners[vizName];
    if (records.find(listener) != records.end()) return;
    Record record;
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
        record.vizListenerId = client->listenViz(exportSlot, vizName);
    }
    record.exportSlot = exportSlot;
    record.group = group;
    record.channel = channel;
    records.emplace(listener, record);
}

void CVizExchange::removeListener(CVizListener* listener, const CString& vizName) {
    auto name = listeners.find(vizName);
    if (name == listeners.end()) return;
    auto found = name->second.find(listener);
    if (found == name->second.end()) return;
    // The id is held only in the record, so the client must be told before the erase.
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) client->unlistenViz(found->second.vizListenerId);
    name->second.erase(found);
    if (name->second.empty()) listeners.erase(name);
}

CError* CVizExchange::onTimer() {
    if (active) {
        // Receivers reset here may change the table: collect first, then re-find each one.
        scratch.clear();
        for (auto& name : listeners) {
            for (auto& record : name.second) {
                Record& r = record.second;
                // The counter stops at the limit and isIdle marks the reset as done, so a silent
                // receiver is reset once and not on each later tick.
                if (r.idleTicks != idleLimit) {
                    ++r.idleTicks;
                } else if (!r.isIdle) {
                    r.isIdle = true;
                    scratch.push_back(record.first);
                }
            }
        }
        for (size_t i = 0; i < scratch.size(); ++i) scratch[i]->onVizReset();
    }
    // Sent even while inactive; stopViz suspends only the idle counting above.
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) client->requestVizData();
    return nullptr;
}

void CVizExchange::dispatch(const CString& vizName, CAudioVizData* item) {
    auto name = listeners.find(vizName);
    if (name == listeners.end()) return;
    std::vector<CVizListener*> receivers;
    receivers.swap(scratch);  // a receiver's own dispatch (re-entrant) gets a vector of its own
    receivers.clear();
    for (auto& record : name->second) {
        const Record& r = record.second;
        if (r.exportSlot != item->exportSlot) continue;
        // The group filter counts only for items with a negative export slot. A record for group 2
        // rejects a group 5 item on slot -1, but takes it on slot 3 if the record names slot 3.
        if (r.group != -1 && r.group != item->group && item->exportSlot < 0) continue;
        // An item with channel -1 passes every channel filter.
        if (r.channel != -1 && r.channel != item->channel && item->channel != -1) continue;
        receivers.push_back(record.first);
    }
    for (CVizListener* listener : receivers) {
        // Deliver only to receivers still registered (an earlier one may have removed it).
        auto again = listeners.find(vizName);
        // removeListener drops a name with its last receiver, so a missing name means nobody is
        // left to serve.
        if (again == listeners.end()) break;
        auto found = again->second.find(listener);
        if (found == again->second.end()) continue;
        // Cleared before the callback, so a receiver that was reset earlier counts as live again
        // and can be reset anew after the next silence.
        found->second.idleTicks = 0;
        found->second.isIdle = false;
        listener->onVizData(vizName, item);
    }
    receivers.swap(scratch);
}

// A packet is a time followed by entries of item count, name and items, ended by a count of 0. An
// item stamped 2.5 in a packet of time 2.0 is held; a next packet of time 3.0 delivers it before
// its own items.
CError* CVizExchange::readVizData(CInputStream& reader) {
    double packetTime = 0.0;
    if (CError* err = reader.readDouble(packetTime)) return QEL_PASS_NAMED(err, fullName);
    while (!pending.empty() && pending.begin()->first <= packetTime) {
        // Taken out of the map before any delivery, because a callback that reaches resetListeners
        // clears pending while this loop runs.
        std::vector<Held> due = std::move(pending.begin()->second);
        pending.erase(pending.begin());
        for (Held& held : due) dispatch(held.vizName, held.item.get());
    }
    for (;;) {
        int32_t count = 0;
        if (CError* err = reader.readInt32(count)) return QEL_PASS_NAMED(err, fullName);
        if (count == 0) return nullptr;
        CString& vizName = readName;  // its storage is reused from packet to packet
        if (CError* err = reader.readString(vizName)) return QEL_PASS_NAMED(err, fullName);
        const uint32_t n = static_cast<uint32_t>(count);
        for (uint32_t i = 0; i < n; ++i) {
            CAudioVizData* item = nullptr;
            if (CError* err = CAudioVizData::readFromStream(reader, item, &spareItems)) {
                return QEL_PASS_NAMED(err, fullName);
            }
            if (item == nullptr) continue;
            if (item->time > packetTime) {
                // The held item needs its own copy of the name, since readName is overwritten by
                // the next entry.
                pending[item->time].push_back(Held{CString::copy(vizName), std::unique_ptr<CAudioVizData>(item)});
            } else {
                dispatch(vizName, item);  // also a time that does not compare (NaN)
                // The object is reused from here on, so a receiver must not keep the item pointer
                // after onVizData returns.
                spareItems.recycle(item);  // read into again by a later item of its kind
            }
        }
    }
}

void CVizExchange::resetListeners() {
    // Held items are dropped undelivered, so data from before the reset cannot reach a receiver
    // afterwards.
    pending.clear();
    scratch.clear();
    for (auto& name : listeners) {
        for (auto& record : name.second) {
            // Marked idle so that the timer does not repeat this reset before new data arrives.
            record.second.isIdle = true;
            scratch.push_back(record.first);
        }
    }
    std::vector<CVizListener*> receivers;
    // The list moves to a local vector because a callback may lead to code that refills scratch.
    // The swap at the end hands the storage back.
    receivers.swap(scratch);
    for (CVizListener* listener : receivers) listener->onVizReset();
    receivers.swap(scratch);
}

CError* CVizExchange::readExportSlotNames(CInputStream& reader) {
    int32_t count = 0;
    if (CError* err = reader.readInt32(count)) return QEL_PASS_NAMED(err, fullName);
    // The new table replaces the old one entirely, and a slot listed twice keeps its last name.
    // The event goes out only after every entry has been read, also for an empty table.
    exportSlotNames.clear();
    const uint32_t n = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t slot = 0;
        CString name;
        if (CError* err = reader.readInt32(slot)) return QEL_PASS_NAMED(err, fullName);
        if (CError* err = reader.readString(name)) return QEL_PASS_NAMED(err, fullName);
        exportSlotNames[slot] = name;
    }
    if (CError* err = sendEvent(CString("export-slot-names-changed"))) return QEL_PASS_NAMED(err, fullName);
    return nullptr;
}

}  // namespace qel
