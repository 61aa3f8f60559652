// Tests of the host-visible parameters: host writes, host reads, display texts, automation and the index-ordered list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Sources/Audio/Params/CAudioExtParam.h"
#include "Sources/Audio/Params/CAudioExtParamHostBridge.h"
#include "Sources/Audio/Params/CAudioExtParamList.h"
#include "Sources/Audio/Converters/CAudioParamConverterEnum.h"
#include "Sources/Audio/Converters/CAudioParamConverterFreq.h"
#include "tests/Audio/ConverterTestUtil.h"
#include "tests/Audio/ParamCollectorTestUtil.h"

namespace qel {
namespace caudioextparamtest {
namespace {

using objtest::str;
using paramtest::Change;
using paramtest::Instance;
using paramtest::kImmediate;
using paramtest::kQueued;
using paramtest::numericInfo;

// The host side: every automation call, and whether a parameter lock was held during one.
struct HostRecorder : CAudioExtParamHostBridge {
    void automateParam(int32_t index, double value) override {
        if (CAudioParamLock::isHeldByThisThread()) calledUnderLock = true;
        calls.emplace_back(index, value);
    }
    std::vector<std::pair<int32_t, double>> calls;
    bool calledUnderLock = false;
};

// Another observer of a parameter (as the editor's): the changes it was told about.
struct ChangeSpy : CBridge {
    ~ChangeSpy() override { setTarget(nullptr, nullptr); }
    void onNotify(const CBridgeNotification* record) override {
        const auto* n = static_cast<const CAudioParamNotify*>(record);
        const CAudioParamChange& c = *n->change;
        Seen seen{c.group, c.first, c.count, {}};
        const int32_t esize = std::max(c.format.esize, 1);
        if (c.values != nullptr) seen.values.assign(c.values, c.values + c.count * esize);
        changes.push_back(seen);
    }
    struct Seen {
        int32_t group, first, count;
        std::vector<double> values;
    };
    std::vector<Seen> changes;
};

// An instance (environment, collector, "ext-param-list") and shared converters: frequency
// 20 Hz .. 20 kHz and an enumeration of filter types with short names.
class ExtParamTest : public ::testing::Test {
protected:
    ExtParamTest() {
        freq = converters.ok<CAudioParamConverterFreq>("freq", {{"label", "Hz"}});
        types = converters.ok<CAudioParamConverterEnum>(
            "types", {{"state-names", "Off;Peaking;Lo-shelf|Lo-shlf;Hi-shelf|Hi-shlf"}},
            &CAudioParamConverterEnum::buildClassTable);
        list = static_cast<CAudioExtParamList*>(CAudioExtParamList::create(paramtest::table()));
        objtest::linkChild(inst.root, "ext-param-list", list);
    }

    // A host parameter child of the list, attributes set and init run as the loader does;
    // the message of init goes to *result when given.
    CAudioExtParam* add(const char* name, const char* paramName, int32_t group, int32_t element,
                        std::string* result = nullptr,
                        const char* collectorPath = "param-collector") {
        auto* ext = static_cast<CAudioExtParam*>(CAudioExtParam::create(paramtest::table()));
        objtest::linkChild(list, name, ext);
        EXPECT_EQ(list->onChildAdded(ext), nullptr);
        const std::string g = std::to_string(group), e = std::to_string(element);
        for (const auto& [key, text] : {std::pair<const char*, const char*>{"ext-name", name},
                                        {"param-name", paramName},
                                        {"group", g.c_str()},
                                        {"element-index", e.c_str()},
                                        {"param-collector", collectorPath}}) {
            CError::destroy(ext->setAttribute(key, text, false));
        }
        const std::string message = objtest::takeMessage(ext->init());
        if (result != nullptr) {
            *result = message;
        } else {
            EXPECT_EQ(message, "<no error>") << name;
        }
        return ext;
    }

