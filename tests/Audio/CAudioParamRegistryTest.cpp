// Parameter registry: initialisation from a tree, binding, membership, definitions, applying presets, resets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Audio/Params/CParamUndoDataList.h"
#include "Sources/Core/CMemoryReader.h"
#include "tests/Audio/RegistryTreeFixture.h"

namespace qel {
namespace caudioparamregistrytest {
namespace {

using namespace regtreetest;
using objtest::str;
using V = std::vector<std::string>;

// Exercises parameter registries inside a loaded object tree: load() builds the tree, registry(),
// param() and collector() pick objects out of it, and the checks read the state that init, binding
// and preset calls leave there. Resources and stored local data sit outside the tree, so tests
// that need them write them before load(). Tests that list members or apply presets start the
// collector first. Preset entries are filled by block(), which captures a parameter's current
// values, so a test sets a value, captures it, and then changes the parameter to see what a load
// brings back.
class CAudioParamRegistryTest : public RegistryTreeFixture {};

TEST_F(CAudioParamRegistryTest, InitReadsTheAttributesAndBindsToTheCollector) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParamRegistry* master = registry(root, "param-registry");
    CAudioParamRegistry* io = registry(root, "param-registry-io");
    CAudioParamRegistry* spectrum = registry(root, "param-registry-spectrum");
    CAudioParamCollector* coll = collector(root);

    // The prefix ends in a dot, so a name such as "plugin.modMainX" does not begin with it; the
    // membership test relies on this.
    EXPECT_EQ(str(master->hierarchyPrefix), "plugin.modMain.");
    EXPECT_EQ(str(master->defNamePrefix), "");
    ASSERT_EQ(master->defNameRemaps.count(), 1);
    EXPECT_EQ(str(master->defNameRemaps[0]->from), "plugin");
    EXPECT_EQ(str(master->defNameRemaps[0]->to), "audio");
    EXPECT_TRUE(master->isMaster);
    EXPECT_FALSE(master->isEnumerated);
    EXPECT_EQ(str(master->registryId), "k482");
    EXPECT_EQ(str(master->presetNaming), "Master preset");
    EXPECT_EQ(master->collector, coll);
    // A failed cast would also give null here, so this check alone does not prove a link;
    // MasterResetAndLoadPreset asserts that the pointer is not null.
    EXPECT_EQ(master->paramUndo, dynamic_cast<CAudioParamUndo*>(root->findObject(CString("plugin.interface-base"))));
    EXPECT_EQ(spectrum->paramUndo, nullptr);  // no "param-undo": no undo link, no error
    EXPECT_EQ(master->presetNameParam, param(root, "plugin.modMain.preset-name"));
    EXPECT_EQ(master->groupNamesParam, param(root, "plugin.modMain.io-params.group-names"));
    // With no preset-name parameter there is nothing to listen to, which is why the io registry's
    // bridge has no target further down.
    EXPECT_EQ(io->presetNameParam, nullptr);

    // The factory file is missing: an empty "Factory ROM" and one session preset.
    ASSERT_NE(master->factoryBank, nullptr);
    EXPECT_EQ(str(master->factoryBank->name), "Factory ROM");
    EXPECT_EQ(master->factoryBank->presetCount(), 0);
    ASSERT_NE(master->sessionBank, nullptr);
    EXPECT_EQ(str(master->sessionBank->name), "Session Bank");
    // Asserted, not just expected, because the next check indexes preset 0.
    ASSERT_EQ(master->sessionBank->presetCount(), 1);
    EXPECT_EQ(str(master->sessionBank->preset(0)->name), "k482:Default");
    // The undo histories run parallel to the session presets: one preset gives one slot, which
    // starts out null. The next test has two presets and finds two slots.
    EXPECT_EQ(master->presetUndoHistories.count(), 1);
    EXPECT_EQ(master->presetUndoHistories[0], nullptr);
    EXPECT_EQ(master->currentPreset, 0);
    EXPECT_EQ(io->sessionBank, nullptr);
    EXPECT_EQ(io->factoryBank, nullptr);

