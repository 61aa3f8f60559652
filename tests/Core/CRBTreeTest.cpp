// Red-black maps: ordering, insert/erase/copy, walks, ownership of node contents, and the
// red-black rules checked after random operations against std::map.
#include "Sources/Core/CRBTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Sources/Core/CMaps.h"
#include "Sources/Core/CString.h"

namespace qel {
namespace crbtreetest {
namespace {

// Checks every structural rule of a map and returns a description of the first violation
// (empty when the map is sound): sentinel intact, parent links, root black with null parent,
// no red node with a red child, equal black height on every path, keys strictly ascending in
// order, count equal to the number of nodes.
template <class Map>
std::string validate(const Map& map) {
    // The sentinel is checked first because the rest of the function relies on it to mark where
    // branches end.
    const CRBNodeBase* s = map.sentinel();
    if (s->left != s || s->right != s || s->parent != nullptr || s->colour != CRBTreeBase::kBlack)
        return "sentinel modified";
    const CRBNodeBase* root = map.rootNode();
    // An empty tree returns here, before the root rules, because its root is the sentinel itself.
    if (map.isSentinel(root)) return map.count() == 0 ? "" : "empty tree with non-zero count";
    if (root->parent != nullptr) return "root has a parent";
    if (root->colour != CRBTreeBase::kBlack) return "root is red";

    // The walk does not stop at a violation, so a later one overwrites an earlier one and the text
    // returned is the last found.
    std::string fault;
    int32_t nodes = 0;
    // Returns the black height of the subtree (sentinel counts as 1).
    auto walk = [&](auto&& self, const CRBNodeBase* n) -> int {
        if (map.isSentinel(n)) return 1;
        ++nodes;
        // Sentinel children are skipped because the sentinel's parent is null and would fail the
        // parent test at every leaf.
        for (const CRBNodeBase* c : {n->left, n->right}) {
            if (map.isSentinel(c)) continue;
            if (c->parent != n) fault = "broken parent link";
            if (n->colour == CRBTreeBase::kRed && c->colour == CRBTreeBase::kRed)
                fault = "red node with red child";
        }
        // A black node with two sentinel children gets 1 from each side and returns 2; a red one
        // returns 1, since red nodes add nothing. Both sides must agree at each node, which makes
        // all paths below it equal.
        const int l = self(self, n->left);
        const int r = self(self, n->right);
        if (l != r) fault = "unequal black heights";
        return l + (n->colour == CRBTreeBase::kBlack ? 1 : 0);
    };
    // A lambda has no name to call inside its own body, so it is passed to itself as the first
    // argument.
    walk(walk, root);
    if (!fault.empty()) return fault;
    if (nodes != map.count()) return "count differs from node count";

    using Order = CKeyOrder<typename Map::KeyType>;
    // The steps through next() also test the walk itself. For the last node m is null and there is
    // nothing to compare; equal neighbours count as a violation, so duplicate keys are reported
    // too.
    for (auto* n = map.first(); n; n = map.next(n)) {
        auto* m = map.next(n);
        if (m && Order::compare(n->key, m->key) >= 0) return "keys out of order";
    }
    return "";
}

// Counts nodes, not links, on the longest path: the sentinel gives 0 and a single node gives 1.
template <class Map>
int height(const Map& map, const CRBNodeBase* n) {
    if (map.isSentinel(n)) return 0;
    return 1 + std::max(height(map, n->left), height(map, n->right));
}

// Builds the text as an 8-bit string and then widens it, so the result differs from CString(text)
// in width but not in characters.
CString wide(const char* text) {
    CString s(text);
    s.widen();
    return s;
}

TEST(CRBTreeTest, NewMapIsEmptyAndFirstInsertBecomesBlackRoot) {
    CIntMap map;
    EXPECT_TRUE(map.isSentinel(map.rootNode()));
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.find(7), nullptr);
    EXPECT_EQ(map.endNode(), nullptr);

