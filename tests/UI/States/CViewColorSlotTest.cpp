// Colour slots: name composition, lazy resolution per variant, flat indexes and the slot
// objects of the interface description.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Sources/Graphics/CColor.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace cviewcolorslottest {
namespace {

using namespace statetest;

// The tree's root colour set ("ui.palette") holding one colour per name it is given.
class ViewColorSlotTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so tree already exists here; the creators have to
    // be registered before a test adds views or slot objects by tag.
    ViewColorSlotTest() { registerStateCreators(); }
    // This body runs while the members still exist: the entries are deleted by hand because the
    // map holds plain pointers, and tree, declared first, is destroyed last. The clock is shared
    // between tests, so it goes back to 0.
    ~ViewColorSlotTest() override {
        for (auto& [name, entry] : entries) delete entry;
        uiClock = 0.0;
    }

    // Wraps one colour in a palette entry. The caller keeps ownership of both: the fixture deletes
    // its entries in the destructor, and a test that makes its own must delete it.
    static CDynamicColor* entryFor(CColor* single) {
        auto* entry =
            static_cast<CDynamicColor*>(CObject::createObject<CDynamicColor>(&baseClassTable()));
        entry->singleColor = single;
        return entry;
    }
    // Creates a colour per name and enters it in the root palette. A std::map keeps its elements
    // in place as it grows, so the addresses handed to the entries stay valid and the tests can
    // compare colours by address.
    void addColors(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            entries[name] = entryFor(&colors[name]);
            tree.palette->colors[CString(name)] = entries[name];
        }
    }
    // Uses at(), which throws for a name that was not added, so a misspelt name cannot quietly
    // create a new colour.
    const CColor* color(const char* name) { return &colors.at(name); }
    const CColor* fallback() { return &tree.palette->defaultColor; }

    ViewTree tree;
    std::map<std::string, CColor> colors;
    std::map<std::string, CDynamicColor*> entries;
};

// A colour name is base + slot name, then "_" + variant: "Button", "Text" and "Hover" give
// "ButtonText_Hover". A slot name with a leading "/" drops the base, so "/CSSelectBG" gives
// "CSSelectBG_Hover".
TEST_F(ViewColorSlotTest, NamesComposeFromBaseSlotAndVariant) {
    addColors({"Panel", "Button", "ButtonText", "ButtonText_Hover", "CSSelectBG", "CSSelectBG_Hover",
               "Button_Active", "Button_Hover", "Disabled", "DisabledText"});
    CView* v = tree.add(tree.main, "v");
    EXPECT_EQ(v->getSlotColor(0), color("Panel")) << "a fresh table resolves its base colour";
    set(v, "color", "Button");
    v->setColorSlot(1, CString("Text"));
    v->setColorSlot(2, CString("/CSSelectBG"));
    EXPECT_EQ(v->getSlotColor(0), color("Button"));
    EXPECT_EQ(v->getSlotColor(1), color("ButtonText"));
    EXPECT_EQ(v->getSlotColor(2), color("CSSelectBG"));
    // selectVariant returns the index of the variant's row; storing it in currentVariant is what
    // makes the following reads use that row.
    v->colorTable->currentVariant = v->colorTable->selectVariant(CString("Hover"));
    EXPECT_EQ(v->getSlotColor(1), color("ButtonText_Hover"));
    EXPECT_EQ(v->getSlotColor(2), color("CSSelectBG_Hover"));
    EXPECT_EQ(v->getSlotColor(0), color("Button_Hover"));
    v->colorTable->currentVariant = v->colorTable->selectVariant(CString("Active"));
    EXPECT_EQ(v->getSlotColor(0), color("Button_Active"));
    // Both disabled colours come from their plain names, although the base is "Button" and the
    // variant is "Active" at this point.
    EXPECT_EQ(v->colorTable->disabledColor, color("Disabled"));
    EXPECT_EQ(v->colorTable->disabledTextColor, color("DisabledText"));
}

