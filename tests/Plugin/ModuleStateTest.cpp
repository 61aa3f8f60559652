// Module start-up and shut-down: AppInit, ModuleState::destroy and the static clean-up, end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Plugin/FactoryTable.h"
#include "Plugin/ModuleState.h"
#include "Plugin/UiScale.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CTimer.h"
#include "Sources/UI/Windows/CWindowClass.h"
#include "kPluginTrees.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace modulestatetest {
namespace {

std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

class ModuleStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        logPath = appData.path() + "/log.txt";
        setDebugLogPath(logPath.c_str());
        CResourceReader::setResourceTable(kPluginTrees);
    }
    void TearDown() override {
        ModuleState::destroy();
        moduleStaticCleanup();
        CApplication::resetForTesting();
        setDebugLogPath(nullptr);
        CResourceReader::setResourceTable(nullptr);
        CResourceReader::freeResourceMap();
    }

    static void storeUiScale(const char* text) {
        CMemoryWriteBuffer writer;
        ASSERT_EQ(writer.writeString(CString(text)), nullptr);
        CByteBuffer bytes;
        writer.getData(bytes, true);
        g_localData.writeValue(CString("ui-scale"), bytes, nullptr, chunkId("dstr"));
    }

    std::string log() const {
        std::ifstream file(logPath, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    test::TempAppDataFolders appData;
    std::string logPath;
};

TEST_F(ModuleStateTest, StartUpRegistersClassesAndRowsAndTheFirstRootLoadsTheProductSharedTree) {
    storeUiScale("1,25");
    ASSERT_EQ(AppInit(), nullptr);

    EXPECT_NE(ModuleState::application(), nullptr);
    EXPECT_DOUBLE_EQ(globalUiScale(), 1.25);
    EXPECT_TRUE(CTimerClass::isRegistered());
    EXPECT_EQ(str(CTimerClass::className()), "Tavrelo Corvantis vst Timer");
    EXPECT_EQ(str(CWindowClass::mainClassName()), "Tavrelo Corvantis UIWindow");
    EXPECT_EQ(str(CWindowClass::bridgeClassName()), "Tavrelo Corvantis Bridge");

    // Loading the module leaves the factory's rows and the shared tree to the first instance,
    // whose root registers the rows and loads the tree once; the next root finds them there.
    EXPECT_TRUE(creatorRegistry().isEmpty());
    EXPECT_EQ(classTables().count(), 0);
    EXPECT_EQ(sharedRoot(), nullptr);
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(ModuleState::application(), root, CString()), nullptr);
    EXPECT_EQ(root->listenerId, 0);
    int32_t rows = 0;
    for (const CCreatorEntry* row = kFactoryTable; row->creator != nullptr; ++row, ++rows) {
        const CCreatorRegistry::Node* node = creatorRegistry().find(row->tag);
        ASSERT_NE(node, nullptr) << row->tag;
        EXPECT_EQ(node->value.creator, row->creator);
    }
    EXPECT_EQ(creatorRegistry().count(), rows);
    EXPECT_EQ(classTables().count(), rows);
    // A class table is filled when the first object of its class is made: the editor's are
    // not, before an editor opens.
    const CCreatorRegistry::Node* window = creatorRegistry().find("ui:window-opener");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->value.classTable->eventMap.count(), 0);
    EXPECT_EQ(window->value.classTable->attributeHandlers.count(), 0);
    ASSERT_NE(sharedRoot(), nullptr);
    EXPECT_EQ(sharedRoot()->state, kStateComplete);
    CObject* const shared = sharedRoot();
    CObject* second = nullptr;
    ASSERT_EQ(CApplication::initRootObject(ModuleState::application(), second, CString()), nullptr);
    EXPECT_EQ(sharedRoot(), shared);
    CObject::destroyTree(second);
    CObject::destroyTree(root);
    // Only the start line: the product's shared tree loaded without a diagnostic.
    EXPECT_EQ(log(), "Initializing application...\r\n");

    ModuleState::destroy();
    EXPECT_EQ(ModuleState::application(), nullptr);
    EXPECT_NE(log().find("Finalizing application...\r\n"), std::string::npos);
    ModuleState::destroy();  // nothing left to finalise

    // Detach leaves the framework in place; the static clean-up takes it down.
    EXPECT_NE(sharedRoot(), nullptr);
    moduleStaticCleanup();
    EXPECT_EQ(sharedRoot(), nullptr);
    EXPECT_TRUE(creatorRegistry().isEmpty());
    EXPECT_EQ(classTables().count(), 0);
    EXPECT_FALSE(CTimerClass::isRegistered());
}

