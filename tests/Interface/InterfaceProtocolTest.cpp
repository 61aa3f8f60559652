// The command protocol end to end: message bytes, ids, routing, connectors, undo steps,
// parameter and registry commands.
#include "tests/Interface/InterfaceFixture.h"

#include "Sources/Audio/Interface/CInterfaceMessage.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Audio/Params/CParamUndoDataList.h"

namespace qel::ifacetest {
namespace interfaceprotocoltest {
namespace {

class InterfaceProtocolTest : public InterfaceFixture {
protected:
    // The bytes of the first message of that name a connector has seen (empty when none).
    static Bytes find(RecordingConnector* connector, const std::string& name) {
        for (const Bytes& bytes : connector->seen) {
            if (MessageReader(bytes).name() == name) return bytes;
        }
        return {};
    }
    static std::vector<std::string> undoTitles(CAudioInterfaceClient* client) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < client->getUndoHistoryCount(); ++i) titles.push_back(str(client->getUndoHistoryTitle(i)));
        return titles;
    }
    static CAudioParamChange change(CAudioParam* p, int32_t group, int32_t first, const std::vector<double>& values) {
        CAudioParamChange c;
        c.group = group;
        c.first = first;
        c.count = static_cast<int32_t>(values.size());
        c.format = p->info.format;
        c.values = values.data();
        return c;
    }
};

TEST_F(InterfaceProtocolTest, RequestUndoHistoryMessageBytes) {
    CInterfaceMessage message("request-undo-history");
    message.u32(0);
    CByteBuffer block;
    message.finish(block);
    Bytes expected;
    putString(expected, "request-undo-history");
    putU32(expected, 0);
    ASSERT_EQ(expected.size(), 28u);
    EXPECT_EQ(bytesOf(block), expected);
    EXPECT_EQ(expected[0], 0x14);

    // A client's init sends it and has the answer before init returns.
    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);
    const Bytes answer = find(rec(client), "update-undo-history");
    ASSERT_FALSE(answer.empty());
    MessageReader reader(answer);
    reader.name();
    EXPECT_EQ(reader.u32(), 0u);
    EXPECT_EQ(reader.u32(), 1u);
    EXPECT_EQ(reader.string(), "Undo history start");
    EXPECT_EQ(undoTitles(client), std::vector<std::string>{"Undo history start"});
}

TEST_F(InterfaceProtocolTest, IdsPerClientAndRouting) {
    CObject* root = load();
    CAudioParam* gain = param(root, "plugin.modMain.gain", "audio.modMain.gain");
    CAudioInterfaceClient* first = makeClient(root);
    CAudioInterfaceClient* second = makeClient(root);
    EXPECT_EQ(first->clientId, 0u);
    EXPECT_EQ(second->clientId, 1u);

    // Visualisation ids have a counter of their own.
    EXPECT_EQ(first->listenViz(-1, CString("a")), 1u);
    EXPECT_EQ(first->listenViz(-1, CString("b")), 2u);
    EXPECT_EQ(first->listenViz(-1, CString("c")), 3u);
    EXPECT_EQ(second->listenViz(-1, CString("a")), 65537u);
    EXPECT_EQ(second->listenViz(-1, CString("b")), 65538u);
    EXPECT_EQ(second->listenViz(-1, CString("c")), 65539u);

    // Parameter listeners, undo steps and registry listeners share one counter.
    ParamProbe probe0;
    ParamProbe probe1;
    RegistryProbe registryProbe;
    EXPECT_EQ(first->listenParam(CString("plugin.modMain.gain"), &probe0), 1u);
    EXPECT_EQ(first->createUndoData(CString("x"), false, 0), 2u);
    uint32_t registryId = 0;
    first->listenRegistry(CString("plugin.param-registry-comp"), &registryProbe, &registryId);
    EXPECT_EQ(registryId, 3u);
    const uint32_t secondId = second->listenParam(CString("plugin.modMain.gain"), &probe1);
    EXPECT_EQ(secondId, 0x00010001u);
    const Bytes listen = [&] {
        CInterfaceMessage m("listen-param");
        m.string(CString("plugin.modMain.gain")).u32(secondId);
        CByteBuffer b;
        m.finish(b);
        return bytesOf(b);
    }();
    EXPECT_EQ(Bytes(listen.end() - 4, listen.end()), (Bytes{0x01, 0x00, 0x01, 0x00}));

    // A change from client 1 reaches every listener of the parameter, its own included; the
    // replies of listener ids go to id >> 16 only.
    rec(first)->seen.clear();
    rec(second)->seen.clear();
    const std::vector<double> v{7.5};
    second->changeParam(secondId, change(gain, 0, 0, v), 0);
    EXPECT_EQ(rec(first)->takeNames(), std::vector<std::string>{"update-param"});
    EXPECT_EQ(rec(second)->takeNames(), std::vector<std::string>{"update-param"});
    EXPECT_EQ(probe0.changes.back().values, std::vector<double>{7.5});
    EXPECT_EQ(probe1.changes.back().values, std::vector<double>{7.5});

    // Broadcasts reach both clients with equal bytes; a client id addresses one.
    base(root)->sendClearClient();
    ASSERT_EQ(rec(first)->seen.size(), 1u);
    EXPECT_EQ(rec(first)->seen, rec(second)->seen);
    rec(first)->seen.clear();
    rec(second)->seen.clear();
    base(root)->sendStartViz(1);
    EXPECT_TRUE(rec(first)->takeNames().empty());
    EXPECT_EQ(rec(second)->takeNames(), std::vector<std::string>{"start-viz"});

    // Past 65535 ids a client's request fails instead of reaching into the next client's range.
    first->idCounter = 0xFFFE;
    EXPECT_EQ(first->createUndoData(CString("last"), false, 0), 0xFFFFu);
    rec(first)->seen.clear();
    EXPECT_EQ(first->listenParam(CString("plugin.modMain.gain"), &probe0), 0u);
    EXPECT_EQ(first->createUndoData(CString("over"), false, 0), 0u);
    first->vizCounter = 0xFFFF;
    EXPECT_EQ(first->listenViz(-1, CString("d")), 0u);
    EXPECT_TRUE(rec(first)->seen.empty());
    EXPECT_EQ(base(root)->paramListeners.find(0x10000), nullptr);
}