    bool inserted = false;
    CIntMap::Node* n = map.findOrInsert(7, &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(map.rootNode(), n);
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_EQ(n->colour, CRBTreeBase::kBlack);
    EXPECT_TRUE(map.isSentinel(n->left));
    EXPECT_TRUE(map.isSentinel(n->right));
    EXPECT_EQ(n->value, 0);  // value-initialised
    EXPECT_EQ(map.count(), 1);

    // A value other than the initial 0 shows that the second findOrInsert returns the existing
    // node without resetting it.
    n->value = 42;
    EXPECT_EQ(map.findOrInsert(7, &inserted), n);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(map.find(7)->value, 42);
    EXPECT_EQ(map.count(), 1);
}

// Tests the checker itself, since the other tests rely on an empty result from validate. Each kind
// of damage is undone before the next, so a report can only come from the latest change.
TEST(CRBTreeTest, ValidatorReportsBrokenRules) {
    CIntMap map;
    for (int32_t k = 1; k <= 20; ++k) map.findOrInsert(k);
    ASSERT_EQ(validate(map), "");
    CRBNodeBase* root = map.rootNode();
    // The root colour is tested before the walk, so the message is exact even if the root also has
    // a red child.
    root->colour = CRBTreeBase::kRed;
    EXPECT_EQ(validate(map), "root is red");
    root->colour = CRBTreeBase::kBlack;
    CRBNodeBase* leaf = map.last();
    // The flip relies on the two colour values differing only in the lowest bit, and the same
    // operation repeated restores the old colour. Which rule breaks depends on the leaf's colour
    // and surroundings, so only a non-empty result is expected.
    leaf->colour ^= 1;  // changes one path's black height (or makes two reds meet)
    EXPECT_NE(validate(map), "");
    leaf->colour ^= 1;
    // Swapping only the keys leaves links, colours and count intact, so just the final order loop
    // can notice that 20 now comes before 2.
    std::swap(map.first()->key, map.last()->key);
    EXPECT_EQ(validate(map), "keys out of order");
    std::swap(map.first()->key, map.last()->key);
    EXPECT_EQ(validate(map), "");
}

// Ascending keys are the worst case for a tree without rebalancing: each goes to the right end,
// giving a chain 1000 nodes high.
TEST(CRBTreeTest, AscendingInsertionStaysBalanced) {
    CIntMap map;
    for (int32_t k = 1; k <= 1000; ++k) {
        map.findOrInsert(k)->value = k * 2;
        ASSERT_EQ(validate(map), "") << "after key " << k;
    }
    EXPECT_EQ(map.count(), 1000);
    // Red-black bound: height <= 2 log2(n + 1), about 19.9 for 1000 nodes.
    EXPECT_LE(height(map, map.rootNode()), 19);
    for (int32_t k = 1; k <= 1000; ++k) ASSERT_EQ(map.find(k)->value, k * 2);
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_EQ(map.find(1001), nullptr);
}

TEST(CRBTreeTest, IntegerKeysAreSignedAndPointerKeysUnsigned) {
    CIntMap ints;
    // The extreme values would expose a comparison made by subtraction, since INT32_MIN - 3 does
    // not fit in 32 bits.
    for (int32_t k : {3, -5, 0, INT32_MIN, INT32_MAX, -1}) ints.findOrInsert(k);
    std::vector<int32_t> seen;
    for (auto& n : ints) seen.push_back(n.key);
    EXPECT_EQ(seen, (std::vector<int32_t>{INT32_MIN, -5, -1, 0, 3, INT32_MAX}));

    CPtrMap ptrs;
    // This address has its top bit set. Read as a signed number it would be -16 and sort before
    // 16, so its place at the end shows an unsigned comparison. The addresses serve only as keys
    // and are not dereferenced.
    const void* high = reinterpret_cast<const void*>(~uintptr_t{0} - 15);
    const void* low = reinterpret_cast<const void*>(uintptr_t{16});
    ptrs.findOrInsert(high);
    ptrs.findOrInsert(low);
    // Null is an ordinary key here and sorts before every other address.
    ptrs.findOrInsert(nullptr);
    EXPECT_EQ(ptrs.first()->key, nullptr);
    EXPECT_EQ(ptrs.next(ptrs.first())->key, low);
    EXPECT_EQ(ptrs.last()->key, high);
}

TEST(CRBTreeTest, StringKeysCompareAcrossWidths) {
    CStringPtrMap map;
    int a = 0;
    map.findOrInsert(CString("abc"))->value = &a;

    // The wide key and an 8-bit text find the same node.
    EXPECT_EQ(map.find(wide("abc"))->value, &a);
    EXPECT_EQ(map.find("abc")->value, &a);
    // Starts as true so that the check below passes only if the call writes false for a key
    // already present.
    bool inserted = true;
    map.findOrInsert(wide("abc"), &inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(map.count(), 1);

    // A wide key keeps its width; narrow abc sorts before wide abd.
    CStringPtrMap::Node* abd = map.findOrInsert(wide("abd"));
    EXPECT_TRUE(abd->key.isWide());
    EXPECT_EQ(map.first()->key, CString("abc"));
    EXPECT_EQ(map.last(), abd);

    // C-text keys become narrow strings; a null text is the empty key; prefixes sort first;
    // bytes compare unsigned.
    CStringPtrMap::Node* hi = map.findOrInsert("\xE9");
    EXPECT_FALSE(hi->key.isWide());
    map.findOrInsert(static_cast<const char*>(nullptr));
    map.findOrInsert("ab");
    std::vector<std::string> keys;
    // The iterator holds an untyped base node, so asNode is needed to reach the key.
    for (CTreeIterator it = CTreeIterator::begin(map); !it.atEnd(); it.next()) {
        const CString& k = CStringPtrMap::asNode(it.node)->key;
        std::string s;
        // Narrowing each character lets the wide key abd be compared with plain text; no character
        // in this map exceeds 255, so nothing is lost.
        for (int32_t i = 0; i < k.length(); ++i) s += static_cast<char>(k.charAt(i));
        keys.push_back(s);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"", "ab", "abc", "abd", "\xE9"}));
    EXPECT_EQ(validate(map), "");
}

TEST(CRBTreeTest, TextOrderMatchesStringCompare) {
    // The list covers the empty text, prefixes, and bytes on both sides of 0x80, where signed and
    // unsigned order part. The double loop tries each pair in both directions.
    const char* texts[] = {"", "a", "ab", "abc", "abd", "b", "\x7F", "\x80", "\xFF", "a\xFF"};
    for (const char* x : texts) {
        for (const char* y : texts) {
            const CString cx(x);
            // Lookup by plain text must order keys exactly as insertion by string does, or a
            // search could turn into the wrong branch and miss a key that is present. The results
            // must be the same number, not just the same sign.
            EXPECT_EQ(CKeyOrder<CString>::compare(cx, y), CString::compare(cx, CString(y)))
                << '"' << x << "\" vs \"" << y << '"';
            EXPECT_EQ(CKeyOrder<CString>::compare(wide(x), y),
                      CString::compare(wide(x), CString(y)));
        }
    }
    // A wide character above 255 sorts after every 8-bit text.
    CString w = wide("a");
    w.setLength(1, true);
    // 0x100 has a low byte of 0, so a comparison that cut characters to 8 bits would sort it first
    // instead of last.
    w.wideData()[0] = 0x100;
    EXPECT_EQ(CKeyOrder<CString>::compare(w, "\xFF\xFF"), 1);
}

TEST(CRBTreeTest, EraseRootOfOneNodeMapLeavesEmptyMap) {
    CIntMap map;
    // The only node is both root and leaf, so erasing it has to put the sentinel back as root.
    map.erase(map.findOrInsert(1));
    EXPECT_TRUE(map.isSentinel(map.rootNode()));
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.first(), nullptr);
    EXPECT_EQ(validate(map), "");
    map.findOrInsert(2);  // usable again
    EXPECT_EQ(map.count(), 1);
}

TEST(CRBTreeTest, EraseNodeWithTwoChildrenMovesSuccessorIntoItsPlace) {
    CIntMap map;
    // With the usual insertion rules 50 stays root above 30 and 70, and its successor 60 is the
    // left child of 70 with 65 as its own right child. Moving 60 therefore also requires relinking
    // 65 under 70.
    for (int32_t k : {50, 30, 70, 20, 40, 60, 80, 65}) map.findOrInsert(k)->value = k;
    ASSERT_EQ(validate(map), "");
    CIntMap::Node* z = map.find(50);
    // Without two children the erase would take a simpler path and the checks below would not
    // apply.
    ASSERT_TRUE(!map.isSentinel(z->left) && !map.isSentinel(z->right));
    CIntMap::Node* succ = map.find(60);
    // The parent, colour and root state are saved now because z is released by the erase and must
    // not be read afterwards.
    const CRBNodeBase* zParent = z->parent;
    const int32_t zColour = z->colour;
    const bool zWasRoot = map.rootNode() == z;

    map.erase(z);
    EXPECT_EQ(validate(map), "");
    EXPECT_EQ(map.count(), 7);
    EXPECT_EQ(map.find(50), nullptr);
    // The successor node itself (not a copy of its key) now stands where z stood; other nodes
    // keep their addresses and values.
    EXPECT_EQ(map.find(60), succ);
    EXPECT_EQ(succ->value, 60);
    EXPECT_EQ(succ->parent, zParent);
    // The successor takes over the colour of z, so black heights along that path stay as they were
    // at this position. The loss is lower down, where red 65 turning black makes up for it without
    // a rotation.
    EXPECT_EQ(succ->colour, zColour);
    if (zWasRoot) {
        EXPECT_EQ(map.rootNode(), succ);
    }
    EXPECT_EQ(map.find(65)->value, 65);
}

TEST(CRBTreeTest, WalksVisitKeysInOrderBothWays) {
    CIntMap empty;
    EXPECT_TRUE(CTreeIterator::begin(empty).atEnd());
    EXPECT_EQ(empty.begin(), empty.end());

    CIntMap map;
    std::mt19937 rng(3);
    std::vector<int32_t> keys;
    // The cast comes before the subtraction so that small draws become negative instead of
    // wrapping; keys run from -500 to 499.
    for (int i = 0; i < 200; ++i) keys.push_back(static_cast<int32_t>(rng() % 1000) - 500);
    for (int32_t k : keys) map.findOrInsert(k);
    std::sort(keys.begin(), keys.end());
    // std::unique removes only adjacent duplicates, so the sort has to come first. The result
    // matches a map that stores each key once.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<int32_t> forward;
    CTreeIterator it = CTreeIterator::begin(map);
    for (; !it.atEnd(); it.next()) forward.push_back(CIntMap::asNode(it.node)->key);
    EXPECT_EQ(forward, keys);
    EXPECT_EQ(it.node, nullptr);

    std::vector<int32_t> backward;
    // Inserting at the front reverses the descending walk, so the same sorted list serves for both
    // directions.
    for (auto* n = map.last(); n; n = map.prev(n)) backward.insert(backward.begin(), n->key);
    EXPECT_EQ(backward, keys);
}

// Random inserts, lookups and erases checked against std::map, with the red-black rules
// validated as the tree changes shape.
TEST(CRBTreeTest, RandomOperationsMatchStdMapAndKeepInvariants) {
    // The seeds are fixed and the generator's output is defined by the standard, so a failure can
    // be repeated from the seed and step in its message.
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        CIntMap map;
        std::map<int32_t, int32_t> ref;
        for (int step = 0; step < 20000; ++step) {
            // Only 600 keys, -300 to 299, are possible, so 20000 steps hit existing keys often and
            // exercise both outcomes of insert and lookup.
            const int32_t key = static_cast<int32_t>(rng() % 600) - 300;
            // Two of three outcomes insert, so the map settles at about two thirds of the keys,
            // near 400, rather than emptying out.
            switch (rng() % 3) {
            case 0:
            case 1: {
                bool inserted = false;
                CIntMap::Node* n = map.findOrInsert(key, &inserted);
                ASSERT_EQ(inserted, ref.find(key) == ref.end());
                // Storing the step number means a later lookup must see the most recent write, not
                // just find the key.
                n->value = step;
                ref[key] = step;
                break;
            }
            default: {
                CIntMap::Node* n = map.find(key);
                auto r = ref.find(key);
                ASSERT_EQ(n != nullptr, r != ref.end());
                if (n) {
                    ASSERT_EQ(n->value, r->second);
                    // The value is compared before this call because n is gone after it.
                    map.erase(n);
                    ref.erase(r);
                }
            }
            }
            // A full check visits every node, so it runs only at every 97th step, 207 times per
            // seed.
            if (step % 97 == 0) {
                ASSERT_EQ(validate(map), "") << "seed " << seed << " step " << step;
            }
        }
        ASSERT_EQ(validate(map), "");
        ASSERT_EQ(map.count(), static_cast<int32_t>(ref.size()));
        // Both containers are in ascending key order, so they can be walked side by side. The
        // equal counts asserted above keep r from passing the end.
        auto r = ref.begin();
        for (auto& n : map) {
            ASSERT_EQ(n.key, r->first);
            ASSERT_EQ(n.value, r->second);
            ++r;
        }
        // Draining the map by erasing the root each time exercises every erase case.
        while (!map.isEmpty()) {
            map.erase(CIntMap::asNode(map.rootNode()));
            ASSERT_EQ(validate(map), "");
        }
    }
}