TEST_F(ViewColorSlotTest, SlotsGrowAndOnlyChangesFlagTheTable) {
    addColors({"Panel", "PanelX"});
    CView* v = tree.add(tree.main, "v");
    v->updateColorSlots();
    // The table must start clean, otherwise the next check could not tell that setColorSlot raised
    // the flag.
    ASSERT_FALSE(v->colorTable->isDirty);
    // Naming slot 3 grows the table to 4 slots. Slots 1 and 2 get no name of their own and so
    // resolve to the base "Panel".
    v->setColorSlot(3, CString("X"));
    EXPECT_TRUE(v->colorTable->isDirty);
    ASSERT_EQ(v->colorTable->slotNames.count(), 4);
    EXPECT_EQ(v->getSlotColor(1), color("Panel")) << "grown slots take the base colour";
    // The reads also resolve the table and clear isDirty, which the check after the repeated name
    // depends on.
    EXPECT_EQ(v->getSlotColor(3), color("PanelX"));
    v->setColorSlot(3, CString("X"));
    EXPECT_FALSE(v->colorTable->isDirty) << "the same name changes nothing";
    // A negative slot is ignored: the table neither grows nor shrinks.
    v->setColorSlot(-1, CString("Y"));
    EXPECT_EQ(v->colorTable->slotNames.count(), 4);
}

TEST_F(ViewColorSlotTest, FlatIndexesRunAcrossVariantsAndOutsideIsLogged) {
    addColors({"Panel", "PanelA", "PanelB", "PanelC", "Panel_V1", "PanelA_V1"});
    CView* v = tree.add(tree.main, "v");
    v->setColorSlot(1, CString("A"));
    v->setColorSlot(2, CString("B"));
    v->setColorSlot(3, CString("C"));
    CViewColorTable* table = v->colorTable;
    // Two named variants join the base one, which makes 3 rows of 4 slots: flat indexes 0 to 11
    // are valid and 12 is the first one outside.
    table->selectVariant(CString("V1"));
    table->selectVariant(CString("V2"));
    // An index counts from the start of the current variant's row, so row 0 has to be current for
    // 5 to mean 1 * 4 + 1.
    table->currentVariant = 0;
    LogCapture log;
    EXPECT_EQ(v->getSlotColor(5), color("PanelA_V1")) << "slot 1 of variant 1";
    EXPECT_EQ(v->getSlotColor(12), fallback());
    EXPECT_EQ(v->getSlotColor(-1), fallback());
    // The last two lines are compared and earlier ones are tolerated, so anything logged while the
    // rows resolve does not matter.
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "WRONG COLOR INDEX 12");
    EXPECT_EQ(lines.back(), "WRONG COLOR INDEX -1");
}

TEST_F(ViewColorSlotTest, ResolutionIsLazyAndFollowsTheRootPalette) {
    addColors({"Panel", "Panel_Hover"});
    CView* v = tree.add(tree.main, "v");
    uiClock = 3.0;
    EXPECT_EQ(v->getSlotColor(0), color("Panel"));
    // resolveTime takes the value of uiClock when the table resolves its own changes; the test
    // moves the clock before each step to see which step resolved.
    EXPECT_EQ(v->colorTable->resolveTime, 3.0);
    uiClock = 4.0;
    v->colorTable->currentVariant = v->colorTable->selectVariant(CString("Hover"));
    EXPECT_EQ(v->getSlotColor(0), color("Panel_Hover"));
    EXPECT_EQ(v->colorTable->resolveTime, 4.0);
    uiClock = 5.0;
    // This row was resolved at 3.0, so going back to it leaves the stamp at 4.0 although the clock
    // reads 5.0.
    v->colorTable->currentVariant = v->colorTable->selectVariant(CString(""));
    EXPECT_EQ(v->getSlotColor(0), color("Panel"));
    EXPECT_EQ(v->colorTable->resolveTime, 4.0) << "a known variant resolves nothing";
    // A palette change on the root view reaches the table at its next read.
    CColor otherPanel;
    CDynamicPalette* other =
        static_cast<CDynamicPalette*>(CDynamicPalette::create(&baseClassTable()));
    CDynamicColor* entry = entryFor(&otherPanel);
    other->colors[CString("Panel")] = entry;
    // The view's table reaches the palette through the root's table, so swapping it there is
    // enough and v itself is not touched.
    tree.main->colorTable->dynamicPalette = other;
    EXPECT_EQ(v->getSlotColor(0), &otherPanel);
    EXPECT_EQ(v->colorTable->resolveTime, 4.0) << "the stamp is the table's own changes only";
    // Order matters: the shared palette goes back first, then v resolves again and lets go of
    // otherPanel, and after that the temporary entry and palette can be deleted.
    tree.main->colorTable->dynamicPalette = tree.palette;
    v->updateColorSlots();
    delete entry;
    delete other;
}

