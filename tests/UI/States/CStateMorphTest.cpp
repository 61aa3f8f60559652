// State morphing: easing, morph values and units, the cross-fade queue, "state-ready" and the
// "render" subscription shared with the animated gradient.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <memory>

#include "Sources/Core/CPoolAllocator.h"
#include "tests/Support/AllocationCounter.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace cstatemorphtest {
namespace {

using namespace statetest;

TEST(StateMorph, EasingRunsAlongASineWithFlatEnds) {
    struct Case {
        double t;
        double share;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.25, 0.1464466}, Case{0.5, 0.5},
                          Case{0.75, 0.8535534}, Case{1, 1}, Case{2, 1}}) {
        EXPECT_NEAR(easedShare(10.0, 11.0, 10.0 + c.t), c.share, 1e-7) << c.t;
    }
    EXPECT_EQ(easedShare(5.0, 5.0, 0.0), 1.0);
    EXPECT_EQ(easedShare(5.0, 4.0, 9.0), 1.0);
}

TEST(StateMorph, MorphValuesReadDecimalsWithPointOrCommaAndNothingElse) {
    struct Case {
        const char* text;
        double value;
        bool percent;
    };
    const Case cases[] = {
        {"22", 22, false},      {"-2.25", -2.25, false}, {"1,5", 1.5, false}, {"50%", 50, true},
        {"", 0, false},         {"-", 0, false},         {".", 0, false},     {"compact", 0, false},
        {" 5", 0, false},       {"1e3", 0, false},       {"+1", 0, false},    {"1.2.3", 0, false},
        {"75.0000%", 75, true}, {"%", 0, true},
    };
    for (const Case& c : cases) {
        bool percent = !c.percent;
        EXPECT_DOUBLE_EQ(parseMorphValue(CString(c.text), percent), c.value) << c.text;
        EXPECT_EQ(percent, c.percent) << c.text;
    }
}

class StateMorphTest : public ::testing::Test {
protected:
    StateMorphTest() : tree({}, true, true) {
        registerStateCreators();
        registerRecorder();
        Recorder::calls().clear();
        uiClock = 10.0;
    }
    ~StateMorphTest() override {
        Recorder::calls().clear();
        uiClock = 0.0;
    }

    // A view whose "state-ready" pings a recorder.
    CView* view(Attrs attrs, const char* name = "v") {
        CView* v = tree.add(tree.main, name, attrs);
        addObject(v, "test:recorder", "ready");
        command(v, "on-ready", {{"on-event", "state-ready"}, {"run-event", "ping"},
                                {"run-event-target", ".ready"}});
        return v;
    }
    size_t readyCount() const { return Recorder::calls().size(); }

    ViewTree tree;
};

TEST_F(StateMorphTest, FadeAndGrowFollowTheEasedCurve) {
    CView* v = view({{"opacity", "1.0"}});
    declare(v, "hide", {{"state-name", "hidden"}, {"state-attrs", "opacity"}, {"opacity", "0.0"},
                        {"duration", "0.5"}});
    CView* bar = view({{"height", "0"}}, "bar");
    declare(bar, "grow", {{"state-name", "grown"}, {"state-attrs", "height"}, {"height", "22"},
                        {"duration", "0.1"}});
    ViewTree::expectOk(v->setState(CString("hidden"), false));
    renderPass(tree, 10.125);
    renderPass(tree, 10.25);
    EXPECT_NEAR(v->getAttrDouble("opacity"), 0.8536, 1e-4);
    renderPass(tree, 11.0);
    EXPECT_NEAR(v->getAttrDouble("opacity"), 0.5, 1e-12);
    renderPass(tree, 11.1);
    EXPECT_EQ(v->getAttrDouble("opacity"), 0.0);
    EXPECT_TRUE(v->opacityMorph.finished);

    ViewTree::expectOk(bar->setState(CString("grown"), false));
    renderPass(tree, 11.15);
    renderPass(tree, 12.0);
    EXPECT_NEAR(bar->getAttrDouble("height"), 11.0, 1e-9);
}

TEST_F(StateMorphTest, PercentValuesInterpolateAndMixedUnitsJump) {
    CView* v = view({{"width", "50%"}});
    declare(v, "wide", {{"state-name", "wide"}, {"state-attrs", "width"}, {"width", "100%"},
                        {"duration", "1"}});
    declare(v, "fixed", {{"state-name", "x-fixed"}, {"state-attrs", "width"}, {"width", "22"},
                         {"duration", "1"}});
    ViewTree::expectOk(v->setState(CString("wide"), false));
    renderPass(tree, 10.5);
    renderPass(tree, 12.0);
    EXPECT_EQ(str(v->getAttrString("width")), "75.0000%");
    ViewTree::expectOk(v->setState(CString("x-fixed"), false));  // "100%" towards "22"
    EXPECT_TRUE(v->widthMorph.finished);
    EXPECT_EQ(v->getAttrDouble("width"), 22.0);
    EXPECT_EQ(v->attributes.find("width")->value.type(), CAttributeValue::Type::Real);
}