    // Defines the parameter of that name: one component, range m..M, the given converter.
    CAudioParam* define(const char* name, std::initializer_list<std::vector<double>> groups,
                        CAudioParamConverter* converter, double m, double M) {
        CAudioParam* p = inst.collector->acquireParam(CString(name));
        CAudioParamInfo info = numericInfo(name, groups);
        info.minValues[0] = m;
        info.maxValues[0] = M;
        info.converters.add(converter);
        p->setDef(info, nullptr, kImmediate);
        return p;
    }
    CAudioParam* defineFreq(std::initializer_list<std::vector<double>> groups) {
        return define("plugin.eq.freq", groups, freq, 20.0, 20000.0);
    }

    // The list bound to the host, and a process bound to p past its initial records.
    void bindHostAndProcess(paramtest::Process& process, CAudioParam* p) {
        list->bindHost(&host);
        process.bind(inst.collector, p);
        inst.collector->applyPendingChanges(0.0);
        process.drain();
    }

    double norm(double hz) const { return std::log(hz / 20.0) / std::log(1000.0); }
    static double valueOf(CAudioParam* p, int32_t g, int32_t e) {
        return paramtest::valueOf(p->currentValues, g, e);
    }

    cvtest::ConverterTree converters;  // outlives the instance's parameters
    Instance inst;
    CAudioParamConverterFreq* freq = nullptr;
    CAudioParamConverterEnum* types = nullptr;
    CAudioExtParamList* list = nullptr;
    HostRecorder host;
};

TEST_F(ExtParamTest, InitChecksNameAndCollector) {
    struct Case {
        const char* name;
        const char* collector;
        const char* message;
    };
    const Case cases[] = {
        {"Oversmp", "param-collector", "<no error>"},
        {"B", "param-collector", "<no error>"},
        {"Oversmpl", "param-collector", "Externalized parameter name 'Oversmpl' is too long"},
        {"", "param-collector", "Externalized parameter name '' is too long"},
        {"NoColl", "", "Object name attribute 'param-collector' cannot be empty."},
        {"Missing", "nowhere",
         "Name attribute 'param-collector' refers to a non-existent object 'nowhere' ("},
        {"Wrong", "audio-env",
         "Name attribute 'param-collector' refers to object 'audio-env' ("},
    };
    // The resolved full name in the messages belongs to the tree's path rules: compared up to it.
    for (const Case& c : cases) {
        std::string message;
        add(c.name, "plugin.eq.freq", 0, 0, &message, c.collector);
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.name;
    }
}

TEST_F(ExtParamTest, FollowsDefinitionWithoutHostAndAnswersDefaultsWhileUndefined) {
    CAudioExtParam* ext = add("1Freq2", "plugin.eq.freq", 0, 1);
    CAudioParam* p = inst.collector->acquireParam(CString("plugin.eq.freq"));
    ASSERT_EQ(ext->param, p);
    EXPECT_EQ(ext->getHostValue(), 0.0);
    EXPECT_EQ(str(ext->getLabel()), "");
    EXPECT_EQ(str(ext->getDisplayText()), "");
    EXPECT_EQ(ext->textToHostValue(CString("1000")), 0.5);
    ChangeSpy spy;
    spy.setTarget(inst.collector, p);
    ext->setHostValue(0.7);  // ignored: no definition yet
    EXPECT_TRUE(spy.changes.empty());
    EXPECT_EQ(ext->getHostValue(), 0.0);

    // The definition is a whole-set change: hostValue follows it, with no host to tell yet.
    defineFreq({{100, 1000, 5000}});
    EXPECT_NEAR(ext->getHostValue(), norm(1000), 1e-12);
    EXPECT_EQ(str(ext->getLabel()), "Hz");

    // An entry created after the definition takes the value in init.
    CAudioExtParam* late = add("1Freq3", "plugin.eq.freq", 0, 2);
    EXPECT_NEAR(late->getHostValue(), norm(5000), 1e-12);
}

TEST_F(ExtParamTest, HostSetConvertsQueuesAndNotifiesOnce) {
    CAudioParam* p = defineFreq({{100, 1000, 5000}});
    CAudioExtParam* ext = add("1Freq2", "plugin.eq.freq", 0, 1);
    paramtest::Process process;
    bindHostAndProcess(process, p);
    ChangeSpy spy;
    spy.setTarget(inst.collector, p);

    ext->setHostValue(0.5);
    ext->setHostValue(0.5);  // the same value again changes nothing
    const double expected = std::sqrt(20.0 * 20000.0);
    EXPECT_NEAR(valueOf(p, 0, 1), expected, 1e-9);
    EXPECT_EQ(ext->getHostValue(), 0.5);
    ASSERT_EQ(spy.changes.size(), 1u);
    EXPECT_EQ(spy.changes[0].group, 0);
    EXPECT_EQ(spy.changes[0].first, 1);
    EXPECT_EQ(spy.changes[0].count, 1);
    EXPECT_TRUE(host.calls.empty()) << "a host change is not echoed to the host";

    // The change reaches the audio side with the next block.
    inst.collector->applyPendingChanges(0.01);
    process.drain();
    EXPECT_NEAR(process.value(0, 1), expected, 1e-9);
    EXPECT_EQ(process.value(0, 0), 100.0);
}

TEST_F(ExtParamTest, HostValuesAreClampedAndNaNIsRefused) {
    CAudioParam* p = defineFreq({{100}});
    CAudioExtParam* ext = add("1Freq1", "plugin.eq.freq", 0, 0);
    const struct {
        double in, hostValue, value;
    } cases[] = {
        {1.7, 1.0, 20000.0}, {-0.3, 0.0, 20.0}, {INFINITY, 1.0, 20000.0}, {-INFINITY, 0.0, 20.0},
        {NAN, 0.0, 20.0},  // refused: the previous value stays
    };
    for (const auto& c : cases) {
        ext->setHostValue(c.in);
        EXPECT_EQ(ext->getHostValue(), c.hostValue) << c.in;
        EXPECT_NEAR(valueOf(p, 0, 0), c.value, 1e-9) << c.in;
    }
}

TEST_F(ExtParamTest, HostSetPastShortGroupFillsGapWithElementDefaults) {
    CAudioParam* p = defineFreq({{100, 200, 300, 400}});
    Change shorten(0, 0, {111, 222}, true);
    p->setValues(shorten.of(p), nullptr, kQueued);
    ASSERT_EQ(p->currentValues.elementCount(0), 2);
    CAudioExtParam* ext = add("1Freq4", "plugin.eq.freq", 0, 3);
    ChangeSpy spy;
    spy.setTarget(inst.collector, p);

    ext->setHostValue(1.0);
    ASSERT_EQ(spy.changes.size(), 1u);
    EXPECT_EQ(spy.changes[0].first, 2);
    EXPECT_EQ(spy.changes[0].count, 2);
    ASSERT_EQ(spy.changes[0].values.size(), 2u);
    EXPECT_EQ(spy.changes[0].values[0], 300.0);
    EXPECT_NEAR(spy.changes[0].values[1], 20000.0, 1e-9);
    EXPECT_EQ(p->currentValues.elementCount(0), 4);
    EXPECT_EQ(valueOf(p, 0, 1), 222.0);
    EXPECT_EQ(valueOf(p, 0, 2), 300.0);
    EXPECT_NEAR(valueOf(p, 0, 3), 20000.0, 1e-9);
}

TEST_F(ExtParamTest, OtherWritersAreAutomatedOnlyForTheirElements) {
    CAudioParam* p = defineFreq({{100, 200, 300, 400}, {100, 200, 300, 400}});
    CAudioExtParam* band[4];
    const char* names[4] = {"1Freq1", "1Freq2", "1Freq3", "1Freq4"};
    for (int32_t e = 0; e < 4; ++e) band[e] = add(names[e], "plugin.eq.freq", 0, e);
    CAudioExtParam* other = add("2Freq3", "plugin.eq.freq", 1, 2);
    list->bindHost(&host);

    // An editor change of element 2 of group 0 moves only that host parameter.
    Change edit(0, 2, {1000});
    p->setValues(edit.of(p), nullptr, kQueued);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].first, 2);
    EXPECT_NEAR(host.calls[0].second, norm(1000), 1e-12);
    EXPECT_NEAR(band[2]->getHostValue(), norm(1000), 1e-12);
    EXPECT_NEAR(band[1]->getHostValue(), norm(200), 1e-12);
    EXPECT_NEAR(other->getHostValue(), norm(300), 1e-12);
    EXPECT_FALSE(host.calledUnderLock);

