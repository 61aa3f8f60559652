// Tests of CAttributeMap: insert and lookup across key widths, iteration order, deep copies.
#include "Sources/Core/CAttributeMap.h"

#include <gtest/gtest.h>

#include <string>
#include <cstdio>
#include <vector>

namespace qel {
namespace cattributemaptest {
namespace {

using Type = CAttributeValue::Type;

std::string str(const CString& s) {
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

CString wideOf(const char* text) {
    CString s(text);
    s.widen();
    return s;
}

std::vector<std::string> keys(const CAttributeMap& map) {
    std::vector<std::string> out;
    for (const auto& node : map) out.push_back(str(node.key));
    return out;
}

// Black height of the subtree under n, or -1 when a red-black rule is broken.
int blackHeight(const CAttributeMap& map, const CRBNodeBase* n) {
    if (map.isSentinel(n)) return 1;
    if (n->colour == CRBTreeBase::kRed &&
        (n->left->colour == CRBTreeBase::kRed || n->right->colour == CRBTreeBase::kRed))
        return -1;
    const int l = blackHeight(map, n->left);
    const int r = blackHeight(map, n->right);
    if (l < 0 || l != r) return -1;
    return l + (n->colour == CRBTreeBase::kBlack ? 1 : 0);
}

// The same shape: keys, colours and children position by position.
bool sameShape(const CAttributeMap& a, const CRBNodeBase* x, const CAttributeMap& b,
               const CRBNodeBase* y) {
    if (a.isSentinel(x) || b.isSentinel(y)) return a.isSentinel(x) && b.isSentinel(y);
    const auto* nx = CAttributeMap::asNode(x);
    const auto* ny = CAttributeMap::asNode(y);
    return CString::compare(nx->key, ny->key) == 0 && nx->key.isWide() == ny->key.isWide() &&
           x->colour == y->colour && sameShape(a, x->left, b, y->left) &&
           sameShape(a, x->right, b, y->right);
}

TEST(AttributeMap, GetOrInsertFindsOrAddsEmptyValues) {
    CAttributeMap map;
    CAttributeMap::Node* width = map.getOrInsert("width");
    EXPECT_EQ(map.count(), 1);
    EXPECT_TRUE(width->value.isEmpty());
    EXPECT_EQ(width->value.flags(), 0u);
    EXPECT_FALSE(width->key.isWide());
    width->value.setFromText("120");

    EXPECT_EQ(map.getOrInsert("width"), width);
    EXPECT_EQ(&map.getOrInsertCStr("width"), &width->value);
    EXPECT_EQ(map.findOrInsert(wideOf("width")), width) << "a wide key finds the narrow one";
    EXPECT_EQ(map.find("width"), width);
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.getOrInsertCStr("width").getInt(), 120);

    // A wide name inserted through findOrInsert keeps its width.
    CAttributeMap::Node* title = map.findOrInsert(wideOf("title"));
    EXPECT_TRUE(title->key.isWide());
    EXPECT_EQ(map.count(), 2);

    // Null is the empty name, distinct from every other name and found again.
    CAttributeMap::Node* unnamed = map.getOrInsert(nullptr);
    EXPECT_EQ(unnamed->key.length(), 0);
    EXPECT_EQ(map.getOrInsert(""), unnamed);
    EXPECT_EQ(map.count(), 3);
    EXPECT_EQ(map.find("height"), nullptr);
}

TEST(AttributeMap, ReplaceAndIterateInKeyOrder) {
    CAttributeMap map;
    const char* names[] = {"sender", "event-name", "listener", "listener-id", "listener-proc",
                           "Zeta", "alpha", "a", ""};
    for (const char* name : names) map.getOrInsertCStr(name).setFromText(name);
    map.findOrInsert(wideOf("listener-id"))->value.setInt(7);  // replace in place
    map.getOrInsertCStr("sender").setFromText("ui.main");

    EXPECT_EQ(map.count(), 9);
    const std::vector<std::string> expected = {"",         "Zeta",        "a",
                                               "alpha",    "event-name",  "listener",
                                               "listener-id", "listener-proc", "sender"};
    EXPECT_EQ(keys(map), expected);
    EXPECT_EQ(map.find("listener-id")->value.getInt(), 7);
    EXPECT_EQ(str(map.find("sender")->value.toString()), "ui.main");

    // Erase keeps the order of the rest.
    map.erase(map.find("alpha"));
    map.erase(map.find(""));
    EXPECT_EQ(map.count(), 7);
    EXPECT_EQ(keys(map).front(), "Zeta");
    EXPECT_EQ(map.find("alpha"), nullptr);
}

TEST(AttributeMap, StaysBalancedUnderAscendingInserts) {
    CAttributeMap map;
    char name[16];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "k%04d", i);
        map.getOrInsertCStr(name).setInt(i);
    }
    EXPECT_EQ(map.count(), 1000);
    EXPECT_EQ(map.rootNode()->colour, CRBTreeBase::kBlack);
    EXPECT_GT(blackHeight(map, map.rootNode()), 0);
    int expected = 0;
    for (auto& node : map) EXPECT_EQ(node.value.getInt(), expected++);
}

TEST(AttributeMap, CopyIsDeepWithSameShape) {
    CAttributeMap source;
    for (const char* name : {"m", "c", "x", "a", "e", "q", "z", "b"})
        source.getOrInsertCStr(name).setFromText(name);
    source.findOrInsert(wideOf("wide-key"))->value.setFromText("a text longer than thirty-six characters");
    source.getOrInsertCStr("n").setInt(3);
    (void)source.getOrInsertCStr("n").toString();  // cached text of a number: not carried over
    source.getOrInsertCStr("q").setOwnerFlag(CAttributeValue::kQueued, true);

    CAttributeMap copy(source);
    EXPECT_EQ(copy.count(), source.count());
    EXPECT_TRUE(sameShape(copy, copy.rootNode(), source, source.rootNode()));
    EXPECT_EQ(copy.rootNode()->parent, nullptr);
    EXPECT_EQ(keys(copy), keys(source));

    EXPECT_EQ(copy.find("n")->value.flags(), CAttributeValue::kIntValid);
    EXPECT_EQ(copy.find("q")->value.flags(), CAttributeValue::kTextValid) << "no owner bits";
    CAttributeValue& copiedText = copy.find("wide-key")->value;
    EXPECT_EQ(copiedText.type(), Type::Text);
    EXPECT_NE(&copiedText.toString(), &source.find("wide-key")->value.toString());

    copiedText.setFromText("changed");
    copy.getOrInsertCStr("new");
    EXPECT_EQ(str(source.find("wide-key")->value.toString()),
              "a text longer than thirty-six characters");
    EXPECT_EQ(source.find("new"), nullptr);

    // Assignment replaces the old content; the copy stays usable after its source is gone.
    CAttributeMap assigned;
    assigned.getOrInsertCStr("old").setInt(1);
    assigned = copy;
    EXPECT_EQ(assigned.find("old"), nullptr);
    EXPECT_EQ(assigned.count(), copy.count());
    source.destroyNodes();
    EXPECT_EQ(source.count(), 0);
    EXPECT_EQ(str(assigned.find("m")->value.toString()), "m");

    CAttributeMap emptyCopy(source);
    EXPECT_TRUE(emptyCopy.isEmpty());
}

}  // namespace
}  // namespace cattributemaptest
}  // namespace qel
