// Multiband process: band count from parameters and crossovers, split topologies, band sums at the consumer.
#include <gtest/gtest.h>

#include "Sources/Audio/Graph/CAudioProcessMB.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocessmbtest {
namespace {

using namespace graphtest;

// A multiband gain "m" (band gain 1) whose low-pass part multiplies by 0.25 and whose optional
// high-pass part by 0.75: with the cascade, the bands sum back to the input.
struct MBRig {
    // The prototypes are made first, and the host values and remaps are in place before
    // createProcessTree builds m. The remaps give each part its own gain: m.lp.gain reads host.lp
    // and m.hp.gain reads host.hp. Each port gets its own one-channel feed.
    void build(double count, std::vector<double> freqs, bool withHighPass, int32_t ports = 1) {
        auto* lp = make<CTestGainDef>(defRoot.root, "lp", {{"is-prototype", "true"}});
        make<CAudioParamAllocDef>(lp, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        finish(lp);
        auto* hp = make<CTestGainDef>(defRoot.root, "hp", {{"is-prototype", "true"}});
        make<CAudioParamAllocDef>(hp, "alloc", {{"param-name", "gain"}, {"index", "0"}});
        finish(hp);
        auto* def = make<CTestGainDef>(defRoot.root, "m",
                                       {{"is-multiband", "true"}, {"multiband-freq-param", "freqs"},
                                        {"multiband-count-param", "count"}, {"multiband-lp", "^lp"},
                                        {"multiband-hp", withHighPass ? "^hp" : ""}});
        finish(def);
        host("host.lp", {0.25});
        host("host.hp", {0.75});
        instance.inst.collector->setRemap(CString("m.lp.gain"), CString("host.lp"));
        instance.inst.collector->setRemap(CString("m.hp.gain"), CString("host.hp"));
        countParam = host("m.count", {count});
        host("m.freqs", freqs);
        ASSERT_EQ(def->createProcessTree(m, CString("m"), &instance.context, 0.0, 0, 0, false, false, false), nullptr);
        sink = makeSink(instance);
        m->addOutputLink(sink, 0, 0);
        for (int32_t p = 0; p < ports; ++p) inputs.push_back(feed(m, p, 1));
    }
    CAudioParam* host(const char* name, std::vector<double> values) {
        CAudioParam* p = instance.inst.collector->acquireParam(CString(name));
        p->setDef(paramtest::numericInfo(name, {values}), nullptr, paramtest::kImmediate);
        return p;
    }
    ~MBRig() {
        // m can still be null if build stopped early. Otherwise its links to the sink are cut
        // before either of them is deleted.
        if (m != nullptr) m->unlinkPorts();
        delete m;
        delete sink;
    }
    // m runs before the sink so that the sink finds this call's chunks. received also keeps the
    // samples of earlier calls, so the last one is taken. -1.0 means that nothing arrived, a value
    // no sum of these positive gains can give.
    double run() {
        for (CProcessLink* in : inputs) push(instance.kernel, in, 0, 32, 1.0);
        m->process();
        sink->process();
        return sink->received.empty() ? -1.0 : sink->received[0].back();
    }
    // The stamp of 0.0 is no later than m's time, so the change is due at once and the next run
    // works with the new count.
    void setCount(double v) {
        paramtest::Change c(0, 0, {v});
        countParam->setValues(c.of(countParam), nullptr, CAudioParamApplyContext{nullptr, nullptr, false, 0.0});
        instance.inst.collector->applyPendingChanges(m->time);
    }
    CAudioProcessMB* mb() { return static_cast<CAudioProcessMB*>(m); }

    Instance instance;
    paramtest::Root defRoot;
    CAudioParam* countParam = nullptr;
    CAudioProcessBase* m = nullptr;
    CSink* sink = nullptr;
    std::vector<CProcessLink*> inputs;
};

// Crossovers are used up to the first one that does not fit: 200, 100, 8000 stops at 100, which
// leaves one crossover and two bands, and a first value of -1 or 30000 leaves a single band. Equal
// neighbours both count, so 500, 500 gives three bands. The count parameter is an upper limit:
// five crossovers with a count of 3 give three bands, and counts of 1.4 and -3 give one.
TEST(MBBands, CrossoversDecideTheBandCount) {
    struct Case {
        double count;
        std::vector<double> freqs;
        int32_t bands;
    };
    const Case cases[] = {{4, {200, 2000, 8000}, 4}, {4, {200, 100, 8000}, 2}, {4, {30000, 100}, 1},
                          {3, {100, 200, 300, 400, 500}, 3}, {4, {500, 500}, 3}, {4, {-1, 500}, 1},
                          {1.4, {200, 2000}, 1}, {-3, {200}, 1}};
    for (const Case& c : cases) {
        MBRig f;
        f.build(c.count, c.freqs, true);
        EXPECT_DOUBLE_EQ(f.run(), 1.0) << c.bands;
        // The sum is 1.0 whatever the number of bands, so the band list has to be checked as well.
        EXPECT_EQ(f.mb()->bands.count(), c.bands) << c.count << " " << c.freqs[0];
    }
}

TEST(MBBands, OneBandForwardsWithoutSplitProcesses) {
    MBRig f;
    f.build(1, {200}, true, 2);
    // Both ports carry 1.0 and the sink is linked to port 0, so a result of 2.0 would mean that
    // port 1 had been mixed into it.
    EXPECT_DOUBLE_EQ(f.run(), 1.0);
    ASSERT_EQ(f.mb()->bands.count(), 1);
    // Each port is forwarded to the band process's port of the same number.
    ASSERT_NE(f.mb()->bands[0]->process->findInputPort(1), nullptr);
    EXPECT_EQ(f.mb()->bands[0]->process->findInputPort(1)->links.count(), 1);
    EXPECT_EQ(f.mb()->bands[0]->lowPass.count(), 0);
    EXPECT_EQ(f.mb()->runList.count(), 1);
}

// Each band adds 0.25 of the whole input, so here, unlike with the cascade, the sum itself tells
// the number of bands: 0.75 is three and 0.5 is two.
TEST(MBBands, WithoutHighPassEveryBandSplitsTheFullInput) {
    MBRig f;
    f.build(3, {200, 2000}, false);
    EXPECT_DOUBLE_EQ(f.run(), 0.75);  // three low-pass parts of 0.25
    f.setCount(4);
    EXPECT_DOUBLE_EQ(f.run(), 0.75);  // no fourth crossover
    f.setCount(2);
    EXPECT_DOUBLE_EQ(f.run(), 0.5);
}

// The count goes from 4 to 2, then to the single band that has no splits, then up to 3, so the
// cascade is cut down, removed and built again from nothing while the same process keeps running.
TEST(MBBands, BandCountChangesRebuildTheCascade) {
    MBRig f;
    f.build(4, {200, 2000, 8000}, true);
    EXPECT_DOUBLE_EQ(f.run(), 1.0);
    f.setCount(2);
    EXPECT_DOUBLE_EQ(f.run(), 1.0);
    EXPECT_EQ(f.mb()->bands.count(), 2);
    f.setCount(1);
    EXPECT_DOUBLE_EQ(f.run(), 1.0);
    f.setCount(3);
    EXPECT_DOUBLE_EQ(f.run(), 1.0);
    EXPECT_EQ(f.mb()->bands.count(), 3);
    EXPECT_EQ(f.mb()->runList.count(), 3 + 2 + 2);  // band processes, two low-pass, two high-pass
}

TEST(MBBands, InitNeedsBothParameterNamesAndTheLowPassPart) {
    Instance instance;
    paramtest::Root defRoot;
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> attrs;
        const char* message;
    };
    const Case cases[] = {
        {{{"is-multiband", "true"}}, "No 'multiband-freq-param' attribute defined."},
        {{{"is-multiband", "true"}, {"multiband-freq-param", "f"}}, "No 'multiband-count-param' attribute defined."},
        {{{"is-multiband", "true"}, {"multiband-freq-param", "f"}, {"multiband-count-param", "c"}},
         "Object name attribute 'multiband-lp' cannot be empty."},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        auto* def = make<CTestGainDef>(defRoot.root, numbered("d", n++).c_str(), c.attrs);
        finish(def);
        CAudioProcessBase* p = nullptr;
        // finish accepts each of these definitions, and the missing attribute is reported only
        // when the tree is created. Each case adds one attribute to the one before, so the
        // messages also fix the order of the checks.
        EXPECT_EQ(objtest::takeMessage(def->createProcessTree(p, CString("m"), &instance.context, 0.0, 0, 0, false,
                                                              false, false)),
                  c.message);
        delete p;
    }
}

}  // namespace
}  // namespace caudioprocessmbtest
}  // namespace qel