    // A whole-set change examines every entry, of every group; those whose value moved are
    // automated. Group 1 is dropped, so its entry now reads the new element default.
    host.calls.clear();
    Change whole(CAudioParamChange::kWholeSet, 0, {100, 200, 700, 400});
    p->setValues(whole.of(p), nullptr, kQueued);
    std::vector<int32_t> indexes;
    for (const auto& call : host.calls) indexes.push_back(call.first);
    std::sort(indexes.begin(), indexes.end());  // observers run in address order
    EXPECT_EQ(indexes, (std::vector<int32_t>{2, 4}));
    EXPECT_NEAR(band[2]->getHostValue(), norm(700), 1e-12);
    EXPECT_NEAR(other->getHostValue(), norm(700), 1e-12);
    EXPECT_FALSE(host.calledUnderLock);
}

// A truncating change (a preset saved with fewer elements or groups being loaded) cuts the
// group before some host parameters' elements: they now read their element defaults, and the
// host is told, so that its view and its next writes match the parameter.
TEST_F(ExtParamTest, TruncationMovesTheHostParametersPastTheNewEnd) {
    CAudioParam* p = defineFreq({{100, 200, 300, 400}});
    CAudioExtParam* band[4];
    const char* names[4] = {"1Freq1", "1Freq2", "1Freq3", "1Freq4"};
    for (int32_t e = 0; e < 4; ++e) band[e] = add(names[e], "plugin.eq.freq", 0, e);
    CAudioExtParam* other = add("2Freq3", "plugin.eq.freq", 1, 2);
    list->bindHost(&host);
    Change edit(0, 0, {1000, 2000, 3000, 4000});
    p->setValues(edit.of(p), nullptr, kQueued);
    other->setHostValue(norm(5000));
    ASSERT_EQ(p->currentValues.groupCount(), 2);
    host.calls.clear();

    Change cut(0, 1, {1500}, true);
    p->setValues(cut.of(p), nullptr, kQueued);
    ASSERT_EQ(p->currentValues.elementCount(0), 2);
    EXPECT_NEAR(band[0]->getHostValue(), norm(1000), 1e-12);
    EXPECT_NEAR(band[1]->getHostValue(), norm(1500), 1e-12);
    EXPECT_NEAR(band[2]->getHostValue(), norm(300), 1e-12);
    EXPECT_NEAR(band[3]->getHostValue(), norm(400), 1e-12);
    std::vector<int32_t> indexes;
    for (const auto& call : host.calls) indexes.push_back(call.first);
    std::sort(indexes.begin(), indexes.end());
    EXPECT_EQ(indexes, (std::vector<int32_t>{1, 2, 3}));

    // An emptied group: its host parameters read the element defaults.
    host.calls.clear();
    Change drop(1, 0, {}, true);
    p->setValues(drop.of(p), nullptr, kQueued);
    EXPECT_NEAR(other->getHostValue(), norm(300), 1e-12);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].first, 4);
    // The host's next write of its old value is a change again.
    other->setHostValue(norm(5000));
    EXPECT_NEAR(valueOf(p, 1, 2), 5000.0, 1e-6);
    EXPECT_NEAR(band[3]->getDefaultHostValue(), norm(400), 1e-12);
    EXPECT_FALSE(host.calledUnderLock);
}

