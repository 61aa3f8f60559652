// Tests of files, folders, the module path, XDG data folders and the clipboard store.
#include "Platform/Platform.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "tests/Support/ScopedEnv.h"

using namespace qel::platform;

namespace platformfilestest {
namespace {

// Empties a folder depth first, because removeDirectory refuses one that still has entries. The
// recursion relies on listFolder leaving out "." and "..". Results are ignored, so an entry that
// can't be removed stays behind and keeps its parent folders too.
void removeTree(const std::string& path)
{
    std::vector<FolderEntry> entries;
    // A listing that fails skips the loop. Both arms of the conditional must have type void, hence
    // the cast on removeFile's result.
    if (listFolder(path, entries) == 0)
        for (const FolderEntry& e : entries)
            e.isDirectory ? removeTree(path + "/" + e.name) : void(removeFile(path + "/" + e.name));
    removeDirectory(path);
}

// A fresh folder per test, removed afterwards.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static because the framework builds a new fixture object for each test, so a plain
        // member would start at 0 every time.
        static int counter = 0;
        // The counter keeps names apart when two tests start on one thread within the same
        // millisecond.
        m_dir = ::testing::TempDir() + "qel_platform_" + std::to_string(currentThreadId()) + "_" +
                std::to_string(monotonicMs()) + "_" + std::to_string(counter++);
        ASSERT_EQ(createDirectoryPath(m_dir), 0);
    }
    void TearDown() override { removeTree(m_dir); }

    // Creates or replaces a file under the test's folder and returns its full path. The name may
    // hold a subfolder, which must already exist. The checks don't stop the test, so the path
    // comes back even after a failure.
    std::string write(const std::string& name, const std::string& text)
    {
        File f;
        EXPECT_EQ(f.open(m_dir + "/" + name, OpenMode::Write), 0);
        EXPECT_EQ(f.write(text.data(), text.size()), 0);
        EXPECT_EQ(f.close(), 0);
        return m_dir + "/" + name;
    }
    // Makes a single read of at most 256 bytes, so longer files come back cut. A failed open gives
    // a marker text, which makes the caller's comparison fail visibly.
    static std::string readAll(const std::string& path)
    {
        File f;
        if (f.open(path, OpenMode::Read) != 0)
            return "<error>";
        std::string text(256, '\0');
        size_t got = 0;
        EXPECT_EQ(f.read(text.data(), text.size(), got), 0);
        text.resize(got);
        return text;
    }

    std::string m_dir;
};

}  // namespace

TEST_F(PlatformFiles, FailuresCarryErrno)
{
    const std::string missing = m_dir + "/missing";
    const std::string file = write("file", "x");
    File f;
    PathInfo info;
    std::vector<FolderEntry> entries;
    EXPECT_EQ(f.open(missing, OpenMode::Read), ENOENT);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.open(m_dir + "/no/such/file", OpenMode::Write), ENOENT);
    // A plain POSIX open for reading accepts a folder, so open has to detect this case itself.
    EXPECT_EQ(f.open(m_dir, OpenMode::Read), EISDIR);
    EXPECT_EQ(statPath(missing, info), ENOENT);
    EXPECT_EQ(listFolder(missing, entries), ENOENT);
    EXPECT_EQ(listFolder(file, entries), ENOTDIR);
    EXPECT_EQ(removeFile(missing), ENOENT);
    EXPECT_EQ(renameOver(missing, file), ENOENT);
    EXPECT_EQ(createDirectory(m_dir), EEXIST);
    EXPECT_EQ(createDirectory(m_dir + "/a/b"), ENOENT);
    EXPECT_EQ(createDirectoryPath(file + "/sub"), ENOTDIR);
    // An existing file in the place of the last folder is an error here, while an existing folder
    // counts as success.
    EXPECT_EQ(createDirectoryPath(file), ENOTDIR);
    EXPECT_EQ(createDirectoryPath(""), ENOENT);

    char byte = 0;
    size_t got = 0;
    int64_t position = 0;
    // The failed opens above left f closed, so each operation on it must report a bad descriptor.
    EXPECT_EQ(f.read(&byte, 1, got), EBADF);
    EXPECT_EQ(f.write(&byte, 1), EBADF);
    EXPECT_EQ(f.tell(position), EBADF);
    EXPECT_EQ(f.size(position), EBADF);
    ASSERT_EQ(f.open(file, OpenMode::Read), 0);
    EXPECT_EQ(f.write(&byte, 1), EBADF);  // opened for reading only
    EXPECT_EQ(f.seek(-5, SeekOrigin::Begin, position), EINVAL);
}

