// The group selector: buttons matched to groups by the number in their titles, both directions
// to the parameter group selector, the label, the extra mouse buttons, and the opposite
// selector's temporary push and its link cleared when either selector goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Controls/SelectorTreeFixture.h"

namespace qel {
namespace cselectorgrouptest {
namespace {

using selectortest::SelectorTree;
using viewtest::str;

TEST(SelectorGroup, GroupNumberOfATitle) {
    struct Case {
        const char* title;
        int32_t number;
    };
    const Case cases[] = {{"Main;1", 1}, {"L;R;5", 5}, {"7", 7},     {"Side;", 0}, {"Side", 0},
                          {"A;0x1F", 31}, {"A;-2", -2}, {"A;3x", 0}, {"", 0},      {"A;#a", 10}};
    for (const Case& k : cases) EXPECT_EQ(CSelectorGroup::groupNumber(CString(k.title)), k.number) << k.title;
}

class GroupSelectorTree : public SelectorTree {
protected:
    // "ui.groups" with the titles, "ui.groupsel" at the index, "ui.label" reading "Label", and
    // the selector "name" on them.
    CSelectorGroup* build(const char* name, std::vector<const char*> titles, const char* groupIndex,
                          const char* opposite = "") {
        if (groups == nullptr) {
            groups = list("groups", titles);
            groupsel = add<CParamGroupSelector>(ui, "ui:param-group-selector", "groupsel",
                                                {{"active-groups-list", "ui.groups"}, {"group-index", groupIndex}});
            label = add<CTextView>(main, "ui:textview", "label", {{"title", "Label"}});
        }
        return add<CSelectorGroup>(main, "ui:selector-group", name,
                                   {{"button-title-list", "ui.groups"}, {"separator-char", ";"},
                                    {"group-selector", "ui.groupsel"}, {"group-label", "ui.main.label"},
                                    {"is-right-click-allowed", "true"}, {"group-selector-opposite", opposite}});
    }
    std::string labelText() const { return str(label->getAttrString("title")); }

