// The minimal group selector: the value selector told of the current group's position, the
// popup-result round trip ending after one round, the channel hint and the hiding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Controls/SelectorTreeFixture.h"

namespace qel {
namespace cselectorgroupminimaltest {
namespace {

using selectortest::SelectorTree;
using selectortest::ValueSelector;
using viewtest::str;

class MinimalTree : public SelectorTree {
protected:
    // "ui.groups", "ui.channels" ("L", "R"), "ui.groupsel" at the index, and the selector
    // "ui.main.min" from the template (its value selector answers with "test:minimal-answering").
    CSelectorGroupMinimal* build(std::vector<const char*> groupTitles, const char* groupIndex,
                                 const char* tag = "test:minimal", viewtest::Attrs attrs = {}) {
        groups = list("groups", groupTitles);
        channels = list("channels", {"L", "R"});
        groupsel = add<CParamGroupSelector>(ui, "ui:param-group-selector", "groupsel",
                                            {{"active-groups-list", "ui.groups"}, {"group-index", groupIndex}});
        CAttributeMap map;
        viewtest::fill(map, attrs);
        CObject* made = nullptr;
        expectOk(main->createChild(made, CString(tag), CString("min"), true, &map));
        if (made != nullptr) made->pendingAttributes = nullptr;
        auto* selector = dynamic_cast<CSelectorGroupMinimal*>(made);
        valueSelector = selector != nullptr ? dynamic_cast<ValueSelector*>(selector->findChild(CString("value-selector")))
                                            : nullptr;
        return selector;
    }
    std::string received() const {
        std::string out;
        for (const std::string& r : valueSelector->received) out += (out.empty() ? "" : ", ") + r;
        return out;
    }
    CValueList* groups = nullptr;
    CValueList* channels = nullptr;
    CParamGroupSelector* groupsel = nullptr;
    ValueSelector* valueSelector = nullptr;
};

TEST(SelectorGroupMinimal, HintFillsEveryPlaceholderOnce) {
    struct Case {
        const char* hint;
        const char* channels;
        const char* result;
    };
    const Case cases[] = {
        {"Channels: %s", "L, R", "Channels: L, R"},
        {"%s and %s", "A", "A and A"},
        {"none here", "A", "none here"},
        {"%s", "50%s", "50%s"},
        {"%%s%", "x", "%x%"},
        {"", "x", ""},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(str(CSelectorGroupMinimal::fillHint(CString(k.hint), CString(k.channels))), k.result) << k.hint;
    }
}

TEST_F(MinimalTree, ValueSelectorShowsThePositionOfTheCurrentGroup) {
    CSelectorGroupMinimal* s = build({"Main;1", "Side;3"}, "2");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(received(), "1 ;2");
    EXPECT_EQ(groupsel->groupIndex, 2);
    EXPECT_EQ(str(s->getAttrString("hint")), "Channels: L, R");

    // The shown entry again: no "popup-result", the group index still written.
    expectOk(s->selectGroup(2));
    EXPECT_EQ(received(), "1 ;2");
    // A group not in the list shows position 0; the group selector replaces it by the first
    // group in use, whose "group-change" shows that one.
    expectOk(s->selectGroup(6));
    EXPECT_EQ(received(), "1 ;2, 0 ;6, 0 ;0");
    EXPECT_EQ(groupsel->groupIndex, 0);

    // Popup results: the number after the last ";" is the group number.
    struct Case {
        const char* text;
        int32_t shown;
    };
    for (const Case& k : {Case{"Main;3", 2}, Case{"Main", 0}, Case{"Main;", -1}}) {
        CAttributeMap p;
        p.getOrInsertCStr("object-value-string").setFromText(CString(k.text));
        expectOk(s->runEventParams(CString("popup-result"), &p));
        EXPECT_EQ(s->shownGroupIndex, k.shown) << k.text;
    }

    // The channel list changes: the hint follows; an empty list reads "N/A".
    setTexts(channels, {});
    EXPECT_EQ(str(s->getAttrString("hint")), "Channels: N/A");
    EXPECT_EQ(str(s->hintTemplate), "Channels: %s");
}

TEST_F(MinimalTree, AnsweringValueSelectorEndsAfterOneRound) {
    CSelectorGroupMinimal* s = build({"Main;1", "Side;3"}, "2", "test:minimal-answering");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(received(), "1 ;2");
    EXPECT_EQ(groupsel->groupIndex, 2);
    expectOk(groupsel->setGroupIndex(0));  // "group-change" reaches "update"
    EXPECT_EQ(received(), "1 ;2, 0 ;0");
    EXPECT_EQ(s->shownPosition, 0);
    EXPECT_EQ(groupsel->groupIndex, 0);
}

TEST_F(MinimalTree, HiddenUnlessMinimalInfrastructureIsOn) {
    CSelectorGroupMinimal* s = build({"Main;1"}, "0");
    for (const auto& [value, hidden] : std::vector<std::pair<const char*, int32_t>>{
             {"true", 0}, {"false", 1}, {"maybe", 1}, {"1", 0}}) {
        expectOk(s->setAttribute("is-min-infrastructure", value, true));
        EXPECT_EQ(s->getAttrInt("is-hidden"), hidden) << value;
    }
}

}  // namespace
}  // namespace cselectorgroupminimaltest
}  // namespace qel
