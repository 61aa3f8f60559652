// Tests of the allocation, scope and remap nodes of process definitions and of their collection.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Audio/Params/CAudioParamAllocDef.h"
#include "Sources/Audio/Params/CAudioParamAllocTable.h"
#include "Sources/Audio/Params/CAudioParamDef.h"
#include "Sources/Audio/Params/CAudioParamRemapDef.h"
#include "Sources/Audio/Params/CAudioParamScopeDef.h"
#include "tests/Audio/ParamCollectorTestUtil.h"

namespace qel {
namespace caudioparamallocdeftest {
namespace {

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;
using objtest::str;

// A definition node with its parameter nodes below it, destroyed with the test.
class ParamNodeTest : public ::testing::Test {
protected:
    // Tests leave the nodes they make linked under the definition and free none of them; a node
    // that has to go sooner is passed to destroyTree by the test itself.
    ~ParamNodeTest() override { CObject::destroyTree(definition); }

    // Node of class T under the definition, attributes set, init run; message to *result.
    template <class T>
    T* make(const char* name, Attrs attrs, std::string* result = nullptr) {
        // The order is link, then attributes, then init, because init judges the attributes as a
        // whole: a missing param-name, for example, is reported there.
        T* node = static_cast<T*>(T::create(paramtest::table()));
        objtest::linkChild(definition, name, node);
        // Errors returned by setAttribute are dropped unchecked, so a refused attribute shows only
        // in the message from init or in the node's fields.
        for (const auto& [key, text] : attrs) CError::destroy(node->setAttribute(key, text, false));
        const std::string message = objtest::takeMessage(node->init());
        // The node is returned in both branches, even when init failed. Without a result pointer
        // the caller states that init must succeed.
        if (result != nullptr) {
            *result = message;
        } else {
            EXPECT_EQ(message, "<no error>") << name;
        }
        return node;
    }
    // A remap node with "content" children of these values; initChilds' message to *result.
    CAudioParamRemapDef* remap(Attrs attrs, std::initializer_list<const char*> contents,
                               std::string* result) {
        // The counter gives each remap node of a test its own name: "remap#1", then "remap#2".
        const std::string name = "remap#" + std::to_string(++remapCount);
        // No result pointer is passed, so init has to succeed for each set of remap attributes;
        // bad or missing remaps are expected from initChilds only.
        auto* node = make<CAudioParamRemapDef>(name.c_str(), attrs);
        for (const char* value : contents) {
            CObject* child = objtest::linkChild(node, "content");
            child->tag = CString("content");
            CError::destroy(child->setAttribute("value", value, false));
        }
        *result = objtest::takeMessage(node->initChilds());
        return node;
    }
    // Copies the pairs into plain strings in the order of remaps, so that comparing the result
    // checks the order as well as the texts.
    static std::vector<std::pair<std::string, std::string>> pairs(const CAudioParamRemapDef* r) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const CParamRemapPair* p : r->remaps) out.emplace_back(str(p->from), str(p->to));
        return out;
    }

