// Attribute doublers: target lists, copies in list order, failures part-way, nested copies and cycles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LinksTestUtil.h"
#include "ObjectTestUtil.h"
#include "Sources/Core/CAttrDoubler.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"

namespace qel {
namespace cattrdoublertest {
namespace {

using linktest::EventRoot;
using linktest::entries;
using linktest::str;

std::vector<std::string> g_sets;
std::function<CError*(CObject*)> g_pokeHook;

CError* onTitle(CObject* object, CAttributeValue* value) {
    g_sets.push_back(str(object->fullName) + "=" + str(value->toString()));
    return nullptr;
}
CError* onFail(CObject* object, CAttributeValue*) {
    return QEL_ERROR_NAMED(object->fullName, "Target refuses.");
}
CError* onPoke(CObject* object, CAttributeValue* value) {
    g_sets.push_back(str(object->fullName) + "=" + str(value->toString()));
    return g_pokeHook ? g_pokeHook(object) : nullptr;
}

void registerClasses() {
    static const bool done = [] {
        auto* doubler = new CClassTable;
        CAttrDoubler::buildClassTable(doubler);
        creatorRegistry().findOrInsert(CString("test:links-doubler"))->value = {
            &CAttrDoubler::create, doubler};
        auto* target = new CClassTable;
        CObject::buildClassTable(target);
        target->setAttrHandler("title", &onTitle);
        target->setAttrHandler("fail", &onFail);
        target->setAttrHandler("poke", &onPoke);
        creatorRegistry().findOrInsert(CString("test:links-doubler-target"))->value = {
            &CObject::createObject<CObject>, target};
        auto* failing = new CClassTable;
        CObject::buildClassTable(failing);
        failing->setAttrHandler("title", &onFail);
        creatorRegistry().findOrInsert(CString("test:links-doubler-failing"))->value = {
            &CObject::createObject<CObject>, failing};
        return true;
    }();
    (void)done;
}

// root: panel with children x, y, z (targets).
class CAttrDoublerTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        // Objects stay writable after initChilds only while a shared tree exists.
        setSharedRoot(objtest::makeRoot());
        g_sets.clear();
        g_pokeHook = nullptr;
        panel = tree.add(tree.root, "core:object", "panel");
        x = tree.add(panel, "test:links-doubler-target", "x");
        y = tree.add(panel, "test:links-doubler-target", "y");
        z = tree.add(panel, "test:links-doubler-target", "z");
    }
    void TearDown() override { g_pokeHook = nullptr; }

    // A doubler below parent, built as the loader does: attributes stored in order with their
    // handlers queued, init, the queued handlers, initChilds. Returns the first error.
    CError* build(CAttrDoubler*& doubler, CObject* parent,
                  std::initializer_list<std::pair<const char*, const char*>> attrs) {
        doubler = static_cast<CAttrDoubler*>(tree.add(parent, "test:links-doubler", "attr-doubler"));
        for (const auto& [key, value] : attrs) {
            if (CError* err = doubler->setAttribute(key, value, false)) return err;
        }
        if (CError* err = doubler->init()) return err;
        if (CError* err = doubler->applyDeferredAttributes()) return err;
        return doubler->initChilds();
    }
    CAttrDoubler* made(CObject* parent, std::initializer_list<std::pair<const char*, const char*>> attrs) {
        CAttrDoubler* doubler = nullptr;
        CError* err = build(doubler, parent, attrs);
        EXPECT_EQ(err, nullptr) << (err ? str(err->entry(0)) : "");
        CError::destroy(err);
        return doubler;
    }
    static CError* setValue(CObject* doubler, const char* text) {
        return doubler->setAttribute("value", text, true);
    }
    static std::string attr(CObject* object, const char* name) {
        return str(object->getAttrString(name));
    }