TEST_F(InterfaceProtocolTest, ConnectorEdges) {
    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);

    Bytes unknown;
    putString(unknown, "no-such-command");
    EXPECT_FALSE(command(client, unknown));

    // A failing command is reported: a preset body that cannot be read.
    RegistryProbe probe;
    uint32_t id = 0;
    client->listenRegistry(CString("plugin.param-registry"), &probe, &id);
    Bytes junk;
    putString(junk, "set-default-preset");
    putU32(junk, id);
    junk.push_back(0x07);
    EXPECT_FALSE(command(client, junk));
    Bytes unknownRegistry;
    putString(unknownRegistry, "set-current-program");
    putU32(unknownRegistry, 0x7777);
    putU32(unknownRegistry, 0);
    EXPECT_FALSE(command(client, unknownRegistry));

    // Without a base object nothing reaches the base.
    auto* connector = dynamic_cast<CParamInterfaceBaseConnector*>(root->findObject(CString("plugin.interface-base-connector")));
    connector->setBaseObject(nullptr);
    Bytes request;
    putString(request, "request-group-count");
    putU32(request, client->clientId);
    rec(client)->seen.clear();
    EXPECT_FALSE(command(client, request));
    EXPECT_TRUE(rec(client)->seen.empty());
    connector->setBaseObject(base(root));
    EXPECT_TRUE(command(client, request));
    EXPECT_EQ(rec(client)->takeNames(), std::vector<std::string>{"update-group-count"});

    // A message for a client id nobody holds is dropped.
    base(root)->sendStopViz(5);
    EXPECT_TRUE(rec(client)->seen.empty());
}

TEST_F(InterfaceProtocolTest, ChannelMirrorAndSampleRateCounter) {
    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);
    EXPECT_EQ(client->internalChannelCount, 4);
    EXPECT_EQ(client->groupCount, 3);
    EXPECT_EQ(client->inputCount, 6);
    EXPECT_EQ(client->outputCount, 2);
    EXPECT_EQ(client->sidechainCount, 1);
    EXPECT_EQ(client->sampleRate, 48000.0);
    EXPECT_EQ(client->lastSampleRateCounter, 1);

    rec(client)->seen.clear();
    base(root)->sendSampleRate(kAllClients);
    Bytes request;
    putString(request, "request-sample-rate");
    putU32(request, 0);
    EXPECT_TRUE(command(client, request));
    std::vector<uint32_t> counters;
    for (const Bytes& bytes : rec(client)->seen) {
        MessageReader reader(bytes);
        EXPECT_EQ(reader.name(), "update-sample-rate");
        counters.push_back(reader.u32());
        EXPECT_EQ(reader.f64(), 48000.0);
    }
    EXPECT_EQ(counters, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(client->lastSampleRateCounter, 3);

    Bytes import;
    putString(import, "import-channel-labels");
    import.push_back(0x55);  // extra bytes are ignored
    EXPECT_TRUE(command(client, import));
    EXPECT_EQ(provider.imports, 1);
}