TEST_F(ExtParamTest, OneAutomationPerOperationWithTheLastValue) {
    CAudioParam* p = defineFreq({{100, 200}});
    add("1Freq1", "plugin.eq.freq", 0, 0);
    CAudioExtParam* twin = add("1FreqA", "plugin.eq.freq", 0, 0);  // same element, index 1
    CAudioExtParam* ext = list->paramAt(0);
    list->bindHost(&host);

    {
        CAudioParamLock outer;
        outer.enter(p->lock, nullptr);
        Change first(0, 0, {500}), second(0, 0, {2000});
        p->setValues(first.of(p), &outer, kQueued);
        p->setValues(second.of(p), &outer, kQueued);
        EXPECT_TRUE(host.calls.empty()) << "no host call while the lock is held";
        outer.leave();
    }
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0], std::make_pair(0, norm(2000)));
    EXPECT_EQ(host.calls[1], std::make_pair(1, norm(2000)));

    // A host set of one entry automates the other entry of the same element, not itself,
    // after the lock is released.
    host.calls.clear();
    ext->setHostValue(0.25);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].first, 1);
    EXPECT_DOUBLE_EQ(host.calls[0].second, 0.25);
    EXPECT_DOUBLE_EQ(twin->getHostValue(), 0.25);
    EXPECT_FALSE(host.calledUnderLock);
}

