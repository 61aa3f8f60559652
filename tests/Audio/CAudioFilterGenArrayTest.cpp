// Generator arrays, serial generators, bypass, stage records and the shared kernel sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/Audio/Filters/CAudioFilterBypassGen.h"
#include "Sources/Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Sources/Audio/Filters/CAudioFilterGenArray.h"
#include "Sources/Audio/Filters/CAudioFilterMagnusGen.h"
#include "Sources/Audio/Filters/CAudioFilterRBJGen.h"
#include "Sources/Audio/Filters/CAudioFilterSerialGen.h"
#include "Sources/Audio/Filters/CZEFTAFilterWorkspace.h"
#include "Zefta/CZEFTAContext.h"
#include "tests/Audio/FilterGenTestUtil.h"

namespace qel {
namespace caudiofiltergenarraytest {
namespace {

using namespace fltest;

// root.flt holds generators; arrays and serial generators are built beside it.
struct ArrayFixture : ::testing::Test {
    // Four generators hang below root.flt. The paths in the tests start from the item that holds
    // them, and each ^ goes up one level: from an item of an array under the root, ^^flt.peak
    // leads to the same object as ^^peak does from an item of a serial generator inside flt.
    ArrayFixture() {
        flt = objtest::linkChild(tree.root, "flt");
        CError* err = nullptr;
        rbj = makeObject<CAudioFilterRBJGen>(flt, "peak", {{"type", "6"}}, &err);
        EXPECT_EQ(err, nullptr);
        magnus = makeObject<CAudioFilterMagnusGen>(flt, "peakB", {{"type", "1"}}, &err);
        EXPECT_EQ(err, nullptr);
        bypass = makeObject<CAudioFilterBypassGen>(flt, "bypass", {}, &err);
        EXPECT_EQ(err, nullptr);
        firlp = makeObject<CAudioFilterFIRLPGen>(flt, "firlp", {}, &err);
        EXPECT_EQ(err, nullptr);
    }
    CAudioFilterGenArray* makeArray(std::vector<std::pair<const char*, const char*>> items) {
        CError* err = nullptr;
        auto* array = makeObject<CAudioFilterGenArray>(tree.root, "array", {}, &err);
        EXPECT_EQ(err, nullptr);
        for (const auto& [gen, index] : items) {
            makeObject<CAudioFilterGenArrayItem>(array, "item", {{"fltgen", gen}, {"index", index}}, &err);
            EXPECT_EQ(err, nullptr) << objtest::takeMessage(err);
        }
        // initChilds runs after the last item is made, so that it sees all of them.
        EXPECT_EQ(array->initChilds(), nullptr);
        return array;
    }
    CAudioFilterSerialGen* makeSerial(std::vector<std::pair<const char*, const char*>> items) {
        CError* err = nullptr;
        auto* serial = makeObject<CAudioFilterSerialGen>(flt, "serial", {}, &err);
        EXPECT_EQ(err, nullptr);
        for (const auto& [gen, adjust] : items) {
            makeObject<CAudioFilterSerialGenItem>(serial, "item", {{"fltgen", gen}, {"adjust", adjust}}, &err);
            EXPECT_EQ(err, nullptr) << objtest::takeMessage(err);
        }
        EXPECT_EQ(serial->initChilds(), nullptr);
        return serial;
    }
    Tree tree;
    CObject* flt = nullptr;
    CAudioFilterRBJGen* rbj = nullptr;
    CAudioFilterMagnusGen* magnus = nullptr;
    CAudioFilterBypassGen* bypass = nullptr;
    CAudioFilterFIRLPGen* firlp = nullptr;
};

TEST_F(ArrayFixture, SelectionByIndex) {
    // Indices 0 and 2 make a table of three with a hole at 1: count is the highest index plus one,
    // not the number of items. The hole, the place past the end and a negative index give null.
    CAudioFilterGenArray* array = makeArray({{"^^flt.peak", "0"}, {"^^flt.bypass", "2"}});
    EXPECT_EQ(array->count(), 3);
    EXPECT_EQ(array->getGen(0), rbj);
    EXPECT_EQ(array->getGen(2), bypass);
    EXPECT_EQ(array->getGen(1), nullptr);
    EXPECT_EQ(array->getGen(3), nullptr);
    EXPECT_EQ(array->getGen(-1), nullptr);

    // Same index twice: the later child wins; a negative index is ignored; no index means 0.
    CAudioFilterGenArray* twice =
        makeArray({{"^^flt.peak", "4"}, {"^^flt.peakB", "4"}, {"^^flt.bypass", "-2"}});
    EXPECT_EQ(twice->count(), 5);
    EXPECT_EQ(twice->getGen(4), magnus);
    CError* err = nullptr;
    // This item is made after initChilds has run, and only its own default index is looked at, not
    // the array's table.
    auto* item = makeObject<CAudioFilterGenArrayItem>(twice, "item", {{"fltgen", "^^flt.firlp"}}, &err);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(item->index, 0);
}

TEST_F(ArrayFixture, ItemErrors) {
    CError* err = nullptr;
    // The path itself is valid, since ^ is flt here; it is the parent's class that is wrong.
    makeObject<CAudioFilterGenArrayItem>(flt, "stray", {{"fltgen", "^peak"}}, &err);
    EXPECT_EQ(objtest::takeMessage(err), "CAudioFilterGenArray class parent expected.");

    auto* array = makeObject<CAudioFilterGenArray>(tree.root, "array", {}, &err);
    ASSERT_EQ(err, nullptr);
    auto* item = makeObject<CAudioFilterGenArrayItem>(array, "item", {{"fltgen", ""}}, &err);
    EXPECT_EQ(objtest::takeMessage(err), "Object name attribute 'fltgen' cannot be empty.");
    // A failed item still comes back as an object, but without a generator.
    EXPECT_EQ(item->generator, nullptr);
    makeObject<CAudioFilterGenArrayItem>(array, "item", {{"fltgen", "^^flt.nothing"}}, &err);
    // rfind from position 0 returns 0 only if the message begins with this text; what follows is
    // left open.
    EXPECT_EQ(objtest::takeMessage(err).rfind("Name attribute 'fltgen' refers to a non-existent object '^^flt.nothing'", 0), 0u);
    // flt exists but is no generator, so the type check answers and not the lookup.
    makeObject<CAudioFilterGenArrayItem>(array, "item", {{"fltgen", "^^flt"}}, &err);
    EXPECT_EQ(objtest::takeMessage(err), "Name attribute 'fltgen' refers to object '^^flt' ('flt') of incompatible type.");
}

// A comma always separates, so "0,5" gives 0 and 5. An empty field is skipped and the rest moves
// up: in "1.0,,2" the 2 becomes the second factor. A field that does not parse, such as "2.5e1"
// with its exponent or " 3" with its leading space, counts as the neutral 1.0 and keeps its place.
TEST(SerialAdjust, FactorParsing) {
    struct Case { const char* text; std::vector<double> factors; };
    const Case cases[] = {
        {"", {}},          {"1.0,,2", {1.0, 2.0}},  {"1.0,", {1.0}},     {"0,5", {0.0, 5.0}},
        {"2.5e1", {1.0}},  {"-0.5", {-0.5}},        {" 3", {1.0}},       {"1.0,1.0,0.924825", {1.0, 1.0, 0.924825}},
    };
    for (const Case& c : cases) {
        CDoubleArray out;
        CAudioFilterSerialGenItem::parseAdjust(CString(c.text), out);
        ASSERT_EQ(out.count(), static_cast<int32_t>(c.factors.size())) << c.text;
        for (int32_t i = 0; i < out.count(); ++i) EXPECT_DOUBLE_EQ(out[i], c.factors[i]) << c.text;
        out.destroy(0);
    }
}

TEST_F(ArrayFixture, SerialConcatenatesStagesAndScalesValuesByPosition) {
    const Values v{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}};
    CGenArrayOutput single;
    run(rbj, single, 44100.0, v);
    ASSERT_EQ(single.stages.count(), 1);

