// Tests of the application data stores: look-up order, cache, keys, safe rewrite, refused writes, notification.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CApplicationDataBridge.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CFileReader.h"
#include "Sources/Core/CFileWriter.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CSystem.h"
#include "StreamTestUtil.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace capplicationdatatest {
namespace {

using test::TempAppDataFolders;
using test::toStd;

constexpr uint32_t kText = chunkId("dstr");
constexpr uint32_t kData = chunkId("adat");

CByteBuffer bytesOf(const std::string& s) {
    CByteBuffer b;
    b.assign(s.data(), static_cast<int32_t>(s.size()));
    return b;
}

std::string str(const CByteBuffer& b) {
    return b.isEmpty() ? std::string()
                       : std::string(reinterpret_cast<const char*>(b.getData()), b.getLength());
}

// One stream string, as a "dstr" item holds it.
CByteBuffer textItem(const std::string& text) {
    CMemoryWriteBuffer w;
    EXPECT_EQ(w.writeString(CString(text.c_str())), nullptr);
    CByteBuffer b;
    w.getData(b, true);
    return b;
}

void writeChunkFile(const std::string& path, const CByteBuffer& data, uint32_t type) {
    CFileWriter w;
    ASSERT_EQ(w.open(CString(path.c_str()), 0, false), nullptr) << path;
    ASSERT_EQ(writeCompressedData(w, data, type), nullptr);
    ASSERT_EQ(w.close(), nullptr);
}

void writeRawFile(const std::string& path, const std::string& bytes) {
    CFileWriter w;
    ASSERT_EQ(w.open(CString(path.c_str()), 0, false), nullptr) << path;
    ASSERT_EQ(w.write(bytes.data(), static_cast<int32_t>(bytes.size())), nullptr);
    ASSERT_EQ(w.close(), nullptr);
}

// The payload of the one chunk in a file, or nullopt when it does not read.
std::optional<std::string> readChunkFile(const std::string& path, uint32_t type) {
    CFileReader r;
    if (CError* e = r.open(CString(path.c_str()), 0)) {
        CError::destroy(e);
        return std::nullopt;
    }
    CByteBuffer b;
    if (CError* e = readCompressedData(r, b, type)) {
        CError::destroy(e);
        return std::nullopt;
    }
    return str(b);
}

// Installs a resource table of chunk blobs for one scope; the previous table comes back after.
class ScopedResources {
public:
    void add(const std::string& name, const CByteBuffer& data, uint32_t type) {
        CMemoryWriteBuffer w;
        EXPECT_EQ(writeCompressedData(w, data, type), nullptr);
        CByteBuffer chunk;
        w.getData(chunk, true);
        std::vector<uint8_t> blob(4 + chunk.getLength());
        const uint32_t n = static_cast<uint32_t>(chunk.getLength());
        for (int i = 0; i < 4; ++i) blob[i] = static_cast<uint8_t>(n >> (8 * i));
        std::copy(chunk.getData(), chunk.getData() + n, blob.begin() + 4);
        m_blobs.push_back(std::move(blob));
        m_names.push_back(name);
        install();
    }
    ~ScopedResources() {
        CResourceReader::setResourceTable(m_previous);
        CResourceReader::fillResourceMap();
    }

private:
    void install() {
        m_rows.clear();
        for (size_t i = 0; i < m_blobs.size(); ++i)
            m_rows.push_back({m_blobs[i].data(), m_names[i].c_str()});
        m_rows.push_back({nullptr, nullptr});
        CResourceReader::setResourceTable(m_rows.data());
        CResourceReader::fillResourceMap();
    }

    const CResourceEntry* m_previous = CResourceReader::getResourceTable();
    std::vector<std::vector<uint8_t>> m_blobs;
    std::vector<std::string> m_names;
    std::vector<CResourceEntry> m_rows;
};

// Temporary user and common data folders (through the XDG variables on Linux, where /usr/share
// follows the common one).
class CApplicationDataTest : public ::testing::Test {
protected:
    static constexpr const char* kLocal = "/Tavrelo/Audio Plug-Ins/Corvantis/";
    static constexpr const char* kGlobal = "/Tavrelo/Audio Plug-Ins/";