TEST_F(ExtParamTest, DisplayTextsUseTheShortForm) {
    defineFreq({{1000}});
    CAudioExtParam* f = add("1Freq1", "plugin.eq.freq", 0, 0);
    define("plugin.eq.mode", {{1}}, types, 0.0, 3.0);
    CAudioExtParam* mode = add("1Mode1", "plugin.eq.mode", 0, 0);

    EXPECT_EQ(str(f->getDisplayText()), "1.00k");
    EXPECT_EQ(str(f->hostValueToText(1.0)), "20.0k");
    EXPECT_EQ(str(f->hostValueToText(0.5)), "632");
    EXPECT_EQ(str(mode->getDisplayText()), "Peaking");
    EXPECT_EQ(str(mode->hostValueToText(2.0 / 3.0)), "Lo-shlf");  // short name, not "Lo-shelf"
    EXPECT_EQ(str(mode->getLabel()), "");
}

TEST_F(ExtParamTest, HostTextConvertsOrFallsBackToTheElementDefault) {
    CAudioParam* p = defineFreq({{100, 2000}});
    CAudioExtParam* ext = add("1Freq2", "plugin.eq.freq", 0, 1);
    Change edit(0, 1, {50});
    p->setValues(edit.of(p), nullptr, kQueued);
    EXPECT_NEAR(ext->textToHostValue(CString("1k")), norm(1000), 1e-12);
    EXPECT_NEAR(ext->textToHostValue(CString("abc")), norm(2000), 1e-12);  // default, not 50
    EXPECT_EQ(valueOf(p, 0, 1), 50.0);  // nothing changed
}

TEST_F(ExtParamTest, ListKeepsChildOrderAndRefusesBadIndexes) {
    defineFreq({{100, 200, 300}});
    CAudioExtParam* a = add("A", "plugin.eq.freq", 0, 0);
    CAudioExtParam* b = add("B", "plugin.eq.freq", 0, 1);
    CAudioExtParam* c = add("C", "plugin.eq.freq", 0, 2);
    list->bindHost(&host);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(c->hostIndex, 2);
    EXPECT_EQ(c->hostBridge, &host);
    for (int32_t bad : {-1, 3, INT_MAX, INT_MIN}) {
        EXPECT_EQ(list->paramAt(bad), nullptr) << bad;
        EXPECT_EQ(list->getHostValue(bad), 0.0) << bad;
        list->setHostValue(bad, 0.5);  // ignored
    }
    EXPECT_NEAR(list->getHostValue(1), norm(200), 1e-12);
    list->setHostValue(1, 1.0);
    EXPECT_EQ(b->getHostValue(), 1.0);

    list->removeChild(b);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->paramAt(0), a);
    EXPECT_EQ(list->paramAt(1), c);
    CObject::destroyTree(b);
}