TEST(CRBTreeTest, RandomStringKeysOfMixedWidthsMatchStdMap) {
    std::mt19937 rng(11);
    CStringPairMap map;
    std::map<std::string, int> ref;
    for (int step = 0; step < 3000; ++step) {
        std::string k;
        // Up to three letters out of a, b and c give 1 + 3 + 9 + 27 = 40 possible keys, the empty
        // one included, so 3000 steps return to the same keys many times.
        for (int n = static_cast<int>(rng() % 4); n > 0; --n) k += static_cast<char>('a' + rng() % 3);
        CString key(k.c_str());
        // The reference map knows only the text, so the counts and lookups agree only if both
        // widths of a text reach the same node.
        if (rng() % 2) key.widen();
        if (rng() % 4 == 0) {
            CStringPairMap::Node* n = map.find(key);
            ASSERT_EQ(n != nullptr, ref.count(k) == 1);
            if (n) map.erase(n);
            ref.erase(k);
        } else {
            map.findOrInsert(key);
            ref[k] = 1;
        }
    }
    ASSERT_EQ(validate(map), "");
    ASSERT_EQ(map.count(), static_cast<int32_t>(ref.size()));
    auto r = ref.begin();
    for (auto& n : map) ASSERT_TRUE(n.key.equalsText((r++)->first.c_str()));
}

