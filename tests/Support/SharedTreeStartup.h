// Test support: the application started as the module does it, over chosen factory rows and trees.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Sources/Core/CApplication.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Core/CResourceReader.h"

namespace qel::test {

// One start-up per suite: start() from SetUpTestSuite, stop() from TearDownTestSuite. The
// application sees only `rows` and the resources of `trees`, and logs to `logName` in the test
// temporary folder. stop() puts back the process-wide state that other suites of the binary may
// hold (shared root, resource table, factory table, log path).
class SharedTreeStartup {
public:
    void start(const CCreatorEntry* rows, const CResourceEntry* trees, const char* logName) {
        m_savedShared = sharedRoot();
        setSharedRoot(nullptr);
        m_savedResources = CResourceReader::getResourceTable();
        CApplication::resetForTesting();
        CApplication::setFactoryTable(rows);
        CResourceReader::setResourceTable(trees);
        m_logPath = ::testing::TempDir() + logName;
        setDebugLogPath(m_logPath.c_str());
        m_app = new CApplication;
        ASSERT_EQ(CApplication::init(m_app), nullptr);
    }

    void stop() {
        CApplication::finalize(m_app);
        m_app = nullptr;
        setDebugLogPath(nullptr);
        CApplication::resetForTesting();
        CApplication::setFactoryTable(nullptr);
        CResourceReader::freeResourceMap();
        CResourceReader::setResourceTable(m_savedResources);
        setSharedRoot(m_savedShared);
    }

    // The object at path below the shared root as a T; a missing object or another type fails
    // the test and gives null.
    template <class T>
    static T* find(const char* path) {
        CObject* found = sharedRoot() ? sharedRoot()->findObject(CString(path)) : nullptr;
        EXPECT_NE(found, nullptr) << path;
        T* typed = dynamic_cast<T*>(found);
        EXPECT_NE(typed, nullptr) << path;
        return typed;
    }

private:
    CApplication* m_app = nullptr;
    CObject* m_savedShared = nullptr;
    const CResourceEntry* m_savedResources = nullptr;
    std::string m_logPath;
};

}  // namespace qel::test