    // Bound: the name bridge listens to the preset-name parameter, every registry registered.
    EXPECT_EQ(master->nameBridge.getTarget(), coll);
    // The collector counts bridges under the parameter's address, passed as an integer.
    EXPECT_EQ(coll->bridgeCount(reinterpret_cast<std::intptr_t>(master->presetNameParam)), 1);
    EXPECT_EQ(io->nameBridge.getTarget(), nullptr);
    // The four are the master, io, comp and spectrum registries.
    EXPECT_EQ(coll->registries.count(), 4);
    EXPECT_EQ(coll->findRegistry(CString("plugin.param-registry-io")), io);
}

// The presets come from the resource but the bank name does not: a bank called "Shipped" still
// appears as "Factory ROM" and, as the session copy, "Session Bank".
TEST_F(CAudioParamRegistryTest, FactoryBankFromTheResourceBecomesTheSessionBank) {
    CAudioPresetBank bank;
    bank.name = CString("Shipped");
    bank.addPreset()->name = CString("k482:First");
    bank.addPreset()->name = CString("k482:Second");
    // Has to come before load(), because the factory bank is read while the registry initialises.
    embed("tests/RegistryFactory.cbf", chunkBytes(bankBody(bank), chunkId("abnk")));

    CAudioParamRegistry* master = registry(load(), "param-registry");
    ASSERT_EQ(master->factoryBank->presetCount(), 2);
    EXPECT_EQ(str(master->factoryBank->name), "Factory ROM");
    ASSERT_EQ(master->sessionBank->presetCount(), 2);
    EXPECT_EQ(str(master->sessionBank->name), "Session Bank");
    EXPECT_EQ(str(master->sessionBank->preset(1)->name), "k482:Second");
    EXPECT_EQ(master->presetUndoHistories.count(), 2);
}

// Registries made by hand under a loaded instance, for the attribute rules.
struct Made {
    // Linked into the tree under "plugin"; the test that asked for it takes it out again with
    // destroyTree().
    CAudioParamRegistry* registry;
    // Text of the error returned by init(), or "<no error>" if it returned null.
    std::string message;
};

// Links the new registry into the tree before init() runs, because attributes such as
// "^param-collector" name other objects of that tree. A failed init() still returns the registry,
// so error cases have to destroy it as well.
Made makeRegistry(CObject* root, const char* name,
                  std::vector<std::pair<const char*, const char*>> attrs) {
    auto* r = static_cast<CAudioParamRegistry*>(CAudioParamRegistry::create(&baseClassTable()));
    objtest::linkChild(root->findObject(CString("plugin")), name, r);
    // Errors from setting an attribute are dropped unread; what a test sees is the message from
    // init().
    for (const auto& [key, text] : attrs) CError::destroy(r->setAttribute(key, text, false));
    return {r, objtest::takeMessage(r->init())};
}

TEST_F(CAudioParamRegistryTest, RemapAttributesAndTheirErrors) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);

    // The definition prefix counts as a remap of its own, from "" to "audio.x", and takes index 0.
    // The listed pairs follow in order, a=b at 1 and c=d at 2, which makes three. Extra blanks
    // around and between pairs create no entries.
    Made both = makeRegistry(root, "r1", {{"param-collector", "^param-collector"},
                                          {"def-name-prefix", "audio.x"},
                                          {"def-name-remap", " a=b   c=d "}});
    EXPECT_EQ(both.message, "<no error>");
    ASSERT_EQ(both.registry->defNameRemaps.count(), 3);
    EXPECT_EQ(str(both.registry->defNameRemaps[0]->from), "");
    EXPECT_EQ(str(both.registry->defNameRemaps[0]->to), "audio.x");
    EXPECT_EQ(str(both.registry->defNameRemaps[2]->from), "c");
    EXPECT_EQ(str(both.registry->defNameRemaps[2]->to), "d");
    // The stored prefix gains a trailing dot, while the remap made from the same attribute keeps
    // "audio.x" without one.
    EXPECT_EQ(str(both.registry->defNamePrefix), "audio.x.");
    EXPECT_EQ(str(both.registry->hierarchyPrefix), ".");  // empty hierarchy

    // The three faults are a second equals sign, no equals sign, and an empty left side. In the
    // first string "a=b" is valid on its own, yet the whole attribute is refused and quoted in
    // full.
    for (const char* bad : {"a=b x=y=z", "ab", "=b"}) {
        Made made = makeRegistry(root, "r2", {{"param-collector", "^param-collector"},
                                              {"def-name-remap", bad}});
        EXPECT_EQ(made.message, "Invalid remapping string '" + std::string(bad) + "' defined.");
        // Destroyed in each pass because the next one links another child under the same name,
        // "r2".
        CObject::destroyTree(made.registry);
    }

