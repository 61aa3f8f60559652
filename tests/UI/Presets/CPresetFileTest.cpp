// Preset and bank files: round trips, refused files and saves that fail without harm.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sources/Audio/Params/CAudioPreset.h"
#include "Sources/Audio/Params/CAudioPresetBank.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/UI/Presets/CPresetFile.h"
#include "tests/Audio/PresetTestUtil.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel {
namespace cpresetfiletest {
namespace {

using prtest::Bytes;
using test::TempFolder;
using test::takeMessage;
using test::toStd;

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A chunk with id around body, as a file holds it.
Bytes chunkBytes(const Bytes& body, const char (&id)[5]) {
    CByteBuffer data;
    data.assign(body.data(), static_cast<int32_t>(body.size()));
    return prtest::capture([&](COutputStream& s) { return writeCompressedData(s, data, chunkId(id)); });
}

void fillPreset(CAudioPreset& p, const char* name, uint8_t seed) {
    p.name = CString(name);
    const Bytes block = prtest::pattern(40, seed);
    p.findOrInsertEntry(CString("eq.gain")).assign(block.data(), static_cast<int32_t>(block.size()));
}

void makeBank(CAudioPresetBank& bank) {
    bank.name = CString("My Bank");
    fillPreset(*bank.addPreset(), "k482:Warm", 3);
    fillPreset(*bank.addPreset(), "k482:Bright", 9);
}

Bytes bankBody(const CAudioPresetBank& bank) {
    return prtest::capture([&](COutputStream& s) { return bank.write(s); });
}

std::vector<std::string> folderNames(const std::string& path) {
    std::vector<platform::FolderEntry> entries;
    platform::listFolder(path, entries);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

TEST(CPresetFileTest, FileRequestsOfTheFourCommands) {
    using C = CPresetFile::Command;
    const struct {
        C command;
        int32_t mode;
        const char* name;
        const char* ext;
        const char* description;
        const char* event;
        const char* folderItem;
    } cases[] = {
        {C::BankLoad, 0, "", "cbf", "Compressed bank files", "on-bank-load", "defpath-bank"},
        {C::BankSave, 1, "Corvantis_Factory ROM", "cbf", "Compressed bank files", "on-bank-save", "defpath-bank"},
        {C::PresetLoad, 0, "", "cpf", "Compressed preset files", "on-preset-load", "defpath-preset"},
        {C::PresetSave, 1, "Corvantis_Factory ROM", "cpf", "Compressed preset files", "on-preset-save", "defpath-preset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        const CFileDialogRequest r = CPresetFile::fileRequest(c.command, CString("Corvantis_"), CString("Factory ROM"));
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(toStd(r.initialFolder), ".");
        EXPECT_EQ(toStd(r.initialName), c.name);
        EXPECT_EQ(toStd(r.defaultExtension), "");
        ASSERT_EQ(r.filters.size(), 1u);
        EXPECT_EQ(toStd(r.filters.begin()->first), c.ext);
        EXPECT_EQ(toStd(r.filters.begin()->second), c.description);
        EXPECT_FALSE(r.multiSelect);
        EXPECT_EQ(toStd(r.resultEvent), c.event);
        EXPECT_EQ(toStd(r.folderItem), c.folderItem);
    }
    // No selected row: the proposed name is the prefix alone.
    EXPECT_EQ(toStd(CPresetFile::fileRequest(C::BankSave, CString("Corvantis_"), CString()).initialName), "Corvantis_");
}

TEST(CPresetFileTest, BankFileIsOneChunkAndReadsBack) {
    TempFolder dir;
    CAudioPresetBank bank;
    makeBank(bank);
    const std::string path = dir.file("My Bank.cbf");
    ASSERT_EQ(takeMessage(CPresetFile::saveBank(CString(path.c_str()), bank)), "");
    // Exactly one "abnk" chunk holding the bank body: nothing before or after it.
    EXPECT_EQ(readAll(path), chunkBytes(bankBody(bank), "abnk"));
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"My Bank.cbf"});

    CAudioPresetBank loaded;
    ASSERT_EQ(takeMessage(CPresetFile::loadBank(CString(path.c_str()), CString("k482"), loaded)), "");
    EXPECT_EQ(bankBody(loaded), bankBody(bank));
}

TEST(CPresetFileTest, PresetFileIsOneChunkAndReadsBack) {
    TempFolder dir;
    CAudioPreset preset;
    fillPreset(preset, "k482:Warm", 5);
    const std::string path = dir.file("x.cpf");
    ASSERT_EQ(takeMessage(CPresetFile::savePreset(CString(path.c_str()), preset)), "");
    const Bytes body = prtest::capture([&](COutputStream& s) { return preset.write(s); });
    EXPECT_EQ(readAll(path), chunkBytes(body, "aprs"));

    CAudioPreset loaded;
    ASSERT_EQ(takeMessage(CPresetFile::loadPreset(CString(path.c_str()), CString("k482"), loaded)), "");
    EXPECT_EQ(toStd(loaded.name), "k482:Warm");
    EXPECT_EQ(prtest::capture([&](COutputStream& s) { return loaded.write(s); }), body);
}

TEST(CPresetFileTest, EmptyBankLoadsWithItsName) {
    TempFolder dir;
    Bytes body;
    prtest::putStr(body, "Nothing yet");
    prtest::putU32(body, 0);
    writeAll(dir.file("e.cbf"), chunkBytes(body, "abnk"));
    CAudioPresetBank loaded;
    ASSERT_EQ(takeMessage(CPresetFile::loadBank(CString(dir.file("e.cbf").c_str()), CString("k482"), loaded)), "");
    EXPECT_EQ(toStd(loaded.name), "Nothing yet");
    EXPECT_EQ(loaded.presetCount(), 0);
}

// Every refused bank file leaves the target bank as it was.
TEST(CPresetFileTest, RefusedBankFilesChangeNothing) {
    CAudioPresetBank good;
    makeBank(good);
    const Bytes goodBody = bankBody(good);
    Bytes foreign;  // second preset of another registry
    {
        CAudioPresetBank b;
        makeBank(b);
        b.preset(1)->name = CString("r001:Route");
        foreign = bankBody(b);
    }
    Bytes hugeCount;  // a preset count far beyond the bytes that follow
    prtest::putStr(hugeCount, "Huge");
    prtest::putU32(hugeCount, 0x7FFFFFFF);
    Bytes longName;  // a name length beyond the bytes that follow
    prtest::putU32(longName, 0x7FFFFFF0);
    const Bytes chunk = chunkBytes(goodBody, "abnk");
    const struct {
        const char* what;
        Bytes file;
        bool create;
    } cases[] = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"not a chunk", prtest::pattern(64, 1), true},
        {"preset chunk", chunkBytes(goodBody, "aprs"), true},
        {"cut short", Bytes(chunk.begin(), chunk.end() - 9), true},
        {"foreign preset", chunkBytes(foreign, "abnk"), true},
        {"huge count", chunkBytes(hugeCount, "abnk"), true},
        {"long name", chunkBytes(longName, "abnk"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string path = dir.file("b.cbf");
        if (c.create) writeAll(path, c.file);
        CAudioPresetBank target;
        makeBank(target);
        const Bytes before = bankBody(target);
        EXPECT_NE(takeMessage(CPresetFile::loadBank(CString(path.c_str()), CString("k482"), target)), "");
        EXPECT_EQ(bankBody(target), before);
    }
}

TEST(CPresetFileTest, RefusedPresetFilesChangeNothing) {
    CAudioPreset foreign;
    fillPreset(foreign, "r001:Route", 2);
    CAudioPreset plain;
    fillPreset(plain, "k482:Plain", 2);
    const Bytes plainBody = prtest::capture([&](COutputStream& s) { return plain.write(s); });
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"foreign type", chunkBytes(prtest::capture([&](COutputStream& s) { return foreign.write(s); }), "aprs")},
        {"bank chunk", chunkBytes(plainBody, "abnk")},
        {"garbage", prtest::pattern(30, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        writeAll(dir.file("p.cpf"), c.file);
        CAudioPreset target;
        fillPreset(target, "k482:Keep", 4);
        EXPECT_NE(takeMessage(CPresetFile::loadPreset(CString(dir.file("p.cpf").c_str()), CString("k482"), target)), "");
        EXPECT_EQ(toStd(target.name), "k482:Keep");
    }
}

// Not on Windows, which has no per-process limit on file sizes to make a write fail part-way.
#if !defined(_WIN32)
// Limits the size of files this process may write for the scope (root ignores permissions,
// not this limit); the signal is ignored so that the write fails with an error instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(CPresetFileTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder dir;
    const std::string path = dir.file("keep.cbf");
    const Bytes old = prtest::pattern(20, 42);
    writeAll(path, old);
    CAudioPresetBank bank;
    makeBank(bank);
    CError* err;
    {
        FileSizeLimit limit(16);
        err = CPresetFile::saveBank(CString(path.c_str()), bank);
    }
    EXPECT_NE(takeMessage(err), "");
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"keep.cbf"});
}
#endif

TEST(CPresetFileTest, SaveIntoMissingFolderOrOverFolderFails) {
    TempFolder dir;
    ASSERT_EQ(platform::createDirectory(dir.file("sub")), 0);
    CAudioPreset preset;
    fillPreset(preset, "k482:Warm", 5);
    for (const std::string& path : {dir.file("none/x.cpf"), dir.file("sub")}) {
        SCOPED_TRACE(path);
        EXPECT_NE(takeMessage(CPresetFile::savePreset(CString(path.c_str()), preset)), "");
    }
    EXPECT_TRUE(platform::isDirectory(dir.file("sub")));
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"sub"});
    EXPECT_TRUE(folderNames(dir.file("sub")).empty());
}

}  // namespace
}  // namespace cpresetfiletest
}  // namespace qel
