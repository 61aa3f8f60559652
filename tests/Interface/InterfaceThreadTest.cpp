// Two threads: the audio thread changes parameters and posts visualisation data while the GUI
// thread pumps and sends commands. Every reply arrives in order; only the documented caps drop.
#include "tests/Interface/InterfaceFixture.h"

#include <atomic>
#include <thread>

#include "Sources/Audio/Interface/CAudioInterfaceVizProcessor.h"
#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Audio/Interface/CInterfaceLockOrder.h"

namespace qel::ifacetest {
namespace interfacethreadtest {
namespace {

// The editor's side of visualisation: reads every packet and keeps the meter readings.
class VizCounter : public CAudioInterfaceVizProcessor {
public:
    void startViz() override {}
    void stopViz() override {}
    void resetListeners() override {}
    CError* readVizData(CInputStream& reader) override {
        double time = 0;
        if (CError* e = reader.readDouble(time)) return e;
        for (;;) {
            int32_t count = 0;
            if (CError* e = reader.readInt32(count)) return e;
            if (count == 0) return nullptr;
            CString name;
            if (CError* e = reader.readString(name)) return e;
            for (int32_t i = 0; i < count; ++i) {
                CAudioVizData* item = nullptr;
                if (CError* e = CAudioVizData::readFromStream(reader, item)) return e;
                if (auto* meter = dynamic_cast<CAudioVizDataMeter*>(item)) values.push_back(meter->value1);
                delete item;
            }
        }
    }
    CError* readExportSlotNames(CInputStream&) override { return nullptr; }
    double getVizRate() override { return 30.0; }

    std::vector<double> values;
};

class InterfaceThreadTest : public InterfaceFixture {};

TEST_F(InterfaceThreadTest, AudioThreadPostsWhileTheGuiPumpsAndCommands) {
    constexpr int kChanges = 4000;
    CObject* root = load();
    CAudioParam* gain = param(root, "plugin.modMain.gain", "audio.modMain.gain");
    CAudioParam* bands = param(root, "plugin.modMain.bands", "audio.modMain.bands");
    CAudioVizCollector* collector = viz(root);
    CAudioInterfaceClient* client = makeClient(root);
    VizCounter counter;
    client->vizProcessor = &counter;

    ParamProbe gainProbe;
    ParamProbe bandsProbe;
    client->listenParam(CString("plugin.modMain.gain"), &gainProbe);
    const uint32_t bandsId = client->listenParam(CString("plugin.modMain.bands"), &bandsProbe);
    const size_t gainBefore = gainProbe.changes.size();
    client->listenViz(-1, CString("plugin.modMain.modMeterOut"));
    CVizItem* item = collector->acquireItem(CString("plugin.modMain.modMeterOut"));

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 1; i <= kChanges; ++i) {
            collector->update();
            setValues(gain, 0, 0, {double(i)});
            auto* meter = new CAudioVizDataMeter();
            meter->value1 = i;
            collector->queueData(item, meter);
            if (i % 64 == 0) std::this_thread::yield();
        }
        done.store(true);
    });

    // GUI thread: pump, poll the visualisation, and change another parameter; the replies of
    // a command are handled before it returns.
    int round = 0;
    bool synchronous = true;
    while (!done.load()) {
        platform::pump();
        if (++round % 8 == 0) client->requestVizData();
        const size_t before = bandsProbe.changes.size();
        const std::vector<double> values{double(round), double(round)};
        CAudioParamChange change;
        change.group = 0;
        change.count = 2;
        change.format = bands->info.format;
        change.values = values.data();
        client->changeParam(bandsId, change, 0);
        if (bandsProbe.changes.size() != before + 1) synchronous = false;
    }
    audio.join();
    while (platform::pump() > 0) {
    }
    client->requestVizData();