    CGenArrayOutput twice;
    // An empty adjust leaves the values unscaled for both items, so each stage must equal the
    // single run exactly.
    run(makeSerial({{"^^peak", ""}, {"^^peak", ""}}), twice, 44100.0, v);
    ASSERT_EQ(twice.stages.count(), 2);
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(twice.stages[s]->numerator[i], single.stages[0]->numerator[i]);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(twice.stages[s]->denominator[i], single.stages[0]->denominator[i]);
    }

    CGenArrayOutput none;
    run(makeSerial({}), none, 44100.0, v);
    EXPECT_EQ(none.stages.count(), 0);

    // The product's narrowed peak: bw times 0.924825, frequency and gain unchanged.
    CGenArrayOutput fixed, direct;
    // Factors meet the values in order, so the third one scales bw. The direct run gets the
    // product ready-made and must give identical coefficients.
    run(makeSerial({{"^^peakB", "1.0,1.0,0.924825"}}), fixed, 44100.0, v);
    run(magnus, direct, 44100.0, Values{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 0.924825}});
    ASSERT_EQ(fixed.stages.count(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fixed.stages[0]->numerator[i], direct.stages[0]->numerator[i]);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fixed.stages[0]->denominator[i], direct.stages[0]->denominator[i]);

    // Stages of mixed generators follow one another; delays add up.
    CGenArrayOutput mixed;
    mixed.latency = 0;
    // The last item's 0.5 meets the first value, length. The half-widths are 44100^2 * 0.001 /
    // 1000 / 8 = 243.1 and half of it, 121.55, floored to 243 and 121; the peak between them adds
    // no delay.
    run(makeSerial({{"^^firlp", ""}, {"^^peak", ""}, {"^^firlp", "0.5"}}), mixed, 44100.0,
        Values{{"length", 0.001}, {"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}});
    ASSERT_EQ(mixed.stages.count(), 3);
    EXPECT_EQ(mixed.stages[0]->denominator.count(), 0);
    EXPECT_EQ(mixed.stages[1]->denominator.count(), 2);
    EXPECT_EQ(mixed.stages[2]->denominator.count(), 0);
    EXPECT_EQ(mixed.latency, 243 + 121);  // length 0.001 s, then 0.0005 s
}

TEST_F(ArrayFixture, SerialItemThatNamesItsOwnGeneratorIsRefused) {
    CError* err = nullptr;
    auto* serial = makeObject<CAudioFilterSerialGen>(flt, "loop", {}, &err);
    ASSERT_EQ(err, nullptr);
    // From the item, ^ is the serial generator itself, which would then run itself without end.
    // The link is refused when the item is made, so initChilds still succeeds and a run adds no
    // stage.
    auto* item = makeObject<CAudioFilterSerialGenItem>(serial, "item", {{"fltgen", "^"}}, &err);
    EXPECT_EQ(objtest::takeMessage(err), "Generator '^' contains this item.");
    EXPECT_EQ(item->generator, nullptr);
    EXPECT_EQ(serial->initChilds(), nullptr);
    CGenArrayOutput out;
    run(serial, out, 44100.0, Values{{"freq", 1000.0}});
    EXPECT_EQ(out.stages.count(), 0);
}

TEST_F(ArrayFixture, BypassLeavesTheOutputAsItWas) {
    CGenArrayOutput out;
    run(rbj, out, 44100.0, Values{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}});
    out.latency = 17;
    // The pointer is kept, so even an equal copy put in its place would be noticed.
    CGenArrayElement* before = out.stages[0];
    run(bypass, out, 44100.0, Values{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}});
    ASSERT_EQ(out.stages.count(), 1);
    EXPECT_EQ(out.stages[0], before);
    EXPECT_EQ(out.latency, 17);
}

TEST_F(ArrayFixture, KernelSetsAreSharedPerContextAcrossGenerators) {
    CZEFTAContext* first = new CZEFTAContext;
    CZEFTAContext* second = new CZEFTAContext;
    const Values v{{"freq", 1000.0}, {"gain", 2.0}, {"bw", 1.0}};
    CGenArrayOutput out;
    run(rbj, out, 44100.0, v, first);     // cookbook peaking: id 11
    run(magnus, out, 44100.0, v, first);  // matched peak: id 11
    run(rbj, out, 44100.0, v, second);
    run(firlp, out, 44100.0, Values{{"length", 0.001}, {"freq", 1000.0}}, first);
    ASSERT_EQ(out.stages.count(), 4);
    EXPECT_EQ(out.stages[0]->kernels, out.stages[1]->kernels);
    EXPECT_NE(out.stages[0]->kernels, out.stages[2]->kernels);
    EXPECT_EQ(out.stages[3]->kernels, nullptr);
    // Of the three runs on this context, two share the set with id 11 and the FIR run takes none.
    EXPECT_EQ(CZEFTAFilterWorkspace::get(first)->sets.count(), 1);
    EXPECT_EQ(CZEFTAFilterWorkspace::get(first), CZEFTAFilterWorkspace::get(first));

    bool created = false;
    // Id 11 exists from the runs above, while 12 is asked for the first time; created tells the
    // caller which of the two happened.
    CZEFTAFilterWorkspace::acquireKernelSet(first, 11, &created);
    EXPECT_FALSE(created);
    CZEFTAFilterKernelSet* fresh = CZEFTAFilterWorkspace::acquireKernelSet(first, 12, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(fresh->processKernel, nullptr);  // the caller fills a new set
    // The stages point to kernel sets of the contexts, and destroying a stage can hand a buffer
    // back to its context, so they must go first.
    out.reset();
    delete first;
    delete second;
}

TEST(GenArrayElement, DestructionReleasesTheCoefficientBuffer) {
    CZEFTAContext* context = new CZEFTAContext;
    CGenArrayOutput out;
    CGenArrayElement* stage = CAudioFilterGen::appendStage(out);
    EXPECT_EQ(stage->coefHandle, -1);
    EXPECT_EQ(stage->coefCount, 0);
    ZEFTAHandle handle = -1;
    ASSERT_EQ(context->acquireBuffer(64, handle), nullptr);
    // With context and handle set, the stage owns the buffer and its destruction returns it. Until
    // then the handle is -1, which stands for no buffer.
    stage->coefContext = context;
    stage->coefHandle = handle;
    stage->coefCount = 8;
    // The buffer must be off the head of the free list while it is held, or the check after the
    // reset would prove nothing.
    EXPECT_NE(context->freeHead(), handle);
    out.reset();
    EXPECT_EQ(out.stages.count(), 0);
    EXPECT_EQ(context->freeHead(), handle);  // back at the head of the free list
    delete context;
}

}  // namespace
}  // namespace caudiofiltergenarraytest
}  // namespace qel