TEST_F(InterfaceProtocolTest, UndoStepsGesturesMergeAndLimit) {
    CObject* root = load();
    CAudioParam* bands = param(root, "plugin.modMain.bands", "audio.modMain.bands");
    CAudioParam* gain = param(root, "plugin.modMain.gain", "audio.modMain.gain");
    CAudioInterfaceClient* client = makeClient(root);
    ParamProbe probe;
    const uint32_t bandsId = client->listenParam(CString("plugin.modMain.bands"), &probe);
    const uint32_t gainId = client->listenParam(CString("plugin.modMain.gain"), &probe);

    // Outside a step (undo id 0): the linked preset name becomes "User" once, unrecorded, so
    // that the steps below touch exactly the same parameters.
    client->changeParam(bandsId, change(bands, 0, 0, {5.0, 6.0}), 0);
    EXPECT_TRUE(provider.edits.empty());

    // An empty step leaves the history alone and sends nothing.
    rec(client)->seen.clear();
    client->submitUndoData(client->createUndoData(CString("Nothing"), false, 0), CString());
    EXPECT_TRUE(rec(client)->seen.empty());
    EXPECT_TRUE(provider.edits.empty());

    // Gestures begin once per element key and end in ascending key order.
    const uint32_t step = client->createUndoData(CString("Bands"), true, 7);
    client->changeParam(bandsId, change(bands, 0, 1, {3.0}), step);
    client->changeParam(bandsId, change(bands, 0, 0, {1.0, 2.0}), step);
    client->changeParam(bandsId, change(bands, 0, 0, {1.5, 2.5}), step);
    EXPECT_EQ(provider.edits, (std::vector<std::string>{"begin 0/1", "begin 0/0"}));
    provider.edits.clear();
    client->submitUndoData(step, CString());
    EXPECT_EQ(provider.edits, (std::vector<std::string>{"end 0/0", "end 0/1"}));
    EXPECT_EQ(undoTitles(client), (std::vector<std::string>{"Undo history start", "Bands"}));
    EXPECT_EQ(client->getUndoHistoryPos(), 1u);

    // Merge keys 7 and 7 give one entry (titled by the first), 7 and 8 a second one.
    const uint32_t again = client->createUndoData(CString("Bands again"), true, 7);
    client->changeParam(bandsId, change(bands, 0, 0, {4.0, 5.0}), again);
    rec(client)->seen.clear();
    client->submitUndoData(again, CString());
    EXPECT_TRUE(find(rec(client), "update-undo-history").empty());
    EXPECT_EQ(undoTitles(client).size(), 2u);
    const uint32_t other = client->createUndoData(CString("Key 8"), true, 8);
    client->changeParam(bandsId, change(bands, 0, 0, {6.0, 7.0}), other);
    client->submitUndoData(other, CString());
    EXPECT_EQ(undoTitles(client), (std::vector<std::string>{"Undo history start", "Bands", "Key 8"}));

    // Undo to the start restores the state before the merged steps.
    client->setUndoHistoryPos(0);
    EXPECT_EQ(value(bands, 0, 0), 5.0);
    EXPECT_EQ(client->getUndoHistoryPos(), 0u);
    client->setUndoHistoryPos(1);
    EXPECT_EQ(value(bands, 0, 0), 4.0);

    // A removed step keeps its values and ends its gestures; no history entry.
    provider.edits.clear();
    const uint32_t dropped = client->createUndoData(CString("Dropped"), false, 0);
    client->changeParam(gainId, change(gain, 0, 0, {9.0}), dropped);
    client->removeUndoData(dropped);
    EXPECT_EQ(provider.edits, (std::vector<std::string>{"begin 0/0", "end 0/0"}));
    EXPECT_EQ(value(gain), 9.0);
    EXPECT_EQ(undoTitles(client).size(), 3u);  // nothing added; the redo entry is still there

    // 40 more steps: the history keeps 32 entries behind "Undo history start".
    for (int i = 0; i < 40; ++i) {
        const uint32_t s = client->createUndoData(CString(("Step " + std::to_string(i)).c_str()), false, 0);
        client->changeParam(gainId, change(gain, 0, 0, {double(i)}), s);
        client->submitUndoData(s, CString());
    }
    const std::vector<std::string> titles = undoTitles(client);
    ASSERT_EQ(titles.size(), 33u);
    EXPECT_EQ(titles[0], "Undo history start");
    EXPECT_EQ(titles[1], "Step 8");
    EXPECT_EQ(titles[32], "Step 39");
    EXPECT_EQ(client->getUndoHistoryPos(), 32u);
}

