// Undo: recording steps, the merge rule, the history limit, and moving back and forth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Params/CAudioParamUndo.h"
#include "Sources/Audio/Params/CParamUndoData.h"
#include "Sources/Audio/Params/CParamUndoDataList.h"
#include "Sources/Core/CStringArray.h"
#include "tests/Audio/ParamCollectorTestUtil.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel {
namespace caudioparamundotest {
namespace {

using namespace paramtest;
using objtest::str;

// Counts the history-changed hook.
class CountingUndo : public CAudioParamUndo {
public:
    void onHistoryReplaced() override { ++hookCalls; }
    int hookCalls = 0;
};

CountingUndo* makeUndo(const char* countMax) {
    auto* undo = static_cast<CountingUndo*>(CObject::createObject<CountingUndo>(table()));
    if (countMax != nullptr) {
        EXPECT_EQ(undo->setAttribute("undo-count-max", countMax, false), nullptr);
    }
    EXPECT_EQ(undo->init(), nullptr);
    return undo;
}

TEST(CAudioParamUndoInitTest, UndoCountMaxIsAtLeastFour) {
    struct Case {
        const char* attribute;
        int32_t expected;
    };
    for (const Case c : {Case{nullptr, 4}, Case{"0", 4}, Case{"3", 4}, Case{"many", 4},
                         Case{"-7", 4}, Case{"5", 5}, Case{"32", 32}}) {
        CountingUndo* undo = makeUndo(c.attribute);
        EXPECT_EQ(undo->undoCountMax, c.expected) << (c.attribute ? c.attribute : "(absent)");
        EXPECT_EQ(undo->history, nullptr);
        CObject::destroyTree(undo);
    }
}

struct UndoFixture : ::testing::Test {
    UndoFixture() {
        undo = static_cast<CountingUndo*>(CObject::createObject<CountingUndo>(table()));
        objtest::linkChild(inst.root, "interface-base", undo);
        EXPECT_EQ(undo->init(), nullptr);
        undo->collector = inst.collector;
        gain = define("plugin.mod.gain", {{0.0, 0.0}});
        freq = define("plugin.mod.freq", {{100.0}});
    }

    CAudioParam* define(const char* name, std::initializer_list<std::vector<double>> groups) {
        CAudioParam* p = inst.collector->acquireParam(CString(name));
        p->setDef(numericInfo(name, groups), nullptr, kImmediate);
        return p;
    }
    // A change of group g from element first, recorded into step.
    void set(CParamUndoData* step, CAudioParam* p, int32_t g, int32_t first,
             std::vector<double> values, bool truncate = false) {
        Change change(g, first, std::move(values), truncate);
        p->setValues(change.of(p), nullptr, CAudioParamApplyContext{step, nullptr, false, 0.0});
    }
    CParamUndoData* step(const char* title, bool mergeable = false, int32_t id = -1) {
        return new CParamUndoData(CString(title), mergeable, id);
    }
    // One step titled title that sets element 0 of gain's group 0 to value.
    void submitGain(const char* title, double value, bool mergeable = false, int32_t id = -1) {
        CParamUndoData* s = step(title, mergeable, id);
        set(s, gain, 0, 0, {value});
        undo->submitUndoData(s, false);
    }
    std::vector<double> values(CAudioParam* p, int32_t g) {
        const CAudioParamStorage& s = p->currentValues;
        const double* v = s.groupValues(g);
        return v ? std::vector<double>(v, v + s.elementCount(g) * s.format().esize)
                 : std::vector<double>();
    }
    QEL_STDLIB_FALSE_POSITIVES_BEGIN
    std::vector<std::string> titles() {
        CStringArray list;
        int32_t position = -1;
        undo->getUndoHistory(list, position);
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.count(); ++i) out.push_back(str(list[i]));
        out.push_back("@" + std::to_string(position));
        return out;
    }
    QEL_STDLIB_FALSE_POSITIVES_END
    // What a registry does when it discards the history.
    void dropHistory() {
        if (undo->history != nullptr) undo->history->destroy(1u);
        undo->history = nullptr;
    }
    int32_t count() const { return undo->history ? undo->history->count() : 0; }
    int32_t position() const { return undo->history ? undo->history->position : 0; }