// A host write on the graph thread: recorded, delivered to the processes at the next block
// start, and to the current values and observers by the sync, never queued twice.
TEST_F(ExtParamTest, GraphThreadWritesAreDeliveredThenSynced) {
    CAudioParam* p = defineFreq({{100, 1000}});
    CAudioExtParam* ext = add("1Freq2", "plugin.eq.freq", 0, 1);
    paramtest::Process process;
    bindHostAndProcess(process, p);
    ChangeSpy spy;
    spy.setTarget(inst.collector, p);
    const double expected = std::sqrt(20.0 * 20000.0);

    list->writeOnGraphThread(0, 0.5);
    EXPECT_EQ(ext->getHostValue(), 0.5);
    EXPECT_EQ(valueOf(p, 0, 1), 1000.0);
    EXPECT_FALSE(ext->hasDeliveredWrite());

    // Another thread holding the parameter's lock does not delay the delivery: the graph
    // thread reads the published definition and takes no lock.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        p->lock.lock();
        held.store(true);
        while (!release.load()) std::this_thread::yield();
        p->lock.unlock();
    });
    while (!held.load()) std::this_thread::yield();
    EXPECT_TRUE(list->deliverGraphWrites(1.5));
    release.store(true);
    holder.join();
    EXPECT_FALSE(list->deliverGraphWrites(2.0));
    inst.collector->applyPendingChanges(1.5);
    const auto delivered = process.drain();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NEAR(delivered[0].second, expected, 1e-9);
    EXPECT_DOUBLE_EQ(delivered[0].first, 1.5);
    EXPECT_TRUE(spy.changes.empty());
    EXPECT_EQ(valueOf(p, 0, 1), 1000.0);

    EXPECT_TRUE(ext->hasDeliveredWrite());
    list->syncDeliveredWrites();
    EXPECT_FALSE(ext->hasDeliveredWrite());
    EXPECT_NEAR(valueOf(p, 0, 1), expected, 1e-9);
    ASSERT_EQ(spy.changes.size(), 1u);
    EXPECT_TRUE(host.calls.empty());
    inst.collector->applyPendingChanges(2.0);
    EXPECT_TRUE(process.drain().empty()) << "a synced write is not queued again";
}

// The graph thread writes and delivers block after block while another thread syncs: the
// process, the current values and the host value all end on the last write.
TEST_F(ExtParamTest, GraphThreadWritesAgainstSyncsOnAnotherThread) {
    CAudioParam* p = defineFreq({{100}});
    CAudioExtParam* ext = add("1Freq1", "plugin.eq.freq", 0, 0);
    inst.env->isActive = true;
    paramtest::Process process;
    bindHostAndProcess(process, p);
    constexpr int32_t kBlocks = 20000;
    std::atomic<bool> done{false};
    std::thread syncer([&] {
        while (!done.load()) list->syncDeliveredWrites();
    });
    double time = 0.0;
    for (int32_t i = 1; i <= kBlocks; ++i) {
        list->writeOnGraphThread(0, (i % 1025) / 1024.0);
        list->deliverGraphWrites(time);
        inst.collector->applyPendingChanges(time);
        process.drain();
        time += 0.01;
    }
    done.store(true);
    syncer.join();
    while (list->deliverGraphWrites(time) || ext->hasDeliveredWrite()) {
        inst.collector->applyPendingChanges(time);
        list->syncDeliveredWrites();
    }
    inst.collector->applyPendingChanges(time);
    process.drain();
    const double last = (kBlocks % 1025) / 1024.0;
    const double hz = 20.0 * std::pow(1000.0, last);
    EXPECT_EQ(ext->getHostValue(), last);
    EXPECT_NEAR(process.value(0, 0), hz, 1e-6 * hz);
    EXPECT_NEAR(valueOf(p, 0, 0), hz, 1e-6 * hz);
}

// The host's set and get calls on two threads: every value read is one the host could have
// seen (a value written, or the value before), never a torn or half-written one.
TEST_F(ExtParamTest, HostSetAndGetOnTwoThreads) {
    defineFreq({{20}});
    CAudioExtParam* ext = add("1Freq1", "plugin.eq.freq", 0, 0);
    list->bindHost(&host);
    constexpr int32_t kWrites = 20000;
    std::atomic<bool> done{false};
    std::atomic<int32_t> bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            const double v = list->getHostValue(0);
            // Written values are k / 1024 (exact in binary), so any other bit pattern is torn.
            if (!(v >= 0.0 && v <= 1.0) || v * 1024.0 != std::floor(v * 1024.0)) ++bad;
        }
    });
    for (int32_t i = 0; i < kWrites; ++i) list->setHostValue(0, (i % 1025) / 1024.0);
    done.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(ext->getHostValue(), ((kWrites - 1) % 1025) / 1024.0);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace caudioextparamtest
}  // namespace qel
