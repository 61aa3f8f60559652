// Tests of object attributes: brace substitution (with the self-reference limit), typed stores,
// getters, bindings (with the cycle limit) and read-only reads of shared-tree objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectTestUtil.h"
#include "Sources/Core/CObject.h"
#include "tests/Support/StdlibWarnings.h"

namespace qel {
namespace cobjectattributetest {
namespace {

using namespace objtest;
using Type = CAttributeValue::Type;

// root (color=red, num=5, sel=color, path=^)
// +- window (title=Main)
//    +- view  <- the object under test
class ObjectAttributeTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = makeRoot();
        setSharedRoot(shared);
        project = linkChild(shared, "project");
        project->setAttribute("app-name", "Corvantis", true);
        root = makeRoot();
        root->setAttribute("color", "red", true);
        root->setAttribute("num", "5", true);
        root->setAttribute("sel", "color", true);
        window = linkChild(root, "window");
        window->setAttribute("title", "Main", true);
        window->setAttribute("wname", "window", true);
        view = linkChild(window, "view");
    }
    void TearDown() override { CObject::destroyTree(root); }

    SharedRootGuard guard;
    CObject* shared = nullptr;
    CObject* project = nullptr;
    CObject* root = nullptr;
    CObject* window = nullptr;
    CObject* view = nullptr;
};

TEST_F(ObjectAttributeTest, BraceSubstitutionTable) {
    struct Case {
        const char* previous;  // earlier value of "t" on the view, or null
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "plain", "plain"},
        {nullptr, "{color}", "red"},                  // from an ancestor
        {nullptr, "{missing}x", "x"},                 // no "?": empty default
        {nullptr, "{missing?dflt}", "dflt"},
        {nullptr, "{}", ""},                          // the attribute being stored: none yet
        {nullptr, "{?1.0}", "1.0"},
        {"old", "{}-new", "old-new"},                 // its previous value
        {nullptr, "{@color?own}", "own"},             // this object only
        {"mine", "{@}!", "mine!"},
        {nullptr, "{/^ title}", "Main"},
        {nullptr, "{/^?Panel}", "Panel"},             // the parent's "t", with a default
        {nullptr, "{/^ color}", "red"},               // path object, then its ancestors
        {nullptr, "{@/^ color?no}", "no"},            // path object only
        {nullptr, "{/nothing title?gone}", "gone"},
        {nullptr, "{/shared::project app-name} Settings", "Corvantis Settings"},
        {nullptr, "{full-name}.c", "window.view.c"},
        {nullptr, "{{sel}}", "red"},                  // inside out
        {nullptr, "{/{wname} title}", "Main"},
        {nullptr, "a{b", "a{b"},                      // last "{" without "}"
        {nullptr, "{color}{", "{color}{"},            // ... even with a full reference before it
        {nullptr, "x{", "x{"},
        {nullptr, "}{color}", "}red"},
    };
    for (const Case& c : cases) {
        if (auto* old = view->attributes.find("t")) view->attributes.erase(old);
        if (c.previous) view->attributes.getOrInsertCStr("t").setFromText(c.previous);
        ASSERT_EQ(view->setAttribute("t", c.text, true), nullptr) << c.text;
        EXPECT_EQ(str(view->getAttrString("t")), c.expected) << "text '" << c.text << "'";
    }
}

TEST_F(ObjectAttributeTest, StoredTypesFollowTheStoreOperation) {
    ASSERT_EQ(view->setAttribute("a", "42", true), nullptr);
    EXPECT_EQ(view->attributes.find("a")->value.type(), Type::Integer);
    ASSERT_EQ(view->setAttribute("b", "true", true), nullptr);
    EXPECT_EQ(view->attributes.find("b")->value.type(), Type::Bool);
    ASSERT_EQ(view->setAttribute("digits", "{num}", true), nullptr);
    EXPECT_EQ(view->attributes.find("digits")->value.type(), Type::Integer);  // parsed result
    EXPECT_EQ(view->getAttrInt("digits"), 5);

    ASSERT_EQ(view->setAttrReal(cs("r"), 2.5, true), nullptr);
    EXPECT_EQ(view->attributes.find("r")->value.type(), Type::Real);
    EXPECT_DOUBLE_EQ(view->getAttrDouble("r"), 2.5);
    ASSERT_EQ(view->setAttrInt(cs("i"), -3, true), nullptr);
    EXPECT_EQ(view->getAttrInt("i"), -3);
    EXPECT_EQ(str(view->getAttrString("i")), "-3");
}