// Shape of two trees, keys, colours, values and parent links, compared node by node.
void expectSameShape(const CStringPairMap& a, const CRBNodeBase* na, const CStringPairMap& b,
                     const CRBNodeBase* nb) {
    // A failed ASSERT leaves only the current call, so the callers go on comparing the other
    // branches. These macros also require the function to return void.
    ASSERT_EQ(a.isSentinel(na), b.isSentinel(nb));
    if (a.isSentinel(na)) return;
    // Distinct addresses show that the trees do not share nodes, which would otherwise be released
    // twice.
    ASSERT_NE(na, nb);
    const auto* x = CStringPairMap::asNode(na);
    const auto* y = CStringPairMap::asNode(nb);
    EXPECT_EQ(CString::compare(x->key, y->key), 0);
    // The comparison above treats equal text of different widths as equal, so the width needs its
    // own check.
    EXPECT_EQ(x->key.isWide(), y->key.isWide());
    EXPECT_EQ(CString::compare(x->value, y->value), 0);
    EXPECT_EQ(x->value.isWide(), y->value.isWide());
    EXPECT_EQ(x->colour, y->colour);
    expectSameShape(a, na->left, b, nb->left);
    expectSameShape(a, na->right, b, nb->right);
}

TEST(CRBTreeTest, CopyKeepsShapeAndDeepCopiesStrings) {
    CStringPairMap source;
    for (int i = 0; i < 40; ++i) {
        // 7 and 40 have no common factor, so the 40 steps produce each key from 0 to 39 once, in
        // scattered order: 0, 7, 14, 21, 28, 35, 2 and so on.
        CString key(std::to_string(i * 7 % 40).c_str());
        // Keys are wide at every third step and values at every odd one, so all four width
        // combinations occur.
        if (i % 3 == 0) key.widen();
        CStringPairMap::Node* n = source.findOrInsert(key);
        n->value.assignText(("value-" + std::to_string(i)).c_str());
        if (i % 2) n->value.widen();
    }
    source.erase(source.find("5"));

    CStringPairMap copy;
    copy.findOrInsert("stale");  // replaced by the copy
    copy.copyFrom(source);
    EXPECT_EQ(copy.count(), source.count());
    // Also confirms that the parent links of the copy point at its own nodes and that its leaves
    // end at its own sentinel.
    EXPECT_EQ(validate(copy), "");
    EXPECT_EQ(copy.rootNode()->parent, nullptr);
    expectSameShape(source, source.rootNode(), copy, copy.rootNode());
    EXPECT_EQ(copy.find("stale"), nullptr);

    // Text shared between the two maps would show the change in the source as well.
    copy.find("7")->value.assignText("changed");
    EXPECT_FALSE(source.find("7")->value.equalsText("changed"));

    // The named copy routine copies one subtree under a given parent.
    CStringPairMap other;
    auto* root = copyStringMapNode(other, CStringPairMap::asNode(source.rootNode()), nullptr,
                                   source.sentinel());
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_TRUE(other.isEmpty());  // the caller links the copy; here it is freed again
    // The copied subtree was never linked into the map, so the map's destructor would not reach it
    // and it must be freed by hand.
    other.freeTree(root);

    CStringPairMap empty;
    // Copying an empty map still has to drop the nodes held before.
    copy.copyFrom(empty);
    EXPECT_EQ(copy.count(), 0);
    copy.copyFrom(copy);
    EXPECT_EQ(validate(copy), "");
}