    CValueList* groups = nullptr;
    CParamGroupSelector* groupsel = nullptr;
    CTextView* label = nullptr;
};

TEST_F(GroupSelectorTree, StartUpShowsTheCurrentGroup) {
    CSelectorGroup* s = build("sel", {"Main;1", "Side;3", "Aux;4"}, "2");
    EXPECT_EQ(row(s), "Main|Main;1 *Side|Side;3 Aux|Aux;4");
    EXPECT_EQ(labelText(), "Group");
    EXPECT_EQ(groupsel->groupIndex, 2);
}

TEST_F(GroupSelectorTree, StartUpWithAGroupWithoutButtonMarksNothing) {
    CSelectorGroup* s = build("sel", {"Main;1", "Side;3"}, "-1");
    EXPECT_EQ(s->activeIndex, -1);
    EXPECT_EQ(labelText(), "Label");
    EXPECT_EQ(groupsel->groupIndex, -1);
}

TEST_F(GroupSelectorTree, ClicksAndGroupChangesMeetWithoutLooping) {
    CSelectorGroup* s = build("sel", {"Main;1", "Side;3", "Aux;4"}, "0");
    click(s, 2);
    EXPECT_EQ(groupsel->groupIndex, 3);
    EXPECT_EQ(s->activeIndex, 2);
    expectOk(groupsel->setGroupIndex(2));  // from elsewhere
    EXPECT_EQ(s->activeIndex, 1);
    // A "group-change" for a group without a button changes nothing and writes nothing.
    CAttributeMap p;
    p.getOrInsertCStr("index").setInt(1);
    expectOk(s->runEventParams(CString("group-change"), &p));
    EXPECT_EQ(s->activeIndex, 1);
    EXPECT_EQ(groupsel->groupIndex, 2);
    // The row empties: no button, "No groups", group index 0 written.
    setTexts(groups, {});
    EXPECT_EQ(s->activeIndex, -1);
    EXPECT_EQ(labelText(), "No groups");
    EXPECT_EQ(groupsel->groupIndex, 0);
}

TEST_F(GroupSelectorTree, RebuildFollowsTheCurrentGroupToItsNewPosition) {
    CSelectorGroup* s = build("sel", {"Main;1", "Side;3", "Aux;4"}, "3");
    EXPECT_EQ(s->activeIndex, 2);
    setTexts(groups, {"Aux;4", "Main;1"});
    EXPECT_EQ(s->activeIndex, 0);
    EXPECT_EQ(groupsel->groupIndex, 3);
}

TEST_F(GroupSelectorTree, ChosenGroupComesBackWhenItIsInUseAgain) {
    // The row and the group selector read the same list, in either order of notification.
    for (bool rowFirst : {false, true}) {
        SCOPED_TRACE(rowFirst ? "row notified first" : "group selector notified first");
        CValueList* titles = list(rowFirst ? "row-titles-a" : "row-titles-b", {"A;1", "C;3", "B;2"});
        CValueList* inUse = list(rowFirst ? "in-use-a" : "in-use-b", {"A;1", "C;3", "B;2"});
        auto* groupSelector = add<CParamGroupSelector>(ui, "ui:param-group-selector", rowFirst ? "gs-a" : "gs-b",
                                                       {{"active-groups-list", str(inUse->fullName).c_str()}});
        auto* s = add<CSelectorGroup>(main, "ui:selector-group", rowFirst ? "sel-a" : "sel-b",
                                      {{"button-title-list", str(titles->fullName).c_str()}, {"separator-char", ";"},
                                       {"group-selector", str(groupSelector->fullName).c_str()}});
        click(s, 1);
        EXPECT_EQ(groupSelector->groupIndex, 2);
        // Group 3 leaves the groups in use: the row and the selector fall back to the first.
        auto change = [&](std::vector<const char*> texts) {
            if (rowFirst) setTexts(titles, texts);
            setTexts(inUse, texts);
            if (!rowFirst) setTexts(titles, texts);
            platform::pump();
        };
        change({"A;1", "B;2"});
        EXPECT_EQ(groupSelector->groupIndex, 0);
        EXPECT_EQ(row(s), "*A|A;1 B|B;2");
        // Back in use: the chosen group returns, on the selector and in the row.
        change({"A;1", "C;3", "B;2"});
        EXPECT_EQ(groupSelector->groupIndex, 2);
        EXPECT_EQ(row(s), "A|A;1 *C|C;3 B|B;2");
    }
}

TEST_F(GroupSelectorTree, ExtraMouseButtonsStepAndWrap) {
    struct Case {
        int32_t active;       // -1: none
        const char* xbutton;  // null: missing
        int32_t expected;
    };
    const Case cases[] = {{2, "1", 0}, {0, "2", 2}, {1, "1", 2}, {-1, "1", 0},
                          {-1, "2", 2}, {1, "5", 1}, {1, nullptr, 1}, {-1, "x", 2}};
    // Without a group selector, so that clearing the mark is not answered by a "group-change".
    list("xgroups", {"A;1", "B;2", "C;3"});
    auto* s = add<CSelectorGroup>(main, "ui:selector-group", "sel", {{"button-title-list", "ui.xgroups"}});
    for (const Case& k : cases) {
        expectOk(s->selectButton(k.active, false));
        CAttributeMap p;
        if (k.xbutton != nullptr) p.getOrInsertCStr("xbutton").setFromText(CString(k.xbutton));
        expectOk(s->runEventParams(CString("button-xbutton"), &p));
        EXPECT_EQ(s->activeIndex, k.expected) << k.active << " " << (k.xbutton ? k.xbutton : "missing");
    }
}

TEST_F(GroupSelectorTree, RightPressIsMirroredOnTheOpposite) {
    CSelectorGroup* a = build("a", {"A;1", "B;2", "C;3"}, "0", "ui.main.b");
    CSelectorGroup* b = build("b", {"A;1", "B;2", "C;3"}, "0");
    auto event = [](CSelectorGroup* s, const char* name, int32_t index) {
        CAttributeMap p;
        p.getOrInsertCStr("index").setInt(index);
        expectOk(s->runEventParams(CString(name), &p));
    };
    auto pushed = [&] { return b->buttons[2]->getAttrInt("is-temp-pushed"); };
    event(a, "button-pressed-r", 2);
    EXPECT_EQ(pushed(), 1);
    event(a, "button-exit", 2);
    EXPECT_EQ(pushed(), 0);
    event(a, "button-enter", 2);
    EXPECT_EQ(pushed(), 1);
    event(a, "button-released-r", 2);
    EXPECT_EQ(pushed(), 0);
    EXPECT_EQ(b->activeIndex, 2);
    EXPECT_EQ(a->rightPressedIndex, -1);
    event(a, "button-pressed-r", 1);
    event(a, "button-cancelled-r", 1);
    EXPECT_EQ(b->buttons[1]->getAttrInt("is-temp-pushed"), 0);
    EXPECT_EQ(b->activeIndex, 2) << "a cancel selects nothing";

    // The opposite goes away: the link is cleared, and a later right press looks it up again.
    EXPECT_EQ(a->oppositeSelector, b);
    CObject::destroyTree(b);
    EXPECT_EQ(a->oppositeSelector, nullptr);
    event(a, "button-pressed-r", 0);
    event(a, "button-released-r", 0);
    EXPECT_EQ(a->oppositeSelector, nullptr);
    CSelectorGroup* c = build("b", {"A;1"}, "0");
    event(a, "button-pressed-r", 0);
    EXPECT_EQ(a->oppositeSelector, c);
    EXPECT_EQ(c->buttons[0]->getAttrInt("is-temp-pushed"), 1);
    // This side goes away first: the opposite keeps no record of it.
    CObject::destroyTree(a);
    EXPECT_EQ(c->oppositeOf.count(), 0);
}

}  // namespace
}  // namespace cselectorgrouptest
}  // namespace qel
