// Support of the meter tests: an editor tree with an interface client (no connection) and a
// visualisation exchange, packet writers and a recording receiver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/UI/Meters/CVizExchange.h"
#include "tests/Support/TreeLink.h"
#include "tests/UI/Views/ViewTestUtil.h"

namespace qel::metertest {

using viewtest::str;

// Builds the surroundings that the meter tests share. ExchangeTree sets up a view tree, links a
// client into it and creates the exchange, which finds the client through its attributes. Tests
// fill a Packet with items from meter() and pass it to deliver(), and a Probe registered with the
// exchange writes down what arrives. ListenerTree adds a group selector and a RecordingOwner, so
// that level meter listeners can be created under the owner and their calls to it read back as
// text. Ticks and packets are handed straight to the exchange, so no real timer or connection is
// involved.
inline void registerMeterCreators() {
    // A function-local static is initialised once, so each tree may call this function and the row
    // is still registered a single time.
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// One "viz-data" body: the packet time, then entries of items under a name, then the end.
class Packet {
public:
    // The time has to be the first thing in the body, so the constructor writes it before an entry
    // can be added.
    explicit Packet(double time) { EXPECT_EQ(out.writeDouble(time), nullptr); }
    Packet& entry(const char* name, std::initializer_list<const CAudioVizData*> items) {
        // The item count comes before the name. An empty list would write 0, which is also the end
        // mark, so an entry needs at least one item.
        EXPECT_EQ(out.writeInt32(static_cast<int32_t>(items.size())), nullptr);
        EXPECT_EQ(out.writeString(CString(name)), nullptr);
        for (const CAudioVizData* item : items) {
            // The item goes into a buffer of its own first, because its length must stand in front
            // of its bytes.
            CMemoryWriteBuffer body;
            EXPECT_EQ(item->write(body), nullptr);
            CByteBuffer bytes;
            body.getData(bytes, true);
            EXPECT_EQ(out.writeInt32(item->kind), nullptr);
            EXPECT_EQ(out.writeInt32(bytes.getLength()), nullptr);
            EXPECT_EQ(out.write(bytes.getData(), bytes.getLength()), nullptr);
        }
        return *this;
    }
    // The body with the terminating count; the reader stays valid while the packet lives.
    CMemoryReader& reader() {
        // The end mark is written once, however often the reader is requested. Entries belong
        // before the first call, since later ones would land behind the mark.
        if (!ended) {
            EXPECT_EQ(out.writeInt32(0), nullptr);
            ended = true;
        }
        out.getData(bytes, false);
        // The reader works on the member buffer, not on a local one. Each call makes a new reader,
        // which ends the life of the one returned before.
        readerObj = std::make_unique<CMemoryReader>(bytes.getData(), bytes.getLength());
        return *readerObj;
    }

private:
    CMemoryWriteBuffer out;
    CByteBuffer bytes;
    bool ended = false;
    std::unique_ptr<CMemoryReader> readerObj;
};

// Level goes to value1, peak to value2 and band to element. The export slot defaults to -1, an
// item that comes from no slot.
inline CAudioVizDataMeter meter(int32_t channel, int32_t group, int32_t band, double time, double level,
                                double peak, int32_t exportSlot = -1) {
    CAudioVizDataMeter m;
    m.channel = channel;
    m.group = group;
    m.element = band;
    m.time = time;
    m.exportSlot = exportSlot;
    m.value1 = level;
    m.value2 = peak;
    return m;
}

// Records what it receives as "reset" and "<name> t=<time> c=<channel>" lines.
class Probe : public CVizListener {
public:
    // Without a shared log, the pointer refers to this object's own vector, so a probe must not be
    // copied or moved: the copy would write into the original's log.
    explicit Probe(std::vector<std::string>* sharedLog = nullptr, std::string tag = "")
        : log(sharedLog != nullptr ? sharedLog : &own), prefix(std::move(tag)) {}
    void onVizReset() override { log->push_back(prefix + "reset"); }
    void onVizData(const CString& name, CAudioVizData* item) override {
        // The time is cut to a whole number, so 1.9 would read as t=1; tests that compare lines
        // use whole times.
        log->push_back(prefix + str(name) + " t=" + std::to_string(static_cast<int>(item->time)) +
                       " c=" + std::to_string(item->channel));
    }
    // Swapping hands over the lines and leaves the log empty. On a shared log this takes the lines
    // of the other probes too.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(*log);
        return out;
    }
    std::vector<std::string>* log;
    std::vector<std::string> own;
    std::string prefix;
};

// ViewTree (with events) plus "ui.interface-client" (unconnected) and "ui.viz-exchange".
class ExchangeTree {
public:
    explicit ExchangeTree(const char* vizFps = "30.0") : tree({}, false, true) {
        registerMeterCreators();
        // One class table serves the clients of all trees and is kept until the process ends.
        static CClassTable* clientTable = [] {
            auto* t = new CClassTable;
            CAudioInterfaceClient::buildClassTable(t);
            return t;
        }();
        client = static_cast<CAudioInterfaceClient*>(CAudioInterfaceClient::create(clientTable));
        // The client is linked before the exchange is created, because the exchange's attributes
        // refer to it by name.
        objtest::linkChild(tree.ui, "interface-client", client);
        client->attachNotifyServer(tree.root->notifyServer);
        viewtest::Attrs attrs = {{"interface-client", "^interface-client"}, {"timer-tag", "core:timer"}};
        CAttributeMap map;
        viewtest::fill(map, attrs);
        // A null rate leaves the attribute out altogether, which is how the tests reach the
        // default rate.
        if (vizFps != nullptr) map.getOrInsertCStr("viz-fps").setFromText(vizFps);
        viewtest::ViewTree::expectOk(
            tree.ui->createChild(exchange, CString("ui:viz-exchange"), CString("viz-exchange"), false, nullptr, &map));
    }
    // Reads one packet as the client's "viz-data" handler does.
    void deliver(Packet& packet) { viewtest::ViewTree::expectOk(exchange->readVizData(packet.reader())); }
    // Calls the timer handler directly, so idle time is counted in ticks and does not depend on
    // how fast the test runs.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) viewtest::ViewTree::expectOk(exchange->onTimer());
    }

