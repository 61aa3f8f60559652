// Fixture of the registry structure tests: a small shared tree and an instance tree loaded through the factory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioEnv.h"
#include "Sources/Audio/Params/CAudioParam.h"
#include "Sources/Audio/Params/CAudioParamCollector.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRegistry.h"
#include "Sources/Audio/Params/CAudioParamUndo.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Audio/Converters/CAudioParamConverterReal.h"
#include "Sources/Audio/Converters/CAudioParamConverterText.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CResourceReader.h"
#include "kRegistryTrees.h"
#include "tests/Audio/RegistryRows.h"
#include "tests/Core/LinksTestUtil.h"
#include "tests/Core/ObjectTestUtil.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel::regtreetest {

// Starts one application per test suite and lets each test embed resources, load instance trees
// through the factory rows, and inspect the registries and parameters in them. The free functions
// turn presets and banks into bodies, chunks and lists that can be passed to embed, which has to
// happen before the load that reads them. The blob list, resource table and resource map are
// static state, so each change of the list is followed by installResources. TearDown destroys the
// loaded trees and empties the list again, so the next test starts from the compiled trees.
inline std::vector<uint8_t> bytesOf(CMemoryWriteBuffer& out) {
    CByteBuffer bytes;
    out.getData(bytes, true);
    return std::vector<uint8_t>(bytes.getData(), bytes.getData() + bytes.getLength());
}

// Bytes of a compressed chunk with the given id around body.
inline std::vector<uint8_t> chunkBytes(const std::vector<uint8_t>& body, uint32_t id) {
    CByteBuffer data;
    data.assign(body.data(), static_cast<int32_t>(body.size()));
    CMemoryWriteBuffer out;
    EXPECT_EQ(writeCompressedData(out, data, id), nullptr);
    return bytesOf(out);
}

// Fills a buffer the caller owns, with the vector's length narrowed to the 32-bit size that assign
// takes.
inline void toBuffer(CByteBuffer& out, const std::vector<uint8_t>& bytes) {
    out.assign(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Gives the bare body, without a chunk around it; chunkBytes adds that where the reader expects
// one.
inline std::vector<uint8_t> presetBody(const CAudioPreset& preset) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(preset.write(out), nullptr);
    return bytesOf(out);
}

inline std::vector<uint8_t> bankBody(const CAudioPresetBank& bank) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(bank.write(out), nullptr);
    return bytesOf(out);
}

// A stored preset list: u32 count, then (count > 0) one bank body.
QEL_STDLIB_FALSE_POSITIVES_BEGIN
inline std::vector<uint8_t> storedList(int32_t count, const std::vector<uint8_t>& bank) {
    // The count is copied as given and not compared with the bank, so a test can build a list
    // whose count disagrees with its content. For a well-formed empty list pass 0 and an empty
    // vector, which gives four zero bytes.
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &count, 4);
    out.insert(out.end(), bank.begin(), bank.end());
    return out;
}
QEL_STDLIB_FALSE_POSITIVES_END

