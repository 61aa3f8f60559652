// Audio environment defaults and the MIDI controller table read from the stored "ccmap" item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioCCTable.h"
#include "Sources/Core/CApplicationData.h"
#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CCompressedChunk.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "tests/Audio/ParamCollectorTestUtil.h"
#include "tests/Core/StreamTestUtil.h"
#include "tests/Support/TempAppDataFolders.h"

namespace qel {
namespace {

using namespace paramtest;

TEST(CAudioEnvTest, StartsInactiveAtDefaultsAndReadsVizFps) {
    Instance inst;
    EXPECT_FALSE(inst.env->isActive);
    EXPECT_DOUBLE_EQ(inst.env->sampleRate, 44100.0);
    EXPECT_EQ(inst.env->blockSize, 512u);
    EXPECT_EQ(inst.env->latency, 0u);
    EXPECT_DOUBLE_EQ(inst.env->runningTime, 0.0);
    EXPECT_DOUBLE_EQ(inst.env->vizFps, 30.0);
}

// The item's bytes: count, then (controller, name) pairs.
CByteBuffer ccmap(int32_t count, const std::vector<std::pair<uint32_t, const char*>>& entries,
                  int32_t cutBytes = 0) {
    CMemoryWriteBuffer w;
    EXPECT_EQ(w.writeInt32(count), nullptr);
    for (const auto& [controller, name] : entries) {
        EXPECT_EQ(w.writeInt32(static_cast<int32_t>(controller)), nullptr);
        EXPECT_EQ(w.writeString(CString(name)), nullptr);
    }
    CByteBuffer out;
    w.getData(out, true);
    if (cutBytes > 0) {
        CByteBuffer cut;
        cut.assign(out.getData(), out.getLength() - cutBytes);
        return cut;
    }
    return out;
}

struct CCTableFixture : ::testing::Test {
    CCTableFixture() {
        table = static_cast<CAudioCCTable*>(CAudioCCTable::create(paramtest::table()));
        objtest::linkChild(inst.root, "cctable", table);
    }
    CAudioParam* param(const char* name) { return inst.collector->acquireParam(CString(name)); }
    Instance inst;
    CAudioCCTable* table = nullptr;
};

TEST_F(CCTableFixture, AssignmentsResolveThroughTheCollector) {
    EXPECT_EQ(table->loadTable(ccmap(2, {{7, "plugin.gain"}, {127, "plugin.freq"}})), nullptr);
    EXPECT_EQ(table->controllerParams[7], param("plugin.gain"));
    EXPECT_EQ(table->controllerParams[127], param("plugin.freq"));
    EXPECT_EQ(table->controllerParams[0], nullptr);
}

// Controller numbers outside 0..127 (also ones whose top bit is set, negative as int32) are
// ignored; the assignments around them still count.
TEST_F(CCTableFixture, OutOfRangeControllerNumbersAreIgnored) {
    EXPECT_EQ(table->loadTable(ccmap(4, {{128, "plugin.a"},
                                         {0xFFFFFFFFu, "plugin.b"},
                                         {1000000u, "plugin.c"},
                                         {5, "plugin.d"}})),
              nullptr);
    for (int32_t i = 0; i < CAudioCCTable::kControllerCount; ++i) {
        if (i == 5) {
            EXPECT_EQ(table->controllerParams[i], param("plugin.d"));
        } else {
            EXPECT_EQ(table->controllerParams[i], nullptr) << i;
        }
    }
}

TEST_F(CCTableFixture, EmptyZeroNegativeAndTruncatedItems) {
    EXPECT_EQ(table->loadTable(CByteBuffer()), nullptr);
    EXPECT_EQ(table->loadTable(ccmap(0, {{3, "plugin.x"}})), nullptr);
    EXPECT_EQ(table->controllerParams[3], nullptr);
    EXPECT_EQ(table->loadTable(ccmap(-4, {{3, "plugin.x"}})), nullptr);
    EXPECT_EQ(table->controllerParams[3], nullptr);

    // More announced than present: the first entry stays, the read error is returned.
    CError* err = table->loadTable(ccmap(3, {{1, "plugin.one"}, {2, "plugin.two"}}, 2));
    ASSERT_NE(err, nullptr);
    CError::destroy(err);
    EXPECT_EQ(table->controllerParams[1], param("plugin.one"));
    EXPECT_EQ(table->controllerParams[2], nullptr);

    // Reloading clears the previous entries.
    EXPECT_EQ(table->loadTable(ccmap(1, {{9, "plugin.nine"}})), nullptr);
    EXPECT_EQ(table->controllerParams[1], nullptr);
}

// Through the product store: a damaged stored item never fails the table's initChilds.
TEST_F(CCTableFixture, InitChildsReadsTheStoredItemAndNeverFails) {
    test::TempAppDataFolders folders;
    EXPECT_EQ(table->initChilds(), nullptr);  // no item: every entry null
    for (CAudioParam* entry : table->controllerParams) EXPECT_EQ(entry, nullptr);

    g_localData.writeValue(CString("ccmap"), ccmap(2, {{200, "plugin.bad"}, {64, "plugin.sustain"}}),
                           nullptr, chunkId("adat"));
    auto* second = static_cast<CAudioCCTable*>(CAudioCCTable::create(paramtest::table()));
    objtest::linkChild(inst.root, "cctable#1", second);
    EXPECT_EQ(second->initChilds(), nullptr);
    EXPECT_EQ(second->controllerParams[64], param("plugin.sustain"));
}

}  // namespace
}  // namespace qel
