// Parameter registry: stored preset lists (damaged ones never stop an instance) and the preset-name bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Platform.h"
#include "tests/Audio/RegistryTreeFixture.h"

namespace qel {
namespace caudioparamregistrystoretest {
namespace {

using namespace regtreetest;
using objtest::str;

class CAudioParamRegistryStoreTest : public RegistryTreeFixture {
protected:
    static std::vector<uint8_t> twoModeBank() {
        CAudioPresetBank bank;
        bank.addPreset()->name = CString("QLCP:Soft");
        bank.addPreset()->name = CString("QLCP:Hard");
        return bankBody(bank);
    }
    static void writeList(const char* name, const std::vector<uint8_t>& bytes, bool global) {
        CByteBuffer data;
        toBuffer(data, bytes);
        (global ? static_cast<CApplicationData&>(g_globalData) : g_localData)
            .writeValue(CString(name), data, nullptr, chunkId("alst"));
    }
    static bool logHas(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(CAudioParamRegistryStoreTest, StoredListGivesTheModeBank) {
    CAudioParamRegistry* comp = registry(load(), "param-registry-comp");
    EXPECT_EQ(comp->storedBank, nullptr);  // no item

    writeList("test-comp-presets", storedList(1, twoModeBank()), false);
    comp = registry(load(), "param-registry-comp");
    ASSERT_NE(comp->storedBank, nullptr);
    ASSERT_EQ(comp->storedBank->presetCount(), 2);
    EXPECT_EQ(str(comp->storedBank->preset(1)->name), "QLCP:Hard");

    // A count of 0 leaves the bank absent; bytes after the count are not read.
    writeList("test-comp-presets", storedList(0, {1, 2, 3}), false);
    g_localData.resetForTesting();
    EXPECT_EQ(registry(load(), "param-registry-comp")->storedBank, nullptr);
}

TEST_F(CAudioParamRegistryStoreTest, LeadingSlashReadsTheMakerWideStore) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    writeList("shared-comp", storedList(1, twoModeBank()), true);
    auto* r = static_cast<CAudioParamRegistry*>(CAudioParamRegistry::create(&baseClassTable()));
    objtest::linkChild(root->findObject(CString("plugin")), "global-comp", r);
    for (const auto& [key, text] : {std::pair{"param-collector", "^param-collector"},
                                    std::pair{"is-enumerated", "true"},
                                    std::pair{"store-name", "/shared-comp"}}) {
        CError::destroy(r->setAttribute(key, text, false));
    }
    EXPECT_EQ(objtest::takeMessage(r->init()), "<no error>");
    ASSERT_NE(r->storedBank, nullptr);
    EXPECT_EQ(r->storedBank->presetCount(), 2);
    CObject::destroyTree(r);
}

// A damaged stored list is logged and ignored: the instance loads, and the list the module
// was built with (its embedded initial contents) is used when there is one.
TEST_F(CAudioParamRegistryStoreTest, DamagedStoredListIsLoggedAndIgnored) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncatedBank = twoModeBank();
    truncatedBank.resize(truncatedBank.size() - 3);
    std::vector<uint8_t> hugeCount = storedList(1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    const Case cases[] = {
        {"short count", {1, 0}},
        {"truncated bank", storedList(1, truncatedBank)},
        {"bank count beyond the bytes", hugeCount},
        {"negative bank count", storedList(1, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linktest::LogCapture log;
        writeList("test-comp-presets", c.bytes, false);
        g_localData.resetForTesting();
        CObject* root = load();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(registry(root, "param-registry-comp")->storedBank, nullptr);
        EXPECT_TRUE(logHas(log.lines(), "Stored preset list 'test-comp-presets' is damaged"));
    }

    // With built-in contents the damaged user list gives way to them.
    embed("AppDataLocal_test-comp-presets",
          chunkBytes(storedList(1, twoModeBank()), chunkId("alst")));
    writeList("test-comp-presets", {1, 0}, false);
    g_localData.resetForTesting();
    CAudioParamRegistry* comp = registry(load(), "param-registry-comp");
    ASSERT_NE(comp->storedBank, nullptr);
    EXPECT_EQ(comp->storedBank->presetCount(), 2);
}

// An edit of the preset-name parameter renames the current session preset of the master.
TEST_F(CAudioParamRegistryStoreTest, NameBridgeRenamesTheCurrentSessionPreset) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParamRegistry* master = registry(root, "param-registry");
    collector(root)->start();
    CAudioPreset empty;
    ASSERT_EQ(master->applyPreset(empty, false, false, {}, -1, -1, false), nullptr);
    CAudioParam* name = master->presetNameParam;
    ASSERT_TRUE(name->info.isDefined);

    int notified = 0;
    struct Listener : CBridge {
        int* count;
        void onNotify(const CBridgeNotification*) override { ++*count; }
    } listener;
    listener.count = &notified;
    listener.setTarget(master, nullptr);

    name->setElementString(0, 0, CString("Drums"), nullptr, nullptr, nullptr);
    EXPECT_EQ(str(master->sessionBank->preset(0)->name), "k482:Drums");
    EXPECT_EQ(notified, 1);

    // The registry's own changes and changes of other groups are ignored.
    name->setElementString(0, 0, CString("Own"), master, nullptr, nullptr);
    name->setElementString(1, 0, CString("Other"), nullptr, nullptr, nullptr);
    EXPECT_EQ(str(master->sessionBank->preset(0)->name), "k482:Drums");
    EXPECT_EQ(notified, 1);
    listener.setTarget(nullptr, nullptr);
}

// The rename never waits for registryLock under the parameter's lock: while another thread
// holds registryLock (as a program change does before it takes the parameter locks), an edit
// of the name completes at once and the rename follows from the owning thread's pump.
TEST_F(CAudioParamRegistryStoreTest, NameBridgeDefersTheRenameWhileTheRegistryIsBusy) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParamRegistry* master = registry(root, "param-registry");
    collector(root)->start();
    CAudioPreset empty;
    ASSERT_EQ(master->applyPreset(empty, false, false, {}, -1, -1, false), nullptr);
    CAudioParam* name = master->presetNameParam;

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<bool> gotParamLock{false};
    std::thread program([&] {
        master->registryLock.lock();
        held = true;
        while (!release) std::this_thread::yield();
        // Registry lock, then the parameter's lock: the order of a program change.
        name->lock.lock();
        gotParamLock = true;
        name->lock.unlock();
        master->registryLock.unlock();
    });
    while (!held) std::this_thread::yield();

    name->setElementString(0, 0, CString("Keys"), nullptr, nullptr, nullptr);
    EXPECT_EQ(str(master->sessionBank->preset(0)->name), "k482:Default");  // not yet
    EXPECT_TRUE(master->renamePending.load());
    release = true;
    program.join();
    EXPECT_TRUE(gotParamLock.load());

    platform::pump();
    EXPECT_EQ(str(master->sessionBank->preset(0)->name), "k482:Keys");
    EXPECT_FALSE(master->renamePending.load());
}

}  // namespace
}  // namespace caudioparamregistrystoretest
}  // namespace qel