    Made noCollector = makeRegistry(root, "r3", {});
    EXPECT_EQ(noCollector.message, "Object name attribute 'param-collector' cannot be empty.");
    // The object exists but is not a collector, so this fails on the type, unlike the missing
    // attribute above.
    Made wrongCollector = makeRegistry(root, "r4", {{"param-collector", "^audio-env"}});
    EXPECT_NE(wrongCollector.message.find("incompatible type"), std::string::npos)
        << wrongCollector.message;
    for (Made* m : {&both, &noCollector, &wrongCollector}) CObject::destroyTree(m->registry);
}

TEST_F(CAudioParamRegistryTest, MembershipFollowsTheHierarchies) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    for (const char* name : {"plugin.modMain.gain", "plugin.modMain.io-params.ms-pairs",
                             "plugin.modMain.comp.ratio", "plugin.modMain.spectrum.level",
                             "plugin.modMainX", "plugin.modMain"}) {
        // The result is not needed: asking for a parameter that does not exist yet creates it.
        param(root, name);
    }
    collector(root)->start();

    // Member names are relative to the prefix, so "plugin.modMain.gain" appears as "gain". The
    // comp parameters are absent because their registry is enumerated, and "plugin.modMainX" and
    // "plugin.modMain" fall outside the dotted prefix. One parameter can belong to two registries:
    // "spectrum.level" is here and, as "level", in the spectrum registry.
    EXPECT_EQ(members(registry(root, "param-registry")),
              (V{"gain", "io-params.group-names", "io-params.ms-pairs", "preset-name",
                 "spectrum.level", "spectrum.mode-name"}));
    EXPECT_EQ(members(registry(root, "param-registry-io")), (V{"group-names", "ms-pairs"}));
    EXPECT_EQ(members(registry(root, "param-registry-comp")), (V{"mode-name", "ratio"}));
    EXPECT_EQ(members(registry(root, "param-registry-spectrum")), (V{"level", "mode-name"}));

    // A parameter created later joins at once; the spectrum registry's name parameter becomes
    // a dependent of its members, and release takes it out again.
    CAudioParam* late = param(root, "plugin.modMain.spectrum.late");
    CAudioParamRegistry* spectrum = registry(root, "param-registry-spectrum");
    EXPECT_EQ(members(spectrum), (V{"late", "level", "mode-name"}));
    // The name also falls under the master's prefix, but the count stays at one: the master does
    // not add its own name parameter as a dependent.
    ASSERT_EQ(late->dependents.count(), 1);
    EXPECT_EQ(late->dependents[0], spectrum->presetNameParam);
    spectrum->release();
    EXPECT_EQ(late->dependents.count(), 0);
    // Checks a parameter that was there before the collector started, so release has to clean up
    // both early and late members.
    EXPECT_EQ(param(root, "plugin.modMain.spectrum.level")->dependents.count(), 0);
    // Release also removes the registry from the collector, so a lookup by its full name finds
    // nothing.
    EXPECT_EQ(collector(root)->findRegistry(CString("plugin.param-registry-spectrum")), nullptr);
}

TEST_F(CAudioParamRegistryTest, DefinitionsResolveThroughTheRemaps) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParamRegistry* master = registry(root, "param-registry");
    // The last two cases fail for different reasons: "nothing" has no definition under a known
    // hierarchy, while "other.modMain.gain" ends like a defined name but does not begin with the
    // remap's "plugin".
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"plugin.modMain.gain", true},
                 {"plugin.modMain.io-params.ms-pairs", true},
                 {"plugin.modMain.nothing", false},
                 {"other.modMain.gain", false}};
    for (const Case& c : cases) {
        CAudioParam* p = param(root, c.name);
        CAudioParamLock state;
        // resolveParamDef() is called with the parameter's lock already entered and is handed the
        // state that holds it. The state is left again before the parameter is inspected.
        state.enter(p->lock, nullptr);
        EXPECT_EQ(master->resolveParamDef(p, master->defNameRemaps, &state, {}), c.found) << c.name;
        state.leave();
        EXPECT_EQ(p->info.isDefined, c.found) << c.name;
    }
    // A found definition brings its default along; later tests count on this 1.0 when they reset
    // gain.
    EXPECT_EQ(defaultValue(param(root, "plugin.modMain.gain")), 1.0);
}

