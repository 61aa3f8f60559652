// State switches: the "if" language and its messages, state registration, evaluation over UI
// param values, application of attributes and state tags.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/UI/States/StateTreeFixture.h"

namespace qel {
namespace cstateswitchtest {
namespace {

using namespace statetest;

// gtest builds a new instance for each test, so states registered in one test do not reach the
// next one's switch.
class StateSwitchTest : public StateTreeTest {
protected:
    // A failed fatal assertion here makes gtest skip the test body, so the tests may use sw
    // without checking it again.
    void SetUp() override {
        ViewTree::expectOk(load());
        sw = at<CStateSwitch>("ui.main.view-disabler");
        ASSERT_NE(sw, nullptr);
    }
    // The error of parsing text into a fresh state, or the parsed state.
    std::string parse(const char* text, CStateSwitchData& data) {
        // buildExpression hands back its error as a CError pointer, which takeMessage turns into
        // text. Success reads as "<no error>", so one string covers both outcomes.
        return takeMessage(sw->buildExpression(CString(text), data));
    }
    // Builds the state object and marks it as state data, but does not register it. Each test
    // passes the result to registerState itself, so that it can check the returned error.
    CObject* addState(const char* name, Attrs attrs) {
        CObject* data = addObject(sw, "core:object", name, attrs);
        data->tag = CString("ui:state-data");
        return data;
    }

