// Test support: scoped environment variables and temporary application-data folders for the stores.
#pragma once

#include <string>

#include "Sources/Core/CApplicationData.h"
#include "tests/Support/ScopedEnv.h"
#include "tests/Core/StreamTestUtil.h"

namespace qel::test {

// A fresh temporary folder for the application data of one test: XDG_DATA_HOME names
// <root>/user and XDG_DATA_DIRS <root>/common, followed by moreDataDirs (a ":" list) when given.
// Both process-wide stores forget their folders and cache once the variables are set and again
// before they are put back, so no test sees another's items.
class TempAppDataFolders {
public:
    explicit TempAppDataFolders(const std::string& moreDataDirs = std::string())
        : m_home("XDG_DATA_HOME", userPath()),
          m_dirs("XDG_DATA_DIRS",
                 moreDataDirs.empty() ? commonPath() : commonPath() + ":" + moreDataDirs) {
        resetStores();
    }
    ~TempAppDataFolders() { resetStores(); }
    TempAppDataFolders(const TempAppDataFolders&) = delete;
    TempAppDataFolders& operator=(const TempAppDataFolders&) = delete;

    const std::string& path() const { return m_root.path(); }
    std::string userPath() const { return m_root.path() + "/user"; }
    std::string commonPath() const { return m_root.path() + "/common"; }

    static void resetStores() {
        g_localData.resetForTesting();
        g_globalData.resetForTesting();
    }

private:
    TempFolder m_root;
    ScopedEnv m_home;
    ScopedEnv m_dirs;
};

}  // namespace qel::test