    Instance inst;
    CountingUndo* undo = nullptr;
    CAudioParam* gain = nullptr;
    CAudioParam* freq = nullptr;
};

TEST_F(UndoFixture, HistoryStartsEmpty) {
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "@0"}));
    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(undo->hookCalls, 0);
}

TEST_F(UndoFixture, StepThatRecordedNothingIsDroppedSilently) {
    undo->submitUndoData(step("Nothing"), false);
    EXPECT_EQ(undo->history, nullptr);
    EXPECT_EQ(undo->hookCalls, 0);

    submitGain("Gain", 1.0);
    undo->submitUndoData(step("Nothing", true, -1), false);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "Gain", "@1"}));
    EXPECT_EQ(undo->hookCalls, 1);
}

TEST_F(UndoFixture, FullHistoryDropsTheOldestEntry) {
    for (int i = 1; i <= 5; ++i) submitGain(("Step " + std::to_string(i)).c_str(), i);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "Step 2", "Step 3",
                                                  "Step 4", "Step 5", "@4"}));
    EXPECT_EQ(undo->hookCalls, 5);
    // Undoing everything that is left restores the value before step 2.
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(values(gain, 0), (std::vector<double>{1.0, 0.0}));
}

TEST_F(UndoFixture, SubmitAfterUndoCutsTheRedoEntries) {
    for (int i = 1; i <= 4; ++i) submitGain(("Step " + std::to_string(i)).c_str(), i);
    undo->setUndoHistoryPos(2, true);
    submitGain("New", 9.0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "Step 1", "Step 2", "New",
                                                  "@3"}));
    undo->setUndoHistoryPos(2, false);
    EXPECT_EQ(values(gain, 0)[0], 2.0);
}

TEST_F(UndoFixture, MergeableStepsOfOneGestureBecomeOneEntry) {
    submitGain("Drag", 1.0, true, 7);
    submitGain("Drag", 2.0, true, 7);
    submitGain("Drag", 3.0, true, 7);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "Drag", "@1"}));
    EXPECT_EQ(undo->hookCalls, 1);  // merging notifies nothing

    undo->setUndoHistoryPos(0, true);
    EXPECT_EQ(values(gain, 0), (std::vector<double>{0.0, 0.0}));
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(values(gain, 0), (std::vector<double>{3.0, 0.0}));
}

TEST_F(UndoFixture, MergeNeedsTheSameCoverage) {
    struct Case {
        const char* what;
        bool firstMergeable;
        bool secondMergeable;
        int32_t secondId;
        int32_t secondGroup;
        bool secondAlsoFreq;
        bool secondTruncates;  // leaves group 0 with one element instead of two
    };
    const Case cases[] = {
        {"other undo id", true, true, 8, 0, false, false},
        {"second not mergeable", true, false, 7, 0, false, false},
        {"first not mergeable", false, true, 7, 0, false, false},
        {"other group", true, true, 7, 1, false, false},
        {"one more parameter", true, true, 7, 0, true, false},
        {"other element count", true, true, 7, 0, false, true},
    };
    for (const Case& c : cases) {
        dropHistory();

        CParamUndoData* first = step("First", c.firstMergeable, 7);
        set(first, gain, 0, 0, {1.0});
        undo->submitUndoData(first, false);
        CParamUndoData* second = step("Second", c.secondMergeable, c.secondId);
        set(second, gain, c.secondGroup, 0, {2.0}, c.secondTruncates);
        if (c.secondAlsoFreq) set(second, freq, 0, 0, {200.0});
        undo->submitUndoData(second, false);
        EXPECT_EQ(count(), 2) << c.what;
        EXPECT_EQ(position(), 2) << c.what;
    }
    // And the reverse of "one more parameter": the new step covers less.
    dropHistory();
    CParamUndoData* first = step("First", true, 7);
    set(first, gain, 0, 0, {1.0});
    set(first, freq, 0, 0, {300.0});
    undo->submitUndoData(first, false);
    submitGain("Second", 2.0, true, 7);
    EXPECT_EQ(count(), 2);
}

