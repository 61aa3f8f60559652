// Test support: the module's start-up over a resource table, run once for a suite, and its
// shut-down.
#pragma once

#include <gtest/gtest.h>

#include "Plugin/ModuleState.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CResourceReader.h"

namespace qel::test {

inline void startModule(const CResourceEntry* table) {
    setDebugLogPath(nullptr);
    CResourceReader::setResourceTable(table);
    CError* err = AppInit();
    ASSERT_EQ(err, nullptr);
}

inline void stopModule() {
    ModuleState::destroy();
    moduleStaticCleanup();
    CApplication::resetForTesting();
    CResourceReader::setResourceTable(nullptr);
    CResourceReader::freeResourceMap();
}

}  // namespace qel::test
