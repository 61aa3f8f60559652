// Tests of the tests' own folders: absolute whatever TMPDIR holds, never the user's data.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "Platform/Platform.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "StreamTestUtil.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Support/TempAppDataFolders.h"
#include "tests/Support/TestTempRoot.h"

// TMPDIR and the XDG folders are the Linux platform's: on Windows the temporary folder and the
// stores' folders come from the system (TEMP, the shell), which these cases do not move.
#if !defined(_WIN32)
namespace qel {
namespace testfolderstest {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempAppDataFolders;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Every file below folder, as paths from it.
std::string filesBelow(const fs::path& folder) {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) out += fs::relative(it->path(), folder).generic_string() + "\n";
    }
    return out;
}

// A private working folder holding the user's home, which a test's stores must never reach,
// with TMPDIR set to tmpdir for the test (TEST_TMPDIR, which GoogleTest reads first, unset).
class TestFoldersTest : public ::testing::Test {
protected:
    void useTmpDir(const char* tmpdir) {
        m_oldWorking = fs::current_path();
        fs::create_directories(home());
        fs::current_path(m_base.path());
        m_home.emplace("HOME", home().string());
        m_testTmp.emplace("TEST_TMPDIR", nullptr);
        m_tmp.emplace("TMPDIR", tmpdir);
    }
    void TearDown() override {
        m_tmp.reset();
        m_testTmp.reset();
        m_home.reset();
        if (!m_oldWorking.empty()) fs::current_path(m_oldWorking);
        TempAppDataFolders::resetStores();
    }
    fs::path base() const { return fs::path(m_base.path()); }
    fs::path home() const { return base() / "home"; }

    // Writes an item through the process's local store, as the code under test does.
    static bool writeItem() {
        CByteBuffer bytes;
        bytes.assign("1", 1);
        return g_localData.writeValue(CString("test-folders-item"), bytes, nullptr, chunkId("adat"));
    }

private:
    test::TempFolder m_base;
    fs::path m_oldWorking;
    std::optional<ScopedEnv> m_home, m_testTmp, m_tmp;
};

TEST_F(TestFoldersTest, ARelativeTmpDirGivesAbsoluteFoldersBelowIt) {
    useTmpDir("relative-tmp");
    const std::string expected = (base() / "relative-tmp").generic_string() + "/";
    EXPECT_EQ(test::testTempRootText(), expected);
    {
        test::TempFolder folder;
        EXPECT_TRUE(startsWith(folder.path(), expected)) << folder.path();
        EXPECT_TRUE(fs::is_directory(folder.path()));
    }
    {
        TempAppDataFolders folders;
        EXPECT_TRUE(startsWith(folders.userPath(), expected)) << folders.userPath();
        EXPECT_EQ(platform::userDataFolder(), folders.userPath() + "/");
        EXPECT_TRUE(writeItem());
        EXPECT_NE(filesBelow(folders.userPath()).find("test-folders-item"), std::string::npos);
    }
    EXPECT_EQ(filesBelow(home()), "");
}

TEST_F(TestFoldersTest, AFolderThatCannotBeMadeFailsTheTestAndReachesNoUserData) {
    // A file where the temporary folder should be: nothing can be made below it.
    { std::ofstream(base() / "not-a-folder") << "x"; }
    useTmpDir("not-a-folder");
    EXPECT_NONFATAL_FAILURE(
        {
            TempAppDataFolders folders;
            EXPECT_TRUE(startsWith(platform::userDataFolder(), folders.userPath())) << platform::userDataFolder();
            writeItem();
        },
        "cannot make the test's folder");
    EXPECT_EQ(filesBelow(home()), "");
}

}  // namespace
}  // namespace testfolderstest
}  // namespace qel
#endif
