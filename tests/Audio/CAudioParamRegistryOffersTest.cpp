// Registry membership offers, value capture into presets and banks, resets and mode selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamPendingList.h"
#include "tests/Audio/PresetTestUtil.h"
#include "tests/Audio/RegistryTestUtil.h"

namespace qel {
namespace caudioparamregistryofferstest {
namespace {

using namespace regtest;
using objtest::str;

// ---- Offers -----------------------------------------------------------------------------------

// Registries without definitions or banks: only the offer order is looked at.
class OfferTest : public ::testing::Test {
protected:
    // Creates a registry under the root and takes it through init and initChilds. Attributes have
    // to be in place before init. Flags are set only when asked for, so a registry that is not
    // enumerated or not master simply lacks the attribute.
    CAudioParamRegistry* add(const char* name, const char* hierarchy, bool enumerated,
                             bool isMaster = false, const char* presetNameParam = nullptr) {
        auto* registry =
            static_cast<CAudioParamRegistry*>(CAudioParamRegistry::create(paramtest::table()));
        objtest::linkChild(inst.root, name, registry);
        CError::destroy(registry->setAttribute("param-collector", "^param-collector", false));
        CError::destroy(registry->setAttribute("hierarchy", hierarchy, false));
        CError::destroy(registry->setAttribute("id", "TEST", false));
        if (enumerated) CError::destroy(registry->setAttribute("is-enumerated", "true", false));
        if (isMaster) CError::destroy(registry->setAttribute("is-master", "true", false));
        if (presetNameParam != nullptr) {
            CError::destroy(registry->setAttribute("preset-name-param", presetNameParam, false));
        }
        EXPECT_EQ(objtest::takeMessage(registry->init()), "<no error>");
        EXPECT_EQ(objtest::takeMessage(registry->initChilds()), "<no error>");
        return registry;
    }
    // The relative names of the registry's members, in key order.
    static std::vector<std::string> members(CAudioParamRegistry* registry) {
        // The lock is held over both the flush and the walk. Without the flush, parameters that
        // were offered but are still queued would be missing from the list.
        platform::ScopedLock guard(registry->paramsLock);
        registry->flushPendingParams();
        std::vector<std::string> names;
        for (auto* n = registry->params.first(); n != nullptr; n = registry->params.next(n)) {
            names.push_back(str(n->key));
        }
        return names;
    }
    // Counts the queue as it stands, without flushing, so a repeated offer shows up twice. A
    // registry with no queue yet counts as 0.
    static int32_t pendingCount(CAudioParamRegistry* registry) {
        platform::ScopedLock guard(registry->pendingLock);
        return registry->pendingParams != nullptr ? registry->pendingParams->count() : 0;
    }