TEST(CRBTreeTest, AscendingInsertTakesTheShapeOfFindOrInsert) {
    // Key sequences: ascending (every key after the last), ascending with repeats and a few
    // keys out of place, descending, and random.
    std::vector<std::vector<int>> sequences = {{}, {}, {}, {}};
    for (int i = 0; i < 300; ++i) sequences[0].push_back(i * 3);
    for (int i = 0; i < 300; ++i) {
        // For example, i = 7 repeats 6, while i = 100 yields 50, a new key far behind the latest
        // one, which cannot simply go at the end.
        sequences[1].push_back(i % 50 == 0 ? i / 2 : (i % 7 == 0 ? i - 1 : i));
    }
    for (int i = 0; i < 300; ++i) sequences[2].push_back(300 - i);
    std::mt19937 rng(7);
    // 300 draws from 200 values guarantee at least 100 repeats.
    for (int i = 0; i < 300; ++i) sequences[3].push_back(static_cast<int>(rng() % 200));
    for (size_t s = 0; s < sequences.size(); ++s) {
        CStringPairMap plain;
        CStringPairMap ascending;
        for (size_t i = 0; i < sequences[s].size(); ++i) {
            char key[16];
            // Zero padding makes text order equal number order: "000009" sorts before "000010",
            // whereas "9" would sort after "10".
            std::snprintf(key, sizeof key, "%06d", sequences[s][i]);
            bool insertedPlain = false;
            bool insertedAscending = false;
            plain.findOrInsert(CString(key), &insertedPlain)->value.assignText(key);
            CStringPairMap::Node* n =
                ascending.findOrInsertAscending(CString(key), &insertedAscending);
            n->value.assignText(key);
            ASSERT_EQ(insertedPlain, insertedAscending) << s << " " << i;
            ASSERT_EQ(CString::compare(n->key, CString(key)), 0);
        }
        EXPECT_EQ(validate(ascending), "") << s;
        EXPECT_EQ(ascending.count(), plain.count()) << s;
        // Equal key order is not enough here: the ascending variant must leave the same links and
        // colours as the plain insert.
        expectSameShape(plain, plain.rootNode(), ascending, ascending.rootNode());
    }
}

