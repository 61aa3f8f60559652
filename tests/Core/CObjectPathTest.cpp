// Tests of object paths: findObject, findChild selectors, resolveFullName, descendant tests and
// the typed lookups with their error records.
#include <gtest/gtest.h>

#include <string>

#include "ObjectTestUtil.h"
#include "Sources/Core/CObject.h"

namespace qel {
namespace cobjectpathtest {
namespace {

using namespace objtest;

// Checks how object paths are resolved against a small instance tree and a separate shared tree,
// both built afresh for each test. Most lookups start at knob1, two levels down, so that steps to
// the parent, to the own root and to siblings lead to different objects. The tables name the
// expected object by a pointer to a fixture member, which each loop applies to the running test.
// CSpecial adds nothing to CObject: its distinct type alone lets a typed lookup accept the
// collector and refuse a plain object.
class CSpecial : public CObject {};

// Instance tree:            shared tree:
//   root                      shared
//   +- plugin                 +- audio
//   |  +- param-collector        +- modMain
//   +- b
//   +- panel
//      +- knob, knob#1, knob#2
//      +- label
class ObjectPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = makeRoot();
        // Paths beginning with "shared::" start from this root. It is set before the instance tree
        // is made, because trees built while a shared root exists stay writable.
        setSharedRoot(shared);
        audio = linkChild(shared, "audio");
        modMain = linkChild(audio, "modMain");
        root = makeRoot();
        plugin = linkChild(root, "plugin");
        // The one node that is not a plain CObject, so the typed lookups have exactly one object
        // they can accept as CSpecial.
        collector = linkChild(plugin, "param-collector", new CSpecial());
        b = linkChild(root, "b");
        panel = linkChild(root, "panel");
        knob0 = linkChild(panel, "knob");
        knob1 = linkChild(panel, "knob#1");
        knob2 = linkChild(panel, "knob#2");
        label = linkChild(panel, "label");
    }
    // Tests may destroy single nodes earlier; that works because destroyTree unlinks a node from
    // its parent, so it is not reached again from here.
    void TearDown() override { CObject::destroyTree(root); }

public:  // the case tables name these members
    SharedRootGuard guard;
    CObject* shared = nullptr;
    CObject* audio = nullptr;
    CObject* modMain = nullptr;
    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CObject* collector = nullptr;
    CObject* b = nullptr;
    CObject* panel = nullptr;
    CObject* knob0 = nullptr;
    CObject* knob1 = nullptr;
    CObject* knob2 = nullptr;
    CObject* label = nullptr;
};

TEST_F(ObjectPathTest, FindObjectTable) {
    struct Case {
        const char* path;
        CObject* ObjectPathTest::*expected;  // null member: none
    };
    // A leading name is looked up from the root, not from knob1: "panel.label" succeeds although
    // knob1 has no children. A leading "." or "^" starts at knob1 or its parent instead. In
    // ".a^label" the start is knob1, "^" discards the pending "a" and moves to panel, and label is
    // found there.
    const Case cases[] = {
        {"", nullptr},
        {"/", nullptr},
        {"shared::", nullptr},
        {"plugin.", nullptr},  // "." right after a name
        {"/.", &ObjectPathTest::root},
        {".", &ObjectPathTest::knob1},
        {"^", &ObjectPathTest::panel},
        {"^^", &ObjectPathTest::root},
        {"^label", &ObjectPathTest::label},
        {"^knob#2", &ObjectPathTest::knob2},
        {"^^plugin.param-collector", &ObjectPathTest::collector},
        {"plugin.param-collector", &ObjectPathTest::collector},
        {"panel.label", &ObjectPathTest::label},
        {"a/b", &ObjectPathTest::b},  // "a" need not exist
        {"/b", &ObjectPathTest::b},
        {"b", &ObjectPathTest::b},
        {".a^label", &ObjectPathTest::label},  // the "a" is dropped: a sibling
        {"plugin..param-collector", &ObjectPathTest::collector},  // empty name skipped
        {"shared::audio.modMain", &ObjectPathTest::modMain},
        {"shared::.", &ObjectPathTest::shared},
        {"shared::/b", &ObjectPathTest::b},  // "/" restarts at our own root
        {"missing.label", nullptr},
        {"panel.missing", nullptr},
    };
    for (const Case& c : cases) {
        // The null test must come first, since applying a null member pointer is undefined
        // behaviour.
        CObject* expected = c.expected ? this->*c.expected : nullptr;
        EXPECT_EQ(knob1->findObject(cs(c.path)), expected) << "path '" << c.path << "'";
    }
    // Stepping above a root fails; it does not stay at the root.
    EXPECT_EQ(root->findObject(cs("^")), nullptr);  // "^" at a root
    // Without a shared root the prefix yields no object, and the lookup does not fall back to the
    // own tree.
    setSharedRoot(nullptr);
    EXPECT_EQ(knob1->findObject(cs("shared::audio")), nullptr);
    setSharedRoot(shared);
}

TEST_F(ObjectPathTest, FindChildSelectorTable) {
    struct Case {
        const char* name;
        CObject* ObjectPathTest::*expected;
    };
    // A bare number selects exactly that child. "+n" counts n steps up from the lowest number and
    // "-n" n steps down from the highest, so with 0, 1 and 2 both "+1" and "-1" give knob1. An
    // empty number means the highest, while unreadable text such as "x" counts as 0. 4294967298 is
    // 2^32 + 2, which would select knob2 if it were cut to 32 bits.
    const Case cases[] = {
        {"knob", &ObjectPathTest::knob0},    {"knob#0", &ObjectPathTest::knob0},
        {"knob#2", &ObjectPathTest::knob2},  {"knob#+1", &ObjectPathTest::knob1},
        {"knob#-1", &ObjectPathTest::knob1}, {"knob#+5", nullptr},
        {"knob#-5", nullptr},                {"knob#3", nullptr},
        {"knob#x", &ObjectPathTest::knob0},  {"knob#", &ObjectPathTest::knob2},
        {"knob#0x2", &ObjectPathTest::knob2}, {"nothing", nullptr},
        // Numbers beyond 32 bits are the far end, never a wrapped child number or knob#0.
        {"knob#4294967298", nullptr},        {"knob#+4294967297", nullptr},
        {"knob#-4294967297", nullptr},       {"knob#99999999999", nullptr},
    };
    for (const Case& c : cases) {
        CObject* expected = c.expected ? this->*c.expected : nullptr;
        EXPECT_EQ(panel->findChild(cs(c.name)), expected) << "name '" << c.name << "'";
    }
}

TEST_F(ObjectPathTest, RemovedChildFreesItsNumberForTheSelectors) {
    CObject::destroyTree(knob1);
    // Numbers 0 and 2 remain. One step up from 0 is now 2, because signed selectors count existing
    // children, not numeric distance.
    EXPECT_EQ(panel->findChild(cs("knob#+1")), knob2);
    EXPECT_EQ(panel->findChild(cs("knob#1")), nullptr);
    EXPECT_EQ(panel->children.count(), 3);
    CObject::destroyTree(knob0);
    CObject::destroyTree(knob2);
    // The last child of a base name takes the outer index entry with it.
    EXPECT_EQ(panel->nameIndex.find("knob"), nullptr);
}

TEST_F(ObjectPathTest, ResolveFullNameTable) {
    struct Case {
        CObject* ObjectPathTest::*start;
        const char* path;
        const char* expected;
    };
    // The part that exists gives its full name, and the unresolved rest is appended after a ".". A
    // root's full name is empty, hence the leading dot in ".nothing.audio-env". An empty result is
    // therefore ambiguous: "^^" reaches the root, whereas "^" from the root reaches nothing.
    // Shared objects carry no "shared::" in their names.
    const Case cases[] = {
        {&ObjectPathTest::knob1, "plugin.param-collector", "plugin.param-collector"},
        {&ObjectPathTest::knob1, "plugin.audio-env", "plugin.audio-env"},
        {&ObjectPathTest::knob1, "nothing.audio-env", ".nothing.audio-env"},
        {&ObjectPathTest::knob1, "^", "panel"},
        {&ObjectPathTest::knob1, "^^", ""},
        {&ObjectPathTest::knob1, "^missing", "panel.missing"},
        {&ObjectPathTest::knob1, ".", "panel.knob#1"},
        {&ObjectPathTest::knob1, "/.", ""},
        {&ObjectPathTest::knob1, "", ""},
        {&ObjectPathTest::knob1, "/", ""},
        {&ObjectPathTest::knob1, "shared::audio.x", "audio.x"},
        {&ObjectPathTest::root, "^", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str((this->*c.start)->resolveFullName(cs(c.path))), c.expected)
            << "path '" << c.path << "'";
    }
}

TEST_F(ObjectPathTest, DescendantTestsCompareFullNames) {
    EXPECT_TRUE(knob1->isDescendantOf(cs("panel")));
    EXPECT_FALSE(panel->isDescendantOf(cs("panel")));
    EXPECT_TRUE(panel->isSelfOrDescendantOf(cs("panel")));
    EXPECT_FALSE(knob1->isDescendantOf(cs("pan")));  // a prefix without "."
    // The empty name is the root's own full name, so every object below the root counts as its
    // descendant.
    EXPECT_TRUE(knob1->isDescendantOf(CString()));
    EXPECT_TRUE(knob1->isSelfOrDescendantOf(CString()));
}

TEST_F(ObjectPathTest, TypedLookupsReportTheirErrors) {
    // Starts non-null so that a failed lookup that cleared it would be noticed.
    CObject* out = knob0;
    // The message quotes the path as given, then its resolved full name; the two differ only for
    // relative paths such as "^b" below.
    EXPECT_EQ(takeMessage(knob1->findObjectChecked(out, cs("plugin.audio-env"))),
              "Unable to find object 'plugin.audio-env' ('plugin.audio-env')");
    EXPECT_EQ(out, knob0);  // untouched on a find failure
    ASSERT_EQ(knob1->findObjectChecked(out, cs("^label")), nullptr);
    EXPECT_EQ(out, label);

    CSpecial* special = nullptr;
    ASSERT_EQ(root->findObjectChecked(special, cs("plugin.param-collector")), nullptr);
    EXPECT_EQ(special, collector);
    EXPECT_EQ(takeMessage(root->findObjectChecked(special, cs("panel"))),
              "Incompatible type of object 'panel' ('panel')");
    // Unlike a failed find, a type mismatch clears the output, so the collector from the previous
    // call is not left in it.
    EXPECT_EQ(special, nullptr);

    special = static_cast<CSpecial*>(collector);  // any non-null start value
    // The last argument decides whether a missing attribute is an error. With false the call
    // succeeds but still sets the output to null.
    EXPECT_EQ(panel->findObjectByAttr(special, cs("target"), false), nullptr);
    EXPECT_EQ(special, nullptr);
    EXPECT_EQ(takeMessage(panel->findObjectByAttr(special, cs("target"), true)),
              "Object name attribute 'target' cannot be empty.");
    panel->setAttribute("target", "plugin.nothing", true);
    EXPECT_EQ(takeMessage(panel->findObjectByAttr(special, cs("target"), true)),
              "Name attribute 'target' refers to a non-existent object 'plugin.nothing' "
              "('plugin.nothing')");
    // The attribute's path is resolved from panel, the object that holds it: "^" leads to the
    // root, then to b, which exists but is no CSpecial.
    panel->setAttribute("target", "^b", true);
    EXPECT_EQ(takeMessage(panel->findObjectByAttr(special, cs("target"), true)),
              "Name attribute 'target' refers to object '^b' ('b') of incompatible type.");
    panel->setAttribute("target", "plugin.param-collector", true);
    ASSERT_EQ(panel->findObjectByAttr(special, cs("target"), true), nullptr);
    EXPECT_EQ(special, collector);
}

}  // namespace
}  // namespace cobjectpathtest
}  // namespace qel