    objtest::SharedRootGuard sharedRoot;
    EventRoot tree;
    CObject* panel = nullptr;
    CObject* x = nullptr;
    CObject* y = nullptr;
    CObject* z = nullptr;
};

TEST_F(CAttrDoublerTest, TargetTextSplitsOnBlanksOnly) {
    CAttrDoubler* d = made(panel, {{"target", "  ^x  ^y "}, {"attr", "title"}});
    ASSERT_EQ(d->targets.count(), 2);
    EXPECT_EQ(d->targets[0], x);
    EXPECT_EQ(d->targets[1], y);
    EXPECT_EQ(str(d->targetAttribute), "title");

    // A tab belongs to the name, and the name is quoted as written.
    CAttrDoubler* tabbed = nullptr;
    std::vector<std::string> e = entries(build(tabbed, panel, {{"target", "^x\t^y"}}));
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], "Target object '^x\t^y' not found.");
    EXPECT_NE(e[1].find("Sources/Core/CAttrDoubler.cpp"), std::string::npos);
    EXPECT_NE(e[1].find(" // panel.attr-doubler"), std::string::npos);
}

TEST_F(CAttrDoublerTest, NoNameInTargetFailsInit) {
    for (const char* text : {static_cast<const char*>(nullptr), "", "   "}) {
        CAttrDoubler* d = nullptr;
        CError* err = text ? build(d, panel, {{"target", text}, {"attr", "title"}})
                           : build(d, panel, {{"attr", "title"}});
        std::vector<std::string> e = entries(err);
        ASSERT_EQ(e.size(), 2u) << (text ? text : "<absent>");
        EXPECT_EQ(e[0], "No target objects specified.");
        EXPECT_EQ(d->targets.count(), 0);
        EXPECT_TRUE(d->targetAttribute.isEmpty());
    }
}

TEST_F(CAttrDoublerTest, AMissingNameStopsTheLookupAndKeepsEarlierTargets) {
    CAttrDoubler* d = nullptr;
    std::vector<std::string> e =
        entries(build(d, panel, {{"value", "v"}, {"target", "^x ^nope ^y"}, {"attr", "title"}}));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], "Target object '^nope' not found.");
    ASSERT_EQ(d->targets.count(), 1);
    EXPECT_EQ(d->targets[0], x);
    EXPECT_TRUE(d->targetAttribute.isEmpty());
    EXPECT_TRUE(g_sets.empty());  // the queued "value" handler never ran
}

TEST_F(CAttrDoublerTest, CopiesTheTextToEveryTargetInListOrder) {
    // "value" given before "target" and "attr": one copy right after init.
    CAttrDoubler* d = made(panel, {{"value", "Gain"}, {"target", "^z ^x ^z"}, {"attr", "title"}});
    EXPECT_EQ(g_sets, (std::vector<std::string>{"panel.z=Gain", "panel.x=Gain", "panel.z=Gain"}));

    g_sets.clear();
    ASSERT_EQ(setValue(d, "true"), nullptr);
    EXPECT_EQ(g_sets, (std::vector<std::string>{"panel.z=true", "panel.x=true", "panel.z=true"}));
    // The target types the text by its own rules.
    EXPECT_EQ(x->attributes.find("title")->value.type(), CAttributeValue::Type::Bool);

    // "value" removed: the empty text is copied.
    d->attributes.erase(d->attributes.find("value"));
    ASSERT_EQ(d->copyValue(), nullptr);
    EXPECT_EQ(attr(x, "title"), "");
}

TEST_F(CAttrDoublerTest, WithoutAttrEveryCopySucceedsWithoutEffect) {
    CAttrDoubler* d = made(panel, {{"target", "^x"}, {"value", "1"}});
    ASSERT_EQ(setValue(d, "2"), nullptr);
    EXPECT_TRUE(g_sets.empty());
    EXPECT_EQ(x->attributes.count(), 2);  // "name" and "full-name" only
}