// Value counting its destructions, to check what releasing a node releases.
struct Counted {
    static inline int destroyed = 0;
    // Every destruction counts, temporaries included, so the exact totals below also show that no
    // extra values are made and dropped on insertion.
    ~Counted() { ++destroyed; }
};

// Object released through the flags-word deleting destructor.
struct Owned {
    static inline int destroyedWithBlock = 0;
    void destroy(uint32_t flags) {
        // The low bit asks for the block to be freed too, so the object must come from new.
        // Nothing may touch it after the delete, and the static counter is raised before it.
        if (flags & 1u) {
            ++destroyedWithBlock;
            delete this;
        }
    }
};

TEST(CRBTreeTest, NodesReleaseTheirValuesOnEraseClearAndDestruction) {
    Counted::destroyed = 0;
    {
        CRBTree<int32_t, Counted> map;
        for (int32_t k = 0; k < 10; ++k) map.findOrInsert(k);
        // One value goes here and the other nine in clear(), which gives 1 and then 10. The five
        // inserted afterwards go at the end of the scope, making 15.
        map.erase(map.find(4));
        EXPECT_EQ(Counted::destroyed, 1);
        map.clear();
        EXPECT_EQ(Counted::destroyed, 10);
        EXPECT_EQ(map.count(), 0);
        EXPECT_TRUE(map.isSentinel(map.rootNode()));
        for (int32_t k = 0; k < 5; ++k) map.findOrInsert(k);
    }
    EXPECT_EQ(Counted::destroyed, 15);

    // A map made on its own is released with destroy(1); destroy(0) only empties it.
    auto* heapMap = new CRBTree<int32_t, Counted>;
    heapMap->findOrInsert(1);
    // This releases the first value, for a total of 16, and leaves the map usable. destroy(1) then
    // releases the second value and the map itself, so the pointer is dead after it.
    heapMap->destroy(0);
    EXPECT_EQ(heapMap->count(), 0);
    heapMap->findOrInsert(2);
    heapMap->destroy(1);
    EXPECT_EQ(Counted::destroyed, 17);

    Owned::destroyedWithBlock = 0;
    {
        COwnedObjectMap<Owned> owned;
        EXPECT_EQ(owned.findOrInsert(1)->value.get(), nullptr);
        // Finds the node made by the line above, whose value was still null, and hands it
        // ownership of the object.
        owned.findOrInsert(1)->value.reset(new Owned);
        owned.findOrInsert(2)->value.reset(new Owned);
        owned.findOrInsert(3);  // stays null: nothing to destroy
        owned.erase(owned.find(1));
        EXPECT_EQ(Owned::destroyedWithBlock, 1);
        owned.find(2)->value.reset(new Owned);  // replacing destroys the old object
        EXPECT_EQ(Owned::destroyedWithBlock, 2);
    }
    // Erasing key 1, replacing the object of key 2 and leaving the scope destroy one object each;
    // the null under key 3 adds nothing.
    EXPECT_EQ(Owned::destroyedWithBlock, 3);
}