// Start-up as the module does it with the registry trees; every test gets its own
// application-data folders and loads instances with load().
class RegistryTreeFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The shared root and resource table of whatever ran before are kept here and put back by
        // TearDownTestSuite, so suites in one process do not see each other's trees.
        savedShared = sharedRoot();
        setSharedRoot(nullptr);
        savedResources = CResourceReader::getResourceTable();
        CApplication::resetForTesting();
        // The factory rows and resources must be in place before init, which starts up from them.
        CApplication::setFactoryTable(kRows);
        installResources();
        app = new CApplication;
        ASSERT_EQ(CApplication::init(app), nullptr);
    }
    static void TearDownTestSuite() {
        CApplication::finalize(app);
        CApplication::resetForTesting();
        CApplication::setFactoryTable(nullptr);
        // The map is freed before the blobs are cleared, as its source rows point into them.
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
        // Trees go first, while the resources they were loaded from still exist. After that the
        // blobs are dropped and the table is rebuilt without them.
        for (CObject* root : roots) CObject::destroyTree(root);
        roots.clear();
        blobs().clear();
        installResources();
        g_localData.resetForTesting();
        g_globalData.resetForTesting();
    }

    // Adds an embedded resource (blob: u32 length, then the body) for the next loads.
    static void embed(const std::string& name, const std::vector<uint8_t>& body) {
        // A body of 3 bytes gives a blob of 7: the length 3 in four bytes, then the body.
        std::vector<uint8_t> blob(4 + body.size());
        const uint32_t length = static_cast<uint32_t>(body.size());
        std::memcpy(blob.data(), &length, 4);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // a size of 0.
        if (!body.empty()) std::memcpy(blob.data() + 4, body.data(), body.size());
        // Adding a blob can move the earlier ones, and a short name stored inside its string
        // object then changes address. The rows hold such pointers, so the whole table is rebuilt.
        blobs().push_back({name, std::move(blob)});
        installResources();
    }

    // Loads the instance tree; it is destroyed at the end of the test.
    CObject* load() {
        CObject* root = nullptr;
        CError* err = CApplication::initRootObject(app, root, CString("tests/RegistryInstance.xml"));
        EXPECT_EQ(objtest::takeMessage(err), "<no error>");
        // Recorded even when loading reported an error, so that a tree left behind by a failed
        // load is destroyed too.
        if (root != nullptr) roots.push_back(root);
        return root;
    }

    // Takes the name below the plugin object: "param-registry" looks up "plugin.param-registry". A
    // missing object or one of another class fails the test, yet execution goes on and the caller
    // receives null.
    static CAudioParamRegistry* registry(CObject* root, const char* name) {
        auto* found = dynamic_cast<CAudioParamRegistry*>(
            root->findObject(CString((std::string("plugin.") + name).c_str())));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static CAudioParamCollector* collector(CObject* root) {
        return dynamic_cast<CAudioParamCollector*>(root->findObject(CString("plugin.param-collector")));
    }
    static CAudioParam* param(CObject* root, const char* fullName) {
        return collector(root)->acquireParam(CString(fullName));
    }

    // Sets element 0 of group 0 of a numeric parameter.
    static void setValue(CAudioParam* p, double v, const void* source = nullptr) {
        CAudioParamChange change;
        change.group = 0;
        change.first = 0;
        change.count = 1;
        change.format = p->info.format;
        // Points at the function's own argument, which lasts until setValues returns; count is 1,
        // so no second value is read.
        change.values = &v;
        change.source = source;
        p->setValues(change, nullptr, CAudioParamApplyContext{});
    }
    static double value(CAudioParam* p, int32_t e = 0) {
        platform::ScopedLock guard(p->lock);
        // Values not set up, or an element index that yields no pointer, give -12345.0 in place of
        // a crash. Tests should not use that number as a real value.
        const double* v = p->currentValues.isSetUp() ? p->currentValues.element(0, e) : nullptr;
        return v != nullptr ? *v : -12345.0;
    }
    static double defaultValue(CAudioParam* p) {
        platform::ScopedLock guard(p->lock);
        const double* v = p->defaultValues.isSetUp() ? p->defaultValues.element(0, 0) : nullptr;
        return v != nullptr ? *v : -12345.0;
    }
    // The parameter's value block as a preset stores it.
    static void block(CAudioParam* p, CByteBuffer& out) { p->saveElements(out, nullptr, -1, 0); }

    // Relative member names of a registry, after a flush.
    static std::vector<std::string> members(CAudioParamRegistry* r) {
        // Flushes before taking the lock, so that parameters still pending are in the list when it
        // is walked. The names come out in the order the container holds them.
        r->flushPendingParams();
        platform::ScopedLock guard(r->paramsLock);
        std::vector<std::string> out;
        for (auto& node : r->params) out.push_back(objtest::str(node.key));
        return out;
    }

    std::vector<CObject*> roots;

    // Owns the name and bytes that a resource row points to, so an entry must stay in the list
    // while that row is installed.
    struct Blob {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    static std::vector<Blob>& blobs() {
        static std::vector<Blob> list;
        return list;
    }
    // The compiled trees followed by the test's blobs, rebuilt after every change of blobs().
    static void installResources() {
        // Static because the resource reader is given the address of these rows, not of a local
        // copy. Refilling can move them, so the table is set again each time, followed by the map.
        static std::vector<CResourceEntry> rows;
        rows.clear();
        for (const CResourceEntry* e = kRegistryTrees; e->blob != nullptr; ++e) rows.push_back(*e);
        for (const Blob& b : blobs()) rows.push_back({b.bytes.data(), b.name.c_str()});
        // Ends the table, just as the row with a null blob ends kRegistryTrees in the loop above.
        rows.push_back({nullptr, nullptr});
        CResourceReader::setResourceTable(rows.data());
        CResourceReader::fillResourceMap();
    }

    static inline CApplication* app = nullptr;
    static inline CObject* savedShared = nullptr;
    static inline const CResourceEntry* savedResources = nullptr;

    // Constructed with the fixture, before SetUp, and destroyed after TearDown, so both resets of
    // the application data run while the temporary folders are in place.
    test::TempAppDataFolders appData;
};

}  // namespace qel::regtreetest