// Master registry with gain = 5 in a preset: values mode, defaults mode, persistence.
TEST_F(CAudioParamRegistryTest, ApplyPresetLoadsNamedMembersAndResetsTheOthers) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParamRegistry* master = registry(root, "param-registry");
    collector(root)->start();
    CAudioParam* gain = param(root, "plugin.modMain.gain");
    CAudioParam* width = param(root, "plugin.modMain.width");
    CAudioParam* name = param(root, "plugin.modMain.instance-name");
    CAudioParam* ratio = param(root, "plugin.modMain.comp.ratio");
    CAudioPreset empty;
    // An empty preset names no member, so this resets the loaded members to their definitions'
    // defaults and gives the test a known start.
    ASSERT_EQ(master->applyPreset(empty, false, false, {}, -1, -1, false), nullptr);

    // Snapshot blocks: gain 5, instance name "Bus", ratio 8.
    CAudioPreset preset;
    setValue(gain, 5.0);
    // The entry key is the member name relative to the master's prefix. The block holds the values
    // at this moment, so later changes to gain leave it at 5.
    block(gain, preset.findOrInsertEntry(CString("gain")));
    name->setElementString(0, 0, CString("Bus"), nullptr, nullptr, nullptr);
    block(name, preset.findOrInsertEntry(CString("instance-name")));
    CAudioParamRegistry* comp = registry(root, "param-registry-comp");
    // The master skips members of the enumerated comp registry, so ratio has to be prepared
    // through its own registry before it gets a value.
    comp->applyPreset(empty, false, false, {}, -1, -1, false);
    setValue(ratio, 8.0);
    block(ratio, preset.findOrInsertEntry(CString("comp.ratio")));
    preset.findOrInsertEntry(CString("unknown-entry"));

    // Each parameter now differs from its snapshot and, where it matters, from its default, so
    // loaded, reset and untouched can be told apart: gain 0 should become 5, width 50 should
    // become 2, and ratio should stay at 3, not turn into 8.
    setValue(gain, 0.0);
    setValue(width, 50.0);
    setValue(ratio, 3.0);
    name->setElementString(0, 0, CString("Keep"), nullptr, nullptr, nullptr);
    ASSERT_EQ(master->applyPreset(preset, false, false, {}, -1, -1, false), nullptr);
    EXPECT_EQ(value(gain), 5.0);
    EXPECT_EQ(value(width), 2.0);   // not in the preset: back to its definition's default
    EXPECT_EQ(value(ratio), 3.0);   // a member of the enumerated registry: skipped
    EXPECT_EQ(str(name->getElementString(0, 0)), "Keep");  // persistent: only withPersistent
    // The unknown entry created a parameter that found no definition.
    CAudioParam* unknown = param(root, "plugin.modMain.unknown-entry");
    EXPECT_FALSE(unknown->info.isDefined);
    // The seven are gain, width, instance-name and unknown-entry from this test, plus preset-name,
    // io-params.group-names and spectrum.mode-name, which the tree already had. "comp.ratio" is
    // not counted, as it belongs to the enumerated registry.
    EXPECT_EQ(members(master).size(), 7u);

    // Same preset as before; only the third argument differs, and it lets persistent parameters be
    // loaded too.
    ASSERT_EQ(master->applyPreset(preset, false, true, {}, -1, -1, false), nullptr);
    EXPECT_EQ(str(name->getElementString(0, 0)), "Bus");

    // Defaults mode: the default values change, the current ones do not; an empty preset
    // changes nothing.
    setValue(gain, 7.0);
    // In values mode this same empty preset would have put gain back to its default.
    ASSERT_EQ(master->applyPreset(empty, true, false, {}, -1, -1, false), nullptr);
    EXPECT_EQ(value(gain), 7.0);
    ASSERT_EQ(master->applyPreset(preset, true, false, {}, -1, -1, false), nullptr);
    EXPECT_EQ(value(gain), 7.0);
    EXPECT_EQ(defaultValue(gain), 5.0);
}

