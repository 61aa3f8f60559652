// Test support: the shared tree started with the product's factory table and the built skin.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Core/CResourceReader.h"
#include "kSkinResources.h"
#include "kSkinTestTrees.h"
#include "tests/Support/SharedTreeStartup.h"

namespace qel::test {

// One resource table: the test trees first, then every skin body (the skin is linked once from
// qel_skin instead of being embedded again).
inline const CResourceEntry* skinTestTable() {
    static const std::vector<CResourceEntry> rows = joinResourceTables({kSkinTestTrees, kSkinResources});
    return rows.data();
}

class SkinTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startup().start(kFactoryTable, skinTestTable(), kLogName); }
    static void TearDownTestSuite() { startup().stop(); }

    static SharedTreeStartup& startup() {
        static SharedTreeStartup s;
        return s;
    }
    // The debug log written so far.
    static std::string logText() {
        std::ifstream in(::testing::TempDir() + kLogName, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static constexpr const char* kLogName = "skin_tree_log.txt";
};

}  // namespace qel::test
