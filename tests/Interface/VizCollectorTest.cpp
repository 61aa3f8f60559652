// The visualisation collector through the interface: packets, the item cap, "-enable" switching,
// and export slots between two instances (registry rules, naming, delivery, expiry).
#include "tests/Interface/InterfaceFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "Sources/Audio/Interface/CAudioVizData.h"
#include "Sources/Core/CPoolAllocator.h"
#include "tests/Support/InterposedCounter.h"

namespace qel::ifacetest {
namespace vizcollectortest {
namespace {

class VizCollectorTest : public InterfaceFixture {
protected:
    static Bytes packet(CAudioVizCollector* collector) {
        CMemoryWriteBuffer out;
        EXPECT_EQ(collector->writeVizData(out), nullptr);
        return bytesOf(out);
    }
    // The audio thread's updates of collector while write runs on another thread, and one
    // more after it ended; the most listeners item had at once.
    template <class Write>
    static int32_t updateWhile(CAudioVizCollector* collector, CVizItem* item, Write write) {
        std::atomic<bool> done{false};
        std::thread writer([&] {
            write();
            done.store(true);
        });
        int32_t mostSeen = 0;
        for (;;) {
            const bool last = done.load();
            collector->update();
            mostSeen = std::max(mostSeen, item->listenerCount);
            if (last) break;
        }
        writer.join();
        collector->update();
        return mostSeen;
    }
    // The collector's next packet, each item read back and handed to read(name, item) in order.
    template <class Read>
    static void readPacket(CAudioVizCollector* collector, Read read) {
        const Bytes bytes = packet(collector);
        CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        double time = 0.0;
        ASSERT_EQ(reader.readDouble(time), nullptr);
        for (;;) {
            int32_t count = 0;
            ASSERT_EQ(reader.readInt32(count), nullptr);
            if (count == 0) break;
            CString name;
            ASSERT_EQ(reader.readString(name), nullptr);
            for (int32_t i = 0; i < count; ++i) {
                CAudioVizData* item = nullptr;
                ASSERT_EQ(CAudioVizData::readFromStream(reader, item), nullptr);
                read(name, *item);
                delete item;
            }
        }
    }
    static CAudioVizDataMeter* meter(int32_t group, double value) {
        auto* item = new CAudioVizDataMeter();
        item->group = group;
        item->value1 = value;
        return item;
    }
};

TEST_F(VizCollectorTest, PacketSizesAndTheNewest1024Items) {
    CObject* root = load();
    CAudioVizCollector* collector = viz(root);
    EXPECT_EQ(packet(collector).size(), 12u);

    CVizItem* item = collector->acquireItem(CString("plugin.modMain.modMeterOut"));
    EXPECT_EQ(collector->acquireItem(CString("plugin.modMain.modMeterOut")), item);
    collector->queueData(item, meter(0, 1.0));
    EXPECT_EQ(packet(collector).size(), 94u);

    for (int i = 0; i < 1500; ++i) collector->queueData(item, meter(0, i));
    EXPECT_EQ(collector->droppedCount(), 476u);
    MessageReader reader(packet(collector));
    reader.f64();
    EXPECT_EQ(reader.u32(), 1024u);
    EXPECT_EQ(reader.string(), "plugin.modMain.modMeterOut");
    EXPECT_EQ(reader.u32(), 0u);   // kind
    EXPECT_EQ(reader.u32(), 40u);  // body length
    for (int i = 0; i < 3; ++i) reader.u32();
    reader.f64();
    reader.u32();
    EXPECT_EQ(reader.f64(), 476.0);  // oldest kept

    collector->queueData(item, meter(0, 1.0));
    collector->clearData();
    EXPECT_EQ(packet(collector).size(), 12u);
}

TEST_F(VizCollectorTest, EnableFollowsTheFirstAndLastListener) {
    CObject* root = load();
    CAudioVizCollector* collector = viz(root);
    CAudioInterfaceClient* client = makeClient(root);
    const char* name = "plugin.modMain.modMeterOut";
    CAudioParam* enable = param(root, "plugin.modMain.modMeterOut-enable");

    CAudioParamCollector* params = collector->paramCollector;
    // The audio side's value of the parameter: what the blocks so far folded in.
    const auto audioValue = [enable] {
        const double* v = enable->audioValues.isSetUp() && enable->audioValues.elementCount(0) > 0
                              ? enable->audioValues.element(0, 0)
                              : nullptr;
        return v != nullptr ? *v : -12345.0;
    };
    // One block of the audio thread: the update, then the hand-over.
    const auto block = [&] {
        collector->update();
        params->applyPendingChanges(0.0);
    };

    // The listener's thread defines the parameter; an add and a remove before the next update
    // leave its value alone.
    const uint32_t passing = client->listenViz(-1, CString(name));
    EXPECT_TRUE(enable->info.isDefined);  // given the definition of "audio.param-enable-viz"
    client->unlistenViz(passing);
    block();
    EXPECT_FALSE(collector->hasDeliveredEnables());
    EXPECT_EQ(value(enable), 0.0);

    // The first switch finds the definition on the audio side: the value goes over at once,
    // and the sync (another thread) brings the parameter's current values after it.
    const uint32_t first = client->listenViz(-1, CString(name));
    const uint32_t second = client->listenViz(-1, CString(name));
    block();
    block();
    EXPECT_EQ(audioValue(), 1.0);
    EXPECT_TRUE(collector->hasDeliveredEnables());
    EXPECT_EQ(value(enable), 0.0);
    collector->syncDeliveredEnables();
    EXPECT_FALSE(collector->hasDeliveredEnables());
    EXPECT_EQ(value(enable), 1.0);
    EXPECT_EQ(params->pendingChanges.load(), nullptr);  // not queued a second time
    client->unlistenViz(first);
    block();
    EXPECT_FALSE(collector->hasDeliveredEnables());
    client->unlistenViz(second);
    client->unlistenViz(second);  // a second unlisten of one id sends nothing
    block();
    block();
    EXPECT_EQ(audioValue(), 0.0);
    collector->syncDeliveredEnables();
    EXPECT_EQ(value(enable), 0.0);
    EXPECT_EQ(collector->acquireItem(CString(name))->listenerCount, 0);

    // A switch in the update right after the definition (not yet handed to the audio side)
    // goes over with the sync, queued after the definition: the audio side ends switched on.
    CAudioParam* other = param(root, "plugin.modMain.modMeterIODiff-enable");
    const uint32_t third = client->listenViz(-1, CString("plugin.modMain.modMeterIODiff"));
    collector->update();
    EXPECT_TRUE(collector->hasDeliveredEnables());
    collector->syncDeliveredEnables();
    EXPECT_EQ(value(other), 1.0);
    block();
    block();
    ASSERT_TRUE(other->audioValues.isSetUp());
    EXPECT_EQ(*other->audioValues.element(0, 0), 1.0);
    client->unlistenViz(third);

    // The base's record table follows listen and unlisten; ids already registered are ignored.
    Bytes listen;
    putString(listen, "listen-viz");
    putU32(listen, 0xFFFFFFFFu);
    putString(listen, "x");
    putU32(listen, 99);
    EXPECT_TRUE(command(client, listen));
    EXPECT_TRUE(command(client, listen));
    EXPECT_EQ(base(root)->vizListeners.count(), 1);
    Bytes cut(listen.begin(), listen.begin() + 18);
    EXPECT_FALSE(command(client, cut));
    EXPECT_EQ(base(root)->vizListeners.count(), 1);

    // "request-viz-data" answers with "viz-data" and the packet; without export slots the
    // slot names are a single 0.
    rec(client)->seen.clear();
    client->requestVizData();
    client->requestExportSlotNames();
    ASSERT_EQ(rec(client)->seen.size(), 2u);
    EXPECT_EQ(rec(client)->seen[0].size(), 4u + 8u + 12u);
    MessageReader names(rec(client)->seen[1]);
    EXPECT_EQ(names.name(), "export-slot-names");
    EXPECT_EQ(names.u32(), 0u);
}

// A GUI thread adds and removes listeners while the audio thread updates: every change arrives
// once, and the count ends where the writer left it.
TEST_F(VizCollectorTest, ListenerChangesAgainstUpdatesFromAnotherThread) {
    CObject* root = load();
    CAudioVizCollector* collector = viz(root);
    CVizItem* a = collector->acquireItem(CString("plugin.modMain.modMeterOut"));
    CVizItem* b = collector->acquireItem(CString("plugin.modMain.modMeterIODiff"));
    constexpr int kRounds = 20000;
    const int32_t mostSeen = updateWhile(collector, a, [&] {
        for (int i = 0; i < kRounds; ++i) {
            collector->addListener(a);
            if (i % 3 == 0) collector->addListener(b);
            if (i % 2 == 1) collector->removeListener(a);
        }
    });
    EXPECT_EQ(a->listenerCount, kRounds / 2);
    EXPECT_EQ(b->listenerCount, (kRounds + 2) / 3);
    EXPECT_LE(mostSeen, kRounds / 2 + 1);
}

// The audio thread queues meters and spectra (taking written spectrum items back) while the
// GUI thread writes packets as fast as it can: nothing is lost, repeated or reordered (each
// name's values rise from packet to packet, and the items a full name dropped and the
// snapshots that found no spectrum item ready are counted), every spectrum arrives whole, and
// the spectrum items come back to the audio thread.
TEST_F(VizCollectorTest, PacketsWrittenWhileTheAudioThreadQueues) {
    CObject* root = load();
    CAudioVizCollector* collector = viz(root);
    CVizItem* meters = collector->acquireItem(CString("m"));
    CVizItem* spectra = collector->acquireItem(CString("s"));
    collector->addListener(spectra);  // the first listener stocks the spectrum items
    constexpr int kItems = 60000;
    constexpr int32_t kBins = 40;
    std::atomic<bool> done{false};
    std::atomic<int> reused{0};
    std::thread audio([&] {
        for (int i = 1; i <= kItems; ++i) {
            collector->queueData(meters, meter(0, i));
            // None ready while the GUI thread has not come by: dropped and counted.
            CAudioVizDataSpectrum* s = collector->acquireSpectrum(kBins);
            if (s == nullptr) continue;
            reused.fetch_add(1);
            EXPECT_TRUE(s->setCount(kBins));
            for (int32_t k = 0; k < kBins; ++k) s->values()[k] = i + k;
            s->group = 0;
            collector->queueData(spectra, s);
        }
        done.store(true);
    });
    double last[2] = {0.0, 0.0};
    int64_t received[2] = {0, 0};
    bool ordered = true, whole = true;
    for (bool finished = false; !finished;) {
        finished = done.load();
        readPacket(collector, [&](const CString& name, const CAudioVizData& item) {
            const int which = name == CString("m") ? 0 : 1;
            double value = 0.0;
            if (auto* m = dynamic_cast<const CAudioVizDataMeter*>(&item)) value = m->value1;
            if (auto* sp = dynamic_cast<const CAudioVizDataSpectrum*>(&item)) {
                value = sp->values()[0];
                whole = whole && sp->count() == kBins && sp->values()[kBins - 1] == value + kBins - 1;
            }
            ordered = ordered && value > last[which];
            last[which] = value;
            ++received[which];
        });
    }
    audio.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(whole);
    EXPECT_EQ(last[0], double(kItems));
    EXPECT_LE(last[1], double(kItems));
    EXPECT_EQ(received[0] + received[1] + static_cast<int64_t>(collector->droppedCount()), 2 * kItems);
    EXPECT_GT(reused.load(), 0);
}

// An editor that stops taking packets (its thread stalls) while the audio thread keeps queueing
// meter readings in real-time work: the audio thread takes its items from the stock and its room
// from what the first listener made, allocating nothing and taking no lock, however long the
// stall; what has no item or no room is dropped and counted, each name keeps its newest
// readings, and once the editor comes by again everything runs as before.
TEST_F(VizCollectorTest, AStalledEditorCostsTheRealTimeQueueNothing) {
    CObject* root = load();
    CAudioVizCollector* collector = viz(root);
    CVizItem* names[2] = {collector->acquireItem(CString("a")), collector->acquireItem(CString("b"))};
    collector->addListener(names[0]);
    constexpr int kReadings = 6000;  // per name, far beyond the stock
    const bool counting = qel::test::interposerActive();
    // Readings of both names on a real-time thread, counted there; true when none was dropped.
    const auto queue = [&](int first, int count) {
        qel::test::InterposedCounts counts;
        const uint64_t droppedBefore = collector->droppedCount();
        std::thread audio([&] {
            freeBlock(allocBlock(64));  // the thread's pool cache is set up outside the count
            const bool was = poolSetRealTime(true);
            {
                qel::test::InterposedCountScope scope;
                for (int i = first; i < first + count; ++i) {
                    for (CVizItem* item : names) {
                        CAudioVizDataMeter* m = collector->acquireMeter();
                        if (m == nullptr) continue;
                        m->group = 0;
                        m->value1 = i;
                        collector->queueData(item, m);
                    }
                }
                counts = scope.counts();
            }
            poolSetRealTime(was);
        });
        audio.join();
        if (counting) {
            EXPECT_EQ(counts.allocations, 0);
            EXPECT_EQ(counts.locks, 0);
            EXPECT_EQ(counts.frees, 0);
        }
        return collector->droppedCount() == droppedBefore;
    };
    // The newest reading of each name in a packet, and how many it holds of each.
    const auto take = [&](double newest[2], int32_t held[2]) {
        for (int k = 0; k < 2; ++k) newest[k] = -1.0, held[k] = 0;
        readPacket(collector, [&](const CString& name, const CAudioVizData& item) {
            const int which = name == CString("a") ? 0 : 1;
            ++held[which];
            newest[which] = static_cast<const CAudioVizDataMeter&>(item).value1;
        });
    };

    EXPECT_FALSE(queue(0, kReadings)) << "a stall this long leaves readings without room";
    double newest[2];
    int32_t held[2];
    take(newest, held);
    for (int k = 0; k < 2; ++k) {
        EXPECT_GT(held[k], 0) << k;
        EXPECT_LE(held[k], CAudioVizCollector::kListRoom) << k;
        EXPECT_EQ(newest[k], kReadings - 1.0) << k;
    }
    // The editor polls again: a packet's worth of readings goes over whole.
    EXPECT_TRUE(queue(kReadings, 20));
    take(newest, held);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(held[k], 20) << k;
        EXPECT_EQ(newest[k], kReadings + 19.0) << k;
    }
}

TEST(VizDataListTest, SlotsListenersNodesAndNames) {
    CVizDataList list;
    CVizSlotRecord* slot = list.claimSlot(3, 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(list.claimSlot(3, 1), nullptr);
    EXPECT_EQ(list.claimSlot(3, 2), nullptr);
    EXPECT_EQ(slot->getOwner(), 1);
    EXPECT_EQ(list.claimSlot(48, 1), nullptr);
    EXPECT_EQ(list.claimSlot(-1, 1), nullptr);

    // Pending listener changes net out per name.
    const CString a("a");
    const CString b("b");
    list.addPendingListener(3, a);
    list.removePendingListener(3, a);
    list.removePendingListener(3, b);
    list.addPendingListener(5, a);
    list.addPendingListener(5, a);
    CRBTree<CString, int32_t>* pending = list.slots[3].takePendingListeners();
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(pending->count(), 1);
    EXPECT_EQ(pending->find(b)->value, -1);
    delete pending;
    pending = list.slots[5].takePendingListeners();
    EXPECT_EQ(pending->find(a)->value, 2);
    delete pending;

    // Expiry: older than now - 0.75 s goes, from the oldest end only.
    slot->pushItem(a, new CAudioVizDataMeter(), 9.25, 1);
    slot->pushItem(b, new CAudioVizDataMeter(), 9.2, 1);
    slot->pruneItems(10.0);
    EXPECT_EQ(slot->nodeCount(a), 1);
    EXPECT_EQ(slot->nodeCount(b), 0);
    const CString c("c");
    for (double t : {9.0, 9.5, 9.1}) slot->pushItem(c, new CAudioVizDataMeter(), t, 1);
    slot->pruneItems(10.0);
    EXPECT_EQ(slot->nodeCount(c), 2);
    list.addPendingListener(3, a);
    slot->release();
    EXPECT_EQ(slot->nodeCount(c), 0);
    EXPECT_TRUE(slot->isFree());
    pending = slot->takePendingListeners();
    ASSERT_NE(pending, nullptr);  // listener changes survive a release
    delete pending;
    EXPECT_NE(list.claimSlot(3, 2), nullptr);

    // Names: the change counter moves only on a change of text; the owner always.
    EXPECT_TRUE(list.setSlotName(7, CString("seven"), 1));
    const int32_t counter = list.getChangeCounter();
    EXPECT_FALSE(list.setSlotName(7, CString("seven"), 3));
    EXPECT_EQ(list.getChangeCounter(), counter);
    EXPECT_EQ(list.getNameOwner(7), 3);
    CRBTree<int32_t, CString> names;
    names.findOrInsert(2)->value = CString("two");
    EXPECT_TRUE(list.setInstanceSlotNames(names, 2));
    EXPECT_FALSE(list.setInstanceSlotNames(names, 2));
    CMemoryWriteBuffer out;
    ASSERT_EQ(list.writeSlotNames(out), nullptr);
    Bytes expected;
    putU32(expected, 2);
    putU32(expected, 2);
    putString(expected, "two");
    putU32(expected, 7);
    putString(expected, "seven");
    EXPECT_EQ(bytesOf(out), expected);
    // An empty map takes back every name the instance owns, and only those.
    CRBTree<int32_t, CString> none;
    EXPECT_TRUE(list.setInstanceSlotNames(none, 2));
    EXPECT_EQ(list.getSlotName(2).length(), 0);
    EXPECT_EQ(str(list.getSlotName(7)), "seven");
    CMemoryWriteBuffer emptyOut;
    CVizDataList fresh;
    ASSERT_EQ(fresh.writeSlotNames(emptyOut), nullptr);
    EXPECT_EQ(bytesOf(emptyOut), (Bytes{0, 0, 0, 0}));
}

TEST_F(VizCollectorTest, ExportSlotsBetweenTwoInstances) {
    CObject* exporter = load("tests/InterfaceExport.xml");
    CObject* viewer = load("tests/InterfaceExport.xml");
    CAudioVizCollector* source = viz(exporter);
    CAudioVizCollector* target = viz(viewer);
    EXPECT_EQ(source->instanceNumber, 1);
    EXPECT_EQ(target->instanceNumber, 2);
    param(exporter, "plugin.modMain.instance-name", "audio.modMain.instance-name");
    param(exporter, "plugin.modMain.io-params.group-names", "audio.modMain.io-params.group-names");
    CAudioParam* slotParam = param(exporter, "plugin.modMain.export-slot", "audio.modMain.export-slot");

    // Group 2 exports to slot 4: the name is published at once, the slot taken at the update.
    setValues(slotParam, 2, 0, {5.0});
    CVizDataList* list = CVizDataList::existing();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(str(list->getSlotName(4)), "5: Unnamed instance (3)");
    EXPECT_TRUE(list->slots[4].isFree());
    source->update();
    EXPECT_EQ(list->slots[4].getOwner(), 1);

    // The viewer's editor listens to slot 4: the exporter's item counts a remote listener and
    // switches its "-enable" parameter on at its next update, through the sync (no parameter
    // was ready for an item that only remote listeners reach).
    CAudioInterfaceClient* client = makeClient(viewer);
    client->listenViz(4, CString("meter"));
    source->update();
    CVizItem* item = source->acquireItem(CString("meter"));
    EXPECT_EQ(item->listenerCount, 1);
    EXPECT_EQ(item->remoteCount[2], 1);
    EXPECT_TRUE(source->hasDeliveredEnables());
    source->syncDeliveredEnables();
    EXPECT_EQ(value(param(exporter, "meter-enable")), 1.0);

    // A group-2 item reaches the viewer's packet once, with time 0 and its slot.
    source->queueData(item, meter(2, 0.5));
    source->queueData(item, meter(0, 0.25));  // group 0 exports nothing
    Bytes first = packet(target);
    MessageReader reader(first);
    reader.f64();
    EXPECT_EQ(reader.u32(), 1u);
    EXPECT_EQ(reader.string(), "meter");
    EXPECT_EQ(reader.u32(), 0u);
    EXPECT_EQ(reader.u32(), 40u);
    reader.u32();
    EXPECT_EQ(reader.u32(), 2u);  // group
    reader.u32();
    EXPECT_EQ(reader.f64(), 0.0);      // time
    EXPECT_EQ(reader.u32(), 4u);       // export slot
    EXPECT_EQ(reader.f64(), 0.5);
    reader.f64();
    EXPECT_EQ(reader.u32(), 0u);  // terminator
    EXPECT_EQ(packet(target).size(), 12u);  // delivered to every expected reader: gone
    EXPECT_EQ(list->slots[4].nodeCount(CString("meter")), 0);

    // Nodes nobody fetches expire 0.75 s after their time.
    auto* env = dynamic_cast<CAudioEnv*>(exporter->findObject(CString("plugin.audio-env")));
    env->runningTime = 10.0;
    source->update();
    source->queueData(item, meter(2, 0.75));
    env->runningTime = 10.75;
    source->update();
    EXPECT_EQ(list->slots[4].nodeCount(CString("meter")), 1);
    env->runningTime = 10.76;
    source->update();
    EXPECT_EQ(list->slots[4].nodeCount(CString("meter")), 0);

    // A second exporter asking for the same slot gets no claim, but its name wins.
    param(viewer, "plugin.modMain.instance-name", "audio.modMain.instance-name");
    param(viewer, "plugin.modMain.io-params.group-names", "audio.modMain.io-params.group-names");
    CAudioParam* viewerSlot = param(viewer, "plugin.modMain.export-slot", "audio.modMain.export-slot");
    setValues(viewerSlot, 0, 0, {5.0});
    target->update();
    EXPECT_EQ(list->slots[4].getOwner(), 1);
    EXPECT_EQ(str(list->getSlotName(4)), "5: Unnamed instance (1)");

    // Release empties the exporter's names and frees its slots.
    source->release();
    EXPECT_TRUE(list->slots[4].isFree());
}

// Remote listeners coming and going cost the exporter's audio thread no lock, allocation or
// free beyond what its update costs without them (the slot's expiry step): the changes come
// over in an exchange and go back for reuse, the item (made at set-up, as its meter module
// makes it) is found without a lock, and the first switch of an item that has no "-enable"
// parameter yet goes to the sync, which defines the parameter. A rebind to another slot takes
// the listeners along. Sanitizer builds count nothing and check the rest.
TEST_F(VizCollectorTest, RemoteListenersCostTheExportingAudioThreadNoLockAndNoAllocation) {
    CObject* exporter = load("tests/InterfaceExport.xml");
    CObject* viewer = load("tests/InterfaceExport.xml");
    CAudioVizCollector* source = viz(exporter);
    param(exporter, "plugin.modMain.instance-name", "audio.modMain.instance-name");
    param(exporter, "plugin.modMain.io-params.group-names", "audio.modMain.io-params.group-names");
    CAudioParam* slotParam = param(exporter, "plugin.modMain.export-slot", "audio.modMain.export-slot");
    setValues(slotParam, 1, 0, {8.0});  // group 1 exports to slot 7
    CVizItem* item = source->acquireItem(CString("meter"));
    CAudioParamCollector* params = source->paramCollector;
    CAudioInterfaceClient* client = makeClient(viewer);

    const bool counting = qel::test::interposerActive();
    qel::test::InterposedCounts idle;
    // One block of the exporter's audio thread; its update costs what an idle one costs.
    const auto block = [&](const char* what) {
        qel::test::InterposedCounts counts;
        {
            qel::test::InterposedCountScope scope;
            source->update();
            counts = scope.counts();
        }
        params->applyPendingChanges(0.0);
        if (!counting) return;
        EXPECT_EQ(counts.locks, idle.locks) << what;
        EXPECT_EQ(counts.allocations, idle.allocations) << what;
        EXPECT_EQ(counts.frees, idle.frees) << what;
    };
    source->update();  // claims the slot
    {
        qel::test::InterposedCountScope scope;
        source->update();
        idle = scope.counts();
    }
    EXPECT_EQ(idle.allocations, 0);
    EXPECT_EQ(idle.frees, 0);

    const uint32_t first = client->listenViz(7, CString("meter"));
    block("first listener");
    EXPECT_EQ(item->listenerCount, 1);
    EXPECT_EQ(item->remoteCount[1], 1);
    EXPECT_EQ(item->enableParam.load(), nullptr);  // not made on the audio thread
    ASSERT_TRUE(source->hasDeliveredEnables());
    source->syncDeliveredEnables();
    CAudioParam* enable = item->enableParam.load();
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(value(enable), 1.0);
    block("definition handed over");
    block("value handed over");
    ASSERT_TRUE(enable->audioValues.isSetUp());
    EXPECT_EQ(*enable->audioValues.element(0, 0), 1.0);

    const uint32_t second = client->listenViz(7, CString("meter"));
    client->unlistenViz(first);
    block("one listener for another");
    EXPECT_EQ(item->listenerCount, 1);
    client->unlistenViz(second);
    block("last listener gone");
    EXPECT_EQ(item->listenerCount, 0);
    EXPECT_EQ(item->remoteTotal, 0);
    block("switch handed over");
    EXPECT_EQ(*enable->audioValues.element(0, 0), 0.0);
    source->syncDeliveredEnables();
    EXPECT_EQ(value(enable), 0.0);
    client->listenViz(7, CString("meter"));
    block("listener back");
    EXPECT_EQ(item->listenerCount, 1);

    // A rebind takes the counts along (and the changes not taken yet).
    client->listenViz(7, CString("meter"));
    setValues(slotParam, 1, 0, {9.0});
    source->update();
    EXPECT_EQ(item->listenerCount, 0);
    EXPECT_EQ(item->remoteCount[1], 0);
    setValues(slotParam, 1, 0, {8.0});
    source->update();
    EXPECT_EQ(item->listenerCount, 2);
    EXPECT_EQ(item->remoteCount[1], 2);
}

// An editor's thread adds and removes listeners of an exported slot while the exporter's audio
// thread updates: every change arrives once, and the count ends where the writer left it.
TEST_F(VizCollectorTest, RemoteListenerChangesAgainstUpdatesFromAnotherThread) {
    CObject* exporter = load("tests/InterfaceExport.xml");
    CObject* viewer = load("tests/InterfaceExport.xml");
    CAudioVizCollector* source = viz(exporter);
    CAudioVizCollector* target = viz(viewer);
    param(exporter, "plugin.modMain.instance-name", "audio.modMain.instance-name");
    param(exporter, "plugin.modMain.io-params.group-names", "audio.modMain.io-params.group-names");
    setValues(param(exporter, "plugin.modMain.export-slot", "audio.modMain.export-slot"), 0, 0, {12.0});
    source->update();
    CVizItem* item = source->acquireItem(CString("a"));
    constexpr int kRounds = 20000;
    const int32_t mostSeen = updateWhile(source, item, [&] {
        for (int i = 0; i < kRounds; ++i) {
            target->addSlotListener(11, CString("a"));
            if (i % 2 == 1) target->removeSlotListener(11, CString("a"));
        }
    });
    EXPECT_EQ(item->listenerCount, kRounds / 2);
    EXPECT_EQ(item->remoteCount[0], kRounds / 2);
    EXPECT_LE(mostSeen, kRounds / 2 + 1);
}

// Two instances that export to each other's editors, each collector updated and fed on its own
// audio thread while the editors' thread listens locally and to the other's slot, fetches
// packets and syncs the enables: the item lock and the slot-listener-change lock of either
// collector are taken by the editors' thread only, never by an audio thread. (The export step
// itself takes the slots' locks there; the product exports nothing.) Sanitizer builds count
// nothing and check the threads instead.
TEST_F(VizCollectorTest, ItemAndSlotListenerLocksStayOffTheAudioThreads) {
    CObject* roots[2] = {load("tests/InterfaceExport.xml"), load("tests/InterfaceExport.xml")};
    CAudioVizCollector* collectors[2] = {viz(roots[0]), viz(roots[1])};
    CVizItem* items[2] = {};
    CAudioInterfaceClient* clients[2] = {};
    for (int32_t k = 0; k < 2; ++k) {
        param(roots[k], "plugin.modMain.instance-name", "audio.modMain.instance-name");
        param(roots[k], "plugin.modMain.io-params.group-names", "audio.modMain.io-params.group-names");
        // Group 0 of instance k exports to slot 20 + k.
        setValues(param(roots[k], "plugin.modMain.export-slot", "audio.modMain.export-slot"), 0, 0,
                  {21.0 + k});
        collectors[k]->update();
        items[k] = collectors[k]->acquireItem(CString("meter"));  // as its meter module does
        clients[k] = makeClient(roots[k]);
    }
    for (int32_t k = 0; k < 2; ++k) {
        qel::test::watchLock(2 * k, &collectors[k]->itemLock);
        qel::test::watchLock(2 * k + 1, &collectors[k]->slotListenerChangeLock);
    }

    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks[2] = {0, 0};
    const auto audio = [&](int32_t k) {
        CAudioParamCollector* params = collectors[k]->paramCollector;
        qel::test::InterposedCountScope marked;
        for (int32_t b = 0; !done.load() || b < 4; ++b) {
            collectors[k]->update();
            params->applyPendingChanges(0.0);
            collectors[k]->queueData(items[k], meter(0, 0.5));
            blocks[k].fetch_add(1);
            std::this_thread::yield();
        }
    };
    std::thread audioThreads[2] = {std::thread(audio, 0), std::thread(audio, 1)};
    int32_t delivered = 0;
    constexpr int32_t kRounds = 60;
    for (int32_t round = 0; round < kRounds; ++round) {
        for (int32_t k = 0; k < 2; ++k) {
            const uint32_t local = clients[k]->listenViz(-1, CString("meter"));
            const uint32_t remote = clients[k]->listenViz(20 + (1 - k), CString("meter"));
            for (int32_t wait = blocks[1 - k].load() + 2; blocks[1 - k].load() < wait;) std::this_thread::yield();
            collectors[1 - k]->syncDeliveredEnables();
            collectors[k]->syncDeliveredEnables();
            if (packet(collectors[k]).size() > 12u) ++delivered;
            if (round % 2 == 1) {
                clients[k]->unlistenViz(local);
                clients[k]->unlistenViz(remote);
            }
        }
    }
    done.store(true);
    for (std::thread& thread : audioThreads) thread.join();
    for (int32_t k = 0; k < 2; ++k) {
        collectors[k]->update();
        EXPECT_EQ(items[k]->remoteTotal, kRounds / 2) << k;
        EXPECT_EQ(items[k]->listenerCount, kRounds) << k;
    }
    EXPECT_GT(delivered, 0);
    if (qel::test::interposerActive()) {
        const char* names[] = {"item lock", "slot-listener-change lock"};
        for (int32_t w = 0; w < 4; ++w) {
            const qel::test::WatchedLocks locks = qel::test::watchedLocks(w);
            const std::string what = std::string(names[w % 2]) + " of instance " + std::to_string(w / 2);
            EXPECT_EQ(locks.marked, 0) << what;
            EXPECT_GT(locks.unmarked, 0) << what;
        }
    }
    qel::test::unwatchLocks();
}

}  // namespace
}  // namespace vizcollectortest
}  // namespace qel::ifacetest