// A merge updates the entry just before the position and keeps the entries after it.
TEST_F(UndoFixture, MergeIntoEntryBeforePositionKeepsRedoEntries) {
    submitGain("Drag", 1.0, true, 7);
    CParamUndoData* other = step("Freq");
    set(other, freq, 0, 0, {500.0});
    undo->submitUndoData(other, false);
    undo->setUndoHistoryPos(1, false);

    submitGain("Drag", 4.0, true, 7);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(position(), 1);
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(values(gain, 0)[0], 0.0);
    undo->setUndoHistoryPos(2, false);
    EXPECT_EQ(values(gain, 0)[0], 4.0);
    EXPECT_EQ(values(freq, 0)[0], 500.0);
}

TEST_F(UndoFixture, MovingBackAndForthAppliesOldAndNewValues) {
    // Entry i sets gain to i + 1; entry 1 also moves freq.
    submitGain("G1", 1.0);
    CParamUndoData* both = step("G2");
    set(both, gain, 0, 0, {2.0});
    set(both, freq, 0, 0, {250.0});
    undo->submitUndoData(both, false);
    submitGain("G3", 3.0);
    ASSERT_EQ(undo->hookCalls, 3);

    const double gainAt[] = {0.0, 1.0, 2.0, 3.0};
    const double freqAt[] = {100.0, 100.0, 250.0, 250.0};
    int hooks = undo->hookCalls;
    for (int32_t target : {1, 3, 0, 2, 3, 0, 1}) {
        undo->setUndoHistoryPos(target, true);
        EXPECT_EQ(position(), target);
        EXPECT_EQ(values(gain, 0)[0], gainAt[target]) << "at " << target;
        EXPECT_EQ(values(freq, 0)[0], freqAt[target]) << "at " << target;
        EXPECT_EQ(undo->hookCalls, ++hooks);
    }
    // Out of range or the current position: nothing happens, nothing is notified.
    for (int32_t target : {-1, 4, 1}) {
        undo->setUndoHistoryPos(target, true);
        EXPECT_EQ(position(), 1);
        EXPECT_EQ(undo->hookCalls, hooks);
    }
    // Without notify the values move but the hook stays quiet.
    undo->setUndoHistoryPos(3, false);
    EXPECT_EQ(values(gain, 0)[0], 3.0);
    EXPECT_EQ(undo->hookCalls, hooks);
}

// Undo and redo reach the audio side like any other change, one batch per step.
TEST_F(UndoFixture, MovesAreDeliveredToBoundProcesses) {
    Process process;
    process.bind(inst.collector, gain);
    inst.collector->applyPendingChanges(0.0);
    process.drain();

    submitGain("G1", 1.0);
    submitGain("G2", 2.0);
    inst.collector->applyPendingChanges(1.0);
    process.drain();
    EXPECT_EQ(process.value(0, 0), 2.0);

    undo->setUndoHistoryPos(0, true);
    inst.collector->applyPendingChanges(2.0);
    process.drain();
    EXPECT_EQ(process.value(0, 0), 0.0);
}

TEST_F(UndoFixture, GroupAddedByAStepIsEmptiedByUndo) {
    CParamUndoData* s = step("Add group");
    set(s, gain, 2, 0, {5.0, 6.0});
    undo->submitUndoData(s, false);
    ASSERT_EQ(gain->currentValues.groupCount(), 3);

    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(gain->currentValues.groupCount(), 3);
    EXPECT_EQ(gain->currentValues.elementCount(2), 0);
    EXPECT_EQ(values(gain, 0), (std::vector<double>{0.0, 0.0}));
    undo->setUndoHistoryPos(1, false);
    EXPECT_EQ(values(gain, 2), (std::vector<double>{5.0, 6.0}));
}

