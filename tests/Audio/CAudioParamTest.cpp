// Runtime parameter: group extension, definitions, resets, value blocks, string elements and dependents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Core/CByteBuffer.h"
#include "Sources/Core/CMemoryWriteBuffer.h"
#include "tests/Audio/ParamCollectorTestUtil.h"

namespace qel {
namespace caudioparamtest {
namespace {

using namespace paramtest;

std::vector<double> group(const CAudioParamStorage& s, int32_t g) {
    std::vector<double> out;
    for (int32_t e = 0; e < s.elementCount(g); ++e) out.push_back(s.groupValues(g)[e]);
    return out;
}

struct ParamFixture : ::testing::Test {
    ParamFixture() {
        p = inst.collector->acquireParam(CString("plugin.eq.freq"));
        p->setDef(numericInfo("plugin.eq.freq", {{10, 20, 30}, {1, 2}}), nullptr, kImmediate);
    }
    void set(int32_t g, int32_t e, std::vector<double> v, bool truncate = false) {
        Change change(g, e, std::move(v), truncate);
        p->setValues(change.of(p), nullptr, kQueued);
    }
    // A value block: the name, then a storage data set of one numeric group.
    static CByteBuffer block(const std::vector<double>& values) {
        CMemoryWriteBuffer w;
        EXPECT_EQ(w.writeString(CString("freq")), nullptr);
        for (int32_t v : {1, 1, 0, 1, static_cast<int32_t>(values.size())}) {
            EXPECT_EQ(w.writeInt32(v), nullptr);
        }
        for (double v : values) EXPECT_EQ(w.writeDouble(v), nullptr);
        CByteBuffer out;
        w.getData(out, true);
        return out;
    }
    Instance inst;
    CAudioParam* p = nullptr;
};

TEST_F(ParamFixture, DefinitionLaysOutValuesAndCountsVersions) {
    EXPECT_TRUE(p->info.isDefined);
    EXPECT_EQ(p->info.format.defVersion, 1);
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(group(p->currentValues, 1), (std::vector<double>{1, 2}));
    EXPECT_EQ(group(p->defaultValues, 1), (std::vector<double>{1, 2}));

    set(0, 0, {99});
    p->setDef(numericInfo("plugin.eq.freq", {{5}}), nullptr, kImmediate);  // same shape
    EXPECT_EQ(p->info.format.defVersion, 1);
    EXPECT_EQ(p->currentValues.elementCount(0), 3);

    CAudioParamInfo other = numericInfo("plugin.eq.other", {{5}});
    p->setDef(other, nullptr, kImmediate);
    EXPECT_EQ(p->info.format.defVersion, 2);
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{5}));
    EXPECT_EQ(p->currentValues.groupCount(), 1);
}

// A change that starts past the group's end becomes one change from the end, the gap taking
// element defaults (default 0 past the defaults' end).
TEST_F(ParamFixture, ChangesPastTheEndExtendTheGroup) {
    set(1, 4, {7});
    EXPECT_EQ(group(p->currentValues, 1), (std::vector<double>{1, 2, 30, 10, 7}));
    set(3, 1, {8});  // groups 2 and 3 created
    EXPECT_EQ(p->currentValues.groupCount(), 4);
    EXPECT_EQ(group(p->currentValues, 3), (std::vector<double>{10, 8}));
}

// Changes beyond what a parameter can hold leave it alone: no group or element is created for
// them and nothing is sized by their indexes.
TEST_F(ParamFixture, ChangesBeyondTheHolderLimitsChangeNothing) {
    set(INT32_MAX, 0, {});
    set(10000000, 0, {7});
    set(0, 0x7FFFFFFE, {7});
    set(1, kParamMaxGroupValues + 1, {});
    EXPECT_EQ(p->currentValues.groupCount(), 2);
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(group(p->currentValues, 1), (std::vector<double>{1, 2}));
}

TEST_F(ParamFixture, ResetsToDefaultsAndElementDefaults) {
    set(0, 0, {1, 1, 1, 1});
    set(2, 0, {5});
    p->resetToDefaults(7, -1, nullptr, kQueued, false);  // no group 7: nothing
    EXPECT_EQ(p->currentValues.elementCount(0), 4);
    p->resetToDefaults(-1, -1, nullptr, kQueued, false);
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(group(p->currentValues, 1), (std::vector<double>{1, 2}));
    EXPECT_EQ(p->currentValues.elementCount(2), 0);  // the defaults have no group 2

    set(0, 0, {0, 0, 0});
    p->resetToElementDefaults(0, 1, false, nullptr, kQueued);
    p->resetToElementDefaults(0, 5, false, nullptr, kQueued);  // past the defaults: default 0
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{0, 20, 0, 10, 10, 10}));
}