TEST(CRBTreeTest, NestedValuesStartEmptyAndAreOwned) {
    CChildNameMap children;
    int a = 0, b = 0;
    // The reference stays usable while its node exists, since nodes keep their addresses when
    // others are inserted.
    auto& instances = children.findOrInsert("voice")->value;
    EXPECT_TRUE(instances.isEmpty());
    instances.findOrInsert(1)->value = &a;
    instances.findOrInsert(0)->value = &b;
    // Key 0 was inserted after key 1 but sorts first, so &b is expected.
    EXPECT_EQ(children.find("voice")->value.first()->value, &b);

    CStringArrayMap commands;
    auto& list = commands.findOrInsert("click")->value;
    EXPECT_EQ(list.count(), 0);
    for (int i = 0; i < 9; ++i) list.add(&a);  // moves to a heap block, freed with the node
    EXPECT_FALSE(list.isInline());

    CInlineStringRecordMap names;
    EXPECT_TRUE(names.findOrInsert(12)->value.isEmpty());

    CNameSet set;
    set.findOrInsert("x");
    set.findOrInsert("x");
    EXPECT_EQ(set.count(), 1);

    CObjectRefMap refs;
    refs.findOrInsert("t")->value.findOrInsert(&a);
    EXPECT_NE(refs.find("t")->value.find(&a), nullptr);
    // Releases the node together with its list, so the reference taken above must not be used from
    // here on.
    commands.clear();
    EXPECT_EQ(commands.count(), 0);
}

}  // namespace
}  // namespace crbtreetest
}  // namespace qel
