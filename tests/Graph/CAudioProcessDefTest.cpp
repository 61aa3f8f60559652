// Definitions: link and bypass-state syntax with their messages, definition attributes, name resolution.
#include <gtest/gtest.h>

#include "Sources/Audio/Graph/CAudioProcessBypassStateDef.h"
#include "Sources/Audio/Graph/CAudioProcessDef.h"
#include "Sources/Audio/Graph/CAudioProcessLinkDef.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "tests/Graph/GraphTestUtil.h"

namespace qel {
namespace caudioprocessdeftest {
namespace {

using namespace graphtest;

// The root is a plain member and Google Test constructs a new fixture object for each test, so
// definitions linked under it in one test are gone in the next, and names such as "l0" only have
// to be unique within a single test.
struct DefFixture : ::testing::Test {
    paramtest::Root root;
};

// An endpoint is a process name with an optional port after a slash. The port falls back to 0 when
// the slash is absent, but a slash with nothing behind it is refused.
TEST_F(DefFixture, LinkEndpointsParseOrFailWithTheirMessage) {
    struct Case {
        const char* src;
        const char* dst;
        const char* message;
        const char* srcName;
        int32_t srcPort;
    };
    // Both "0x10" and "#10" are read as hexadecimal, giving port 16. The row with both ends empty
    // expects the 'src' message, which pins the order of the checks: src comes before dst. In
    // failing rows the last two columns are mere fillers.
    const Case cases[] = {
        {"modMult/1", "x", "<no error>", "modMult", 1},
        {"modMult", "x", "<no error>", "modMult", 0},
        {"modMult/0x10", "x", "<no error>", "modMult", 16},
        {"modMult/#10", "x", "<no error>", "modMult", 16},
        {"*", "*", "<no error>", "*", 0},
        {"modMult/", "x", "Invalid port in the 'src' attribute value 'modMult/' specified.", "", 0},
        {"modMult/-1", "x", "Invalid port in the 'src' attribute value 'modMult/-1' specified.", "", 0},
        {"a/b/c", "x", "Invalid port in the 'src' attribute value 'a/b/c' specified.", "", 0},
        {"/1", "x", "Invalid process in the 'src' attribute value '/1' specified.", "", 0},
        {"", "x", "No 'src' attribute defined.", "", 0},
        {"a", "", "No 'dst' attribute defined.", "", 0},
        {"", "", "No 'src' attribute defined.", "", 0},
        {"a", "b/x", "Invalid port in the 'dst' attribute value 'b/x' specified.", "", 0},
        {"a", "/2", "Invalid process in the 'dst' attribute value '/2' specified.", "", 0},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        std::string message;
        const std::string name = numbered("l", n++);
        auto* l = make<CAudioProcessLinkDef>(root.root, name.c_str(), {{"src", c.src}, {"dst", c.dst}},
                                             &message);
        EXPECT_EQ(message, c.message) << c.src << " -> " << c.dst;
        // The parsed fields are compared only after a success, so the test promises nothing about
        // what a refused link holds.
        if (std::string(c.message) == "<no error>") {
            EXPECT_EQ(objtest::str(l->srcName), c.srcName);
            EXPECT_EQ(l->srcPort, c.srcPort);
        }
    }
}

// State -1 stands for no state: an absent, empty or non-numeric attribute and a literal "-1" all
// end there, and only a lower number is refused. The bypass list is more lenient, since entries
// that are not usable ids drop out and the rest stay: "abc 2" gives {2}.
TEST_F(DefFixture, LinkStateAndBypassIds) {
    struct Case {
        const char* state;
        const char* ids;
        const char* message;
        int32_t stateId;
        std::vector<int32_t> bypassIds;
    };
    const Case cases[] = {
        {nullptr, "0 1", "<no error>", -1, {0, 1}},
        {"", "  3  ", "<no error>", -1, {3}},
        {"abc", "-1", "<no error>", -1, {}},
        {"3", "abc", "<no error>", 3, {}},
        {"-1", "abc 2", "<no error>", -1, {2}},
        {"-2", "", "Invalid state identifier '-2' specified.", -1, {}},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        std::string message;
        const std::string name = numbered("s", n++);
        // A null state leaves the attribute out altogether, which is a different input from the
        // empty string of the second case. Both lists are named variables because an
        // initializer_list does not own its elements; they have to outlive the call to make.
        std::initializer_list<std::pair<const char*, const char*>> withState = {
            {"src", "a"}, {"dst", "b"}, {"state-id", c.state ? c.state : ""}, {"bypass-state-id", c.ids}};
        std::initializer_list<std::pair<const char*, const char*>> without = {
            {"src", "a"}, {"dst", "b"}, {"bypass-state-id", c.ids}};
        auto* l = make<CAudioProcessLinkDef>(root.root, name.c_str(), c.state ? withState : without, &message);
        // n has already been advanced for the name, so a failure prints the position of the case
        // counted from 1.
        EXPECT_EQ(message, c.message) << n;
        if (std::string(c.message) != "<no error>") continue;
        EXPECT_EQ(l->stateId, c.stateId) << n;
        std::vector<int32_t> ids(l->bypassStateIds.begin(), l->bypassStateIds.end());
        EXPECT_EQ(ids, c.bypassIds) << n;
    }
}

// Bounds are stored as whole numbers of steps, not as the values written. With the default step
// 0.01 an upper bound of 1 becomes 100; with the explicit step in "(0;1;0.5]" it becomes 1 / 0.5 =
// 2.
TEST_F(DefFixture, RangesParseInStepsOrAreRefused) {
    struct Case {
        const char* text;
        bool valid;
        int32_t lower;
        bool lowerInclusive;
        bool lowerUnbounded;
        int32_t upper;
        bool upperInclusive;
        double step;
    };
    // A comma serves as decimal sign, so "1,5" is 150 steps. The bound -0.005 lies at -0.5 steps
    // and must become -1, not 0. Refused are reversed bounds, a single bound, other brackets, text
    // that is no number and a fourth part.
    const Case cases[] = {
        {"[0;1]", true, 0, true, false, 100, true, 0.01},
        {"(0;1;0.5]", true, 0, false, false, 2, true, 0.5},
        {"[*;3]", true, 0, true, true, 300, true, 0.01},
        {"[1,5;2]", true, 150, true, false, 200, true, 0.01},
        {"[-0.005;1]", true, -1, true, false, 100, true, 0.01},
        {"[1;0]", false, 0, false, false, 0, false, 0},
        {"[1]", false, 0, false, false, 0, false, 0},
        {"{0;1}", false, 0, false, false, 0, false, 0},
        {"[a;1]", false, 0, false, false, 0, false, 0},
        {"[1;2;3;4]", false, 0, false, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        CAudioProcessBypassRange r;
        ASSERT_EQ(CAudioProcessBypassStateDef::parseRange(r, CString(c.text)), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(r.lowerUnbounded, c.lowerUnbounded) << c.text;
        // With "*" there is no lower bound to compare; the 0 in that row is a filler.
        if (!c.lowerUnbounded) {
            EXPECT_EQ(r.lower, c.lower) << c.text;
        }
        EXPECT_EQ(r.lowerInclusive, c.lowerInclusive) << c.text;
        EXPECT_EQ(r.upper, c.upper) << c.text;
        EXPECT_EQ(r.upperInclusive, c.upperInclusive) << c.text;
        EXPECT_DOUBLE_EQ(r.step, c.step) << c.text;
    }
    // The same parser is now reached through the attributes, and the message has to name the
    // attribute at fault, "range" or "and-range".
    std::string message;
    make<CAudioProcessBypassStateDef>(root.root, "b1", {{"param", "x"}, {"range", "[1]"}}, &message);
    EXPECT_EQ(message, "Invalid 'range' attribute value '[1]' specified.");
    make<CAudioProcessBypassStateDef>(root.root, "b2", {{"param", "x"}, {"and-range", "(;)"}}, &message);
    EXPECT_EQ(message, "Invalid 'and-range' attribute value '(;)' specified.");
    make<CAudioProcessBypassStateDef>(root.root, "b3", {{"value", "1"}}, &message);
    EXPECT_EQ(message, "Invalid parameter name specified.");
}

// A value condition matches with a tolerance: 0.95 counts as 1.0, while 0.85 and 1.2 do not. The
// second argument of evaluate is the value for "and-param"; definitions without one are given 0.
TEST_F(DefFixture, BypassConditionsByValueRangeAndInversion) {
    auto* byValue = make<CAudioProcessBypassStateDef>(root.root, "v", {{"param", "x"}, {"value", "1.0"}});
    EXPECT_TRUE(byValue->evaluate(0.95, 0));
    EXPECT_FALSE(byValue->evaluate(1.2, 0));
    EXPECT_FALSE(byValue->evaluate(0.85, 0));
    auto* inverted = make<CAudioProcessBypassStateDef>(root.root, "i",
                                                       {{"param", "x"}, {"value", "1.0"}, {"is-inverted", "true"}});
    EXPECT_FALSE(inverted->evaluate(0.95, 0));
    EXPECT_TRUE(inverted->evaluate(1.2, 0));
    // The tested value is rounded to steps before the comparison: 2.999 becomes 300 and is inside,
    // 3.006 becomes 301 and is outside.
    auto* closed = make<CAudioProcessBypassStateDef>(root.root, "r", {{"param", "x"}, {"range", "[1;3]"}});
    EXPECT_TRUE(closed->evaluate(2.999, 0));
    EXPECT_FALSE(closed->evaluate(3.006, 0));
    // The same rounding puts 2.999 on the excluded bound 300, so it is outside although it is less
    // than 3.
    auto* open = make<CAudioProcessBypassStateDef>(root.root, "o", {{"param", "x"}, {"range", "[1;3)"}});
    EXPECT_FALSE(open->evaluate(2.999, 0));
    // Both conditions must hold. The second has the same tolerance, so 0.05 still passes for 0.
    auto* both = make<CAudioProcessBypassStateDef>(
        root.root, "a", {{"param", "x"}, {"value", "1"}, {"and-param", "y"}, {"and-value", "0"}});
    EXPECT_TRUE(both->evaluate(1.0, 0.05));
    EXPECT_FALSE(both->evaluate(1.0, 1.0));
}

TEST_F(DefFixture, NamesResolveAgainstAProcessName) {
    struct Case {
        const char* relative;
        const char* base;
        const char* full;
    };
    // A plain or dotted name is appended to the base, each "^" first removes one trailing
    // component, and a leading "/" ignores the base. "^x" from "a.b.c" drops "c" and gives
    // "a.b.x". "^^x" from "a.b" uses up the whole base, yet the joining dot stays: ".x".
    const Case cases[] = {{"x", "a.b", "a.b.x"}, {".x", "a.b", "a.b.x"}, {"^x", "a.b.c", "a.b.x"},
                          {"^^x", "a.b", ".x"},   {"^", "a.b", "a"},       {"", "a.b", "a.b"},
                          {"/x.y", "a", "x.y"},   {"/", "a", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(objtest::str(CAudioProcessDefBase::resolveName(CString(c.relative), CString(c.base))), c.full)
            << c.relative << " from " << c.base;
    }
}

TEST_F(DefFixture, DefinitionAttributesAndChildren) {
    std::string message;
    make<CTestGainDef>(root.root, "neg", {{"stack-index-shift", "-1"}}, &message);
    EXPECT_EQ(message, "Invalid stack index shift value '-1' specified.");
    // The attribute lists names but the definition keeps allocation indices, so the allocations
    // are added before finish() and the result is read after it. The empty piece between the two
    // commas adds no entry.
    auto* def = make<CTestGainDef>(root.root, "d", {{"smooth-update-params", "gain,,freq"}, {"stack-index-shift", "2"}});
    make<CAudioParamAllocDef>(def, "a0", {{"param-name", "gain"}, {"index", "0"}});
    make<CAudioParamAllocDef>(def, "a1", {{"param-name", "freq"}, {"index", "1"}});
    // This reuses index 1. The lookup by index then yields "q", while the smooth list still finds
    // "freq" by its name.
    make<CAudioParamAllocDef>(def, "a2", {{"param-name", "q"}, {"index", "1"}});
    // The parameter sits below an intermediate object, so its relative name must include that
    // object's name, with a leading dot.
    CObject* group = objtest::linkChild(def, "compander-params");
    group->tag = CString("core:object");
    make<CAudioParamDef>(group, "disable", {{"name", "disable"}}, &message);
    finish(def);
    EXPECT_EQ(def->stackIndexShift, 2);
    std::vector<int32_t> smooth(def->smoothUpdateIndices.begin(), def->smoothUpdateIndices.end());
    EXPECT_EQ(smooth, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(objtest::str(def->findAllocation(1)->paramName), "q");  // the later one wins
    ASSERT_EQ(def->paramDefs.count(), 1);
    EXPECT_EQ(objtest::str(def->paramDefs[0]->relativeName), ".compander-params.disable");

    // Blanks after the comma are not trimmed: the second piece is " freq", which matches no
    // allocation, so one index remains.
    auto* spaced = make<CTestGainDef>(root.root, "s", {{"smooth-update-params", "gain, freq"}});
    make<CAudioParamAllocDef>(spaced, "a0", {{"param-name", "gain"}, {"index", "0"}});
    make<CAudioParamAllocDef>(spaced, "a1", {{"param-name", "freq"}, {"index", "1"}});
    finish(spaced);
    EXPECT_EQ(spaced->smoothUpdateIndices.count(), 1);
}

}  // namespace
}  // namespace caudioprocessdeftest
}  // namespace qel
