// Registry programs, preset names, preset and bank activation, state chunks and the A/B spare.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Core/CStringArray.h"
#include "tests/Audio/PresetTestUtil.h"
#include "tests/Audio/RegistryTestUtil.h"

namespace qel {
namespace caudioparamregistrypresetstest {
namespace {

using namespace regtest;
using objtest::str;
using paramtest::message;

// Drives the master registry through program changes, renames, preset and bank activation, chunks
// and the A/B swap, then checks live values, session preset names, undo history and listener
// notifications together. Bodies built in memory go in through readers, and a refused one comes
// back as a CError. The tests share one picture: parameters hold the current program's live
// values, while the session bank holds what was stored on leaving a program. Most expected numbers
// follow the factory programs, where gain is ten times the program index, so program 2 gives 20
// and program 3 gives 30.
class RegistryPresetsTest : public RegistryTree {
protected:
    void SetUp() override {
        RegistryTree::SetUp();
        // Attaching comes after the base SetUp, which has to provide master first. TearDown runs
        // the other way round and detaches the listener before the base takes its objects down.
        listener.setTarget(master, nullptr);
    }
    void TearDown() override {
        listener.setTarget(nullptr, nullptr);
        RegistryTree::TearDown();
    }

    // Persistent values are left out by default here, whereas activateBytes includes them as a
    // host chunk would. Group -1 stands for the whole preset. The returned error is the caller's
    // to consume, through message() or CError::destroy().
    CError* activate(const Bytes& body, bool withPersistent = false, int32_t group = -1) {
        CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
        return master->activatePreset(reader, withPersistent, group);
    }
    CError* activateBytes(CAudioParamRegistry* registry, const Bytes& body, bool bank,
                          bool withPersistent = true) {
        CMemoryReader reader(body.data(), static_cast<int32_t>(body.size()));
        return bank ? registry->activateBank(reader, withPersistent)
                    : registry->activatePreset(reader, withPersistent, -1);
    }
    // A closed undo step recording one edit of gain.
    void editWithUndo(const char* title, double gain) {
        // The step goes into set() as its last argument so that the edit is recorded in it, which
        // is why the edit must precede the submit. The helper does not delete the step afterwards.
        auto* step = new CParamUndoData(CString(title), false, -1);
        set("gain", {gain}, 0, step);
        undo->submitUndoData(step, false);
    }
    // Reads the last step by count, not by undo position. A missing history and an empty one both
    // give an empty string, so a program without edits can be queried too.
    std::string lastTitle() {
        return undo->history != nullptr && undo->history->count() > 0
                   ? str(undo->history->step(undo->history->count() - 1)->title)
                   : std::string();
    }