    std::string userDir(const char* store = kLocal) const { return m_folders.userPath() + store; }
    std::string commonDir(const char* store = kLocal) const {
        return m_folders.commonPath() + store;
    }

    TempAppDataFolders m_folders{"/usr/share"};
};

TEST_F(CApplicationDataTest, SourcesAreTriedUserCommonModuleThenEmbedded) {
    initModulePath();
    const std::string moduleDir = toStd(getModuleFolder()) + "Corvantis/";
    ASSERT_FALSE(getModuleFolder().isEmpty());
    ASSERT_EQ(platform::createDirectoryPath(moduleDir), 0);
    ASSERT_EQ(platform::createDirectoryPath(commonDir()), 0);
    ASSERT_EQ(platform::createDirectoryPath(userDir()), 0);
    const std::string name = "qel-store-order-item";
    const CString item(name.c_str());

    ScopedResources resources;
    resources.add("AppDataLocal_" + name, bytesOf("embedded"), kData);
    resources.add("AppDataGlobal_" + name, bytesOf("embedded global"), kData);

    CLocalData store;
    CByteBuffer out;
    store.readValue(item, out, kData, false);
    EXPECT_EQ(str(out), "embedded");
    CGlobalData global;
    global.readValue(item, out, kData, false);
    EXPECT_EQ(str(out), "embedded global");

    // Each new copy, higher in the order, wins on a reload read.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {moduleDir, "module"}, {commonDir(), "common"}, {userDir(), "user"}};
    for (const auto& [dir, content] : steps) {
        writeChunkFile(dir + name, bytesOf(content), kData);
        store.readValue(item, out, kData, true);
        EXPECT_EQ(str(out), content);
    }
    // A damaged first source hides the others.
    writeRawFile(userDir() + name, "not a chunk");
    CLocalData fresh;
    fresh.readValue(item, out, kData, false);
    EXPECT_TRUE(out.isEmpty());

    platform::removeFile(moduleDir + name);
    platform::removeDirectory(moduleDir);
}

TEST_F(CApplicationDataTest, ItemsAreNeverReadFromTheCurrentDirectory) {
    // A file named like an embedded resource, in the current directory, is not an item.
    const std::string cwdFile = "AppDataLocal_qel-cwd-item";
    writeChunkFile(cwdFile, bytesOf("from cwd"), kData);
    CLocalData store;
    CByteBuffer out;
    store.readValue(CString("qel-cwd-item"), out, kData, false);
    EXPECT_TRUE(out.isEmpty());
    platform::removeFile(cwdFile);
}

TEST_F(CApplicationDataTest, TextItemsAndDefaults) {
    CLocalData store;
    EXPECT_EQ(toStd(store.readString(CString("ui-scale"), CString("1.0"))), "1.0");

    // The empty text is a value (its bytes are a zero count), not a missing item.
    store.writeValue(CString("empty-text"), textItem(""), nullptr, kText);
    EXPECT_EQ(toStd(store.readString(CString("empty-text"), CString("default"))), "");
    CLocalData fresh;
    EXPECT_EQ(toStd(fresh.readString(CString("empty-text"), CString("default"))), "");

    store.writeValue(CString("ui-scale"), textItem("1.25"), nullptr, kText);
    EXPECT_EQ(toStd(fresh.readString(CString("ui-scale"), CString("1.0"))), "1.25");

    // Bytes that are no stream string give the empty text.
    store.writeValue(CString("broken-text"), bytesOf("\x09"), nullptr, kText);
    EXPECT_EQ(toStd(store.readString(CString("broken-text"), CString("default"))), "");
}

TEST_F(CApplicationDataTest, TheProcessWideStoreResolvesFoldersAfreshAfterAReset) {
    g_localData.resetForTesting();
    EXPECT_EQ(toStd(g_localData.readString(CString("ui-scale"), CString("1.0"))), "1.0");
    g_localData.writeValue(CString("ui-scale"), textItem("0.8"), nullptr, kText);
    EXPECT_EQ(readChunkFile(userDir() + "ui-scale", kText), str(textItem("0.8")));
    g_globalData.resetForTesting();
    g_globalData.writeValue(CString("force-2ch"), textItem("1"), nullptr, kText);
    EXPECT_EQ(readChunkFile(userDir(kGlobal) + "force-2ch", kText), str(textItem("1")));
    g_localData.resetForTesting();
    g_globalData.resetForTesting();
}

TEST_F(CApplicationDataTest, CacheServesWrittenItemsWithoutTheFileAndChecksTheType) {
    CLocalData store;
    const CString name("ccmap");
    store.writeValue(name, bytesOf("table"), nullptr, kData);
    ASSERT_EQ(readChunkFile(userDir() + "ccmap", kData), "table");
    ASSERT_EQ(platform::removeFile(userDir() + "ccmap"), 0);

    CByteBuffer out;
    store.readValue(name, out, kData, false);
    EXPECT_EQ(str(out), "table");
    store.readValue(name, out, kText, false);  // another type code
    EXPECT_TRUE(out.isEmpty());

    // A file of another type is not read, and not cached.
    writeChunkFile(userDir() + "typed", bytesOf("data"), kData);
    store.readValue(CString("typed"), out, kText, false);
    EXPECT_TRUE(out.isEmpty());
    store.readValue(CString("typed"), out, kData, false);
    EXPECT_EQ(str(out), "data");
}

// Items are small: a file whose chunk declares more than kMaxAppDataLength bytes reads as a
// damaged item (empty) instead of sizing memory for it, while one at the limit still reads.
TEST_F(CApplicationDataTest, ItemsLongerThanTheItemLimitReadAsDamaged) {
    CLocalData store;
    store.writeValue(CString("first"), bytesOf("x"), nullptr, kData);  // makes the user folder
    CByteBuffer big;
    for (uint32_t length : {kMaxAppDataLength, kMaxAppDataLength + 1}) {
        std::memset(big.allocate(static_cast<int32_t>(length)), 'x', length);
        const std::string name = "big" + std::to_string(length);
        writeChunkFile(userDir() + name, big, kData);
        CByteBuffer out;
        store.readValue(CString(name.c_str()), out, kData, false);
        EXPECT_EQ(out.getLength(), length == kMaxAppDataLength ? static_cast<int32_t>(length) : 0)
            << length;
    }
}

TEST_F(CApplicationDataTest, MissingItemsAreLookedForAgainAndReloadFallsBackToTheCache) {
    ASSERT_EQ(platform::createDirectoryPath(commonDir()), 0);
    CLocalData store;
    CByteBuffer out;
    store.readValue(CString("late"), out, kData, false);
    EXPECT_TRUE(out.isEmpty());
    writeChunkFile(commonDir() + "late", bytesOf("arrived"), kData);
    store.readValue(CString("late"), out, kData, false);
    EXPECT_EQ(str(out), "arrived");

    // Reload with every source gone: the cached bytes; never cached: empty.
    platform::removeFile(commonDir() + "late");
    store.readValue(CString("late"), out, kData, true);
    EXPECT_EQ(str(out), "arrived");
    store.readValue(CString("never"), out, kData, true);
    EXPECT_TRUE(out.isEmpty());
    // A reload asking for another type does not hand out the cached bytes.
    store.readValue(CString("late"), out, kText, true);
    EXPECT_TRUE(out.isEmpty());

    // A successful reload replaces the cache.
    writeChunkFile(commonDir() + "late", bytesOf("newer"), kData);
    store.readValue(CString("late"), out, kData, true);
    platform::removeFile(commonDir() + "late");
    store.readValue(CString("late"), out, kData, false);
    EXPECT_EQ(str(out), "newer");
}

TEST_F(CApplicationDataTest, KeysCountFromOneAndNamesAreCaseExact) {
    CLocalData store;
    const CString first("first");
    const CString second("second");
    EXPECT_EQ(store.linkKey(&first), 1);
    CByteBuffer out;
    store.readValue(second, out, kText, false);  // reads number names too
    EXPECT_EQ(store.linkKey(&second), 2);
    EXPECT_EQ(store.linkKey(&first), 1);
    const CString upper("First");
    EXPECT_EQ(store.linkKey(&upper), 3);
    CString wide("first");
    wide.widen();
    EXPECT_EQ(store.linkKey(&wide), 1);
    EXPECT_EQ(store.linkKey(nullptr), 0);

#if !defined(_WIN32)
    // Different letter case: different items, in the cache and on disk. (Windows file systems
    // ignore letter case: there both names open one file.)
    store.writeValue(CString("Mixed"), bytesOf("upper"), nullptr, kData);
    store.readValue(CString("mixed"), out, kData, false);
    EXPECT_TRUE(out.isEmpty());
    store.writeValue(CString("mixed"), bytesOf("lower"), nullptr, kData);
    CLocalData fresh;
    fresh.readValue(CString("Mixed"), out, kData, false);
    EXPECT_EQ(str(out), "upper");
#endif
}

struct Owner {
    std::string name;
};

class OwnerBridge : public CApplicationDataBridge<Owner> {
public:
    ~OwnerBridge() override { setTarget(nullptr, nullptr); }
    void onNotify(const CBridgeNotification* record) override {
        const auto* change = static_cast<const CApplicationDataChange*>(record);
        senders.push_back(change->origin);
        keys.push_back(change->key);
        if (store) seen.push_back(toStd(store->readString(item, CString("?"))));
    }
    CApplicationData* store = nullptr;
    CString item;
    std::vector<const void*> senders;
    std::vector<int64_t> keys;
    std::vector<std::string> seen;
};

TEST_F(CApplicationDataTest, WritesNotifyEveryBridgeOfTheItemWithTheWriterAsSender) {
    CLocalData store;
    Owner ownerA{"a"};
    Owner ownerB{"b"};
    OwnerBridge a;
    OwnerBridge b;
    OwnerBridge other;
    const CString name("winpos-main");
    const CString otherName("winpos-other");
    a.setOwner(&ownerA);
    b.setOwner(&ownerB);
    a.store = &store;
    a.item = name;
    a.setTarget(&store, &name);
    b.setTarget(&store, &name);
    other.setTarget(&store, &otherName);
    EXPECT_EQ(a.getKey(), 1);
    EXPECT_EQ(other.getKey(), 2);

    store.writeValue(name, textItem("10,20"), &ownerA, kText);
    EXPECT_EQ(a.senders, (std::vector<const void*>{&ownerA}));
    EXPECT_EQ(b.senders, (std::vector<const void*>{&ownerA}));
    EXPECT_EQ(b.keys, (std::vector<int64_t>{1}));
    EXPECT_EQ(a.seen, (std::vector<std::string>{"10,20"}));  // the store is readable in onNotify
    EXPECT_TRUE(other.senders.empty());
}

TEST_F(CApplicationDataTest, AFailedWriteKeepsTheOldFileAndNotifiesNobody) {
    CLocalData store;
    const CString name("default-preset");
    OwnerBridge watcher;
    watcher.setTarget(&store, &name);
    store.writeValue(name, bytesOf("old"), nullptr, kData);
    ASSERT_EQ(watcher.senders.size(), 1u);

    // A successful write leaves no temporary file behind.
    std::vector<platform::FolderEntry> entries;
    ASSERT_EQ(platform::listFolder(userDir(), entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "default-preset");

    // A folder in the way of the temporary file makes the next write fail, even as root.
    const std::string temp = userDir() + toStd(CApplicationData::tempFileName(name));
    ASSERT_EQ(platform::createDirectoryPath(temp + "/blocker"), 0);
    store.writeValue(name, bytesOf("new"), nullptr, kData);
    EXPECT_EQ(readChunkFile(userDir() + "default-preset", kData), "old");
    EXPECT_EQ(watcher.senders.size(), 1u);
    EXPECT_TRUE(platform::isDirectory(temp + "/blocker"));  // not ours: left alone
    CByteBuffer out;
    store.readValue(name, out, kData, false);  // the cache holds the new value
    EXPECT_EQ(str(out), "new");

    // The item's file itself in the way (a folder): the write fails and our temporary goes.
    platform::removeDirectory(temp + "/blocker");
    platform::removeDirectory(temp);
    ASSERT_EQ(platform::createDirectoryPath(userDir() + "blocked/inside"), 0);
    store.writeValue(CString("blocked"), bytesOf("x"), nullptr, kData);
    EXPECT_FALSE(platform::fileExists(userDir() + toStd(CApplicationData::tempFileName(CString("blocked")))));
}

TEST_F(CApplicationDataTest, AnUncreatableUserFolderRefusesWritesButKeepsServingReads) {
    // The user folder would lie below a regular file: it cannot be created, even as root.
    writeRawFile(m_folders.path() + "/plain-file", "x");
    m_folders.moveUserFolder(m_folders.path() + "/plain-file/data");
    ASSERT_EQ(platform::createDirectoryPath(commonDir()), 0);
    writeChunkFile(commonDir() + "shared", bytesOf("common copy"), kData);
    ScopedResources resources;
    resources.add("AppDataLocal_compander-presets", bytesOf("factory list"), chunkId("alst"));

    CLocalData store;
    OwnerBridge watcher;
    const CString name("shared");
    watcher.setTarget(&store, &name);
    CByteBuffer out;
    store.readValue(name, out, kData, false);
    EXPECT_EQ(str(out), "common copy");

    store.writeValue(name, bytesOf("mine"), nullptr, kData);  // refused
    EXPECT_TRUE(watcher.senders.empty());
    store.readValue(name, out, kData, false);
    EXPECT_EQ(str(out), "common copy");  // cache still served, not replaced
    store.readValue(CString("compander-presets"), out, chunkId("alst"), false);
    EXPECT_EQ(str(out), "factory list");  // embedded initial contents still served
    store.writeValue(CString("compander-presets"), bytesOf("user list"), nullptr, chunkId("alst"));
    store.readValue(CString("compander-presets"), out, chunkId("alst"), false);
    EXPECT_EQ(str(out), "factory list");
}

TEST_F(CApplicationDataTest, TheFirstWriteShadowsEmbeddedAndCommonCopies) {
    ScopedResources resources;
    resources.add("AppDataLocal_compander-presets", bytesOf("factory list"), chunkId("alst"));
    ASSERT_EQ(platform::createDirectoryPath(commonDir()), 0);
    writeChunkFile(commonDir() + "eqrange-presets", bytesOf("site list"), chunkId("alst"));

    CLocalData store;
    CByteBuffer out;
    store.readValue(CString("compander-presets"), out, chunkId("alst"), false);
    EXPECT_EQ(str(out), "factory list");
    store.writeValue(CString("compander-presets"), bytesOf("user list"), nullptr, chunkId("alst"));
    store.writeValue(CString("eqrange-presets"), bytesOf("user eq"), nullptr, chunkId("alst"));

    CLocalData fresh;
    fresh.readValue(CString("compander-presets"), out, chunkId("alst"), false);
    EXPECT_EQ(str(out), "user list");
    fresh.readValue(CString("eqrange-presets"), out, chunkId("alst"), false);
    EXPECT_EQ(str(out), "user eq");
    EXPECT_EQ(readChunkFile(commonDir() + "eqrange-presets", chunkId("alst")), "site list");
}

}  // namespace
}  // namespace capplicationdatatest
}  // namespace qel