TEST_F(ObjectAttributeTest, ApplyAttributeParsesOnlyWhenAReferenceWasReplaced) {
    CAttributeMap values;
    CAttributeValue& plain = values.getOrInsertCStr("plain");
    plain.setFromText("text");
    // A text value whose content is digits: made by storing text and then its parsed twin.
    CAttributeValue& ref = values.getOrInsertCStr("ref");
    ref.setFromText("{num}");
    ASSERT_EQ(ref.type(), Type::Text);
    ASSERT_EQ(view->applyAttribute(cs("p"), plain, true), nullptr);
    EXPECT_EQ(view->attributes.find("p")->value.type(), Type::Text);
    ASSERT_EQ(view->applyAttribute(cs("q"), ref, true), nullptr);
    EXPECT_EQ(view->attributes.find("q")->value.type(), Type::Integer);
    EXPECT_EQ(view->getAttrInt("q"), 5);
}

TEST_F(ObjectAttributeTest, GettersGiveDefaultsWithoutInserting) {
    EXPECT_EQ(str(view->getAttrString("none")), "");
    EXPECT_EQ(view->getAttrInt("none"), 0);
    EXPECT_FALSE(view->getAttrBool("none"));
    EXPECT_EQ(view->getAttrDouble("none"), 0.0);
    EXPECT_EQ(view->attributes.find("none"), nullptr);
    view->setAttribute("word", "abc", true);
    EXPECT_EQ(view->getAttrInt("word"), 0);  // not convertible
}

// "{<prefix><n>}", out of line (GCC 12 reports impossible sizes inside std::string
// concatenation at -O3, also where it is inlined).
QEL_STDLIB_FALSE_POSITIVES_BEGIN
__attribute__((noinline)) std::string braced(const char* prefix, int n) { return "{" + std::string(prefix) + std::to_string(n) + "}"; }
// "<prefix><n>", out of line for the same reason.
__attribute__((noinline)) std::string numberedName(const char* prefix, int n) { return prefix + std::to_string(n); }
QEL_STDLIB_FALSE_POSITIVES_END

TEST_F(ObjectAttributeTest, SelfReferenceEndsWithAnErrorInsteadOfEndlessExpansion) {
    // A stored text that holds a reference to itself (written without substitution, as names
    // and raw map entries are).
    view->attributes.getOrInsertCStr("loop").setFromText("<{loop}>");
    CError* err = view->setAttribute("copy", "{loop}", true);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(takeMessage(err).find("references nest deeper than 32"), std::string::npos);
    EXPECT_EQ(view->attributes.find("copy"), nullptr);  // nothing stored
    // Two attributes that lead to each other.
    window->attributes.getOrInsertCStr("p").setFromText("{q}");
    window->attributes.getOrInsertCStr("q").setFromText("{p}");
    err = view->setAttribute("r", "{p}", true);
    ASSERT_NE(err, nullptr);
    CError::destroy(err);
    // Independent references side by side are not nesting: 257 and more expand.
    // (Kept below 2 KB of text: longer strings would take up pooled size classes that the
    // allocator tests of this binary look for untouched.)
    for (int count : {100, 257}) {
        std::string many;
        for (int i = 0; i < count; ++i) many += "{color}";
        ASSERT_EQ(view->setAttribute("many", many.c_str(), true), nullptr) << count;
        EXPECT_EQ(view->getAttrString("many").length(), 3 * count);
    }
    // Nesting up to the limit expands: each level's result names the next level's attribute.
    for (int level = 1; level <= CObject::kMaxBraceDepth; ++level) {
        const std::string next = level == CObject::kMaxBraceDepth ? "end" : braced("n", level + 1);
        window->attributes.getOrInsertCStr(numberedName("n", level).c_str()).setFromText(next.c_str());
    }
    ASSERT_EQ(view->setAttribute("deep", "{n1}", true), nullptr);  // 32 expansions deep
    EXPECT_EQ(str(view->getAttrString("deep")), "end");
    window->attributes.getOrInsertCStr("n0").setFromText("{n1}");
    err = view->setAttribute("deeper", "{n0}", true);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(takeMessage(err).find("references nest deeper than 32"), std::string::npos);
    // References that each yield two others: the expansions double per level (2^20 of them
    // here, though the text stays short) and the work stays bounded by its own error.
    for (int level = 1; level <= 20; ++level) {
        const std::string next =
            level == 20 ? "" : braced("d", level + 1) + braced("d", level + 1);
        window->attributes.getOrInsertCStr(numberedName("d", level).c_str()).setFromText(next.c_str());
    }
    err = view->setAttribute("wide", "{d1}", true);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(takeMessage(err).find("references expand to more than"), std::string::npos);
}