    Listener listener;
};

// ---- Program list ------------------------------------------------------------------------------

TEST_F(RegistryPresetsTest, ProgramListComesFromTheBanks) {
    EXPECT_EQ(master->getPresetCount(), kFactoryCount);
    EXPECT_EQ(master->getPresetIndex(), 0);
    CString name;
    master->getPresetName(name);
    EXPECT_EQ(str(name), "k482:P0");
    master->getPresetNameAt(name, 3);
    EXPECT_EQ(str(name), "k482:P3");
    // Index 4 is one past the end. The name still holds "k482:P3" from the call before, so an
    // empty result proves that the output is cleared and not just left alone.
    master->getPresetNameAt(name, kFactoryCount);
    EXPECT_EQ(str(name), "");

    CStringArray names;
    // Starts at a value that neither call should return, so the -1 below must have been written.
    // Factory names have no current entry; session names report the current program, here 0.
    int32_t current = 7;
    master->getPresetNames(true, names, current);
    EXPECT_EQ(names.count(), kFactoryCount);
    EXPECT_EQ(current, -1);
    master->getPresetNames(false, names, current);
    EXPECT_EQ(names.count(), kFactoryCount);
    EXPECT_EQ(str(names[2]), "k482:P2");
    EXPECT_EQ(current, 0);

    // A registry without banks has no programs.
    EXPECT_EQ(modeRegistry->getPresetCount(), 0);
    // Reuses the array with its four names and current at 0: the call has to empty the list and
    // reset the index, not return early with old contents.
    modeRegistry->getPresetNames(false, names, current);
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(current, -1);
    modeRegistry->getPresetName(name);
    EXPECT_EQ(str(name), "");
}

// ---- Program change ----------------------------------------------------------------------------

TEST_F(RegistryPresetsTest, ProgramChangeStoresOutgoingAndAppliesIncoming) {
    setText("instance-name", "Desk");
    editWithUndo("Gain edit", 33);
    // Taken after the edit, so the later hooks + 1 counts the program change alone.
    const int hooks = undo->hookCalls;
    // Serves as an identity to compare: selectPreset must hand this same pointer on to the
    // listener.
    const void* sender = &listener;

    master->selectPreset(2, sender);
    EXPECT_EQ(master->getPresetIndex(), 2);
    EXPECT_EQ(value("gain"), 20);
    EXPECT_EQ(value("freq"), 102);
    EXPECT_EQ(value("modes.attack"), 201) << "mode 2 re-applied with the program";
    EXPECT_EQ(text("preset-name"), "P2");
    EXPECT_EQ(text("instance-name"), "Desk") << "persistent values stay";
    EXPECT_EQ(historyCount(), 0) << "program 2 has no history yet";
    EXPECT_EQ(undo->hookCalls, hooks + 1);
    EXPECT_EQ(listener.count, 1);
    EXPECT_EQ(listener.lastSender, sender);
    EXPECT_EQ(sessionName(0), "k482:P0") << "the outgoing name is kept";

    set("gain", {-5});
    // Leaving program 2 stores its -5 in the session bank, and program 0 comes back from there
    // with 33 instead of its factory 0. The undo history travels with the program, so the count
    // goes from 0 back to 1.
    master->selectPreset(0, nullptr);
    EXPECT_EQ(value("gain"), 33) << "program 0 kept its edit";
    EXPECT_EQ(historyCount(), 1);
    EXPECT_EQ(lastTitle(), "Gain edit");
    master->selectPreset(2, nullptr);
    EXPECT_EQ(value("gain"), -5) << "and program 2 its own";
}

TEST_F(RegistryPresetsTest, ProgramChangeToNoOtherProgramDoesNothing) {
    set("gain", {33});
    // Covers the current program itself, one below the range, one past its end (4) and a far
    // index.
    for (int32_t index : {0, -1, kFactoryCount, 1000}) {
        master->selectPreset(index, nullptr);
        EXPECT_EQ(master->getPresetIndex(), 0) << index;
    }
    EXPECT_EQ(listener.count, 0);
    EXPECT_EQ(value("gain"), 33);
    // The edit of 33 lives in the parameter alone at this point. Had selectPreset stored the
    // outgoing program before checking the index, the two blocks compared next would differ.
    EXPECT_EQ(master->sessionBank->preset(0)->findEntry(CString("gain")) != nullptr, true);
    // No store either: session preset 0 still holds the factory block.
    EXPECT_EQ(prtest::toBytes(*master->sessionBank->preset(0)->findEntry(CString("gain"))),
              prtest::toBytes(*master->factoryBank->preset(0)->findEntry(CString("gain"))));
    modeRegistry->selectPreset(1, nullptr);  // no programs: nothing
}

TEST_F(RegistryPresetsTest, DamagedProgramIsNotSwitchedTo) {
    CAudioPreset& p3 = *master->sessionBank->preset(3);
    // The mode block loses its last byte inside the session bank, while the program's other
    // entries stay intact. Since freq remains 100 and does not become program 3's value, one bad
    // entry must hold back the whole switch, including the index and the notification.
    p3.findOrInsertEntry(CString("mode")) = toBuffer(cutShort(numericBytes({{7}}), 1));
    set("gain", {33});
    master->selectPreset(3, nullptr);
    EXPECT_EQ(master->getPresetIndex(), 0);
    EXPECT_EQ(value("gain"), 33);
    EXPECT_EQ(value("freq"), 100);
    EXPECT_EQ(listener.count, 0);
}

// ---- Names -------------------------------------------------------------------------------------

TEST_F(RegistryPresetsTest, RenameOfCurrentProgramIsAnUndoStepOthersAreNot) {
    // Program 0 is current, so this rename reaches the session bank and the listener but leaves
    // the undo history empty.
    master->renamePreset(2, CString("Bright"), nullptr);
    EXPECT_EQ(sessionName(2), "k482:Bright");
    EXPECT_EQ(historyCount(), 0);
    EXPECT_EQ(listener.count, 1);

    // The session name carries the "k482:" tag in front, while the preset-name parameter shows the
    // part after the colon.
    master->renamePreset(0, CString("Warm"), nullptr);
    EXPECT_EQ(sessionName(0), "k482:Warm");
    EXPECT_EQ(text("preset-name"), "Warm");
    EXPECT_EQ(historyCount(), 1);
    EXPECT_EQ(lastTitle(), "Program name change");

    // Both indices are out of range, so the listener stays at 2, one notification for each valid
    // rename.
    master->renamePreset(kFactoryCount, CString("Nope"), nullptr);
    master->renamePreset(-1, CString("Nope"), nullptr);
    EXPECT_EQ(listener.count, 2);
}

// ---- Activation --------------------------------------------------------------------------------

TEST_F(RegistryPresetsTest, ActivatedPresetIsOneUndoStepAndNamesTheProgram) {
    ASSERT_EQ(message(activate(presetBody("k482:Loud", {{"gain", numericBytes({{60}})}}))),
              "<no error>");
    EXPECT_EQ(value("gain"), 60);
    EXPECT_EQ(value("freq"), 1000) << "members the preset does not name go to element defaults";
    EXPECT_EQ(sessionName(0), "k482:Loud");
    EXPECT_EQ(text("preset-name"), "Loud");
    EXPECT_EQ(lastTitle(), "Master preset activate");
    EXPECT_EQ(historyCount(), 1);

    // One group: the title names the group by number without a group-names parameter.
    ASSERT_EQ(message(activate(presetBody("k482:G", {{"bands", numericBytes({{5, 6}})}}),
                               false, 1)),
              "<no error>");
    // Group index 1 appears as "(2)" because the title counts groups from 1.
    EXPECT_EQ(lastTitle(), "Master preset activate (2)");
    EXPECT_EQ(value("bands", 1, 1), 6);

    // Position 0 lies before the first activation, so undoing passes both steps and gain returns
    // to program 0's original 0, not to 60.
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(value("gain"), 0);
}

TEST_F(RegistryPresetsTest, ForeignPresetIsRefusedAndChangesNothing) {
    set("gain", {33});
    // The bodies are well formed, so the name alone decides. The text before the colon must equal
    // "k482" exactly: a missing colon, another tag, different case, an empty tag and an empty name
    // all fail.
    for (const char* name : {"Default", "QLIO:Routing", "K482:Case", ":Empty tag", ""}) {
        EXPECT_EQ(message(activate(presetBody(name, {{"gain", numericBytes({{60}})}}))),
                  "Incompatible preset.")
            << name;
    }
    EXPECT_EQ(value("gain"), 33);
    EXPECT_EQ(historyCount(), 0);
    EXPECT_EQ(sessionName(0), "k482:P0");
    EXPECT_EQ(listener.count, 0);
}

TEST_F(RegistryPresetsTest, PresetThatFailsToLoadLeavesTheValuesAndIsReported) {
    set("gain", {33});
    set("freq", {444});
    struct Case {
        const char* what;
        Bytes bad;
    };
    const Case cases[] = {
        {"cut short", cutShort(numericBytes({{7}}), 3)},
        {"element size 2", paramtest::Image().str("def").i32(1).i32(2).i32(0).i32(0).bytes},
        {"count beyond the data",
         paramtest::Image().str("def").i32(1).i32(1).i32(0).i32(1).i32(0x7fffffff).bytes},
        {"no data set", paramtest::Image().str("def").bytes},
    };

    // The freq block is valid and would set 55. Finding 444 afterwards shows that a failure in a
    // later entry also keeps the earlier ones from taking effect.
    for (const Case& c : cases) {
        // "freq" loads before "gain" in key order.
        CError* err =
            activate(presetBody("k482:Bad", {{"freq", numericBytes({{55}})}, {"gain", c.bad}}));
        EXPECT_NE(err, nullptr) << c.what;
        // The error is not passed to message() here, so the test has to release it itself.
        CError::destroy(err);
        EXPECT_EQ(value("freq"), 444) << c.what;
        EXPECT_EQ(value("gain"), 33) << c.what;
    }
    EXPECT_EQ(historyCount(), 0);
    EXPECT_EQ(sessionName(0), "k482:P0");

    // A body that claims more entries than its bytes can hold is refused before sizing.
    Bytes body;
    prtest::putStr(body, "k482:Huge");
    prtest::putU32(body, 0x7fffffff);
    EXPECT_NE(message(activateBytes(master, body, false)), "<no error>");
    EXPECT_EQ(value("gain"), 33);
}

TEST_F(RegistryPresetsTest, FactoryPresetActivationRenamesTheProgram) {
    // With false the factory preset is loaded into the current program: program 0 takes both the
    // values and the name of factory preset 3.
    master->activateROMPreset(3, false);
    EXPECT_EQ(value("gain"), 30);
    EXPECT_EQ(sessionName(0), "k482:P3");
    EXPECT_EQ(text("preset-name"), "P3");
    EXPECT_EQ(lastTitle(), "ROM preset activate");
    const int32_t steps = historyCount();
    master->activateROMPreset(kFactoryCount, true);
    master->activateROMPreset(-1, true);
    EXPECT_EQ(historyCount(), steps);
}

// Chosen as a program, the factory preset makes the program of its number current in the same
// step: the outgoing program keeps its edit and history, the incoming one gets the factory
// values and the activation's undo step, and listeners hear of it once. Undoing the step gives
// the incoming program back its own contents, never the outgoing program's.
TEST_F(RegistryPresetsTest, FactoryPresetChosenAsProgramSwitchesOnce) {
    // Sets up three distinct gains: 27 stored in program 2, 33 in program 0, and 20 in factory
    // preset 2. Each later check can thus tell whose contents were loaded.
    master->selectPreset(2, nullptr);
    editWithUndo("Program 2 edit", 27);
    master->selectPreset(0, nullptr);
    editWithUndo("Gain edit", 33);
    // Clears the notifications from the two program changes above, so the count of 1 belongs to
    // the activation.
    listener.count = 0;
    master->activateROMPreset(2, true);
    EXPECT_EQ(master->getPresetIndex(), 2);
    EXPECT_EQ(value("gain"), 20);
    EXPECT_EQ(sessionName(2), "k482:P2");
    EXPECT_EQ(sessionName(0), "k482:P0");
    EXPECT_EQ(historyCount(), 2) << "program 2's own history, then the activation";
    EXPECT_EQ(lastTitle(), "ROM preset activate");
    EXPECT_EQ(listener.count, 1);

    // Position 1 falls between program 2's own edit and the activation, so just the latter is
    // undone.
    undo->setUndoHistoryPos(1, false);
    EXPECT_EQ(value("gain"), 27) << "program 2's own edit is back";
    EXPECT_EQ(sessionName(2), "k482:P2");
    EXPECT_EQ(text("preset-name"), "P2");

    master->selectPreset(0, nullptr);
    EXPECT_EQ(value("gain"), 33) << "program 0 kept its edit";
    EXPECT_EQ(lastTitle(), "Gain edit");
    EXPECT_EQ(sessionName(0), "k482:P0");

    // A program never edited: its history holds the activation alone, and undoing it leaves the
    // program as it was, name and values.
    master->activateROMPreset(3, true);
    EXPECT_EQ(master->getPresetIndex(), 3);
    EXPECT_EQ(value("gain"), 30);
    EXPECT_EQ(historyCount(), 1);
    // Program 3 still had its factory contents, so gain reads 30 on both sides of the undo. The
    // names show that program 0 was not written into it.
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(value("gain"), 30);
    EXPECT_EQ(sessionName(3), "k482:P3");
    EXPECT_EQ(sessionName(0), "k482:P0");
}

// ---- Acquisition and host state ----------------------------------------------------------------

TEST_F(RegistryPresetsTest, ProgramChunkRoundTripWithPersistentValues) {
    set("gain", {12});
    setText("instance-name", "Desk");
    // Index -1 selects the current program, and the second -1 takes all groups. The chunk must be
    // taken before the values and name change below.
    const Bytes chunk = paramtest::saved(
        [&](COutputStream& out) { return master->acquirePreset(false, -1, -1, out); });

    set("gain", {-40});
    setText("instance-name", "Other");
    master->renamePreset(0, CString("Renamed"), nullptr);
    ASSERT_EQ(message(activateBytes(master, chunk, false)), "<no error>");
    EXPECT_EQ(value("gain"), 12);
    EXPECT_EQ(text("instance-name"), "Desk") << "a host chunk restores persistent values";
    EXPECT_EQ(sessionName(0), "k482:P0") << "the chunk holds the name it was taken with";
    EXPECT_EQ(text("preset-name"), "P0");
}

TEST_F(RegistryPresetsTest, BankChunkRoundTripRestoresEveryProgram) {
    setText("instance-name", "Desk");
    master->renamePreset(1, CString("One"), nullptr);
    // Program 1 becomes current before its edit, so 11 is not yet stored in the session bank when
    // the bank is acquired. Getting it back proves that the chunk includes live values.
    master->selectPreset(1, nullptr);
    set("gain", {11});
    const Bytes chunk =
        paramtest::saved([&](COutputStream& out) { return master->acquireBank(false, out); });

    set("gain", {-1});
    setText("instance-name", "Other");
    master->renamePreset(1, CString("Changed"), nullptr);
    master->selectPreset(3, nullptr);
    set("gain", {-3});
    // Leaving program 3 stores its -3 in the session bank, so the 30 checked at the end can come
    // from the chunk alone.
    master->selectPreset(1, nullptr);
    ASSERT_EQ(message(activateBytes(master, chunk, true)), "<no error>");
    EXPECT_EQ(value("gain"), 11);
    EXPECT_EQ(text("instance-name"), "Desk");
    EXPECT_EQ(sessionName(1), "k482:One");
    // Renaming the current program to "Changed" had added an undo step; activating the bank drops
    // it.
    EXPECT_EQ(historyCount(), 0);
    master->selectPreset(3, nullptr);
    EXPECT_EQ(value("gain"), 30) << "program 3 as it was saved";
    EXPECT_EQ(text("instance-name"), "Desk");
}

TEST_F(RegistryPresetsTest, BankActivationFitsTheSessionBank) {
    // Builds presets named B0, B1 and so on with gain -10 - i. The given tag applies from index 4
    // on, past the session bank's end, so presets 4 and 5 of the longer bank carry a foreign tag
    // without causing a refusal.
    auto bankOf = [](int32_t count, const char* tag) {
        CAudioPresetBank bank;
        for (int32_t i = 0; i < count; ++i) {
            CAudioPreset* p = bank.addPreset();
            p->name = CString((std::string(i < kFactoryCount ? "k482" : tag) + ":B" +
                               std::to_string(i)).c_str());
            putEntry(*p, "gain", numericBlock({{-10.0 - i}}));
        }
        return bodyOf(bank);
    };
    // Longer bank: the rest is ignored, tags included.
    ASSERT_EQ(message(activateBytes(master, bankOf(6, "QLIO"), true)), "<no error>");
    EXPECT_EQ(sessionName(3), "k482:B3");
    EXPECT_EQ(master->sessionBank->presetCount(), kFactoryCount);
    EXPECT_EQ(value("gain"), -10);

    // Shorter bank that does not reach the current program: nothing applied, observers told.
    master->selectPreset(3, nullptr);
    set("gain", {5});
    // Read after selectPreset, which notifies as well. Program 3 lies beyond a bank of two, so
    // gain keeps its 5, yet one notification with master as sender is still due.
    const int notified = listener.count;
    ASSERT_EQ(message(activateBytes(master, bankOf(2, "k482"), true)), "<no error>");
    EXPECT_EQ(value("gain"), 5);
    EXPECT_EQ(listener.count, notified + 1);
    EXPECT_EQ(listener.lastSender, static_cast<const void*>(master));

    // A foreign tag among the presets taken over: refused, nothing changed.
    CAudioPresetBank foreign;
    // The acceptable preset comes first on purpose: if names were taken over one at a time,
    // program 0 would already be "k482:Fine" when the second is refused.
    foreign.addPreset()->name = CString("k482:Fine");
    foreign.addPreset()->name = CString("QLIO:Wrong");
    EXPECT_EQ(message(activateBytes(master, bodyOf(foreign), true)), "Incompatible bank.");
    EXPECT_EQ(sessionName(0), "k482:B0");

    // A damaged block in a program taken over: refused, nothing changed.
    CAudioPresetBank damaged;
    damaged.addPreset()->name = CString("k482:Fine");
    // The damage sits in the second preset, so both session names staying B0 and B1 shows that
    // blocks are checked before any program is replaced.
    CAudioPreset* bad = damaged.addPreset();
    bad->name = CString("k482:Bad");
    bad->findOrInsertEntry(CString("gain")) = toBuffer(cutShort(numericBytes({{7}}), 2));
    EXPECT_NE(message(activateBytes(master, bodyOf(damaged), true)), "<no error>");
    EXPECT_EQ(sessionName(0), "k482:B0");
    EXPECT_EQ(sessionName(1), "k482:B1");

    CMemoryReader empty(nullptr, 0);
    EXPECT_NE(message(modeRegistry->activateBank(empty, true)), "<no error>");
}

TEST_F(RegistryPresetsTest, AcquireChecksIndicesAndRegistryKind) {
    Bytes out;
    CMemoryWriteBuffer buffer;
    EXPECT_EQ(message(master->acquirePreset(true, kFactoryCount, -1, buffer)),
              "Invalid preset index 4 specified.");
    EXPECT_EQ(message(master->acquirePreset(false, 9, -1, buffer)),
              "Invalid preset index 9 specified.");
    // -1 means the current program, so -2 is the first negative index to be refused.
    EXPECT_EQ(message(master->acquirePreset(false, -2, -1, buffer)),
              "Invalid preset index -2 specified.");
    EXPECT_EQ(message(modeRegistry->acquireBank(false, buffer)),
              "Acquiring bank in a non-master registry is an error.");

    // Factory presets come unchanged; a mode registry writes its own members, unnamed.
    EXPECT_EQ(paramtest::saved([&](COutputStream& o) {
                  return master->acquirePreset(true, 2, -1, o);
              }),
              bodyOf(*master->factoryBank->preset(2)));
    // Index 3 is accepted although this registry has no programs, since it writes its live members
    // instead of looking up a preset.
    const Bytes mode = paramtest::saved(
        [&](COutputStream& o) { return modeRegistry->acquirePreset(false, 3, -1, o); });
    CAudioPreset read;
    CMemoryReader reader(mode.data(), static_cast<int32_t>(mode.size()));
    ASSERT_EQ(read.read(reader), nullptr);
    EXPECT_EQ(str(read.name), "");
    EXPECT_EQ(read.entryCount(), 2);
}

// ---- A/B spare ---------------------------------------------------------------------------------

TEST_F(RegistryPresetsTest, SwapExchangesValuesNameAndHistory) {
    editWithUndo("A edit", 10);
    // Copies side A, with gain 10 and one undo step, to the spare. What follows changes the
    // current side alone.
    master->copyToBuffer();
    master->renamePreset(0, CString("B side"), nullptr);  // adds "Program name change"
    editWithUndo("B edit", 20);
    setText("instance-name", "Desk");
    // Taken before the swaps, so the second one can be checked for bringing back side B's full
    // history.
    const int32_t bSteps = historyCount();

    master->swapWithBuffer();
    EXPECT_EQ(value("gain"), 10);
    EXPECT_EQ(sessionName(0), "k482:P0");
    EXPECT_EQ(historyCount(), 1);
    EXPECT_EQ(lastTitle(), "A edit");
    EXPECT_EQ(text("instance-name"), "Desk") << "persistent values stay";

    master->swapWithBuffer();
    EXPECT_EQ(value("gain"), 20);
    EXPECT_EQ(sessionName(0), "k482:B side");
    EXPECT_EQ(historyCount(), bSteps);
    EXPECT_EQ(lastTitle(), "B edit");
}

TEST_F(RegistryPresetsTest, SwapWithoutCopyChangesNothingVisible) {
    set("gain", {17});
    // No copyToBuffer came first, so the swap must provide a spare that matches the current state;
    // a blank one would replace the 17 and the name.
    master->swapWithBuffer();
    EXPECT_EQ(value("gain"), 17);
    EXPECT_EQ(sessionName(0), "k482:P0");
    ASSERT_NE(master->sparePreset, nullptr);
}

}  // namespace
}  // namespace caudioparamregistrypresetstest
}  // namespace qel