    CStateSwitch* sw = nullptr;
};

TEST_F(StateSwitchTest, ConditionsParseIntoGroupsBridgesOffsetsAndValues) {
    struct Condition {
        // Text without a bridge name falls back to the switch's default bridge, so "1 2" is
        // expected under ui.type-bridge.
        const char* bridge;
        // The number in square brackets after the bridge: "[2]" gives 2. A missing index and one
        // that is not a number, as in "[a]", both give 0.
        int32_t offset;
        // Set by "!=" and also by a "!" in front of the values. The two do not cancel out: "!= !3"
        // is still negated.
        bool negated;
        // Values may be decimal or hexadecimal, the latter with 0x, # or $ in front, so "0x10 #10
        // $10 -3" becomes 16, 16, 16, -3.
        std::vector<int32_t> values;
    };
    struct Case {
        const char* text;
        // The outer list holds the groups separated by "||", the inner one the conditions joined
        // by "&&". The first row therefore expects two groups of two conditions.
        std::vector<std::vector<Condition>> groups;
    };
    const char* type = "ui.type-bridge";
    const char* enable = "ui.enable-bridge";
    const std::vector<Case> cases = {
        {"ui.type-bridge != 0 3 &&ui.enable-bridge == 0 ||ui.type-bridge != 0 3 &&ui.enable-bridge != 0",
         {{{type, 0, true, {0, 3}}, {enable, 0, false, {0}}},
          {{type, 0, true, {0, 3}}, {enable, 0, true, {0}}}}},
        {"ui.enable-bridge=0", {{{enable, 0, false, {0}}}}},
        {"ui.enable-bridge!=0", {{{enable, 0, true, {0}}}}},
        {"ui.type-bridge = 0x10 #10 $10 -3", {{{type, 0, false, {16, 16, 16, -3}}}}},
        {"1 2", {{{type, 0, false, {1, 2}}}}},
        {"!0", {{{type, 0, true, {0}}}}},
        {"=1", {{{type, 0, false, {1}}}}},
        {"ui.type-bridge[2] = 5", {{{type, 2, false, {5}}}}},
        {"ui.type-bridge[a] = 5", {{{type, 0, false, {5}}}}},
        {"ui.type-bridge = !1 2", {{{type, 0, true, {1, 2}}}}},
        {"ui.type-bridge != !3", {{{type, 0, true, {3}}}}},
        {"\tui.type-bridge\r\n= 4\n", {{{type, 0, false, {4}}}}},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so the group count checked below comes from this text alone.
        CStateSwitchData data;
        ASSERT_EQ(parse(c.text, data), "<no error>") << c.text;
        // Fatal on purpose: the loop below indexes the parsed groups by the expected count and
        // would run past the end if fewer were parsed.
        ASSERT_EQ(data.conditionGroups.size(), c.groups.size()) << c.text;
        for (size_t g = 0; g < c.groups.size(); ++g) {
            const auto& got = data.conditionGroups[g].conditions;
            ASSERT_EQ(got.size(), c.groups[g].size()) << c.text;
            for (size_t k = 0; k < got.size(); ++k) {
                // str gives a std::string, so this compares characters and not pointers.
                EXPECT_EQ(str(got[k].bridgeName), c.groups[g][k].bridge) << c.text;
                EXPECT_EQ(got[k].elementOffset, c.groups[g][k].offset) << c.text;
                EXPECT_EQ(got[k].isNegated, c.groups[g][k].negated) << c.text;
                EXPECT_EQ(got[k].values, c.groups[g][k].values) << c.text;
            }
        }
    }
}

// The messages are compared whole, including the quoted fragment, which shows how far the text had
// been split when parsing stopped. For "ui.enable-bridge=1|&&" only '&&' is quoted, because the
// single bar has already separated the groups.
TEST_F(StateSwitchTest, MalformedConditionsGiveTheirMessages) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Two rows are easy to misread. In "ui.type-bridge =" nothing follows the sign, so the name
    // itself is taken for a value and fails as an integer. In " =1" the blank before the sign
    // counts as a bridge name that trims to nothing, whereas "=1" without the blank is valid and
    // uses the default bridge.
    const Case cases[] = {
        {"||", "Condition group list cannot be empty: '||'"},
        {"ui.enable-bridge=1|&&", "Condition list cannot be empty: '&&'"},
        {"   ", "Value list cannot be empty: '   '"},
        {"ui.enable-bridge=1=2", "Invalid 'if' attribute syntax."},
        {"==", "Invalid 'if' attribute syntax."},
        {"ui.type-bridge =", "Invalid integer value 'ui.type-bridge'"},
        {"ui.type-bridge = 1.5", "Invalid integer value '1.5'"},
        {"ui.type-bridge = 1 !2", "The '!' sign is only allowed before the list of values: '1 !2'"},
        {"ui.type-bridge = !!1", "The '!' sign is only allowed before the list of values: '!1'"},
        {"ui.type-bridge[7 = 1", "Unable to find object 'ui.type-bridge[7' ('ui.type-bridge[7')"},
        {" =1", "Unable to find object '' ('')"},
        {"ui.plain = 1", "Incompatible type of object 'ui.plain' ('ui.plain')"},
    };
    for (const Case& c : cases) {
        CStateSwitchData data;
        EXPECT_EQ(parse(c.text, data), c.message) << c.text;
    }
    // Without a default bridge, text that names none must fail, and this is checked before the
    // values are: the blank text now gives this message and no longer the one about an empty value
    // list.
    sw->defaultBridgeName = CString();
    for (const char* text : {"   ", "1", "ui.type-bridge ="}) {
        CStateSwitchData data;
        EXPECT_EQ(parse(text, data), "Default bridge name is not set.") << text;
    }
}

TEST_F(StateSwitchTest, StateDataNeedsAttributesOrATagAndNoReservedNames) {
    // A condition alone is not enough, since such a state would have nothing to apply.
    CObject* none = addState("none", {{"if", "1"}});
    EXPECT_EQ(takeMessage(sw->registerState(none)),
              "Both state-attrs and state-tag are empty in " + str(none->fullName));
    // state-attrs is a list separated by blanks, and one reserved name in it, here "if", rejects
    // the whole state.
    CObject* reserved = addState("reserved", {{"state-attrs", "is-hidden if"}});
    EXPECT_EQ(takeMessage(sw->registerState(reserved)),
              "Reserved attribute name specified in state-attrs in " + str(reserved->fullName));
    CObject* tagOnly = addState("tag-only", {{"if", "9"}, {"state-tag", "panel-a"}});
    EXPECT_EQ(sw->registerState(tagOnly), nullptr);
}

TEST_F(StateSwitchTest, StatesAreCollectedInPreOrderAndDefaultsMerge) {
    // Three conditional states (the nested one last) and two default state-data merged.
    ASSERT_EQ(sw->states.size(), 3u);
    EXPECT_EQ(str(sw->states[1]->stateTag), "panel-b");
    // targetMap leads from the target path as written in state-target to the attributes for that
    // target, and from there to the value.
    EXPECT_EQ(sw->states[2]->targetMap.find(CString("^knob"))->value.find("title")->value.toString(),
              CString("one"));
    // With no "if" this state is a default one, so registerState merges it into defaultState
    // instead of appending to states. The entry is found under its target path, "^knob#1".
    CObject* more = addState("more", {{"state-attrs", "is-disabled title"}, {"is-disabled", "true"},
                                      {"title", "merged"}, {"state-target", "^knob#1"}});
    ASSERT_EQ(sw->registerState(more), nullptr);
    CAttributeMap& merged = sw->defaultState.targetMap.find(CString("^knob#1"))->value;
    // is-disabled and title appear once each: a name that is already present is overwritten, not
    // added a second time.
    EXPECT_EQ(merged.count(), 2);
    EXPECT_EQ(merged.find("is-disabled")->value.type(), CAttributeValue::Type::Bool);
    EXPECT_TRUE(merged.find("is-disabled")->value.getBool()) << "the later value stays";
}

// Covers ties, out-of-range values and NaN. Converting a double that does not fit into int32_t is
// undefined in C++, so 1e12 has to end at INT32_MAX by a check and not by the cast; NaN gives 0.
TEST_F(StateSwitchTest, ValuesRoundHalfAwayFromZero) {
    struct Case {
        double value;
        int32_t rounded;
    };
    // The elements are spelled out as Case because a range-for over a braced list has to deduce
    // its element type.
    for (const Case& c : {Case{2.5, 3}, Case{-2.5, -3}, Case{2.49, 2}, Case{-2.49, -2}, Case{0.0, 0},
                          Case{1e12, INT32_MAX}, Case{-1e12, INT32_MIN}, Case{std::nan(""), 0}}) {
        EXPECT_EQ(CStateSwitch::roundValue(c.value), c.rounded) << c.value;
    }
}

TEST_F(StateSwitchTest, EvaluationFollowsTheParametersBothWays) {
    CView* knob1 = at<CView>("ui.main.knob#1");
    CView* knob = at<CView>("ui.main.knob");
    ASSERT_NE(knob1, nullptr);
    EXPECT_FALSE(knob1->getAttrBool("is-disabled")) << "the default state applied at creation";
    setParam("ui.type-bridge", 0, "1");  // type not 0 or 3, enable 0: the first group holds
    EXPECT_TRUE(knob1->getAttrBool("is-disabled"));
    EXPECT_EQ(str(knob->getAttrString("title")), "one") << "both matching states apply";
    // The value is rounded before it is compared: 2.5 becomes 3, which is in the excluded list "!=
    // 0 3", so the first group fails and the default value returns.
    setParam("ui.type-bridge", 0, "2.5");  // reads as 3
    EXPECT_FALSE(knob1->getAttrBool("is-disabled"));
    // Element 0 still reads as 3 and keeps the first group false, so only the second group can
    // disable the knob here.
    setParam("ui.type-bridge", 2, "7");  // the second group reads element 0 + 2
    EXPECT_TRUE(knob1->getAttrBool("is-disabled"));
    // The attribute alone does not tell which element was read, so the recorded reads are searched
    // for it.
    bool readOffset = false;
    for (const auto& r : FakeUIParam::reads()) {
        readOffset = readOffset || (r.bridge == "ui.type-bridge" && r.element == 2 && r.group == -1);
    }
    EXPECT_TRUE(readOffset);
}

// The element read is the switch's own element plus the offset in the condition: 3 + 0 for the
// first group and 3 + 2 = 5 for "[2]".
TEST_F(StateSwitchTest, OffsetsAddToTheSwitchsElement) {
    set(sw, "element", "3");  // every UI param follows through its reference
    set(at("ui.type-bridge"), "v3", "3");  // the first group fails on element 3
    setParam("ui.type-bridge", 5, "7");     // "ui.type-bridge[2] = 7" reads element 5
    // The first group sees the excluded value 3 on element 3, so the disabled knob shows that the
    // second group found 7 on element 5.
    EXPECT_TRUE(at<CView>("ui.main.knob#1")->getAttrBool("is-disabled"));
    bool read5 = false;
    for (const auto& r : FakeUIParam::reads()) read5 = read5 || (r.bridge == "ui.type-bridge" && r.element == 5);
    EXPECT_TRUE(read5);
}

TEST_F(StateSwitchTest, GroupsAndConditionsStopAtTheFirstAnswer) {
    // Drops what was recorded before, since the comparison below expects exactly the reads caused
    // by the next change.
    FakeUIParam::reads().clear();
    setParam("ui.type-bridge", 0, "3");  // first condition of each group fails... except group 2's
    std::vector<std::string> order;
    for (const auto& r : FakeUIParam::reads()) order.push_back(r.bridge + "[" + std::to_string(r.element) + "]");
    // State 1: group 1 stops at its first condition, group 2 is read; state 2: enable; state 3:
    // the default bridge.
    EXPECT_EQ(order, (std::vector<std::string>{"ui.type-bridge[0]", "ui.type-bridge[2]",
                                               "ui.enable-bridge[0]", "ui.type-bridge[0]"}));
}

// A change that arrives too early is not queued. The param keeps its new value, but the switch has
// to be evaluated again once it is complete for that value to take effect.
TEST_F(StateSwitchTest, ChangesBeforeTheLoaderFinishedAreIgnored) {
    CView* knob1 = at<CView>("ui.main.knob#1");
    sw->state = kStateChildsInitialized;
    setParam("ui.type-bridge", 0, "1");
    EXPECT_FALSE(knob1->getAttrBool("is-disabled"));
    sw->state = kStateComplete;
    ViewTree::expectOk(sw->evaluate(false));
    EXPECT_TRUE(knob1->getAttrBool("is-disabled"));
}

// A bridge written by another path than its full name never finds its UI param: the
// condition holds, and the line is written once per switch, not on every evaluation.
TEST_F(StateSwitchTest, MissingUIParamIsLoggedOncePerSwitch) {
    CObject* odd = addState("odd", {{"if", "/ui.type-bridge = 1"}, {"state-attrs", "title"},
                                    {"title", "odd"}, {"state-target", "^knob"}});
    ASSERT_EQ(sw->registerState(odd), nullptr);
    LogCapture log;
    // None of these equals the 1 in the condition, so the title "odd" can only appear if a missing
    // param counts as a match. Three changes cause three evaluations, yet one line is expected.
    for (const char* v : {"4", "5", "6"}) setParam("ui.type-bridge", 0, v);
    EXPECT_EQ(str(at("ui.main.knob")->getAttrString("title")), "odd");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"No UIParam for /ui.type-bridge // " +
                                                     str(sw->fullName)}));
}