TEST_F(ViewColorSlotTest, MissingPalettesAreLoggedAndKeepThePreviousColours) {
    addColors({"Panel"});
    CView* v = tree.add(tree.main, "v");
    EXPECT_EQ(v->getSlotColor(0), color("Panel"));
    CDynamicPalette* kept = tree.main->colorTable->dynamicPalette;
    tree.main->colorTable->dynamicPalette = nullptr;
    LogCapture log;
    EXPECT_EQ(v->getSlotColor(0), color("Panel"));
    // The palette is still null here, yet the log gains just "RootColors IS NULL": the root table
    // is tested before its palette.
    v->colorTable->rootTable = nullptr;
    EXPECT_EQ(v->getSlotColor(0), color("Panel"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"PALETTE IS NULL", "RootColors IS NULL"}));
    // Both pointers are put back before the fixture takes the tree down.
    v->colorTable->rootTable = tree.main->colorTable;
    tree.main->colorTable->dynamicPalette = kept;
}

TEST_F(ViewColorSlotTest, SlotObjectsAndColorSlotsFillTheLayerNames) {
    addColors({"ButtonAB", "ButtonABIndicator", "Panel"});
    CView* v = tree.add(tree.main, "v", {{"color", "ButtonAB"}});
    addObject(v, "ui:view-color-slot", "s0", {{"slot-index", "0"}, {"color", ""}});
    addObject(v, "ui:view-color-slot", "s1", {{"slot-index", "1"}, {"color", "Indicator"}});
    // "ButtonABGone" has no palette entry, but s3 names the same index 2 and replaces it before
    // anything is resolved.
    addObject(v, "ui:view-color-slot", "s2", {{"slot-index", "2"}, {"color", "Gone"}});
    addObject(v, "ui:view-color-slot", "s3", {{"slot-index", "2"}, {"color", "/Panel"}});
    v->updateColorSlots();
    CViewColorTable* table = v->colorTable;
    ASSERT_EQ(table->layerColors.count(), 3);
    EXPECT_EQ(table->layerColors[0], color("ButtonAB"));
    EXPECT_EQ(table->layerColors[1], color("ButtonABIndicator"));
    EXPECT_EQ(table->layerColors[2], color("Panel")) << "the later slot object wins";

    // The list is split at "|" and empty pieces are dropped; "." stands for a slot without a name.
    // Two slots remain: the unnamed one and "Text".
    CView* w = tree.add(tree.main, "w", {{"color-slots", "|.||Text|"}});
    ASSERT_EQ(w->colorTable->layerColorNames.count(), 2);
    EXPECT_EQ(str(w->colorTable->layerColorNames[0]), "");
    EXPECT_EQ(str(w->colorTable->layerColorNames[1]), "Text");

    EXPECT_EQ(takeMessage(addObjectChecked(tree.ui, "ui:view-color-slot", "loose", {})),
              "Parent object is not a view.");
    // The index is checked when the slot object is added, so a negative one makes the add itself
    // fail.
    EXPECT_EQ(takeMessage(addObjectChecked(v, "ui:view-color-slot", "neg", {{"slot-index", "-1"}})),
              "Invalid slot index -1.");
}

TEST_F(ViewColorSlotTest, SharedColorFollowsTheOwnersVariant) {
    addColors({"Button", "Button_Hover", "Panel"});
    CView* button = tree.add(tree.main, "button", {{"color", "Button"}});
    // "^" names the parent, so label reads its colours from button's table: neither its own
    // "color" nor its own variant counts, and a variant chosen on button shows in label at once.
    CView* label = tree.add(button, "label", {{"shared-color", "^"}});
    set(label, "color", "Other");
    button->colorTable->currentVariant = button->colorTable->selectVariant(CString("Hover"));
    EXPECT_EQ(label->getSlotColor(0), color("Button_Hover"));
}

}  // namespace
}  // namespace cviewcolorslottest
}  // namespace qel
