// Fixture of the interface tests: the interface trees loaded through the factory, editor clients
// built in code, a recording data provider and helpers to build and read messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Sources/Audio/Converters/CAudioParamConverterEnum.h"
#include "Sources/Audio/Converters/CAudioParamConverterPreset.h"
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Audio/Interface/CAudioInterfaceBase.h"
#include "Sources/Audio/Interface/CAudioInterfaceClient.h"
#include "Sources/Audio/Interface/CAudioInterfaceDataProvider.h"
#include "Sources/Audio/Interface/CAudioVizCollector.h"
#include "Sources/Audio/Interface/CParamInterfaceBaseConnector.h"
#include "Sources/Audio/Interface/CParamInterfaceClientConnector.h"
#include "Sources/Audio/Interface/CVizDataList.h"
#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CMemoryReader.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CResourceReader.h"
#include "kInterfaceTrees.h"
#include "tests/Core/ObjectTestUtil.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel::ifacetest {

using objtest::str;

// Runs the instance side and the editor side of the interface in one process, so that commands and
// replies can be checked as bytes. A suite shares one CApplication that creates objects from this
// table, which ends with a null row. In a test, embed() adds resources first, load() then builds
// an instance tree, and makeClient() connects an editor client to it. The provider supplies fixed
// host values, while the recording connector and the probes keep what reaches the client side.
// TearDown() takes the editor trees down before the instance trees they point to.
inline const CCreatorEntry kRows[] = {
    {"audio:audio-env", &CAudioEnv::create, &CObject::buildClassTable},
    {"audio:cvt-enum", &CAudioParamConverterEnum::create, &CAudioParamConverterEnum::buildClassTable},
    {"audio:cvt-preset", &CAudioParamConverterPreset::create, &CObject::buildClassTable},
    {"audio:cvt-real", &CAudioParamConverterReal::create, &CObject::buildClassTable},
    {"audio:cvt-text", &CAudioParamConverterText::create, &CObject::buildClassTable},
    {"audio:interface-base", &CAudioInterfaceBase::create, &CAudioInterfaceBase::buildClassTable},
    {"audio:param", &CAudioParamDef::create, &CObject::buildClassTable},
    {"audio:param-collector", &CAudioParamCollector::create, &CObject::buildClassTable},
    {"audio:param-registry", &CAudioParamRegistry::create, &CObject::buildClassTable},
    {"audio:viz-collector", &CAudioVizCollector::create, &CObject::buildClassTable},
    {"core:object", &CObject::create, &CObject::buildClassTable},
    {"other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
     &CObject::buildClassTable},
    {nullptr, nullptr, nullptr},
};

// Bytes as a vector, and little-endian pieces of expected messages.
using Bytes = std::vector<uint8_t>;

// The result is a copy, so it stays valid after the buffer changes or is gone.
inline Bytes bytesOf(const CByteBuffer& b) { return Bytes(b.getData(), b.getData() + b.getLength()); }

inline Bytes bytesOf(CMemoryWriteBuffer& out) {
    CByteBuffer bytes;
    out.getData(bytes, true);
    return bytesOf(bytes);
}