TEST_F(CAudioParamRegistryTest, ApplyPresetReturnsTheFirstLoadErrorAndKeepsEarlierValues) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParamRegistry* master = registry(root, "param-registry");
    collector(root)->start();
    CAudioParam* gain = param(root, "plugin.modMain.gain");
    CAudioParam* width = param(root, "plugin.modMain.width");
    ASSERT_EQ(master->applyPreset(CAudioPreset{}, false, false, {}, -1, -1, false), nullptr);
    CAudioPreset preset;
    setValue(gain, 5.0);
    block(gain, preset.findOrInsertEntry(CString("gain")));
    const uint8_t junk[3] = {9, 9, 9};
    // Entries are applied in sorted order, so gain is already loaded when this block fails. With
    // the bad block first, the test could not show that earlier values are kept.
    preset.findOrInsertEntry(CString("width")).assign(junk, 3);  // "width" sorts after "gain"
    setValue(gain, 0.0);
    setValue(width, 50.0);

    CError* err = master->applyPreset(preset, false, false, {}, -1, -1, false);
    ASSERT_NE(err, nullptr);
    CString text;
    errorToText(err, text, true);
    EXPECT_NE(str(text).find("CAudioParamRegistry.cpp"), std::string::npos) << str(text);
    EXPECT_EQ(value(gain), 5.0);
    // Neither the junk nor the definition's default of 2 reaches width.
    EXPECT_EQ(value(width), 50.0);  // no reset of the unnamed members after a failure
}

TEST_F(CAudioParamRegistryTest, MasterResetAndLoadPreset) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParamRegistry* master = registry(root, "param-registry");
    CAudioParamRegistry* io = registry(root, "param-registry-io");
    collector(root)->start();
    CAudioParam* gain = param(root, "plugin.modMain.gain");
    CAudioPreset empty;
    ASSERT_EQ(master->applyPreset(empty, false, false, {}, -1, -1, false), nullptr);
    auto* undo = master->paramUndo;
    ASSERT_NE(undo, nullptr);

    setValue(gain, 7.0);
    io->masterReset();  // not the master: nothing
    EXPECT_EQ(value(gain), 7.0);
    master->masterReset();
    EXPECT_EQ(value(gain), 1.0);
    ASSERT_NE(undo->history, nullptr);
    // A single step after two masterReset() calls: the one on the io registry recorded nothing.
    ASSERT_EQ(undo->history->count(), 1);
    EXPECT_EQ(str(undo->history->step(0)->title), "Master reset");

    // loadPreset makes a preset the defaults (master only), and a reset returns to them.
    CAudioPreset preset;
    preset.name = CString("k482:Loud");
    // Setting the value to 9 leaves the default at 1, which is what the check after the io call
    // relies on.
    setValue(gain, 9.0);
    block(gain, preset.findOrInsertEntry(CString("gain")));
    const std::vector<uint8_t> bytes = presetBody(preset);
    CMemoryReader ioReader(bytes.data(), static_cast<int32_t>(bytes.size()));
    // A registry that is not the master returns no error although it loads nothing, so the
    // unchanged default is the real check.
    EXPECT_EQ(io->loadPreset(ioReader), nullptr);
    EXPECT_EQ(defaultValue(gain), 1.0);
    // A second reader over the same bytes, so the master starts at the beginning whether or not
    // the io call consumed anything.
    CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(master->loadPreset(reader), nullptr);
    EXPECT_EQ(defaultValue(gain), 9.0);
    setValue(gain, 3.0);
    master->masterReset();
    // The reset goes to the new default of 9, not to the definition's 1.
    EXPECT_EQ(value(gain), 9.0);

    // An unreadable body changes nothing and its error is returned.
    const uint8_t junk[2] = {1, 2};
    CMemoryReader bad(junk, 2);
    CError* err = master->loadPreset(bad);
    EXPECT_NE(err, nullptr);
    CError::destroy(err);
    EXPECT_EQ(defaultValue(gain), 9.0);
}