TEST_F(StateSwitchTest, StateTagsReplaceTheTargetsOncePerTag) {
    CObject* before = at("ui.main.holder.slot");
    ASSERT_NE(before, nullptr);
    setParam("ui.enable-bridge", 0, "5");
    // Looked up again by path, because applying the tag puts a new object in the slot; the earlier
    // pointer is not used after this.
    CObject* made = at("ui.main.holder.slot");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(str(made->getAttrString("kind")), "b");
    EXPECT_EQ(str(sw->currentStateTag), "panel-b");
    setParam("ui.enable-bridge", 0, "5");  // the same tag again: nothing is rebuilt
    // The same pointer proves that the object was kept, where comparing attributes could not tell
    // it from an identical rebuild.
    EXPECT_EQ(at("ui.main.holder.slot"), made);
    setParam("ui.enable-bridge", 0, "0");  // a state without a tag leaves the objects in place
    EXPECT_EQ(at("ui.main.holder.slot"), made);
}

// A tag whose template does not exist leaves the targets as they were, with the error.
TEST_F(StateSwitchTest, MissingTemplateLeavesTheTargetsInPlace) {
    CObject* missing = addState("missing", {{"if", "ui.enable-bridge = 6"}, {"state-tag", "no-such"}});
    ASSERT_EQ(sw->registerState(missing), nullptr);
    CObject* before = at("ui.main.holder.slot");
    set(at("ui.enable-bridge"), "v0", "6");
    // uiParams is keyed by the full name of the bridge. The handler is called directly with the
    // stored param, so that the error it returns can be read.
    auto* node = sw->uiParams.find(at("ui.enable-bridge")->fullName);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(takeMessage(sw->handleUIParam(node->value, 0, 1)),
              "Run-time template 'no-such' does not exist.");
    EXPECT_EQ(at("ui.main.holder.slot"), before);
    EXPECT_EQ(str(before->getAttrString("kind")), "none");
    // The tag is not recorded when its template is missing, so currentStateTag does not name a
    // panel that was never built.
    EXPECT_TRUE(sw->currentStateTag.isEmpty());
}

TEST_F(StateSwitchTest, UnresolvedStateTargetFailsTheEvaluation) {
    CObject* lost = addState("lost", {{"if", "ui.enable-bridge = 8"}, {"state-attrs", "title"},
                                      {"title", "x"}, {"state-target", "^gone"}});
    // Registration succeeds although the target does not exist: the path is resolved only when the
    // state is applied. "^" starts from the switch's parent, so for ui.main.view-disabler "^gone"
    // becomes ui.main.gone.
    ASSERT_EQ(sw->registerState(lost), nullptr);
    set(at("ui.enable-bridge"), "v0", "8");
    auto* node = sw->uiParams.find(at("ui.enable-bridge")->fullName);
    EXPECT_EQ(takeMessage(sw->handleUIParam(node->value, 0, 1)),
              "Unable to find object '^gone' ('ui.main.gone')");
}

}  // namespace
}  // namespace cstateswitchtest
}  // namespace qel