TEST_F(UndoFixture, TextValuesAreClonedIntoTheStepAndRestored) {
    CAudioParam* label = inst.collector->acquireParam(CString("plugin.mod.label"));
    label->setDef(stringInfo("plugin.mod.label", {"A"}), nullptr, kImmediate);
    for (const char* text : {"B", "C", "D"}) {
        CParamUndoData* s = step("Rename", true, 3);
        label->setElementString(0, 0, CString(text), nullptr, s, nullptr);
        undo->submitUndoData(s, false);
    }
    ASSERT_EQ(count(), 1);
    // One old and one new item: merging released the superseded new items.
    const CParamUndoData* entry = undo->history->step(0);
    const CParamUndoEntry* record = entry->entries.find(CString("plugin.mod.label"))->value.get();
    ASSERT_EQ(record->groupSnapshots.count(), 1);
    EXPECT_EQ(record->groupSnapshots[0]->items.count(), 2);

    for (int round = 0; round < 2; ++round) {
        undo->setUndoHistoryPos(0, false);
        EXPECT_EQ(str(label->getElementString(0, 0)), "A");
        undo->setUndoHistoryPos(1, false);
        EXPECT_EQ(str(label->getElementString(0, 0)), "D");
    }
    EXPECT_EQ(record->groupSnapshots[0]->items.count(), 2);
}

// What a registry does with the history: a deep copy for the spare slot, and taking the history
// out so that the next submit starts a fresh one.
TEST_F(UndoFixture, HistoryCopiesAreIndependent) {
    submitGain("G1", 1.0);
    submitGain("G2", 2.0);
    undo->setUndoHistoryPos(1, false);
    CParamUndoDataList* copy = undo->history->clone();
    ASSERT_EQ(copy->count(), 2);
    EXPECT_EQ(copy->position, 1);
    EXPECT_EQ(str(copy->step(1)->title), "G2");

    CParamUndoDataList* taken = undo->history;
    undo->history = nullptr;
    submitGain("Fresh", 7.0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Undo history start", "Fresh", "@1"}));
    taken->destroy(1u);

    // Installing the copy brings back both entries; redo applies the copied new values.
    undo->history->destroy(1u);
    undo->history = copy;
    undo->setUndoHistoryPos(2, false);
    EXPECT_EQ(values(gain, 0)[0], 2.0);
}

TEST_F(UndoFixture, ElementKeySetsFollowEntryNames) {
    CParamUndoData* s = step("Two");
    set(s, gain, 0, 0, {1.0});
    set(s, freq, 0, 0, {200.0});
    s->entries.find(CString("plugin.mod.gain"))->value->elementKeys.findOrInsert(1 << 8);
    CPtrArrayOf<CElementKeyMap> sets;
    s->getElementKeySets(sets);
    ASSERT_EQ(sets.count(), 2);
    EXPECT_EQ(sets[0]->count(), 0);  // "plugin.mod.freq" sorts first
    EXPECT_EQ(sets[1]->count(), 1);
    s->destroy(1u);
}

// Recording straight on storages: only the first change of a group records old values, later
// ones replace the new values, and a storage whose format changed is ignored.
TEST(CParamUndoDataTest, RecordingRules) {
    CAudioParamStorage storage;
    CAudioParamFormat numeric;
    storage.setFormat(numeric);
    auto put = [&](std::vector<double> v) {
        CAudioParamChange c;
        c.group = 0;
        c.count = static_cast<int32_t>(v.size());
        c.truncate = true;
        c.format = numeric;
        c.values = v.data();
        storage.applyChange(c);
    };
    put({1.0});
    CParamUndoData step(CString("Edit"), false, 1);
    const CString name("p");
    step.recordOldValues(name, 0, storage, false);
    put({2.0, 3.0});
    step.recordNewValues(name, 0, storage, false);
    step.recordOldValues(name, 0, storage, false);  // second change: old values stay
    put({4.0});
    step.recordNewValues(name, 0, storage, false);

    const CParamUndoGroup* g = step.entries.find(name)->value->findGroup(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->oldCount, 1);
    EXPECT_EQ(g->oldValues[0], 1.0);
    EXPECT_EQ(g->newCount, 1);
    EXPECT_EQ(g->newValues[0], 4.0);

    CAudioParamStorage other;
    CAudioParamFormat text;
    text.dtype = kParamDataString;
    other.setFormat(text);
    step.recordNewValues(name, 0, other, false);
    EXPECT_EQ(g->newValues[0], 4.0);
    // A group the step never saw before has no snapshot to update.
    step.recordNewValues(name, 5, storage, false);
    EXPECT_EQ(step.snapshotCount(), 1);
}

}  // namespace
}  // namespace caudioparamundotest
}  // namespace qel