// Hosts may create their first instances on two threads at once: one of them loads the shared
// tree, the other waits for it, and both roots find the same complete tree.
TEST_F(ModuleStateTest, FirstRootsMadeOnTwoThreadsAtOnceShareOneSharedTree) {
    ASSERT_EQ(AppInit(), nullptr);
    CObject* roots[2] = {};
    CError* errors[2] = {};
    std::atomic<int> ready{0};
    auto make = [&](int i) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        errors[i] = CApplication::initRootObject(ModuleState::application(), roots[i], CString());
    };
    std::thread other(make, 1);
    make(0);
    other.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errors[i], nullptr) << i;
        CError::destroy(errors[i]);
        ASSERT_NE(roots[i], nullptr) << i;
        CObject::destroyTree(roots[i]);
    }
    ASSERT_NE(sharedRoot(), nullptr);
    EXPECT_EQ(sharedRoot()->state, kStateComplete);
    EXPECT_EQ(log(), "Initializing application...\r\n");
}

// A damaged stored preset list in the user folder (its bank claims two presets and holds one)
// is logged; the shared tree loads whole, its preset converter without the damaged names.
TEST_F(ModuleStateTest, DamagedStoredPresetListKeepsTheSharedTreeWhole) {
    CMemoryWriteBuffer writer;
    ASSERT_EQ(writer.writeInt32(1), nullptr);  // banks
    ASSERT_EQ(writer.writeString(CString("")), nullptr);
    ASSERT_EQ(writer.writeInt32(2), nullptr);  // presets claimed
    ASSERT_EQ(writer.writeString(CString("QLCP:Off")), nullptr);
    ASSERT_EQ(writer.writeInt32(0), nullptr);  // entries
    CByteBuffer list;
    writer.getData(list, true);
    g_localData.writeValue(CString("compander-presets"), list, nullptr, chunkId("alst"));
    test::TempAppDataFolders::resetStores();  // start-up reads the file, not the cache

    ASSERT_EQ(AppInit(), nullptr);
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(ModuleState::application(), root, CString()), nullptr);
    CObject::destroyTree(root);
    ASSERT_NE(sharedRoot(), nullptr);
    EXPECT_EQ(sharedRoot()->state, kStateComplete);
    for (const char* path : {"audio.paramcvt.enum-compander", "audio.paramcvt.enum-glowrine",
                             "audio.paramcvt.gain", "audio.paramcvt-crvfilters"}) {
        EXPECT_NE(sharedRoot()->findObject(CString(path)), nullptr) << path;
    }
    const std::string text = log();
    EXPECT_NE(text.find("Premature end of memory resource"), std::string::npos) << text;
    EXPECT_NE(text.find("enum-compander"), std::string::npos) << text;
}

TEST_F(ModuleStateTest, ADuplicateRowFailsTheFirstInstanceRootAndEveryLaterOne) {
    ASSERT_EQ(AppInit(), nullptr);
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(ModuleState::application(), root, CString()), nullptr);
    CObject::destroyTree(root);
    ModuleState::destroy();
    // The registry still holds every tag, as after a second load without unload: the next
    // first root meets a duplicate tag in the first row, and so does every root after it.
    ASSERT_EQ(AppInit(), nullptr);
    for (int round = 0; round < 2; ++round) {
        CObject* again = nullptr;
        CError* err = CApplication::initRootObject(ModuleState::application(), again, CString());
        ASSERT_NE(err, nullptr) << round;
        const std::string message = str(err->entry(0));
        CError::destroy(err);
        EXPECT_EQ(message, std::string("Creator for '") + kFactoryTable[0].tag +
                               "' has already been registered.");
        EXPECT_EQ(again, nullptr);
    }
}

TEST_F(ModuleStateTest, WithoutStoredScaleTheFactorIsOneAndStartUpRepeatsAfterCleanUp) {
    ASSERT_EQ(AppInit(), nullptr);
    EXPECT_DOUBLE_EQ(globalUiScale(), 1.0);
    ModuleState::destroy();
    moduleStaticCleanup();

    storeUiScale("0.8");
    ASSERT_EQ(AppInit(), nullptr);
    EXPECT_DOUBLE_EQ(globalUiScale(), 0.8);
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(ModuleState::application(), root, CString()), nullptr);
    CObject::destroyTree(root);
    EXPECT_NE(sharedRoot(), nullptr);
    EXPECT_TRUE(CTimerClass::isRegistered());
}

TEST_F(ModuleStateTest, ProcessorWithoutSse2StopsStartUpBeforeAnythingElse) {
    setProcessorCheckForTesting([] { return false; });
    CError* err = AppInit();
    setProcessorCheckForTesting(nullptr);
    ASSERT_NE(err, nullptr);
    ASSERT_EQ(err->count(), 2);
    EXPECT_EQ(str(err->entry(0)),
              "SSE2 instruction set is required, but is not available on this computer.");
    EXPECT_EQ(str(err->entry(1)).rfind("Sources/Core/Application( ", 0), 0u) << str(err->entry(1));
    CError::destroy(err);
    EXPECT_EQ(ModuleState::application(), nullptr);
    EXPECT_FALSE(CTimerClass::isRegistered());
    EXPECT_EQ(sharedRoot(), nullptr);
}

}  // namespace
}  // namespace modulestatetest
}  // namespace qel