TEST_F(PlatformFiles, ReadWriteSeekAndModes)
{
    const std::string path = write("data", "hello world");
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(isDirectory(path));
    EXPECT_TRUE(isDirectory(m_dir));
    EXPECT_FALSE(fileExists(m_dir));

    File f;
    ASSERT_EQ(f.open(path, OpenMode::ReadWrite), 0);  // keeps the contents
    int64_t value = 0;
    EXPECT_EQ(f.size(value), 0);
    EXPECT_EQ(value, 11);
    // Five back from the end of 11 bytes is offset 6, the start of "world".
    EXPECT_EQ(f.seek(-5, SeekOrigin::End, value), 0);
    EXPECT_EQ(value, 6);
    // Six bytes written at offset 6 replace the last five and lengthen the file to 12.
    EXPECT_EQ(f.write("WORLD!", 6), 0);
    EXPECT_EQ(f.tell(value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(f.seek(2, SeekOrigin::Begin, value), 0);
    // The second seek adds to the first, 2 + 2 = 4, so the read below gets the 8 bytes from offset
    // 4 to the end.
    EXPECT_EQ(f.seek(2, SeekOrigin::Current, value), 0);
    char text[32] = {};
    size_t got = 0;
    EXPECT_EQ(f.read(text, sizeof(text), got), 0);  // short only at the end
    EXPECT_EQ(std::string(text, got), "o WORLD!");
    // At the end a read still succeeds; only the count of 0 tells the caller.
    EXPECT_EQ(f.read(text, sizeof(text), got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f.flush(), 0);

    // Moving hands over the open file and leaves f closed but reusable, as the open further down
    // shows.
    File moved(std::move(f));
    EXPECT_FALSE(f.isOpen());
    EXPECT_TRUE(moved.isOpen());
    EXPECT_EQ(moved.close(), 0);

    write("data", "new");  // Write truncates
    EXPECT_EQ(readAll(path), "new");
    PathInfo info;
    ASSERT_EQ(statPath(path, info), 0);
    EXPECT_TRUE(info.isRegularFile);
    EXPECT_EQ(info.size, 3);

    ASSERT_EQ(f.open(m_dir + "/created", OpenMode::ReadWrite), 0);  // created when missing
    EXPECT_TRUE(fileExists(m_dir + "/created"));
}

TEST_F(PlatformFiles, RenameOverReplacesTarget)
{
    const std::string target = write("store", "old contents");
    const std::string temp = write("store.tmp", "new");
    ASSERT_EQ(renameOver(temp, target), 0);
    EXPECT_EQ(readAll(target), "new");
    EXPECT_FALSE(fileExists(temp));
    ASSERT_EQ(removeFile(target), 0);
    EXPECT_FALSE(fileExists(target));
}

TEST_F(PlatformFiles, DirectoryPathAndListing)
{
    ASSERT_EQ(createDirectoryPath(m_dir + "/a//b/c/"), 0);
    EXPECT_TRUE(isDirectory(m_dir + "/a/b/c"));
    EXPECT_EQ(createDirectoryPath(m_dir + "/a/b/c"), 0);  // all present
    EXPECT_EQ(createDirectory(m_dir + "/a/d"), 0);
    write("a/file", "1");

    std::vector<FolderEntry> entries;
    ASSERT_EQ(listFolder(m_dir + "/a", entries), 0);
    // Sorted by name so that the checks don't depend on the order in which the file system lists
    // entries.
    std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b");
    EXPECT_TRUE(entries[0].isDirectory);
    EXPECT_EQ(entries[1].name, "d");
    EXPECT_EQ(entries[2].name, "file");
    EXPECT_FALSE(entries[2].isDirectory);
    EXPECT_EQ(removeDirectory(m_dir + "/a"), ENOTEMPTY);
}

TEST(PlatformSystem, ModulePathNamesAnExistingFile)
{
    const std::string path = modulePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(fileExists(path));
    const std::string folder = moduleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // folder is a prefix of the path.
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    // No slash after the prefix means the folder is the file's direct parent, not one higher up.
    EXPECT_EQ(path.find('/', folder.size()), std::string::npos);
}

// A library pinned through one of its addresses stays mapped after its last handle closes; an
// address in no library pins nothing.
TEST(PlatformSystem, PinnedLibraryOutlivesItsLastHandle)
{
    void* handle = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    // RTLD_NOLOAD loads nothing and returns a handle only for a library already present, but it
    // still adds a reference, which the next dlclose gives back.
    ASSERT_EQ(::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD), handle);  // one more reference
    ::dlclose(handle);
    const void* symbol = ::dlsym(handle, "zlibVersion");
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(pinLibraryOf(symbol));
    ::dlclose(handle);
    // If the pin had not held, this would return null once the last reference was gone.
    void* again = ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(again, nullptr);  // still mapped
    if (again != nullptr) ::dlclose(again);
    // A stack variable's address belongs to no loaded library.
    int local = 0;
    EXPECT_FALSE(pinLibraryOf(&local));
}

using qel::test::ScopedEnv;

TEST(PlatformSystem, XdgDataFoldersHonoured)
{
    ScopedEnv home("HOME", "/tmp/qel-home");
    {
        ScopedEnv user("XDG_DATA_HOME", "/tmp/qel-user");
        // Only the first folder of the list is used, and its trailing slash is not doubled.
        ScopedEnv common("XDG_DATA_DIRS", "/tmp/qel-common/:/usr/share");
        EXPECT_EQ(userDataFolder(), "/tmp/qel-user/");
        EXPECT_EQ(commonDataFolder(), "/tmp/qel-common/");
    }
    struct Case {
        const char* dataHome;
        const char* dataDirs;
        const char* user;
        const char* common;
    };
    // Relative entries are passed over: "relative:/opt/data" yields "/opt/data/", and a relative
    // XDG_DATA_HOME falls back to the folder under HOME.
    const Case cases[] = {
        {nullptr, nullptr, "/tmp/qel-home/.local/share/", "/usr/local/share/"},
        {"", "", "/tmp/qel-home/.local/share/", "/usr/local/share/"},
        {"relative/data", "relative:/opt/data", "/tmp/qel-home/.local/share/", "/opt/data/"},
        {"/x", ":/y/z", "/x/", "/y/z/"},
    };
    for (const Case& c : cases) {
        ScopedEnv user("XDG_DATA_HOME", c.dataHome);
        ScopedEnv common("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(userDataFolder(), c.user) << (c.dataHome ? c.dataHome : "(unset)");
        EXPECT_EQ(commonDataFolder(), c.common) << (c.dataDirs ? c.dataDirs : "(unset)");
    }
}

TEST(PlatformSystem, ClipboardStoresUtf8Text)
{
    // Covers a two-byte and a three-byte UTF-8 sequence, which must come back byte for byte.
    setClipboardText("caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(getClipboardText(), "caf\xC3\xA9 \xE2\x82\xAC");
    setClipboardText("");
    EXPECT_EQ(getClipboardText(), "");
}
}  // namespace platformfilestest