TEST_F(CAttrDoublerTest, AFailingTargetEndsTheCopyWithBothLocations) {
    CObject* box = tree.add(tree.root, "core:object", "box");
    CObject* first = tree.add(box, "test:links-doubler-target", "first");
    CObject* failing = tree.add(box, "test:links-doubler-failing", "failing");
    CObject* last = tree.add(box, "test:links-doubler-target", "last");
    for (CObject* o : {first, failing, last}) ASSERT_EQ(o->setAttribute("title", "old", false), nullptr);
    CAttrDoubler* d = made(box, {{"target", "^first ^failing ^last"}, {"attr", "title"}});

    // The record as the "value" row of the class table returns it.
    ASSERT_EQ(d->setAttribute("value", "new", false), nullptr);
    std::vector<std::string> e = entries(CAttrDoubler::onAttrValue(d, nullptr));
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[0], "Target refuses.");
    EXPECT_NE(e[e.size() - 2].find("Sources/Core/CAttrDoubler.cpp"), std::string::npos);
    EXPECT_NE(e[e.size() - 2].find(" // box.attr-doubler"), std::string::npos);
    EXPECT_NE(e[e.size() - 1].find("Sources/Core/CAttrDoubler.h"), std::string::npos);
    EXPECT_EQ(e[e.size() - 1].find(" // "), std::string::npos);
    EXPECT_EQ(attr(first, "title"), "new");
    EXPECT_EQ(attr(failing, "title"), "new");  // stored before its handler failed
    EXPECT_EQ(attr(last, "title"), "old");
}

TEST_F(CAttrDoublerTest, ATargetHandlerThatSetsValueRunsANestedCopyFirst) {
    CAttrDoubler* d = made(panel, {{"target", "^x ^y"}, {"attr", "poke"}});
    g_pokeHook = [d](CObject* target) -> CError* {
        if (target->fullName == "panel.x" && str(target->getAttrString("poke")) == "outer") {
            return d->setAttribute("value", "inner", true);
        }
        return nullptr;
    };
    ASSERT_EQ(setValue(d, "outer"), nullptr);
    EXPECT_EQ(g_sets, (std::vector<std::string>{"panel.x=outer", "panel.x=inner", "panel.y=inner",
                                                "panel.y=inner"}));
}

TEST_F(CAttrDoublerTest, ADoublerThatReachesItsOwnValueEndsWithAnError) {
    // Its own target with "attr" "value".
    CAttrDoubler* self = made(panel, {{"target", "."}, {"attr", "value"}});
    std::vector<std::string> e = entries(setValue(self, "loop"));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], "Copies of 'panel.attr-doubler' nest deeper than 16 levels (the doubler "
                    "reaches its own value).");

    // Two doublers feeding each other's "value".
    CObject* box = tree.add(tree.root, "core:object", "box");
    CObject* left = tree.add(box, "core:object", "left");
    CObject* right = tree.add(box, "core:object", "right");
    // Each needs the other to exist at its init: both are created before either initialises.
    auto* a = static_cast<CAttrDoubler*>(tree.add(left, "test:links-doubler", "attr-doubler"));
    auto* b = static_cast<CAttrDoubler*>(tree.add(right, "test:links-doubler", "attr-doubler"));
    ASSERT_EQ(a->setAttribute("target", "box.right.attr-doubler", false), nullptr);
    ASSERT_EQ(b->setAttribute("target", "box.left.attr-doubler", false), nullptr);
    for (CAttrDoubler* d : {a, b}) {
        ASSERT_EQ(d->setAttribute("attr", "value", false), nullptr);
        ASSERT_EQ(d->init(), nullptr);
    }
    e = entries(setValue(a, "ping"));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].rfind("Copies of 'box.", 0), 0u) << e[0];

    // "." with another attribute only sets the doubler's own attribute.
    CAttrDoubler* own = made(panel, {{"target", "."}, {"attr", "title"}});
    ASSERT_EQ(setValue(own, "mine"), nullptr);
    EXPECT_EQ(attr(own, "title"), "mine");
    // A failed copy leaves the doubler as it was: the next one ends the same way.
    e = entries(setValue(self, "again"));
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].rfind("Copies of 'panel.attr-doubler'", 0), 0u) << e[0];
}

}  // namespace
}  // namespace cattrdoublertest
}  // namespace qel
