// Path lookups allocate nothing: findObject, findChild and CTarget resolution over names far
// longer than a string's inline buffer, narrow and wide, counted at the pooled allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ObjectTestUtil.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CPoolAllocator.h"
#include "Sources/Core/CTarget.h"
#include "tests/Support/PoolAllocWrap.h"

// ---- Allocation counting --------------------------------------------------------------------
//
// test_core links with qel::allocBlock and qel::reallocBlock wrapped (tests/CMakeLists.txt):
// every call, whether served from a free list, a new chunk or the heap (large blocks), passes
// here first. Only calls of the counting thread are counted, so threads left by other tests
// cannot disturb a count.
namespace {
thread_local bool t_counting = false;
thread_local int64_t t_allocations = 0;
}  // namespace

void* qelWrapAllocBlock(uint64_t len) {
    if (t_counting) ++t_allocations;
    return qelRealAllocBlock(len);
}
void* qelWrapReallocBlock(void* block, uint64_t len) {
    if (t_counting) ++t_allocations;
    return qelRealReallocBlock(block, len);
}

namespace qel {
namespace cobjectpathalloctest {
namespace {

using namespace objtest;

// Pooled allocations (of this thread) made by fn.
template <class Fn>
int64_t allocationsOf(Fn&& fn) {
    t_allocations = 0;
    t_counting = true;
    fn();
    t_counting = false;
    return t_allocations;
}

// Links child under parent as linkChild does, for a name of either width ("base" or "base#n").
CObject* linkNamed(CObject* parent, const CString& name) {
    CObject* child = CObject::create(&baseClassTable());
    const int32_t hash = findChar(name, '#', 0);
    const CString base = hash < 0 ? name : mid(name, 0, hash);
    const int32_t number = hash < 0 ? 0 : toInt(mid(name, hash + 1, -1), 0);
    child->parent = parent;
    child->root = parent->root;
    parent->nameIndex.findOrInsert(base)->value.findOrInsert(number)->value = child;
    CString full(parent->fullName);
    if (!full.isEmpty()) append(full, ".");
    append(full, name);
    child->fullName = full;
    parent->children.add(child);
    return child;
}

CString wideOf(const char* text) {
    CString s(text);
    s.widen();
    return s;
}

CString utf8(const char* text) {
    CString s;
    s.setUtf8(text);
    return s;
}

// Narrow names of 47 to 50 characters; a wide name of 39 characters (two of them above 255);
// a key stored wide although all its characters are below 256.
#define PANEL "a-panel-whose-name-is-well-past-the-inline-buffer"
#define KNOB "a-knob-whose-base-name-is-longer-than-thirty-five"
#define SHARED_GROUP "a-shared-group-whose-name-runs-to-fifty-characters"
#define WIDE_UTF8 "\xD0\x96\xD0\xB8-a-wide-group-name-past-17-units-long"
#define WIDE_KEY "a-key-stored-wide-although-every-unit-is-narrow"

// Instance tree:                              shared tree:
//   root                                        shared
//   +- PANEL                                    +- SHARED_GROUP
//   |  +- KNOB, KNOB#1, KNOB#2                     +- KNOB
//   |  +- KNOB-x  (KNOB is its proper prefix)
//   |  +- a-knob  (a proper prefix of KNOB)
//   +- WIDE (wide key)
//      +- WIDE_KEY (wide key, narrow characters)
class ObjectPathAllocTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = makeRoot();
        setSharedRoot(shared);
        sharedGroup = linkNamed(shared, CString(SHARED_GROUP));
        sharedKnob = linkNamed(sharedGroup, CString(KNOB));
        root = makeRoot();
        panel = linkNamed(root, CString(PANEL));
        knob0 = linkNamed(panel, CString(KNOB));
        knob1 = linkNamed(panel, CString(KNOB "#1"));
        knob2 = linkNamed(panel, CString(KNOB "#2"));
        knobX = linkNamed(panel, CString(KNOB "-x"));
        shortKnob = linkNamed(panel, CString("a-knob"));
        wideGroup = linkNamed(root, utf8(WIDE_UTF8));
        wideKey = linkNamed(wideGroup, wideOf(WIDE_KEY));
    }
    void TearDown() override { CObject::destroyTree(root); }

public:  // the case tables name these members
    SharedRootGuard guard;
    CObject* shared = nullptr;
    CObject* sharedGroup = nullptr;
    CObject* sharedKnob = nullptr;
    CObject* root = nullptr;
    CObject* panel = nullptr;
    CObject* knob0 = nullptr;
    CObject* knob1 = nullptr;
    CObject* knob2 = nullptr;
    CObject* knobX = nullptr;
    CObject* shortKnob = nullptr;
    CObject* wideGroup = nullptr;
    CObject* wideKey = nullptr;
};

TEST_F(ObjectPathAllocTest, CounterSeesPooledAllocations) {
    // A count of 0 below proves something only if the counter sees a string's heap block.
    EXPECT_GT(allocationsOf([] { CString s("a text too long for the inline buffer of a string"); }),
              0);
}

// Each path in its narrow and its wide form, from knob1: the designated object, and no
// allocation on the way, for hits and misses alike.
TEST_F(ObjectPathAllocTest, LongNamesResolveWithoutAllocating) {
    struct Case {
        const char* path;  // UTF-8
        CObject* ObjectPathAllocTest::*expected;  // null member: none
    };
    const Case cases[] = {
        {PANEL, &ObjectPathAllocTest::panel},
        {PANEL "." KNOB, &ObjectPathAllocTest::knob0},
        {PANEL "." KNOB "#2", &ObjectPathAllocTest::knob2},
        {PANEL "." KNOB "#+1", &ObjectPathAllocTest::knob1},
        {PANEL "." KNOB "#-1", &ObjectPathAllocTest::knob1},
        {PANEL "." KNOB "#", &ObjectPathAllocTest::knob2},
        {PANEL "." KNOB "#0000000000000000000000000000000000000000001", &ObjectPathAllocTest::knob1},
        {PANEL "." KNOB "-x", &ObjectPathAllocTest::knobX},
        {PANEL ".a-knob", &ObjectPathAllocTest::shortKnob},
        {"^" KNOB "#2", &ObjectPathAllocTest::knob2},
        {"^^" PANEL "..a-knob", &ObjectPathAllocTest::shortKnob},
        {".no-child-here-with-a-name-longer-than-the-inline-text^" KNOB "-x",
         &ObjectPathAllocTest::knobX},
        {"shared::" SHARED_GROUP "." KNOB, &ObjectPathAllocTest::sharedKnob},
        {"shared::" SHARED_GROUP "/" PANEL "." KNOB, &ObjectPathAllocTest::knob0},
        {WIDE_UTF8, &ObjectPathAllocTest::wideGroup},
        {WIDE_UTF8 "." WIDE_KEY, &ObjectPathAllocTest::wideKey},
        {"/" WIDE_UTF8 "." WIDE_KEY ".", nullptr},
        {PANEL "." KNOB "#3", nullptr},
        {PANEL "." KNOB "#+3", nullptr},
        {PANEL "." KNOB "-", nullptr},
        {PANEL "." KNOB "-xy", nullptr},
        {PANEL ".a-kno", nullptr},
        {PANEL ".a-missing-child-whose-name-is-longer-than-the-buffer.x", nullptr},
        {"shared::" PANEL, nullptr},
        {WIDE_UTF8 "." WIDE_KEY "-not-there", nullptr},
    };
    for (const Case& c : cases) {
        CObject* expected = c.expected ? this->*c.expected : nullptr;
        CString paths[2] = {utf8(c.path), utf8(c.path)};
        if (!paths[1].isWide()) paths[1].widen();
        for (const CString& path : paths) {
            CObject* found = nullptr;
            EXPECT_EQ(allocationsOf([&] { found = knob1->findObject(path); }), 0)
                << "path '" << c.path << "' wide " << path.isWide();
            EXPECT_EQ(found, expected) << "path '" << c.path << "' wide " << path.isWide();
        }
    }
}

TEST_F(ObjectPathAllocTest, FindChildOfLongNamesAllocatesNothing) {
    const CString names[] = {CString(KNOB "#1"), wideOf(KNOB "#+1"), wideOf(KNOB "#-1")};
    for (const CString& name : names) {
        CObject* found = nullptr;
        EXPECT_EQ(allocationsOf([&] { found = panel->findChild(name); }), 0);
        EXPECT_EQ(found, knob1);
    }
    const CString missing(KNOB "-and-a-tail-that-no-child-has");
    CObject* found = knob0;
    EXPECT_EQ(allocationsOf([&] { found = panel->findChild(missing); }), 0);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ObjectPathAllocTest, TargetResolutionOfLongPathAllocatesNothing) {
    CTarget<CObject> link;
    link.init(knob1, CString("^" KNOB "-x"), CString(), nullptr, CString());
    ASSERT_EQ(link.resolve(), knobX);  // the first access records the target
    CObject* found = nullptr;
    EXPECT_EQ(allocationsOf([&] { found = link.resolve(); }), 0);
    EXPECT_EQ(found, knobX);
}

}  // namespace
}  // namespace cobjectpathalloctest
}  // namespace qel
