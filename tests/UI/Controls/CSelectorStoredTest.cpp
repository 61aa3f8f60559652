// The selectors that store a choice through a shared attribute (shared-attribute, scale and
// palette): the button of the stored value is active after opening, a click on another button
// stores once, and a value set from elsewhere moves the mark without storing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/UI/Controls/SelectorTreeFixture.h"

namespace qel {
namespace cselectorstoredtest {
namespace {

using selectortest::SelectorTree;
using viewtest::str;


TEST_F(SelectorTree, SharedAttrSelectorStoresIndexPlusIncrementAndFollowsTheValue) {
    list("os-titles", {"1X", "2X", "4X", "8X"});
    // The null pointer means that nothing is stored yet, so the default "1" applies. The selector
    // turns a value into an index by subtracting the increment: 1 - (-1) = 2, the third button.
    CSharedAttribute* level = store("level", "sel-test-oversampling-level", nullptr, "1");
    auto* s = add<CSelectorSharedAttr>(main, "ui:selector-shared-attr", "sel",
                                       {{"button-title-list", "ui.os-titles"},
                                        {"shared-attribute", "ui.level"},
                                        {"value-incr", "-1"},
                                        {"value", "{*/ui.level value}"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(row(s), "1X 2X *4X 8X") << "default 1 with increment -1";
    // Storing goes the other way and adds the increment: index 0 becomes -1, a valid value here
    // and not a sign for "no button".
    click(s, 0);
    EXPECT_EQ(str(level->getAttrString("value")), "-1");
    EXPECT_EQ(row(s), "*1X 2X 4X 8X");

    // Clicking the active button stores nothing (a store in between would be overwritten).
    expectOk(level->setValue(CString("9")));  // outside the row: no button active
    platform::pump();
    EXPECT_EQ(row(s), "1X 2X 4X 8X");
    click(s, 3);
    EXPECT_EQ(str(level->getAttrString("value")), "2");
    // 7 would be index 8, beyond the four buttons. If the next line stored its index 3, the value
    // would read 2 instead of 7.
    expectOk(level->setValue(CString("7")));
    expectOk(s->setAttribute("active-button", "3", true));  // marks without storing
    platform::pump();
    EXPECT_EQ(str(level->getAttrString("value")), "7");

    // A value from elsewhere moves the mark and stores nothing.
    expectOk(level->setValue(CString("0")));
    // 0 - (-1) = 1 marks the second button. The value is read again afterwards because a selector
    // that answered its own change of mark would write in a circle.
    platform::pump();
    EXPECT_EQ(row(s), "1X *2X 4X 8X");
    EXPECT_EQ(str(level->getAttrString("value")), "0");
}

TEST_F(SelectorTree, SharedAttrSelectorWithoutItsAttributeOnlyMovesTheMark) {
    list("titles", {"Min-Phase", "Lin-Phase"});
    // Without "value-incr" the value is the index itself, so "1" marks the second button. The path
    // in "shared-attribute" leads to nothing, which must not make creation fail.
    auto* s = add<CSelectorSharedAttr>(main, "ui:selector-shared-attr", "sel",
                                       {{"button-title-list", "ui.titles"}, {"shared-attribute", "ui.missing"},
                                        {"value", "1"}});
    EXPECT_EQ(row(s), "Min-Phase *Lin-Phase");
    click(s, 0);
    EXPECT_EQ(row(s), "*Min-Phase Lin-Phase");
    // The value has the same text as at creation, yet it must be applied again, since the click
    // has moved the mark in between.
    expectOk(s->setAttribute("value", "1", true));
    EXPECT_EQ(row(s), "Min-Phase *Lin-Phase");
}

TEST(SelectorScale, TitlePercentage) {
    struct Case {
        const char* title;
        double percent;
    };
    // Percent signs are dropped wherever they stand, a comma counts as a decimal point, and a
    // minus is accepted only in front. The rest must be a number as a whole: "1 00%" and "1.2.3"
    // give 0 rather than their leading part. So 0 stands for an empty or unreadable title as well.
    const Case cases[] = {
        {"80%", 80.0},   {"125%", 125.0}, {"1,5%", 1.5},   {"1.25", 1.25}, {"%1%0%0", 100.0}, {"", 0.0},
        {"12.", 12.0},   {"-50%", -50.0}, {"5-0%", 0.0},   {"1 00%", 0.0}, {"1.2.3", 0.0},    {"?", 0.0},
        {"x100%", 0.0},  {"%", 0.0},
    };
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(CSelectorScale::titlePercentage(CString(k.title)), k.percent) << k.title;
    }
}

TEST_F(SelectorTree, ScaleSelectorMarksTheNearestFactorAndStoresFourDecimals) {
    list("scale-titles", {"80%", "100%", "125%"});
    struct Case {
        const char* stored;
        const char* row;
    };
    // The buttons stand for 0.8, 1.0 and 1.25, and the smallest distance wins: 1.1 is 0.1 from 1.0
    // and 0.15 from 1.25. 1.125 is exactly 0.125 from both, and the earlier button keeps the tie.
    // "junk" is treated like 0 and so lands on the smallest factor.
    const Case cases[] = {
        {"1.0", "80% *100% 125%"}, {"1.1", "80% *100% 125%"},   {"2.0", "80% 100% *125%"},
        {"0", "*80% 100% 125%"},   {"junk", "*80% 100% 125%"}, {"1.125", "80% *100% 125%"},
    };
    int n = 0;
    for (const Case& k : cases) {
        // Each case has its own attribute, stored item and selector, so no value carries over. n
        // may go up only in the add call below, after the other names have been built from it.
        const std::string name = "scale" + std::to_string(n);
        const std::string item = "sel-test-ui-scale-" + std::to_string(n);
        CSharedAttribute* scale = store(name.c_str(), item.c_str(), k.stored, "1.0", "scale");
        const std::string path = "ui." + name;
        const std::string ref = "{*/ui." + name + " scale}";
        auto* s = add<CSelectorScale>(main, "ui:selector-scale", ("sel" + std::to_string(n++)).c_str(),
                                      {{"button-title-list", "ui.scale-titles"},
                                       {"shared-attribute", path.c_str()},
                                       {"scale", ref.c_str()}});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(row(s), k.row) << k.stored;
        platform::pump();
        // Comparing the text also catches a store of the same number: a written factor has four
        // decimals, so "1.0" would have become "1.0000".
        EXPECT_EQ(str(scale->getAttrString("scale")), k.stored) << "opening stores nothing";
    }
    // A click on another button stores its factor; the active one stores nothing.
    CSharedAttribute* scale = store("scale-click", "sel-test-ui-scale-click", "1.0", "1.0", "scale");
    auto* s = add<CSelectorScale>(main, "ui:selector-scale", "sel-click",
                                  {{"button-title-list", "ui.scale-titles"},
                                   {"shared-attribute", "ui.scale-click"},
                                   {"scale", "{*/ui.scale-click scale}"}});
    // The stored factor is the percentage divided by 100: "125%" becomes "1.2500".
    click(s, 2);
    EXPECT_EQ(str(scale->getAttrString("scale")), "1.2500");
    EXPECT_EQ(row(s), "80% 100% *125%");
    click(s, 0);
    EXPECT_EQ(str(scale->getAttrString("scale")), "0.8000");
    expectOk(scale->setValue(CString("1.0")));
    platform::pump();
    EXPECT_EQ(row(s), "80% *100% 125%");
    // This button is already active, so the text stays "1.0"; a store would have left "1.0000".
    click(s, 1);
    EXPECT_EQ(str(scale->getAttrString("scale")), "1.0");
}

TEST_F(SelectorTree, ScaleSelectorWithoutButtonsMarksNothing) {
    // A valid scale has no nearest button when the row is empty, so the index must stay -1 and not
    // fall back to 0.
    auto* s = add<CSelectorScale>(main, "ui:selector-scale", "sel", {{"scale", "1.0"}});
    EXPECT_EQ(s->buttons.count(), 0);
    EXPECT_EQ(s->getAttrInt("active-button"), -1);
}

// "shared::pal" with the palettes of the interface description (or the names given).
void addPalettes(std::vector<const char*> names) {
    CObject* pal = nullptr;
    viewtest::ViewTree::expectOk(sharedRoot()->createChild(pal, CString("core:object"), CString("pal"), false));
    for (const char* name : names) {
        CObject* palette = nullptr;
        viewtest::ViewTree::expectOk(pal->createChild(palette, CString("core:object"), CString(name), false));
    }
}

TEST_F(SelectorTree, PaletteSelectorColoursItsButtonsAndFollowsTheStoredName) {
    addPalettes({"Military", "Default", "Red", "Blue", "Green"});
    // The stored "Blue" takes precedence over the default "Military", which is why button 3 is
    // active after opening and not button 0.
    CSharedAttribute* scheme = store("scheme", "sel-test-ui-color-scheme", "Blue", "Military", "palette-name");
    auto* s = add<CSelectorPalette>(main, "ui:selector-palette", "sel",
                                    {{"shared-attribute", "ui.scheme"},
                                     {"palette-name", "{*/ui.scheme palette-name}"}});
    ASSERT_NE(s, nullptr);
    std::string colours;
    // Each button's colour is "PalIcon" followed by the palette's name, so this string checks the
    // names and their order together.
    for (CObject* b : s->buttons) colours += str(b->getAttrString("color")) + " ";
    EXPECT_EQ(colours, "PalIconMilitary PalIconDefault PalIconRed PalIconBlue PalIconGreen ");
    EXPECT_EQ(s->activeIndex, 3);
    platform::pump();
    EXPECT_EQ(str(scheme->getAttrString("palette-name")), "Blue");

    click(s, 2);
    EXPECT_EQ(str(scheme->getAttrString("palette-name")), "Red");
    EXPECT_EQ(s->activeIndex, 2);
    expectOk(scheme->setValue(CString("Default")));
    platform::pump();
    EXPECT_EQ(s->activeIndex, 1);
    // Names are compared exactly, so "default" matches no button and clears the mark. The shared
    // attribute must keep "Default", as there is no active button whose name could be stored.
    expectOk(s->setAttribute("palette-name", "default", true));  // letter case differs
    EXPECT_EQ(s->activeIndex, -1);
    platform::pump();
    EXPECT_EQ(str(scheme->getAttrString("palette-name")), "Default") << "nothing written back";
}

TEST_F(SelectorTree, PaletteSelectorNeedsThePaletteList) {
    CError* err = nullptr;
    // Passing err makes the failure of the creation available to the test, which then takes the
    // message from it.
    add<CSelectorPalette>(main, "ui:selector-palette", "sel", {}, &err);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(viewtest::takeMessage(err).find("Unable to locate palette object 'shared::pal'."), std::string::npos);

    // A palette list that exists but is empty is no error: the selector is created without
    // buttons, and "Military" finds nothing to mark.
    addPalettes({});
    auto* s = add<CSelectorPalette>(main, "ui:selector-palette", "empty", {{"palette-name", "Military"}});
    EXPECT_EQ(s->buttons.count(), 0);
    EXPECT_EQ(s->getAttrInt("active-button"), -1);
}

}  // namespace
}  // namespace cselectorstoredtest
}  // namespace qel