// Shifting puts the low byte first whatever the byte order of the machine: 0x00010001 becomes 01
// 00 01 00.
inline void putU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A string is its length in four bytes and then its characters, with no terminator: "ab" becomes
// 02 00 00 00 61 62.
inline void putString(Bytes& out, const std::string& s) {
    putU32(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// A reader over one message that reads its name and arguments.
class MessageReader {
public:
    // The reader is pointed at the member copy and not at the argument, so a temporary may be
    // passed in. m_bytes must stay declared before m_reader, because members are initialised in
    // that order.
    explicit MessageReader(const Bytes& bytes) : m_bytes(bytes), m_reader(m_bytes.data(), static_cast<int32_t>(m_bytes.size())) {}
    // The name is simply the first string of a message. It has to be read before the arguments,
    // and those in the order they were written.
    std::string name() { return string(); }
    std::string string() {
        CString s;
        CError* e = m_reader.readString(s);
        EXPECT_EQ(objtest::takeMessage(e), "<no error>");
        return str(s);
    }
    uint32_t u32() {
        // Starting from 0 gives a defined result when the read fails; the failure is reported but
        // does not stop the test.
        int32_t v = 0;
        CError* e = m_reader.readInt32(v);
        EXPECT_EQ(objtest::takeMessage(e), "<no error>");
        return static_cast<uint32_t>(v);
    }
    double f64() {
        double v = 0;
        CError* e = m_reader.readDouble(v);
        EXPECT_EQ(objtest::takeMessage(e), "<no error>");
        return v;
    }
    CMemoryReader& reader() { return m_reader; }

private:
    Bytes m_bytes;
    CMemoryReader m_reader;
};

// The host side as the base sees it: fixed counts and a record of the edit gestures.
class FakeProvider : public CAudioInterfaceDataProvider {
public:
    // The five counts all differ, so a client that mixed up two of them would fail a comparison.
    int32_t getInternalChannelCount() override { return 4; }
    int32_t getGroupCount() override { return 3; }
    int32_t getInputCount() override { return 6; }
    int32_t getOutputCount() override { return 2; }
    int32_t getSidechainCount() override { return 1; }
    double getSampleRate() override { return 48000.0; }
    void beginEdit(CAudioParam*, int32_t group, int32_t element) override {
        // Only group and element are noted, as in "begin 0/1"; gestures of two parameters on the
        // same element look alike here.
        edits.push_back("begin " + std::to_string(group) + "/" + std::to_string(element));
    }
    void endEdit(CAudioParam*, int32_t group, int32_t element) override {
        edits.push_back("end " + std::to_string(group) + "/" + std::to_string(element));
    }
    void importChannelLabels() override { ++imports; }
    void settleHostWrites() override { ++settles; }

    std::vector<std::string> edits;
    int32_t imports = 0;
    int32_t settles = 0;
};

// A client connector that records every message it delivers (bytes, in delivery order).
class RecordingConnector : public CParamInterfaceClientConnectorUni {
public:
    CError* onProcessBaseData() override {
        {
            // The queue is copied before the base class gets to process it. The inner scope ends
            // the lock first, so this function does not hold it across that call.
            platform::ScopedLock hold(queueLock);
            for (CByteBuffer* message : pending) seen.push_back(bytesOf(*message));
        }
        return CParamInterfaceClientConnectorUni::onProcessBaseData();
    }
    // Names of the messages seen since the last call.
    std::vector<std::string> takeNames() {
        std::vector<std::string> names;
        for (const Bytes& bytes : seen) names.push_back(MessageReader(bytes).name());
        // Clearing discards the arguments along with the names, so a test that needs them must
        // look into seen before calling this.
        seen.clear();
        return names;
    }
    std::vector<Bytes> seen;
};

// A parameter listener that records what the client hands it.
class ParamProbe : public CParamInterfaceParamListener {
public:
    CError* onParamInfo(CInputStream& reader) override {
        CAudioParamInfo info;
        // A failed load goes back to the caller as its error, and nothing is recorded.
        if (CError* e = info.load(reader)) return e;
        infos.push_back(info.isDefined);
        return nullptr;
    }
    void onParamChange(const CAudioParamChange& change) override {
        std::vector<double> values;
        // The change carries only a pointer, so the numbers are copied out. There are count *
        // esize of them; a count of 0 still records a change, with no values.
        for (int32_t i = 0; i < change.count * change.format.esize; ++i) values.push_back(change.values[i]);
        changes.push_back({change.group, change.count, values});
    }
    struct Change {
        int32_t group;
        int32_t count;
        std::vector<double> values;
    };
    std::vector<bool> infos;
    std::vector<Change> changes;
};

// A registry listener that records the lists it receives.
class RegistryProbe : public CParamInterfaceRegistryListener {
public:
    void onRegistered() override { ++registered; }
    void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names,
                          uint32_t current) override {
        std::string line = factory ? "factory " : "session ";
        line.append(str(registryId));
        line.append(" ");
        // The cast prints 0xFFFFFFFF as -1. A full line reads "session k482 1: k482:First
        // k482:Second", and an empty list ends at the colon.
        line.append(std::to_string(static_cast<int32_t>(current)));
        line.append(":");
        for (int32_t i = 0; i < names.count(); ++i) {
            line.append(" ");
            line.append(str(names[i]));
        }
        updates.push_back(line);
    }
    void onPresetData(uint32_t tag, const CAudioPreset& preset) override {
        // Tag 42 with a preset named k482:Second is recorded as "42 k482:Second".
        presets.push_back(std::to_string(tag) + " " + str(preset.name));
    }
    int32_t registered = 0;
    std::vector<std::string> updates;
    std::vector<std::string> presets;
};

// The application and the resource table are static and last for the whole suite; the trees, the
// provider and the data folders belong to one test.
class InterfaceFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The shared root and the resource table are global to the process, so they are kept here
        // and put back in TearDownTestSuite() for suites that run later.
        savedShared = sharedRoot();
        setSharedRoot(nullptr);
        savedResources = CResourceReader::getResourceTable();
        CApplication::resetForTesting();
        // The factory table has to be in place before init and before any tree is loaded, since
        // class names in a tree are looked up in it.
        CApplication::setFactoryTable(kRows);
        installResources();
        app = new CApplication;
        ASSERT_EQ(CApplication::init(app), nullptr);
    }
    static void TearDownTestSuite() {
        CApplication::finalize(app);
        CApplication::resetForTesting();
        CApplication::setFactoryTable(nullptr);
        // The map goes before the blobs are cleared, because the installed rows point into the
        // blobs' names and bytes.
        CResourceReader::freeResourceMap();
        blobs().clear();
        CResourceReader::setResourceTable(savedResources);
        setSharedRoot(savedShared);
    }

    void SetUp() override {
        g_localData.resetForTesting();
        g_globalData.resetForTesting();
    }
    void TearDown() override {
        // Editor roots hold a raw pointer to their instance root, so they are taken down while the
        // instance still exists.
        for (CObject* root : editorRoots) {
            for (CObject* child : root->children) child->release();
            CObject::destroyTree(root);
        }
        editorRoots.clear();
        for (CObject* root : roots) CObject::destroyTree(root);
        roots.clear();
        CVizDataList::destroyShared();
        blobs().clear();
        // The clear above leaves table rows that point to freed blobs; rebuilding the table here
        // must come before anything loads a resource again.
        installResources();
        g_localData.resetForTesting();
        g_globalData.resetForTesting();
    }

    static void embed(const std::string& name, const Bytes& body) {
        // An embedded resource is a four-byte length in the machine's byte order, followed by the
        // body: 3 bytes of body give a blob of 7.
        Bytes blob(4 + body.size());
        const uint32_t length = static_cast<uint32_t>(body.size());
        std::memcpy(blob.data(), &length, 4);
        // An empty vector may return a null data(), which memcpy must not be given even for a
        // length of 0.
        if (!body.empty()) std::memcpy(blob.data() + 4, body.data(), body.size());
        blobs().push_back({name, std::move(blob)});
        // Growing the list can move the stored names, and short strings keep their characters
        // inside the object. All rows are therefore rebuilt, not just the new one added.
        installResources();
    }

    // Loads an instance tree, starts its collector and attaches the provider to its base.
    CObject* load(const char* tree = "tests/InterfaceInstance.xml") {
        CObject* root = nullptr;
        CError* err = CApplication::initRootObject(app, root, CString(tree));
        EXPECT_EQ(objtest::takeMessage(err), "<no error>");
        // An error does not stop the test by itself, so callers can get null. A root that came
        // back together with an error is still recorded for TearDown().
        if (root == nullptr) return nullptr;
        roots.push_back(root);
        // The tree must contain both plugin.param-collector and plugin.interface-base, as neither
        // lookup is checked for null.
        collector(root)->start();
        base(root)->setDataProvider(&provider);
        return root;
    }

    static CAudioInterfaceBase* base(CObject* root) {
        // Gives null when the object is missing and also when it has another type; the lookups
        // below work the same way.
        return dynamic_cast<CAudioInterfaceBase*>(root->findObject(CString("plugin.interface-base")));
    }
    static CAudioParamCollector* collector(CObject* root) {
        return dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector")));
    }
    static CAudioVizCollector* viz(CObject* root) {
        return dynamic_cast<CAudioVizCollector*>(root->findObject(CString("plugin.viz-collector")));
    }
    static CAudioParamRegistry* registry(CObject* root, const char* name) {
        // The name is relative to the plugin: "param-registry-comp" looks up
        // plugin.param-registry-comp.
        return dynamic_cast<CAudioParamRegistry*>(root->findObject(CString((std::string("plugin.") + name).c_str())));
    }
    // A parameter of the instance, given the definition of shared::<defPath> when undefined.
    static CAudioParam* param(CObject* root, const char* fullName, const char* defPath = nullptr) {
        CAudioParam* p = collector(root)->acquireParam(CString(fullName));
        if (defPath != nullptr) {
            auto* def = dynamic_cast<CAudioParamDef*>(root->findObject(CString((std::string("shared::") + defPath).c_str())));
            EXPECT_NE(def, nullptr) << defPath;
            // The lock covers both the isDefined test and setDef(), so no other holder of it can
            // define the parameter in between.
            platform::ScopedLock hold(p->lock);
            // A parameter that already has a definition keeps it, so asking for the same one twice
            // is harmless. The null test is needed because the expectation above does not end the
            // function.
            if (def != nullptr && !p->info.isDefined) p->setDef(def->info, nullptr, CAudioParamApplyContext{});
        }
        return p;
    }
    static void setValues(CAudioParam* p, int32_t group, int32_t first, std::vector<double> values,
                          const void* source = nullptr) {
        CAudioParamChange change;
        change.group = group;
        change.first = first;
        // The count is the number of values, which suits formats with one number per element. An
        // empty vector gives a count of 0 and a null pointer.
        change.count = static_cast<int32_t>(values.size());
        change.format = p->info.format;
        // Points into the by-value argument, so the numbers are valid only until this function
        // returns.
        change.values = values.empty() ? nullptr : values.data();
        change.source = source;
        p->setValues(change, nullptr, CAudioParamApplyContext{});
    }
    static double value(CAudioParam* p, int32_t group = 0, int32_t element = 0) {
        platform::ScopedLock guard(p->lock);
        const double* v = p->currentValues.isSetUp() && group < p->currentValues.groupCount() &&
                                  element < p->currentValues.elementCount(group)
                              ? p->currentValues.element(group, element)
                              : nullptr;
        // -12345.0 stands for an element that does not exist, so a test sees a failed comparison
        // and not a read out of range. The lock is still held while the value is read.
        return v != nullptr ? *v : -12345.0;
    }

    // An editor root that leads to the instance root, with a client connector and a client
    // (under parent, an object of an editor tree, when one is given).
    CAudioInterfaceClient* makeClient(CObject* instance, const char* groupNames = "", CObject* parent = nullptr) {
        // Both class tables are built on the first call and then shared by every client made here;
        // they are kept until the process ends.
        static CClassTable* connectorTable = [] {
            auto* t = new CClassTable;
            CParamInterfaceClientConnector::buildClassTable(t);
            return t;
        }();
        static CClassTable* clientTable = [] {
            auto* t = new CClassTable;
            CAudioInterfaceClient::buildClassTable(t);
            return t;
        }();
        CObject* root = parent;
        // Only a root made here is put on the list for TearDown(). With a parent given, the tree
        // stays with whoever made it.
        if (root == nullptr) {
            root = objtest::makeRoot();
            editorRoots.push_back(root);
        }
        // The connector's base-connector path names an object of the instance tree, so the top
        // root must carry the instance pointer before the connector's init runs.
        root->root->attributes.findOrInsert(CString("BaseConnectorRootPtr"))->value.setOpaque(instance);
        auto* connector = static_cast<RecordingConnector*>(
            CObject::createObject<RecordingConnector>(connectorTable));
        objtest::linkChild(root, "interface-client-connector", connector);
        // Errors from setAttribute() are discarded throughout this function; only the results of
        // the two init() calls are checked.
        CError::destroy(connector->setAttribute("base-connector", "plugin.interface-base-connector", false));
        // The connector has to be ready before the client, whose init already sends requests
        // through it and has the answers when it returns.
        EXPECT_EQ(objtest::takeMessage(connector->init()), "<no error>");
        auto* client = static_cast<CAudioInterfaceClient*>(CAudioInterfaceClient::create(clientTable));
        objtest::linkChild(root, "interface-client", client);
        // The name after the caret must match the one the connector was linked under above.
        CError::destroy(client->setAttribute("client-connector", "^interface-client-connector", false));
        if (groupNames[0] != 0) CError::destroy(client->setAttribute("group-names-param", groupNames, false));
        EXPECT_EQ(objtest::takeMessage(client->init()), "<no error>");
        return client;
    }

    // Runs one command built by the test on the base through a client's connector.
    static RecordingConnector* rec(CAudioInterfaceClient* client) {
        // The cast holds for clients from makeClient(), which gives each a RecordingConnector; a
        // client wired to another connector must not be passed.
        return static_cast<RecordingConnector*>(client->connector);
    }
    static bool command(CAudioInterfaceClient* client, const Bytes& bytes) {
        CByteBuffer block;
        block.assign(bytes.data(), static_cast<int32_t>(bytes.size()));
        // The bytes bypass the client's own methods, so a test can send a repeated id or an
        // unknown command. False means the command did not succeed, as for "no-such-command".
        return client->connector->sendClientData(block);
    }

    // Bases keep a pointer to this member. It outlives them, because TearDown() destroys the trees
    // before the fixture's members go.
    FakeProvider provider;
    std::vector<CObject*> roots;
    std::vector<CObject*> editorRoots;

    // Owns the name and the bytes, since a resource row holds only pointers to them.
    struct Blob {
        std::string name;
        Bytes bytes;
    };
    static std::vector<Blob>& blobs() {
        static std::vector<Blob> list;
        return list;
    }
    static void installResources() {
        // Static because the resource reader is given a pointer to the rows, which must outlast
        // this call.
        static std::vector<CResourceEntry> rows;
        rows.clear();
        // The built-in table ends at the first row without a blob, and the combined one gets a
        // null row of its own as its end.
        for (const CResourceEntry* e = kInterfaceTrees; e->blob != nullptr; ++e) rows.push_back(*e);
        for (const Blob& b : blobs()) rows.push_back({b.bytes.data(), b.name.c_str()});
        rows.push_back({nullptr, nullptr});
        // Refilling the vector may have moved the rows, so the table is set again each time, and
        // before the map is filled from it.
        CResourceReader::setResourceTable(rows.data());
        CResourceReader::fillResourceMap();
    }

    static inline CApplication* app = nullptr;
    static inline CObject* savedShared = nullptr;
    static inline const CResourceEntry* savedResources = nullptr;

    // Constructed before SetUp() and destroyed after TearDown(), so both resets of the application
    // data happen while the folders are in place.
    test::TempAppDataFolders appData;
};

}  // namespace qel::ifacetest