    // GoogleTest builds a new fixture for each TEST_F, so each test starts with an empty
    // definition and a count of 0.
    CObject* definition = objtest::makeRoot();
    int32_t remapCount = 0;
};

TEST_F(ParamNodeTest, AllocationNodeReadsSlotNameAndFlags) {
    auto* alloc = make<CAudioParamAllocDef>(
        "a", {{"param-name", "freq"}, {"index", "5"}, {"use-all-elements", "true"}});
    EXPECT_EQ(str(alloc->paramName), "freq");
    EXPECT_EQ(alloc->index, 5);
    EXPECT_FALSE(alloc->useAllGroups);
    EXPECT_TRUE(alloc->useAllElements);
    // Reading attributes alone does not set the definition link; CAudioParamAllocTable::collect
    // fills it in later.
    EXPECT_EQ(alloc->paramDef, nullptr);
    // An index that is not a number reads as 0 and init still succeeds, since make is called
    // without a result pointer here.
    EXPECT_EQ(make<CAudioParamAllocDef>("b", {{"param-name", "x"}, {"index", "two"}})->index, 0);

    std::string message;
    // A missing name and an empty one give the same message, and the allocation and scope nodes
    // agree on it.
    make<CAudioParamAllocDef>("c", {{"index", "1"}}, &message);
    EXPECT_EQ(message, "Invalid parameter name specified.");
    make<CAudioParamScopeDef>("d", {{"param-name", ""}}, &message);
    EXPECT_EQ(message, "Invalid parameter name specified.");
}

TEST_F(ParamNodeTest, ScopeNodeOverridesOnlyWhatItGives) {
    // An empty attribute counts as not given, so its "has" flag stays false. "false" does count as
    // given: in the third row the group flag is overridden to false even where the setting passed
    // in is true.
    const struct {
        const char *group, *element;
        bool hasGroup, group0, hasElement, element0;
    } cases[] = {
        {"", "true", false, false, true, true},
        {"1", "0", true, true, true, false},
        {"false", "", true, false, false, false},
        {"yes", "TRUE", true, false, true, false},  // only "1" and "true" set a flag
    };
    for (const auto& c : cases) {
        auto* scope = make<CAudioParamScopeDef>(
            "s", {{"param-name", "count"}, {"is-group0", c.group}, {"is-element0", c.element}});
        EXPECT_EQ(scope->hasGroup0, c.hasGroup) << c.group;
        EXPECT_EQ(scope->group0, c.group0) << c.group;
        EXPECT_EQ(scope->hasElement0, c.hasElement) << c.element;
        EXPECT_EQ(scope->element0, c.element0) << c.element;
        // Both settings are tried, so that a given flag is seen to win over either one and a
        // missing flag to pass either one through. For the first row isGroup0(true) is true
        // because the setting is, while isElement0(false) is true because the node says so.
        for (bool setting : {false, true}) {
            EXPECT_EQ(scope->isGroup0(setting), c.hasGroup ? c.group0 : setting);
            EXPECT_EQ(scope->isElement0(setting), c.hasElement ? c.element0 : setting);
        }
        CObject::destroyTree(scope);
    }
}

TEST_F(ParamNodeTest, RemapNodeCollectsAttributePairThenContentPairs) {
    std::string message;
    // The first content holds two pairs split by a space, the empty one adds nothing, and the run
    // of two spaces in the third adds no empty pair.
    auto* r = remap({{"orig", "routing"}, {"new", "^io-params.in-routing"}},
                    {"modPreGain.gain=ingain modFilter.index=eq-params.mode", "", "a=b  c=d"},
                    &message);
    EXPECT_EQ(message, "<no error>");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(pairs(r), (std::vector<P>{{"routing", "^io-params.in-routing"},
                                         {"modPreGain.gain", "ingain"},
                                         {"modFilter.index", "eq-params.mode"},
                                         {"a", "b"},
                                         {"c", "d"}}));

    // Only "orig" given: no attribute pair.
    r = remap({{"orig", "x"}}, {"p=q"}, &message);
    EXPECT_EQ(message, "<no error>");
    EXPECT_EQ(pairs(r), (std::vector<P>{{"p", "q"}}));
}

TEST_F(ParamNodeTest, RemapNodeRefusesMalformedOrEmptyRemaps) {
    // An entry needs exactly one '=' and a text before it: "a=b=c" has two, "justname" has none
    // and "=b" starts with it. The message quotes the whole content value, not just the failing
    // entry, and one good content does not make up for a later bad one.
    const struct {
        std::initializer_list<const char*> contents;
        const char* message;
    } cases[] = {
        {{}, "No remappings defined."},
        {{""}, "No remappings defined."},
        {{"a=b=c x=y"}, "Invalid remapping string 'a=b=c x=y' defined."},
        {{"a=b", "justname"}, "Invalid remapping string 'justname' defined."},
        {{"=b"}, "Invalid remapping string '=b' defined."},
    };
    for (const auto& c : cases) {
        std::string message;
        // Empty "orig" and "new" add no attribute pair, otherwise the first two cases would have a
        // remapping and pass.
        CObject::destroyTree(remap({{"orig", ""}, {"new", ""}}, c.contents, &message));
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ParamNodeTest, TableLinksSlotsScopesAndDefinitions) {
    auto* count = make<CAudioParamAllocDef>("a", {{"param-name", "count"}, {"index", "0"}});
    make<CAudioParamAllocDef>("b", {{"param-name", "old"}, {"index", "1"}});
    auto* freq = make<CAudioParamAllocDef>("c", {{"param-name", "freq"}, {"index", "1"}});
    auto* scope = make<CAudioParamScopeDef>("s", {{"param-name", "count"}, {"is-element0", "1"}});
    make<CAudioParamScopeDef>("t", {{"param-name", "nobody"}});  // no slot: ignored
    auto* def = static_cast<CAudioParamDef*>(CAudioParamDef::create(paramtest::table()));
    // The link name "freq" is what ties this definition to the slot of that name; the node gets no
    // attributes and its init is not run.
    objtest::linkChild(definition, "freq", def);

    // The table hands out pointers to the nodes themselves, and collect writes scope and paramDef
    // into them. As a local it is gone before the fixture destroys those nodes.
    CAudioParamAllocTable table;
    table.collect(definition);
    EXPECT_EQ(table.findBySlot(0), count);
    EXPECT_EQ(table.findBySlot(1), freq) << "the later node of one index is used";
    EXPECT_EQ(table.findBySlot(2), nullptr);
    EXPECT_EQ(table.findByName(CString("freq")), freq);
    EXPECT_EQ(count->scope, scope);
    EXPECT_EQ(freq->scope, nullptr);
    EXPECT_EQ(freq->paramDef, def);
    EXPECT_EQ(count->paramDef, nullptr);

    CIntArray slots;
    // Slots come out in the order of the names, and the empty and unknown names leave no
    // placeholder: four entries give two slots, 1 for "freq" and then 0 for "count".
    table.mapNamesToSlots(CString("freq,,unknown,count"), slots);
    ASSERT_EQ(slots.count(), 2);
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[1], 0);
}

TEST(ParamRemapNames, FullNamesRelativeToTheProcessPath) {
    // Each leading '^' drops one component from the end of the path before the name is joined on,
    // so "^^a" under "p.q.r" becomes "p.a". More carets than components just empty the path, and a
    // leading '/' ignores it altogether.
    const struct {
        const char *path, *name, *full;
    } cases[] = {
        {"plugin.modMain", "modPreGain.gain", "plugin.modMain.modPreGain.gain"},
        {"plugin.modMain.modRouter", "^io-params.in-routing", "plugin.modMain.io-params.in-routing"},
        {"p.q.r", "^^a", "p.a"},
        {"p", "^^a", "a"},
        {"plugin.modMain", "/plugin.other.x", "plugin.other.x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(CAudioParamAllocTable::makeFullName(CString(c.path), CString(c.name))),
                  c.full)
            << c.path << " " << c.name;
    }
}

TEST_F(ParamNodeTest, RemapsReachTheCollector) {
    paramtest::Instance inst;
    std::string message;
    // The attribute pair alone is enough; no content child is needed.
    remap({{"orig", "routing"}, {"new", "^io-params.in-routing"}}, {}, &message);
    ASSERT_EQ(message, "<no error>");
    CAudioParamAllocTable table;
    table.collect(definition);
    // Both sides of the pair are resolved against this path: "routing" gets it as a prefix, while
    // the '^' in the new name first removes "modRouter".
    table.applyRemaps(inst.collector, CString("plugin.modMain.modRouter"));

    const CString from("plugin.modMain.modRouter.routing");
    EXPECT_TRUE(inst.collector->isRemapped(from));
    EXPECT_EQ(inst.collector->acquireRemappedParam(from),
              inst.collector->acquireParam(CString("plugin.modMain.io-params.in-routing")));
}

}  // namespace
}  // namespace caudioparamallocdeftest
}  // namespace qel