TEST_F(InterfaceProtocolTest, ListenParamSendsInfoAndEveryGroup) {
    CObject* root = load();
    CAudioParam* bands = param(root, "plugin.modMain.bands", "audio.modMain.bands");
    setValues(bands, 0, 0, {1.0, 2.0});
    {
        // Group 1 exists but holds no element.
        CAudioParamChange empty;
        empty.group = 1;
        empty.count = 0;
        empty.truncate = true;
        empty.format = bands->info.format;
        bands->setValues(empty, nullptr, CAudioParamApplyContext{});
    }
    ASSERT_EQ(bands->currentValues.groupCount(), 2);

    CAudioInterfaceClient* client = makeClient(root);
    rec(client)->seen.clear();
    ParamProbe probe;
    const uint32_t id = client->listenParam(CString("plugin.modMain.bands"), &probe);
    EXPECT_EQ(rec(client)->takeNames(), (std::vector<std::string>{"update-param-info", "update-param", "update-param"}));
    EXPECT_EQ(probe.infos, std::vector<bool>{true});
    ASSERT_EQ(probe.changes.size(), 3u);
    EXPECT_EQ(probe.changes[0].group, CAudioParamChange::kWholeSet);
    EXPECT_EQ(probe.changes[0].values, (std::vector<double>{5.0, 6.0}));
    EXPECT_EQ(probe.changes[1].group, 0);
    EXPECT_EQ(probe.changes[1].values, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(probe.changes[2].group, 1);
    EXPECT_EQ(probe.changes[2].count, 0);

    // The same id again changes nothing and sends nothing.
    Bytes repeat;
    putString(repeat, "listen-param");
    putString(repeat, "plugin.modMain.gain");
    putU32(repeat, id);
    EXPECT_TRUE(command(client, repeat));
    EXPECT_TRUE(rec(client)->seen.empty());

    // An undefined parameter answers with its info and no values; unlisten stops updates.
    ParamProbe late;
    const uint32_t lateId = client->listenParam(CString("plugin.modMain.later"), &late);
    EXPECT_EQ(late.infos, std::vector<bool>{false});
    EXPECT_TRUE(late.changes.empty());
    client->unlistenParam(lateId);
    client->unlistenParam(id);
    rec(client)->seen.clear();
    setValues(bands, 0, 0, {3.0});
    EXPECT_TRUE(rec(client)->seen.empty());
}

TEST_F(InterfaceProtocolTest, RegistryListsAndPresetRequests) {
    CAudioPresetBank bank;
    bank.name = CString("Shipped");
    bank.addPreset()->name = CString("k482:First");
    bank.addPreset()->name = CString("k482:Second");
    CMemoryWriteBuffer body;
    ASSERT_EQ(bank.write(body), nullptr);
    CByteBuffer bodyBytes;
    body.getData(bodyBytes, true);
    CMemoryWriteBuffer chunk;
    ASSERT_EQ(writeCompressedData(chunk, bodyBytes, chunkId("abnk")), nullptr);
    embed("tests/InterfaceFactory.cbf", bytesOf(chunk));

    CObject* root = load();
    CAudioInterfaceClient* client = makeClient(root);
    RegistryProbe master;
    uint32_t masterId = 0;
    client->listenRegistry(CString("plugin.param-registry"), &master, &masterId);
    EXPECT_EQ(master.updates, (std::vector<std::string>{"session k482 0: k482:First k482:Second",
                                                        "factory k482 -1: k482:First k482:Second"}));
    EXPECT_EQ(master.registered, 1);

    RegistryProbe comp;
    uint32_t compId = 0;
    client->listenRegistry(CString("plugin.param-registry-comp"), &comp, &compId);
    EXPECT_EQ(comp.updates, std::vector<std::string>{"session QLCP -1:"});

    RegistryProbe none;
    uint32_t noneId = 0;
    rec(client)->seen.clear();
    client->listenRegistry(CString("plugin.no-registry"), &none, &noneId);
    EXPECT_TRUE(rec(client)->seen.empty());
    EXPECT_TRUE(none.updates.empty());

    // A program change reaches the listener as a new session list.
    master.updates.clear();
    client->setCurrentProgram(masterId, 1);
    ASSERT_FALSE(master.updates.empty());
    EXPECT_EQ(master.updates.back(), "session k482 1: k482:First k482:Second");

    // "registry-data" carries the request tag; a bank of a non-master registry is refused.
    client->requestPreset(masterId, 42, true, 1, 0xFFFFFFFFu);
    EXPECT_EQ(master.presets, std::vector<std::string>{"42 k482:Second"});
    Bytes bankRequest;
    putString(bankRequest, "request-bank");
    putU32(bankRequest, compId);
    putU32(bankRequest, 1);
    putU32(bankRequest, 0);
    rec(client)->seen.clear();
    EXPECT_FALSE(command(client, bankRequest));
    EXPECT_TRUE(rec(client)->seen.empty());

    // A compander-mode preset is refused by the master registry.
    CAudioPreset foreign;
    foreign.name = CString("QLCP:Soft");
    EXPECT_FALSE(client->activatePreset(masterId, foreign, 0xFFFFFFFFu));
}

}  // namespace
}  // namespace interfaceprotocoltest
}  // namespace qel::ifacetest