TEST_F(CAudioParamRegistryTest, StoredDefaultPresetReplacesSessionPresetZero) {
    CAudioPreset stored;
    stored.name = CString("k482:Mine");
    // The block's content does not matter here; the test only checks that the entry arrives in the
    // session bank.
    stored.findOrInsertEntry(CString("gain")).assign("x", 1);
    CByteBuffer body;
    toBuffer(body, presetBody(stored));
    // Written before load(), because the session bank is built while the registry initialises.
    g_localData.writeValue(CString("default-preset"), body, nullptr, chunkId("aprs"));
    CAudioParamRegistry* master = registry(load(), "param-registry");
    ASSERT_EQ(master->sessionBank->presetCount(), 1);
    EXPECT_EQ(str(master->sessionBank->preset(0)->name), "k482:Mine");
    EXPECT_EQ(master->sessionBank->preset(0)->entryCount(), 1);

    // A stored item that is not a preset body is ignored.
    const uint8_t junk[5] = {0xFF, 0xFF, 0xFF, 0x7F, 1};
    body.assign(junk, 5);
    // Overwrites the item under the same key; the second load() then builds a new tree that reads
    // it.
    g_localData.writeValue(CString("default-preset"), body, nullptr, chunkId("aprs"));
    CAudioParamRegistry* second = registry(load(), "param-registry");
    // Falls back to the same preset name as when nothing is stored.
    EXPECT_EQ(str(second->sessionBank->preset(0)->name), "k482:Default");
}

TEST_F(CAudioParamRegistryTest, FindMSPairsChecksTheRoutingEntries) {
    CObject* root = load();
    ASSERT_NE(root, nullptr);
    CAudioParam* pairs = param(root, "plugin.modMain.io-params.ms-pairs");
    collector(root)->start();
    // Prepares ms-pairs through its registry first, since the lambda below copies the parameter's
    // format into its change.
    registry(root, "param-registry-io")->applyPreset(CAudioPreset{}, false, false, {}, -1, -1, false);
    // Writes the values into the ms-pairs parameter and captures its block. The sidechain entries
    // are made the same way, so the entry name alone decides how findMSPairs() treats a block.
    auto entryOf = [&](std::vector<double> values, CByteBuffer& out) {
        CAudioParamChange change;
        change.count = static_cast<int32_t>(values.size());
        change.format = pairs->info.format;
        change.values = values.data();
        // Without truncation, elements of an earlier case would survive: {0, 0} written after {1,
        // 0, 2} would leave {0, 0, 2}.
        change.truncate = true;
        pairs->setValues(change, nullptr, {});
        block(pairs, out);
    };
    // The result is true unless the preset uses a routing feature that the flags forbid. For
    // ms-pairs, 0.4 and -0.4 count as zero and so as unused, while 1.5 counts as a pair and needs
    // allowMidSide. For sidechain, the plain order 0, 1, 2 is unused and 1, 0, 2 needs
    // allowSidechain, as does a nonzero sidechain-mute.
    struct Case {
        const char* entry;  // null: no routing entry
        std::vector<double> values;
        bool allowMidSide, allowSidechain, expected;
    } cases[] = {
        {nullptr, {}, false, false, true},
        {"ms-pairs", {0, 0}, false, false, true},
        {"ms-pairs", {0, 1.5}, false, true, false},
        {"ms-pairs", {0, 1.5}, true, false, true},
        {"ms-pairs", {0.4, -0.4}, false, false, true},
        {"sidechain", {0, 1, 2}, false, false, true},
        {"sidechain", {1, 0, 2}, true, false, false},
        {"sidechain", {1, 0, 2}, false, true, true},
        {"sidechain-mute", {0, 0}, false, false, true},
        {"sidechain-mute", {0, 1}, true, false, false},
    };
    for (const Case& c : cases) {
        CAudioPreset preset;
        if (c.entry != nullptr) entryOf(c.values, preset.findOrInsertEntry(CString(c.entry)));
        EXPECT_EQ(preset.findMSPairs(c.allowMidSide, c.allowSidechain), c.expected)
            << (c.entry ? c.entry : "none") << " " << c.allowMidSide << c.allowSidechain;
    }
    // Unreadable blocks count as unused.
    CAudioPreset junk;
    junk.findOrInsertEntry(CString("ms-pairs")).assign("abc", 3);
    // Both flags are off, so a block taken as used would make this false.
    EXPECT_TRUE(junk.findMSPairs(false, false));
}

}  // namespace
}  // namespace caudioparamregistrytest
}  // namespace qel
