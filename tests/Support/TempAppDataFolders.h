// Test support: scoped environment variables and temporary application-data folders for the stores.
#pragma once

#include <string>

#include "Sources/Core/CApplicationData.h"
#if defined(_WIN32)
#include "Platform/Win32/Win32Testing.h"
#endif
#include "tests/Support/ScopedEnv.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel::test {

// A fresh temporary folder for the application data of one test: XDG_DATA_HOME names
// <root>/user and XDG_DATA_DIRS <root>/common, followed by moreDataDirs (a ":" list) when given.
// On Windows, whose shell folders no variable moves, the Win32 backend takes the two folders in
// place of its own instead (moreDataDirs has no meaning there). Both process-wide stores forget
// their folders and cache once the folders are set and again before they are put back, so no
// test sees another's items.
class TempAppDataFolders {
public:
#if defined(_WIN32)
    explicit TempAppDataFolders(const std::string& = std::string()) {
        platform::win32::setDataFoldersForTesting(userPath(), commonPath());
        resetStores();
    }
    ~TempAppDataFolders() {
        platform::win32::setDataFoldersForTesting({}, {});
        resetStores();
    }
#else
    explicit TempAppDataFolders(const std::string& moreDataDirs = std::string())
        : m_home("XDG_DATA_HOME", userPath()),
          m_dirs("XDG_DATA_DIRS",
                 moreDataDirs.empty() ? commonPath() : commonPath() + ":" + moreDataDirs) {
        resetStores();
    }
    ~TempAppDataFolders() { resetStores(); }
#endif
    TempAppDataFolders(const TempAppDataFolders&) = delete;
    TempAppDataFolders& operator=(const TempAppDataFolders&) = delete;

    // The user folder moved to path for the rest of the test (the common one stays).
    void moveUserFolder(const std::string& path) {
#if defined(_WIN32)
        platform::win32::setDataFoldersForTesting(path, commonPath());
#else
        ScopedEnv::put("XDG_DATA_HOME", path.c_str());  // m_home puts the old value back
#endif
    }

    const std::string& path() const { return m_root.path(); }
    std::string userPath() const { return m_root.path() + "/user"; }
    std::string commonPath() const { return m_root.path() + "/common"; }

    static void resetStores() {
        g_localData.resetForTesting();
        g_globalData.resetForTesting();
    }

private:
    TempFolder m_root;
#if !defined(_WIN32)
    ScopedEnv m_home;
    ScopedEnv m_dirs;
#endif
};

}  // namespace qel::test