    EXPECT_TRUE(synchronous);
    // Gain updates came from the audio thread: in order, ending with the last value. Values
    // are skipped only when the ring overflowed and the client was resynchronised.
    std::vector<double> gains;
    for (size_t i = gainBefore; i < gainProbe.changes.size(); ++i) {
        if (gainProbe.changes[i].group == 0 && !gainProbe.changes[i].values.empty())
            gains.push_back(gainProbe.changes[i].values[0]);
    }
    ASSERT_FALSE(gains.empty());
    EXPECT_EQ(gains.back(), double(kChanges));
    const uint64_t overflows = client->connector->overflowCount();
    if (overflows == 0) {
        EXPECT_EQ(gains.size(), size_t(kChanges));
    }
    for (size_t i = 1; i < gains.size(); ++i) {
        if (overflows == 0) {
            ASSERT_GT(gains[i], gains[i - 1]);
        } else {
            ASSERT_GE(gains[i], gains[i - 1]);
        }
    }
    // Visualisation data: everything posted arrives once, in order, or is counted as dropped.
    for (size_t i = 1; i < counter.values.size(); ++i) ASSERT_GT(counter.values[i], counter.values[i - 1]);
    EXPECT_EQ(counter.values.size() + collector->droppedCount(), size_t(kChanges));
    EXPECT_EQ(CInterfaceLockOrder::violationCount(), 0);
    client->vizProcessor = nullptr;
}

TEST_F(InterfaceThreadTest, RingOverflowResynchronisesTheClient) {
    CObject* root = load();
    CAudioParam* gain = param(root, "plugin.modMain.gain", "audio.modMain.gain");
    CAudioInterfaceClient* client = makeClient(root);
    ParamProbe probe;
    client->listenParam(CString("plugin.modMain.gain"), &probe);
    probe.changes.clear();
    rec(client)->seen.clear();

    // The GUI thread does not pump while the audio thread posts more than the ring holds.
    const int total = int(CParamInterfaceClientConnector::kRingCapacity) + 200;
    std::thread audio([&] {
        for (int i = 1; i <= total; ++i) setValues(gain, 0, 0, {double(i)});
    });
    audio.join();
    EXPECT_EQ(client->connector->overflowCount(), 200u);
    EXPECT_EQ(rec(client)->seen.size(), 0u);

    platform::pump();
    // What the ring held first, in order, then the current state: the client ends on the last
    // value, and nothing older arrives afterwards.
    ASSERT_EQ(probe.changes.size(), CParamInterfaceClientConnector::kRingCapacity + 1);
    for (size_t i = 0; i < CParamInterfaceClientConnector::kRingCapacity; ++i)
        ASSERT_EQ(probe.changes[i].values[0], double(i + 1));
    EXPECT_EQ(probe.changes.back().values[0], double(total));
    platform::pump();
    EXPECT_EQ(probe.changes.size(), CParamInterfaceClientConnector::kRingCapacity + 1);
}

TEST_F(InterfaceThreadTest, OtherThreadMessagesArriveAsOneBatchUntilAHandlerFails) {
    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);
    auto* connector = dynamic_cast<CParamInterfaceBaseConnectorUni*>(
        root->findObject(CString("plugin.interface-base-connector")));
    rec(client)->seen.clear();
    std::thread other([&] {
        for (int32_t n : {5, -1, 7}) {
            Bytes bytes;
            putString(bytes, "update-group-count");
            if (n >= 0) putU32(bytes, static_cast<uint32_t>(n));
            CByteBuffer block;
            block.assign(bytes.data(), static_cast<int32_t>(bytes.size()));
            connector->sendBaseData(0, block);
        }
    });
    other.join();
    EXPECT_TRUE(rec(client)->seen.empty());  // nothing runs before the owner pumps
    platform::pump();
    EXPECT_EQ(rec(client)->seen.size(), 3u);  // one delivery took all three
    EXPECT_EQ(client->groupCount, 5);       // the second failed: the third was dropped
    EXPECT_EQ(client->connector->pendingCount(), 0);
}

}  // namespace
}  // namespace interfacethreadtest
}  // namespace qel::ifacetest