    // Declared before inst, so the guard is set up first and torn down last, after the whole
    // instance is gone.
    objtest::SharedRootGuard sharedGuard;
    paramtest::Instance inst;
};

// "plugin.mod.modes.sub.b" fits both enumerated registries and the master; sub has the longest
// hierarchy and takes it alone. "plugin.mod.io.route" fits no enumerated registry, so master and
// io both list it.
TEST_F(OfferTest, EnumeratedLongestFirstAcceptsAloneElseEveryMatchingRegistry) {
    CAudioParamRegistry* master = add("master", "plugin.mod", false, true);
    CAudioParamRegistry* io = add("io", "plugin.mod.io", false);
    CAudioParamRegistry* modes = add("modes", "plugin.mod.modes", true);
    CAudioParamRegistry* sub = add("sub", "plugin.mod.modes.sub", true);
    // The last four names must end up nowhere: two leave nothing after the hierarchy,
    // "plugin.modX.c" only shares its first letters, and "other.mod.d" does not match at all.
    for (const char* name : {"plugin.mod.gain", "plugin.mod.io.route", "plugin.mod.modes.a",
                             "plugin.mod.modes.sub.b", "plugin.mod", "plugin.mod.",
                             "plugin.modX.c", "other.mod.d"}) {
        inst.collector->acquireParam(CString(name));
    }
    inst.collector->start();
    // Acquired after the start: offered on creation.
    inst.collector->acquireParam(CString("plugin.mod.io.late"));

    // The order is by key, not by arrival: io.late was acquired last but comes before io.route.
    EXPECT_EQ(members(master),
              (std::vector<std::string>{"gain", "io.late", "io.route"}));
    EXPECT_EQ(members(io), (std::vector<std::string>{"late", "route"}));
    EXPECT_EQ(members(modes), (std::vector<std::string>{"a"}));
    EXPECT_EQ(members(sub), (std::vector<std::string>{"b"}));
}

TEST_F(OfferTest, RepeatedOfferQueuesTwiceButListsTheNameParameterOnce) {
    CAudioParamRegistry* spectrum =
        add("spectrum", "plugin.mod.spectrum", false, false, "plugin.mod.spectrum.mode-name");
    CAudioParamRegistry* master =
        add("master", "plugin.mod", false, true, "plugin.mod.preset-name");
    CAudioParamRegistry* modes =
        add("modes", "plugin.mod.modes", true, false, "plugin.mod.modes.mode-name");
    CAudioParam* nameParam = inst.collector->acquireParam(CString("plugin.mod.spectrum.mode-name"));
    CAudioParam* p = inst.collector->acquireParam(CString("plugin.mod.spectrum.p"));
    CAudioParam* m = inst.collector->acquireParam(CString("plugin.mod.modes.m"));
    // Taken as a starting point so that the later check covers the two offers alone, whatever was
    // queued by acquiring the parameters.
    const int32_t before = pendingCount(spectrum);

    // Offers pass the collector's key, which lives as long as the parameter.
    const CString& name = *p->name;
    EXPECT_TRUE(spectrum->offerParam(name, p));
    EXPECT_TRUE(spectrum->offerParam(name, p));
    // The queue does not filter repeats; they collapse when it is flushed into the members, where
    // p appears once. The dependents list does filter them, hence a count of 1 after two offers.
    EXPECT_EQ(pendingCount(spectrum), before + 2);
    ASSERT_EQ(p->dependents.count(), 1);
    EXPECT_EQ(p->dependents[0], nameParam);
    EXPECT_TRUE(spectrum->offerParam(*nameParam->name, nameParam));
    EXPECT_EQ(nameParam->dependents.count(), 0) << "never its own dependent";

    // Master and enumerated registries never add their name parameter.
    EXPECT_TRUE(master->offerParam(name, p));
    // The name parameter of modes is never acquired here, and m still gains no dependents from the
    // offer.
    EXPECT_TRUE(modes->offerParam(*m->name, m));
    EXPECT_EQ(p->dependents.count(), 1);
    EXPECT_EQ(m->dependents.count(), 0);
    EXPECT_EQ(members(spectrum), (std::vector<std::string>{"mode-name", "p"}));
}

// ---- Capture ----------------------------------------------------------------------------------

using RegistryCaptureTest = RegistryTree;

TEST_F(RegistryCaptureTest, StoreTakesDefinedStorableAndPersistentMembers) {
    set("gain", {12.5});
    // This member is persistent rather than storable, so the test covers both kinds.
    setText("instance-name", "Desk");
    CAudioPreset preset;
    preset.name = CString("kept");
    putEntry(preset, "stale", numericBlock({{1}}));
    // With copyName false the preset keeps its own name, but its entries are replaced as a whole:
    // "stale" is gone afterwards. The -1 stands for all groups instead of a single one.
    master->storeToPreset(preset, false, -1);

    EXPECT_EQ(str(preset.name), "kept");
    std::vector<std::string> keys;
    for (const auto& entry : preset.entries()) keys.push_back(str(entry.key));
    // Not the preset-name parameter (not storable), not the mode registry's members.
    EXPECT_EQ(keys, (std::vector<std::string>{"bands", "freq", "gain", "instance-name", "mode"}));

    // The blocks load back into the members.
    set("gain", {-3});
    setText("instance-name", "Other");
    // A null result means success. Both values were changed after the capture, so getting 12.5 and
    // "Desk" back shows that they come from the stored blocks.
    ASSERT_EQ(master->applyPreset(preset, false, true, CAudioParamApplyContext{}, -1, -1, false),
              nullptr);
    EXPECT_EQ(value("gain"), 12.5);
    EXPECT_EQ(text("instance-name"), "Desk");

    master->storeToPreset(preset, true, -1);
    EXPECT_EQ(str(preset.name), "k482:P0") << "copyName takes the current program's name";
}

TEST_F(RegistryCaptureTest, StoreOfOneGroupSkipsMembersWithoutIt) {
    set("bands", {7, 8}, 0);
    set("bands", {9}, 1);
    set("bands", {11, 12, 13}, 2);
    CAudioPreset preset;
    // Group 2 is {11, 12, 13}; the sizes 2, 1 and 3 differ so that a mix-up of groups would show
    // in the element count.
    master->storeToPreset(preset, false, 2);
    std::vector<std::string> keys;
    for (const auto& entry : preset.entries()) keys.push_back(str(entry.key));
    EXPECT_EQ(keys, (std::vector<std::string>{"bands"})) << "others have one group only";

    // The block holds group 2 alone.
    set("bands", {0}, 0);
    // The target is group 0, so the block's only group lands there although it was captured from
    // group 2; the group grows from one element to three.
    ASSERT_EQ(master->applyPreset(preset, false, false, CAudioParamApplyContext{}, 0, -1, false),
              nullptr);
    EXPECT_EQ(elementCount("bands", 0), 3);
    EXPECT_EQ(value("bands", 0, 0), 11);
    EXPECT_EQ(value("bands", 0, 2), 13);

    set("bands", {}, 2);  // group 2 without elements
    // A fresh preset is used, so an entry count of 0 means that "bands" was skipped as well, its
    // group 2 now being empty.
    CAudioPreset empty;
    master->storeToPreset(empty, false, 2);
    EXPECT_EQ(empty.entryCount(), 0);
}

TEST_F(RegistryCaptureTest, ModeRegistryStoreKeepsAnEmptyName) {
    // The keys are relative to the registry itself: "attack" here is the member the tests
    // otherwise reach as "modes.attack". Asking for the name with copyName true still leaves it
    // empty.
    CAudioPreset preset;
    modeRegistry->storeToPreset(preset, true, -1);
    EXPECT_EQ(str(preset.name), "");
    std::vector<std::string> keys;
    for (const auto& entry : preset.entries()) keys.push_back(str(entry.key));
    EXPECT_EQ(keys, (std::vector<std::string>{"attack", "release"}));
}

TEST_F(RegistryCaptureTest, BankStoreCopiesPersistentValuesIntoEveryProgram) {
    setText("instance-name", "Desk");
    set("gain", {44});
    // The values go into program 0, and the persistent blocks are then passed on to the other
    // programs. The loop below starts at 1 because program 0 is the source.
    master->storeToBankPreset(*master->sessionBank->preset(0), true);
    const CByteBuffer* own = master->sessionBank->preset(0)->findEntry(CString("instance-name"));
    ASSERT_NE(own, nullptr);
    for (int32_t i = 1; i < kFactoryCount; ++i) {
        const CAudioPreset& other = *master->sessionBank->preset(i);
        const CByteBuffer* block = other.findEntry(CString("instance-name"));
        ASSERT_NE(block, nullptr) << i;
        // The blocks are compared as raw bytes, so the copy has to be exact and not just equal in
        // value.
        EXPECT_EQ(prtest::toBytes(*block), prtest::toBytes(*own)) << i;
        // Storable values stay each program's own.
        EXPECT_NE(prtest::toBytes(*other.findEntry(CString("gain"))),
                  prtest::toBytes(*master->sessionBank->preset(0)->findEntry(CString("gain"))));
    }
}

// ---- Resets and mode selection ------------------------------------------------------------------

using RegistryModeTest = RegistryTree;

// Changes one storable and one persistent member, then resets over all groups and elements with
// -1, -1. Only the storable one may move: gain goes from 50 back to 0.
TEST_F(RegistryModeTest, ResetReturnsStorableMembersToTheirDefaults) {
    set("gain", {50});
    setText("instance-name", "Desk");
    master->resetToDefaults(CAudioParamApplyContext{}, -1, -1, false);
    // The defaults are those of the initial program (factory preset 0).
    EXPECT_EQ(value("gain"), 0);
    // freq was not touched by the test and must come out of the reset at the same default.
    EXPECT_EQ(value("freq"), 100);
    EXPECT_EQ(text("instance-name"), "Desk") << "persistent members are not reset";
}

TEST_F(RegistryModeTest, SelectorValueAppliesTheStoredModePreset) {
    // Initial program P0 selected mode 0.
    EXPECT_EQ(value("modes.attack"), 1);
    EXPECT_EQ(value("modes.release"), 200);

    // Stored mode n holds attack 100n + 1 and release 200 + n, for n from 0 to 4. 2.5 rounds to 3
    // and gives 301 and 203; 1.4 rounds to 1. -0.5 rounds to -1 and 5.0 is one past the end, so
    // both give the defaults 10 and 100. The final 0.0 follows such a reset, so its 1 and 200 must
    // come from preset 0 and cannot be left over.
    struct Case {
        double selector;
        double attack;   // expected
        double release;
    };
    // Half away from zero; outside the stored bank the mode members go back to defaults
    // (the mode registry has no initial preset: the definitions' defaults).
    for (const Case& c : {Case{2.0, 201, 202}, Case{2.5, 301, 203}, Case{4.0, 401, 204},
                          Case{-0.5, 10, 100}, Case{1.4, 101, 201}, Case{5.0, 10, 100},
                          Case{0.0, 1, 200}}) {
        set("mode", {c.selector});
        EXPECT_EQ(value("modes.attack"), c.attack) << c.selector;
        EXPECT_EQ(value("modes.release"), c.release) << c.selector;
    }
}

TEST_F(RegistryModeTest, ModePresetJoinsTheMasterPresetsChangeBatch) {
    // The audio side sees the selector and the mode values in the same hand-over.
    inst->collector->applyPendingChanges(0.0);
    // The preset holds the selector alone, so any mode value in the list must have been added by
    // the mode registry in response.
    CAudioPreset preset;
    fillPreset(preset, "k482:Two", {{"mode", numericBytes({{2}})}});
    CAudioParamPendingList list;
    // The context carries the list, and the nested application of the mode preset has to use the
    // same one for its changes to join the batch.
    const CAudioParamApplyContext context{nullptr, &list, false, 0.0};
    ASSERT_EQ(master->applyPreset(preset, false, false, context, -1, -1, false), nullptr);
    // The current value changes at once; the list only holds what is still to be handed over.
    EXPECT_EQ(value("modes.attack"), 201);

    std::vector<std::string> names;
    for (const auto* node = list.head(); node != nullptr; node = node->next) {
        // The listener of each record in this list is the parameter that changed, which is what
        // makes the cast valid.
        names.push_back(str(static_cast<const CAudioParam*>(node->record->listener)->getName()));
    }
    // Looks for a name anywhere in the list, so the order of the records is left open.
    auto has = [&](const char* n) {
        return std::find(names.begin(), names.end(), std::string(n)) != names.end();
    };
    EXPECT_TRUE(has("plugin.modMain.mode"));
    EXPECT_TRUE(has("plugin.modMain.modes.attack"));
    EXPECT_TRUE(has("plugin.modMain.modes.release"));
}

TEST_F(RegistryModeTest, ModePresetSelectedAgainFollowsTheMembersNewDefinition) {
    set("mode", {4});
    EXPECT_EQ(value("modes.attack"), 401);
    // A narrower definition of the member: the stored block, read before under the old
    // limits, is clamped to the new ones when the mode is selected again.
    CAudioParam* attack = param("modes.attack");
    CAudioParamInfo narrower;
    // Starts from a copy of the present definition so that only the name and the maximum differ.
    narrower = attack->info;
    narrower.name = CString("audio.modMain.modes.attack-narrow");
    // 300 lies between the stored attack values of mode 1 (101) and mode 4 (401), so only the
    // second one is affected.
    narrower.maxValues[0] = 300;
    attack->setDef(narrower, nullptr, CAudioParamApplyContext{});
    set("mode", {1});
    // Mode 1 is selected in between so that going back to 4 is a real change of the selector. 101
    // fits the new limit and passes unaltered.
    EXPECT_EQ(value("modes.attack"), 101);
    set("mode", {4});
    EXPECT_EQ(value("modes.attack"), 300);
    // The definition of release was not changed, so mode 4 still gives its full 204.
    EXPECT_EQ(value("modes.release"), 204);
}

TEST_F(RegistryModeTest, DamagedModePresetLeavesTheModeValues) {
    // "attack" reads; "release", applied after it in key order, is cut into its value.
    CByteBuffer& broken =
        modeRegistry->storedBank->preset(3)->findOrInsertEntry(CString("release"));
    // broken refers to the entry inside the stored bank, so this assignment damages the preset
    // itself and not a copy.
    broken = toBuffer(cutShort(numericBytes({{5}}), 4));
    set("mode", {1});
    set("mode", {3});
    // Mode 3 would give 301 and 203. Both members keep the values of mode 1, the readable "attack"
    // included: a preset is applied completely or not at all.
    EXPECT_EQ(value("modes.attack"), 101);
    EXPECT_EQ(value("modes.release"), 201);
}

TEST_F(RegistryModeTest, RegistryWithoutStoredBankIgnoresSelectorChanges) {
    delete modeRegistry->storedBank;
    // Cleared straight after the delete, as the next selector change would otherwise reach freed
    // memory.
    modeRegistry->storedBank = nullptr;
    set("mode", {2});
    set("mode", {7});
    // Without a bank nothing is applied and nothing is reset: even the out-of-range 7 leaves the
    // values of mode 0 instead of the defaults 10 and 100.
    EXPECT_EQ(value("modes.attack"), 1);
    EXPECT_EQ(value("modes.release"), 200);
}

TEST_F(RegistryModeTest, ElementSelectorsApplyOrResetTheirOwnElements) {
    // In this setting each element of the selector chooses the mode for the same element of the
    // members, instead of one value choosing for the whole set.
    modeRegistry->isElementEnum = true;
    set("modes.attack", {55, 55, 55, 55, 55, 55});
    // The element defaults: the selector's first (whole-set) change applied mode preset 0.
    const double elementDefault = *param("modes.attack")->currentValues.defaultElement(3);
    // Elements 2 .. 4 selected by one change; element 3 is out of range and resets.
    const std::vector<double> values = {1, 9, 4};
    // values[0] belongs to element first, so 1, 9 and 4 go to elements 2, 3 and 4. The change only
    // points at the vector, which has to outlive the call.
    CAudioParamChange change;
    change.group = 0;
    change.first = 2;
    change.count = 3;
    change.truncate = true;
    change.format = param("mode")->currentValues.format();
    change.values = values.data();
    // The registry is called directly, so the selector parameter itself keeps its value and only
    // the reaction is tested.
    modeRegistry->onEnumParamChanged(change, CAudioParamApplyContext{});
    EXPECT_EQ(value("modes.attack", 0, 2), 101);
    EXPECT_EQ(value("modes.attack", 0, 3), elementDefault);
    // If the default happened to be 55, the check before it could not tell a reset element from an
    // untouched one.
    EXPECT_NE(elementDefault, 55);
    EXPECT_EQ(value("modes.attack", 0, 1), 55) << "elements outside the change stay";
    EXPECT_EQ(value("modes.attack", 0, 4), 401);
    // attack started with six elements. The change ends at element 4 and asks for truncation, so
    // element 5 is dropped; truncating at element 2 or 3 would have lost the later ones.
    EXPECT_EQ(elementCount("modes.attack", 0), 5) << "only the last element truncates";
}

}  // namespace
}  // namespace caudioparamregistryofferstest
}  // namespace qel