TEST_F(ParamFixture, ValueBlocksRoundTripAndWholeSetLoadsCheckTheElement) {
    set(0, 0, {3, 4}, true);
    CByteBuffer saved;
    p->saveElements(saved, nullptr, 0, 9);  // "plugin.eq" + "." dropped
    set(0, 0, {0}, true);
    EXPECT_EQ(p->loadElements(saved, nullptr, false, kQueued, 0, -1, false), nullptr);
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{3, 4}));

    // Whole set with element 4 while the defaults hold 3: logged, nothing changes.
    EXPECT_EQ(p->loadElements(block({6}), nullptr, false, kQueued, 9999, 4, false), nullptr);
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{3, 4}));
    // With element 3: the three defaults followed by the loaded value.
    EXPECT_EQ(p->loadElements(block({6}), nullptr, false, kQueued, 9999, 3, false), nullptr);
    EXPECT_EQ(group(p->currentValues, 0), (std::vector<double>{10, 20, 30, 6}));
    EXPECT_EQ(p->currentValues.defaultElementCount(), 4);

    // An empty group 0 resets the addressed element instead; limits clamp loaded values.
    EXPECT_EQ(p->loadElements(block({}), nullptr, false, kQueued, 0, 1, false), nullptr);
    EXPECT_DOUBLE_EQ(valueOf(p->currentValues, 0, 1), 20.0);
    EXPECT_EQ(p->loadElements(block({5000}), nullptr, false, kQueued, 0, 0, false), nullptr);
    EXPECT_DOUBLE_EQ(valueOf(p->currentValues, 0, 0), 1000.0);

    CByteBuffer bad;
    bad.assign("\x02\x00", 2);
    CError* err = p->loadElements(bad, nullptr, false, kQueued, 0, 0, false);
    EXPECT_NE(err, nullptr);
    CError::destroy(err);
}

TEST(CAudioParamTest, StringElementsAndDependentsReadingUser) {
    Instance inst;
    CAudioParam* edited = inst.collector->acquireParam(CString("plugin.spectrum.slope"));
    edited->setDef(numericInfo("plugin.spectrum.slope", {{0}}), nullptr, kImmediate);
    CAudioParam* mode = inst.collector->acquireParam(CString("plugin.spectrum.mode-name"));
    mode->setDef(stringInfo("plugin.spectrum.mode-name", {"Default"}), nullptr, kImmediate);
    EXPECT_EQ(std::string(mode->getElementString(0, 0).narrowData()), "Default");
    EXPECT_EQ(std::string(mode->getElementString(5, 0).narrowData()), "Default");  // default
    EXPECT_TRUE(edited->getElementString(0, 0).isEmpty());  // numeric

    edited->dependents.add(mode);
    Process audio;
    audio.bind(inst.collector, mode);
    audio.drain();
    inst.env->isActive = true;

    mode->setElementString(0, 0, CString("user"), nullptr, nullptr, nullptr);
    edited->setDependentsUser(0, nullptr);
    EXPECT_EQ(std::string(mode->getElementString(0, 0).narrowData()), "User");
    edited->setDependentsUser(0, nullptr);  // already "User": no further change
    inst.collector->applyPendingChanges(0.0);
    EXPECT_EQ(audio.drain().size(), 2u);
    EXPECT_EQ(std::string(audio.storage.items()
                              .getString(CAudioParamData::keyOf(audio.value(0, 0)))
                              .narrowData()),
              "User");
}

}  // namespace
}  // namespace caudioparamtest
}  // namespace qel