// Binding notifications are limited by nesting, not by their number: many sequential stores of
// a bound attribute each reach the observer.
TEST_F(ObjectAttributeTest, BindingDepthLimitsNestingNotCount) {
    window->setAttribute("height", "0", true);
    ASSERT_EQ(view->setAttribute("h", "{*/^ height}", true), nullptr);
    for (int i = 1; i <= 3 * CObject::kMaxBindingDepth; ++i) {
        ASSERT_EQ(window->setAttrInt(cs("height"), i, true), nullptr) << i;
    }
    EXPECT_EQ(view->getAttrInt("h"), 3 * CObject::kMaxBindingDepth);
}

// ---- Bindings --------------------------------------------------------------------------------

int g_heightRuns = 0;

CError* countHeight(CObject*, CAttributeValue*) {
    ++g_heightRuns;
    return nullptr;
}

TEST_F(ObjectAttributeTest, BindingFollowsTheSourceAttribute) {
    window->setAttribute("height", "10", true);
    ASSERT_EQ(view->setAttribute("h", "{*/^ height}", true), nullptr);
    EXPECT_EQ(view->getAttrInt("h"), 10);
    EXPECT_NE(window->attrObservers.find(view), nullptr);
    EXPECT_NE(view->observedObjects.find(window), nullptr);

    ASSERT_EQ(window->setAttribute("height", "20", true), nullptr);
    EXPECT_EQ(view->getAttrInt("h"), 20);
    ASSERT_EQ(window->setAttrInt(cs("height"), 30, true), nullptr);
    EXPECT_EQ(view->getAttrInt("h"), 30);

    // One source attribute bound to two attributes of the same observer: the later wins.
    ASSERT_EQ(view->setAttribute("h2", "{*/^ height}", true), nullptr);
    ASSERT_EQ(window->setAttribute("height", "40", true), nullptr);
    EXPECT_EQ(view->getAttrInt("h2"), 40);
    EXPECT_EQ(view->getAttrInt("h"), 30);

    // A plain name finds the nearest child of that base name of this object or an ancestor.
    ASSERT_EQ(view->setAttribute("t", "{*window title}", true), nullptr);
    EXPECT_EQ(str(view->getAttrString("t")), "Main");
}

TEST_F(ObjectAttributeTest, BindingsThatRecordNothing) {
    EXPECT_EQ(view->setAttribute("x", "{*/^}", true), nullptr);  // one word
    EXPECT_EQ(view->setAttribute("y", "{*/. title}", true), nullptr);  // itself
    EXPECT_EQ(view->setAttribute("z", "{*/nothing title}", true), nullptr);
    EXPECT_TRUE(view->observedObjects.isEmpty());
    EXPECT_EQ(str(view->getAttrString("x")), "");
    // "scheme" is bound but reads as empty.
    window->setAttribute("scheme", "dark", true);
    ASSERT_EQ(view->setAttribute("s", "{*/^ scheme}", true), nullptr);
    EXPECT_EQ(str(view->getAttrString("s")), "");
    window->setAttribute("scheme", "light", true);
    EXPECT_EQ(str(view->getAttrString("s")), "light");
}