    viewtest::ViewTree tree;
    CAudioInterfaceClient* client = nullptr;
    CVizExchange* exchange = nullptr;
};

}  // namespace qel::metertest

#include "Sources/UI/Meters/CLevelMeterListener.h"
#include "Sources/UI/Meters/CLevelMeterListenerOwner.h"
#include "Sources/UI/Params/CParamGroupSelector.h"
#include "Sources/UI/Params/CValueList.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace qel::metertest {

// An owner that records the listener's calls as text.
class RecordingOwner : public CObject, public CLevelMeterListenerOwner {
public:
    static CObject* create(CClassTable* table) { return createObject<RecordingOwner>(table); }
    CError* updateValues() override {
        calls.push_back("update");
        return nullptr;
    }
    // The call becomes one line of text: index 0, band 2 and time 100 give "value 0 2 100". The
    // raw variant differs in its first word and in having a channel as second number.
    void putValue(int32_t index, int32_t band, double time) override {
        calls.push_back("value " + std::to_string(index) + " " + std::to_string(band) + " " + fmt(time));
    }
    void putRawValue(int32_t index, int32_t channel, double time) override {
        calls.push_back("raw " + std::to_string(index) + " " + std::to_string(channel) + " " + fmt(time));
    }
    // The two answers come from plain fields, so a test can switch the owner's mode between calls.
    bool isMultibandDisplay() override { return multiband; }
    bool isRawData() override { return raw; }
    void channelCountChanged(int32_t index) override { calls.push_back("channels " + std::to_string(index)); }
    void updateThresholds() override { calls.push_back("thresholds"); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    static std::string fmt(double v) {
        char text[32];
        // %g drops trailing zeros and keeps six significant digits: 100.0 prints as "100" and 0.25
        // as "0.25", while 1234567 would lose its last digit.
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    std::vector<std::string> calls;
    bool multiband = false;
    bool raw = false;
};

inline void registerListenerCreators() {
    static const bool done = [] {
        const viewtest::CreatorRow rows[] = {
            {"test:meter-owner", &RecordingOwner::create, &CObject::buildClassTable},
            {"ui:level-meter-listener", &CLevelMeterListener::create, &CLevelMeterListener::buildClassTable},
            {"ui:value-list-manual", &CValueList::create, &CValueList::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// ExchangeTree plus "ui.groupsel" (group 0, not initialised) and "ui.owner" (a RecordingOwner).
class ListenerTree : public ExchangeTree {
public:
    explicit ListenerTree(viewtest::Attrs ownerAttrs = {{"combo-mode", "sum"}}) {
        registerListenerCreators();
        static CClassTable* selectorTable = [] {
            auto* t = new CClassTable;
            CParamGroupSelector::buildClassTable(t);
            return t;
        }();
        selector = static_cast<CParamGroupSelector*>(CParamGroupSelector::create(selectorTable));
        // The selector is in the tree before listeners are added, since addListener names it as
        // "ui.groupsel".
        objtest::linkChild(tree.ui, "groupsel", selector);
        CAttributeMap map;
        viewtest::fill(map, ownerAttrs);
        viewtest::ViewTree::expectOk(
            tree.ui->createChild(owner, CString("test:meter-owner"), CString("owner"), false, nullptr, &map));
    }
    // The UI clock is shared by the whole process, so it is put back here; otherwise a test that
    // moves it would shift the time for later ones.
    ~ListenerTree() { uiClock = savedClock; }
    // A listener child of the owner (not attached).
    CLevelMeterListener* addListener(const char* name, viewtest::Attrs attrs) {
        CAttributeMap map;
        viewtest::fill(map, {{"viz-name", "plugin.modMain.modMeterOut"},
                             {"group-selector", "ui.groupsel"},
                             {"timer-tag", "core:timer"}});
        viewtest::fill(map, attrs);
        CLevelMeterListener* listener = nullptr;
        viewtest::ViewTree::expectOk(
            owner->createChild(listener, CString("ui:level-meter-listener"), CString(name), false, nullptr, &map));
        return listener;
    }
    // Attaches the owner's listener children, as the owner's initChilds does.
    void attach() {
        // addListener only creates the children, so this call comes after the listeners a test
        // needs.
        viewtest::ViewTree::expectOk(owner->initFromAttributes(owner));
    }
    // The packet ends at time 100 by default. An item with a later time would be held by the
    // exchange and not reach the listener in this call.
    void send(std::initializer_list<const CAudioVizData*> items, double time = 100.0,
              const char* name = "plugin.modMain.modMeterOut") {
        Packet p(time);
        p.entry(name, items);
        deliver(p);
    }

    CParamGroupSelector* selector = nullptr;
    RecordingOwner* owner = nullptr;
    // Read while the tree is constructed, before a test can change the clock, and used by the
    // destructor.
    double savedClock = uiClock;
};

}  // namespace qel::metertest