TEST_F(StateMorphTest, ZeroDurationMorphFinishesAtTheSecondRenderAfterItsStart) {
    CView* v = view({{"opacity", "0"}});
    declare(v, "show", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1"}});
    uiClock = 5.0;
    const size_t before = readyCount();
    ViewTree::expectOk(v->setState(CString("show"), false));
    EXPECT_EQ(v->getAttrDouble("opacity"), 1.0) << "the target is written at once";
    EXPECT_TRUE(v->morphRunning);
    renderPass(tree, 5.033);  // still the clock of the start
    EXPECT_TRUE(v->morphRunning);
    EXPECT_EQ(readyCount(), before);
    renderPass(tree, 5.066);
    EXPECT_FALSE(v->morphRunning);
    EXPECT_EQ(readyCount(), before + 1);
    EXPECT_EQ(v->renderListeners, 0) << "settled views stop listening";
    renderPass(tree, 5.1);
    EXPECT_EQ(readyCount(), before + 1);
}

TEST_F(StateMorphTest, CrossFadeCompletesAboveTheThresholdAndTakesOnlyTheLatestRequest) {
    CView* v = view({});
    for (const char* name : {"a", "b", "c"}) {
        std::string upper(1, static_cast<char>(name[0] - 'a' + 'A'));
        declare(v, (std::string("s-") + name).c_str(),
                {{"state-name", name}, {"state-attrs", "color-state"}, {"color-state", upper.c_str()},
                 {"morph-duration", "1"}});
    }
    ViewTree::expectOk(v->setState(CString("a"), false));
    EXPECT_TRUE(v->crossFadeRunning);
    EXPECT_EQ(str(v->targetVisual.colorState), "A");
    ViewTree::expectOk(v->setState(CString("b"), false));  // queued
    ViewTree::expectOk(v->setState(CString("c"), false));  // replaces the queued request
    EXPECT_EQ(str(v->targetVisual.names), "a");
    EXPECT_EQ(str(v->nextVisual.names), "a b c");
    renderPass(tree, 10.5);
    renderPass(tree, 10.85);
    EXPECT_NEAR(v->crossFadeProgress, 0.5, 1e-12);
    EXPECT_EQ(str(v->currentVisual.colorState), "");
    renderPass(tree, 11.0);  // share at 0.85: 0.9455, not yet
    EXPECT_EQ(str(v->currentVisual.colorState), "");
    renderPass(tree, 11.5);  // share 1: completes, the latest request is next
    EXPECT_EQ(str(v->currentVisual.colorState), "A");
    EXPECT_EQ(str(v->targetVisual.colorState), "ABC");
    EXPECT_EQ(v->crossFadeProgress, 0.0);
    renderPass(tree, 13.0);
    renderPass(tree, 13.1);
    EXPECT_EQ(str(v->currentVisual.colorState), "ABC");
    const size_t before = readyCount();
    renderPass(tree, 13.2);
    EXPECT_FALSE(v->crossFadeRunning);
    EXPECT_EQ(readyCount(), before + 1);
}

// The shipped "ok" pattern: an unchanged width morphed for 0.8 s as a timer, and a command on
// "state-ready" that unsets the state again. The transition that the command starts inside
// the render step keeps its render events until it settles too.
TEST_F(StateMorphTest, StateReadyCommandThatStartsATransitionKeepsItRunning) {
    CView* v = view({{"width", "40"}});
    declare(v, "s", {{"state-name", "ok"}, {"state-attrs", "width"}, {"width", "40"},
                     {"duration", "0.8"}});
    command(v, "unset-ok", {{"on-event", "state-ready"}, {"condition-state-set", "ok"},
                            {"unset-state", "ok"}});
    ViewTree::expectOk(v->setState(CString("ok"), false));
    for (double t : {10.4, 10.9, 11.0}) renderPass(tree, t);
    EXPECT_FALSE(v->hasState("ok")) << "unset by the command once the timer ran out";
    EXPECT_TRUE(v->morphRunning) << "the way back has duration 0 and ends at a later pass";
    renderPass(tree, 11.1);
    renderPass(tree, 11.2);
    EXPECT_FALSE(v->isTransitionRunning());
    EXPECT_EQ(v->renderListeners, 0);
    EXPECT_EQ(v->getAttrDouble("width"), 40.0);
}

TEST_F(StateMorphTest, UnsettingHalfWayFadesBackFromTheValueReached) {
    CView* v = view({{"opacity", "0"}, {"duration", "0.5"}});
    declare(v, "s", {{"state-name", "shown"}, {"state-attrs", "opacity"}, {"opacity", "1"},
                     {"duration", "0.1"}});
    ViewTree::expectOk(v->setState(CString("shown"), false));
    renderPass(tree, 10.05);
    renderPass(tree, 10.06);
    EXPECT_NEAR(v->getAttrDouble("opacity"), 0.5, 1e-4);
    ViewTree::expectOk(v->unsetState(CString("shown"), false));
    EXPECT_NEAR(v->opacityMorph.from, 0.5, 1e-4) << "no jump";
    EXPECT_DOUBLE_EQ(v->opacityMorph.endTime - v->opacityMorph.startTime, 0.5) << "the view's own duration";
    EXPECT_EQ(v->opacityMorph.to, 0.0);
}

TEST_F(StateMorphTest, UnchangedNamesRaiseStateReadyAtOnce) {
    CView* v = view({});
    declare(v, "s", {{"state-name", "a"}, {"state-attrs", "color-state"}, {"color-state", "A"}});
    ViewTree::expectOk(v->setState(CString("a"), false));
    const size_t before = readyCount();
    ViewTree::expectOk(v->setState(CString("a"), false));
    EXPECT_EQ(readyCount(), before + 1);
    EXPECT_FALSE(v->crossFadeRunning);
}

// The gradient animation and the state transitions share the window's "render" event; each
// keeps its own record, and neither ends the other's events when it stops.
TEST_F(StateMorphTest, GradientAndTransitionsKeepSeparateRenderRecords) {
    CView* v = view({{"opacity", "0"}});
    declare(v, "show", {{"state-name", "show"}, {"state-attrs", "opacity"}, {"opacity", "1"},
                        {"duration", "0.1"}});
    set(v, "is-gradient-animated", "true");
    ViewTree::expectOk(v->setState(CString("show"), false));
    renderPass(tree, 10.2);
    renderPass(tree, 10.3);  // the transition settles and drops its record
    EXPECT_FALSE(v->morphRunning);
    const double phase = v->colorTable->gradientPosition;
    renderPass(tree, 10.4);
    EXPECT_NE(v->colorTable->gradientPosition, phase) << "the gradient still gets render events";

    set(v, "is-gradient-animated", "false");
    renderPass(tree, 10.5);  // the gradient resets and drops its record
    ViewTree::expectOk(v->unsetState(CString("show"), false));
    EXPECT_TRUE(v->morphRunning);
    renderPass(tree, 10.6);
    renderPass(tree, 12.0);
    EXPECT_EQ(v->getAttrDouble("opacity"), 0.0) << "the transition still gets render events";
    EXPECT_FALSE(v->morphRunning);
    EXPECT_EQ(v->renderListeners, 0);
}

TEST_F(StateMorphTest, SettledViewsAllocateNothingOnRender) {
    CView* v = view({{"opacity", "0"}});
    declare(v, "show", {{"state-name", "show"}, {"state-attrs", "opacity color-state"},
                        {"opacity", "1"}, {"color-state", "Shown"}, {"duration", "0.1"}});
    ViewTree::expectOk(v->setState(CString("show"), false));
    for (double t : {10.1, 10.2, 10.3}) renderPass(tree, t);
    ASSERT_FALSE(v->isTransitionRunning());
    test::beginAllocationCount();
    for (int i = 0; i < 10; ++i) ViewTree::expectOk(v->onTimer());
    ViewTree::expectOk(v->stepMorphs());
    v->stepCrossFade();
    EXPECT_EQ(test::endAllocationCount(), 0);
}

// The check above means something only if the counter sees every way to the heap: the C
// library's entry points, operator new and the pool.
TEST(StateMorph, TheAllocationCounterSeesEveryEntryPoint) {
    const auto keep = [](void* p) { asm volatile("" : : "r"(p) : "memory"); };
    test::beginAllocationCount();
    void* plain = std::malloc(24);
    void* zeroed = std::calloc(3, 8);
    zeroed = std::realloc(zeroed, 4096);
#if defined(_WIN32)
    void* aligned = _aligned_malloc(64, 64);
    void* alsoAligned = _aligned_malloc(128, 64);
#else
    void* aligned = std::aligned_alloc(64, 64);
    void* alsoAligned = nullptr;
    EXPECT_EQ(posix_memalign(&alsoAligned, 64, 128), 0);
#endif
    auto object = std::make_unique<double>(1.0);
    void* pooled = allocBlock(40);
    const int64_t allocations = test::endAllocationCount();
    for (void* p : {plain, zeroed, aligned, alsoAligned, static_cast<void*>(object.get()), pooled}) keep(p);
    EXPECT_EQ(allocations, 7);
    std::free(plain);
    std::free(zeroed);
#if defined(_WIN32)
    _aligned_free(aligned);
    _aligned_free(alsoAligned);
#else
    std::free(aligned);
    std::free(alsoAligned);
#endif
    freeBlock(pooled);
}

}  // namespace
}  // namespace cstatemorphtest
}  // namespace qel