TEST_F(ObjectAttributeTest, ObserversAreToldOnEveryStoreEvenOfAnEqualValue) {
    CClassTable table;
    CObject::buildClassTable(&table);
    table.setAttrHandler("h", &countHeight);
    CObject* observer = linkChild(window, "observer", CObject::create(&table));
    window->setAttribute("height", "10", true);
    g_heightRuns = 0;
    ASSERT_EQ(observer->setAttribute("h", "{*/^ height}", true), nullptr);
    EXPECT_EQ(g_heightRuns, 1);
    window->setAttribute("height", "10", true);
    window->setAttribute("height", "10", true);
    EXPECT_EQ(g_heightRuns, 3);  // the observer's handler runs at once each time
}

TEST_F(ObjectAttributeTest, BindingCycleEndsWithAnErrorInsteadOfEndlessRecursion) {
    CObject* other = linkChild(window, "other");
    ASSERT_EQ(view->setAttribute("x", "{*/window.other y}", true), nullptr);
    // The second binding closes the cycle: its own store already travels round it.
    CError* err = other->setAttribute("y", "{*/window.view x}", true);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(takeMessage(err).find("bindings nest deeper than"), std::string::npos);
    err = view->setAttribute("x", "1", true);
    ASSERT_NE(err, nullptr);
    CError::destroy(err);
    CObject::destroyTree(other);
    EXPECT_TRUE(view->observedObjects.isEmpty());
    EXPECT_TRUE(view->attrObservers.isEmpty());
}

// ---- Shared-tree reads -----------------------------------------------------------------------

TEST_F(ObjectAttributeTest, SharedTreeReadsDoNotWriteTheValues) {
    CObject* def = linkChild(project, "def");
    ASSERT_EQ(def->setAttribute("count", "12", false), nullptr);
    ASSERT_EQ(def->setAttribute("flag", "true", false), nullptr);
    ASSERT_EQ(def->setAttribute("label", "Gain", false), nullptr);
    ASSERT_EQ(def->setAttrReal(cs("real"), 0.25, false), nullptr);
    ASSERT_EQ(def->init(), nullptr);
    ASSERT_EQ(def->applyDeferredAttributes(), nullptr);
    ASSERT_EQ(def->initChilds(), nullptr);  // also fills "name" and "full-name"

    std::vector<uint32_t> before;
    for (auto& entry : def->attributes) before.push_back(entry.value.flags());
    // Every read a reader on another thread may make.
    for (const char* name : {"count", "flag", "label", "real", "name", "full-name", "none"}) {
        (void)def->getAttrString(name);
        (void)def->getAttrInt(name);
        (void)def->getAttrBool(name);
        (void)def->getAttrDouble(name);
    }
    (void)view->setAttribute("t", "{/shared::project.def label}", true);
    std::vector<uint32_t> after;
    for (auto& entry : def->attributes) after.push_back(entry.value.flags());
    EXPECT_EQ(before, after);
    EXPECT_EQ(def->getAttrInt("count"), 12);
    EXPECT_TRUE(def->getAttrBool("flag"));
    EXPECT_EQ(str(view->getAttrString("t")), "Gain");

    // A later store into a shared object fills its forms again before returning.
    ASSERT_EQ(def->setAttrInt(cs("count"), 7, true), nullptr);
    const uint32_t flags = def->attributes.find("count")->value.flags();
    (void)def->getAttrString("count");
    (void)def->getAttrDouble("count");
    EXPECT_EQ(def->attributes.find("count")->value.flags(), flags);
}

}  // namespace
}  // namespace cobjectattributetest
}  // namespace qel
