// The group label: its title joined from the routing labels (as they stand, "No active channels" when
// empty) and rebuilt on "values-changed"; the auto-scroll under the pointer: the shift and the
// arrows at rest positions, the arrows following their conditions on every step, the text that
// becomes short, the timer that lives only while needed, and the missing arrow.
#include <gtest/gtest.h>

#include <cmath>

#include "TextViewTreeFixture.h"

namespace qel {
namespace cgrouplabeltest {
namespace {

using textviewtest::TextViewTree;
using viewtest::str;

class GroupLabel : public TextViewTree {
protected:
    // The label of "test:group-label" (100 pixels wide) with the 10-pixel faces; entries are
    // then given to its routing-label list.
    CGroupLabel* addLabel() {
        CGroupLabel* label = nullptr;
        expectOk(main->createChild(label, CString("test:group-label"), CString("group-label"), true));
        if (label == nullptr) return nullptr;
        useFaces(*label->wrapper);
        label->wrapper->invalidateLayout();
        layout();
        return label;
    }
    static void setLabels(CGroupLabel* label, std::vector<const char*> entries) {
        CStringArray texts;
        for (const char* e : entries) texts.add(CString(e));
        expectOk(label->routingLabels.get()->setEntries(texts));
    }
    void move(CGroupLabel* label, double x) {
        CAttributeMap p;
        p.getOrInsertCStr("x").setReal(x);
        p.getOrInsertCStr("y").setReal(5.0);
        expectOk(label->runEventParams(CString("mouse-move"), &p));
    }
    static void ticks(CGroupLabel* label, int n) {
        for (int i = 0; i < n; ++i) expectOk(label->runEvent(CString("auto-scroll-timer")));
    }
    static bool shown(CView* arrow) { return arrow->hasState("show"); }
};

TEST_F(GroupLabel, TitleJoinsTheRoutingLabels) {
    CGroupLabel* label = addLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(paragraphs(label), std::vector<std::string>{"No active channels"});
    const struct {
        std::vector<const char*> entries;
        const char* title;
    } cases[] = {
        {{"In 1"}, "In 1"},
        {{"In 1", "In 2"}, "In 1, In 2"},
        {{}, "No active channels"},
        // The entries are the list's markup, taken as they stand: its superscript channel
        // letters, and outside names as the list escaped them (no bold, no disabled mark).
        {{"L[SUP]A[/SUP]", "[[/SUP]N/A]Kick", "[[/SUP]B]Snare"}, "L[SUP]A[/SUP], [[/SUP]N/A]Kick, [[/SUP]B]Snare"},
        // ... neither numbers nor attribute references.
        {{"007"}, "007"},
        {{"{title}", "{*/ui.main title}"}, "{title}, {*/ui.main title}"},
    };
    for (const auto& c : cases) {
        setLabels(label, c.entries);
        EXPECT_EQ(str(label->wrapper->getParagraph(0).text), c.title);
        EXPECT_FALSE(label->wrapper->getParagraph(0).isDisabled);
    }
}

TEST_F(GroupLabel, TextFollowsThePointerWithItsArrows) {
    CGroupLabel* label = addLabel();
    ASSERT_NE(label, nullptr);
    setLabels(label, {"abcdefghijklmnopqrs"});  // 190 pixels in a 100-pixel view
    layout();
    ASSERT_NEAR(label->overflowWidth, 90.0, 1e-9);
    EXPECT_FALSE(shown(label->leftArrow));
    EXPECT_TRUE(shown(label->rightArrow));  // more text lies to the right

    expectOk(label->runEvent(CString("mouse-enter")));
    ASSERT_NE(label->scrollTimer, nullptr);
    EXPECT_EQ(str(label->scrollTimer->fullName), "ui.main.group-label.auto-scroll-timer");
    EXPECT_EQ(label->scrollTimer->getAttrInt("fps"), 50);
    // At the right edge the position approaches 1: the end shows, only the left arrow is on.
    move(label, 100.0);
    ticks(label, 200);
    EXPECT_NEAR(label->textOffsetX, -90.0, 1e-6);
    EXPECT_TRUE(shown(label->leftArrow));
    EXPECT_FALSE(shown(label->rightArrow));
    // In the middle the shift settles at half the overflow, both arrows on.
    move(label, 50.0);
    ticks(label, 200);
    EXPECT_NEAR(label->textOffsetX, -45.0, 1e-6);
    // While their conditions hold the arrows stay on, tick after tick.
    for (int i = 0; i < 3; ++i) {
        ticks(label, 1);
        EXPECT_TRUE(shown(label->leftArrow)) << i;
        EXPECT_TRUE(shown(label->rightArrow)) << i;
    }
    // The leftmost 18.75 %: the start.
    move(label, 18.0);
    ticks(label, 300);
    EXPECT_NEAR(label->textOffsetX, 0.0, 1e-6);
    EXPECT_FALSE(shown(label->leftArrow));
    EXPECT_TRUE(shown(label->rightArrow));
}

TEST_F(GroupLabel, ArrowsGoAtOnceWhenTheTextBecomesShort) {
    CGroupLabel* label = addLabel();
    ASSERT_NE(label, nullptr);
    setLabels(label, {"abcdefghijklmnopqrs"});
    layout();
    expectOk(label->runEvent(CString("mouse-enter")));
    move(label, 100.0);
    ticks(label, 100);
    ASSERT_TRUE(shown(label->leftArrow));
    setLabels(label, {"abc"});
    layout();
    EXPECT_FALSE(shown(label->leftArrow));
    EXPECT_FALSE(shown(label->rightArrow));
    EXPECT_EQ(label->textOffsetX, 0.0);
    EXPECT_EQ(label->scrollPosition, 0.0);
    EXPECT_EQ(label->targetPosition, 0.0);
    EXPECT_EQ(label->overflowWidth, 0.0);
    // Pointer movement leaves a text that fits in place.
    move(label, 100.0);
    ticks(label, 50);
    EXPECT_EQ(label->textOffsetX, 0.0);
}

TEST_F(GroupLabel, TimerLivesUntilTheTextIsBackAtItsStart) {
    CGroupLabel* label = addLabel();
    ASSERT_NE(label, nullptr);
    setLabels(label, {"abcdefghijklmnopqrs"});
    layout();
    expectOk(label->runEvent(CString("mouse-enter")));
    CObject* timer = label->scrollTimer;
    ASSERT_NE(timer, nullptr);
    // A second entry keeps the one timer.
    expectOk(label->runEvent(CString("mouse-enter")));
    EXPECT_EQ(label->scrollTimer, timer);
    label->scrollPosition = 1.0;
    expectOk(label->runEvent(CString("mouse-exit")));
    EXPECT_TRUE(label->isStopRequested);
    // From 1 the position falls below 0.001 after 66 ticks of the factor 0.9.
    ticks(label, 65);
    EXPECT_EQ(label->scrollTimer, timer);
    ticks(label, 1);
    EXPECT_EQ(label->scrollTimer, nullptr);
    EXPECT_FALSE(label->isStopRequested);
    platform::pump();
    EXPECT_EQ(label->findObject(CString(".auto-scroll-timer")), nullptr);
}

TEST_F(GroupLabel, MissingArrowFailsTheCreation) {
    // A plain text view's creator for the auto-scroll class without its arrow children.
    CAttributeMap map;
    viewtest::fill(map, {{"placement", "overlay"}, {"width", "50"}, {"height", "20"}});
    CGroupLabel* label = nullptr;
    CError* err = main->createChild(label, CString("ui:group-label"), CString("bare"), false, nullptr, &map);
    const std::string message = viewtest::takeMessage(err);
    EXPECT_NE(message.find("Unable to find object '.auto-scroll-arrow-left'"), std::string::npos) << message;
}

}  // namespace
}  // namespace cgrouplabeltest
}  // namespace qel
