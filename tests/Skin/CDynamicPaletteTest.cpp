// Dynamic palettes: series before colours, member choice, single colours and chains of links.
#include <gtest/gtest.h>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Graphics/CDynamicPalette.h"
#include "tests/Skin/SkinFixture.h"

namespace qel::test {
namespace cdynamicpalettetest {
namespace {

class DynamicPalette : public SkinTree {
protected:
    void SetUp() override {
        static CClassTable* table = [] {
            auto* t = new CClassTable;
            CObject::buildClassTable(t);
            creatorRegistry().findOrInsert(CString("test:dynamic-color"))->value = {&CObject::createObject<CDynamicColor>, t};
            return t;
        }();
        (void)table;
        ASSERT_EQ(sharedRoot()->addChild(holder, CString("core:object"), CString("dyn"), false), nullptr);
        const char* const names[3] = {"c0", "c1", "c2"};
        for (int i = 0; i < 3; ++i) {
            CObject* o = nullptr;
            ASSERT_EQ(holder->addChild(o, CString("test:dynamic-color"), CString(names[i]), false), nullptr);
            entries[i] = dynamic_cast<CDynamicColor*>(o);
            ASSERT_NE(entries[i], nullptr);
        }
        for (int i = 0; i < 32; ++i) {
            colours[i] = flat(static_cast<uint8_t>(i));
            slots[i] = &colours[i];
        }
    }
    void TearDown() override { CObject::destroyTree(holder); }

    static CColor flat(uint8_t v) {
        uint8_t ramp[768];
        std::memset(ramp, v, sizeof ramp);
        CColor c;
        c.setOwnedRamp(ramp);
        return c;
    }

    CObject* holder = nullptr;
    CDynamicColor* entries[3] = {};
    CColor colours[32];
    const CColor* slots[32] = {};
};

TEST_F(DynamicPalette, LookUp) {
    CDynamicPalette pal;
    CDynamicColor& list = *entries[0];
    for (const CColor*& slot : slots) list.members.push_back(&slot);
    CDynamicColor& single = *entries[1];
    single.singleColor = &colours[7];
    pal.series[CString("S")] = &list;
    pal.colors[CString("S")] = &single;
    pal.colors[CString("One")] = &single;
    EXPECT_EQ(pal.findColor(CString("S"), 0.5), &colours[16]);  // the series answers
    EXPECT_EQ(pal.findColor(CString("S"), 1.5), &colours[0]);   // 46.5 -> 47: outside, member 0
    EXPECT_EQ(pal.findColor(CString("One"), 0.9), &colours[7]);
    EXPECT_EQ(pal.findColor(CString("Nope"), 0), &pal.defaultColor);
    // The member slots are read at look-up time.
    slots[16] = &colours[3];
    EXPECT_EQ(pal.findColor(CString("S"), 0.5), &colours[3]);
}

TEST_F(DynamicPalette, LinksAreFollowed) {
    entries[2]->singleColor = &colours[9];
    entries[1]->link.init(entries[1], CString("^c2"), CString(), nullptr, CString());
    entries[0]->link.init(entries[0], CString("^c1"), CString(), nullptr, CString());
    CDynamicPalette pal;
    pal.colors[CString("A")] = entries[0];
    EXPECT_EQ(pal.findColor(CString("A"), 0), &colours[9]);
    // A cycle ends after a bounded number of links instead of looping.
    entries[2]->link.init(entries[2], CString("^c0"), CString(), nullptr, CString());
    const CColor* found = pal.findColor(CString("A"), 0);
    EXPECT_TRUE(found == nullptr || found == &colours[9]);
}

}  // namespace
}  // namespace cdynamicpalettetest
}  // namespace qel::test
