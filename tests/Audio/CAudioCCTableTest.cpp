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
namespace caudiocctabletest {
namespace {

using namespace paramtest;

TEST(CAudioEnvTest, StartsInactiveAtDefaultsAndReadsVizFps) {
    Instance inst;
    EXPECT_FALSE(inst.env->isActive);
    EXPECT_DOUBLE_EQ(inst.env->sampleRate, 44100.0);
    EXPECT_EQ(inst.env->blockSize, 512u);
    EXPECT_EQ(inst.env->latency, 0u);
    EXPECT_DOUBLE_EQ(inst.env->runningTime.load(), 0.0);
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
    CAudioParam* gain = param("plugin.gain");
    CAudioParam* freq = param("plugin.freq");
    EXPECT_EQ(table->loadTable(
                  ccmap(3, {{7, "plugin.gain"}, {127, "plugin.freq"}, {9, "plugin.unknown"}})),
              nullptr);
    EXPECT_EQ(table->controllerParams[7], gain);
    EXPECT_EQ(table->controllerParams[127], freq);
    EXPECT_EQ(table->controllerParams[0], nullptr);
    // A name that designates no parameter leaves its entry empty and creates none.
    EXPECT_EQ(table->controllerParams[9], nullptr);
    EXPECT_EQ(inst.collector->findParam(CString("plugin.unknown")), nullptr);
}

// A list longer than the table is read only as far as the table reaches: its surplus names are
// neither read nor looked up.
TEST_F(CCTableFixture, AtMostOneEntryPerControllerIsRead) {
    CAudioParam* last = param("plugin.last");
    std::vector<std::string> names;
    std::vector<std::pair<uint32_t, const char*>> entries;
    for (int32_t i = 0; i < 400; ++i) names.push_back("plugin.p" + std::to_string(i));
    for (int32_t i = 0; i < 400; ++i) {
        entries.push_back({static_cast<uint32_t>(i % 128), i == 127 ? "plugin.last" : names[i].c_str()});
    }
    // Count 400000, 400 entries present: the first 128 are read, nothing fails.
    EXPECT_EQ(table->loadTable(ccmap(400000, entries)), nullptr);
    EXPECT_EQ(table->controllerParams[127], last);
    for (int32_t i = 0; i < 127; ++i) EXPECT_EQ(table->controllerParams[i], nullptr) << i;
    EXPECT_EQ(inst.collector->findParam(CString("plugin.p200")), nullptr);
}

// Controller numbers outside 0..127 (also ones whose top bit is set, negative as int32) are
// ignored; the assignments around them still count.
TEST_F(CCTableFixture, OutOfRangeControllerNumbersAreIgnored) {
    CAudioParam* d = param("plugin.d");
    EXPECT_EQ(table->loadTable(ccmap(4, {{128, "plugin.a"},
                                         {0xFFFFFFFFu, "plugin.b"},
                                         {1000000u, "plugin.c"},
                                         {5, "plugin.d"}})),
              nullptr);
    for (int32_t i = 0; i < CAudioCCTable::kControllerCount; ++i) {
        if (i == 5) {
            EXPECT_EQ(table->controllerParams[i], d);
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
    CAudioParam* one = param("plugin.one");
    param("plugin.two");
    CError* err = table->loadTable(ccmap(3, {{1, "plugin.one"}, {2, "plugin.two"}}, 2));
    ASSERT_NE(err, nullptr);
    CError::destroy(err);
    EXPECT_EQ(table->controllerParams[1], one);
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

    CAudioParam* sustain = param("plugin.sustain");
    g_localData.writeValue(CString("ccmap"), ccmap(2, {{200, "plugin.bad"}, {64, "plugin.sustain"}}),
                           nullptr, chunkId("adat"));
    auto* second = static_cast<CAudioCCTable*>(CAudioCCTable::create(paramtest::table()));
    objtest::linkChild(inst.root, "cctable#1", second);
    EXPECT_EQ(second->initChilds(), nullptr);
    EXPECT_EQ(second->controllerParams[64], sustain);
}

}  // namespace
}  // namespace caudiocctabletest
}  // namespace qel
