// The style object: the four look switches and the nine derived attributes, bound views and
// the redraw of every open window.
#include <gtest/gtest.h>

#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace cstyletest {
namespace {

using namespace statetest;

// The style is created as ui.style, the path through which the bound view below reaches it.
class StyleTest : public ::testing::Test {
protected:
    // The creators have to be registered before createChild, which looks up "ui:style" among them.
    // createChild also fills in the style pointer.
    StyleTest() : tree({}, true) {
        registerStateCreators();
        ViewTree::expectOk(tree.ui->createChild(style, CString("ui:style"), CString("style"), false));
    }
    // The order matters: only the last store runs the handler that derives the attributes. If
    // textures were set earlier, the result would mix new switches with ones left from the
    // previous call.
    void switches(bool flat, bool shadows, bool spotlight, bool textures) {
        // Three plain stores, then the last through its handler: apply reads all four.
        style->setAttribute(CString("ui-flat-panels"), CString(flat ? "true" : "false"), false);
        style->setAttribute(CString("ui-shadows"), CString(shadows ? "true" : "false"), false);
        style->setAttribute(CString("ui-spotlight"), CString(spotlight ? "true" : "false"), false);
        set(style, "ui-textures", textures ? "true" : "false");
    }
    ViewTree tree;
    CStyle* style = nullptr;
};

TEST_F(StyleTest, SwitchesGiveTheDerivedAttributes) {
    struct Case {
        // In the same order as the parameters of switches, and as the digits of the row label.
        bool flat, shadows, spotlight, textures;
        // Depends on flat alone, as does spread.
        const char* buttonImageSet;
        // Each is the inverse of one switch, spotlight and shadows in that order, held as the
        // integer 0 or 1.
        int32_t lightHidden, shadowHidden;
        const char* spread;
        // The gradient is 0 when flat, otherwise 0.66 with the spotlight and 1 without it. The
        // texture depends on two switches: with textures on it is 1, or 0.5 when flat; with them
        // off it is 0.33, or 0 when flat.
        double gradient, scrollerShadow, texture;
        const char* panel;
        // Follows textures alone in these rows, unlike panel: the fourth row is flat without
        // textures and expects "Panel" together with "RealisticPanelGradient".
        const char* panelGradient;
    };
    const Case cases[] = {
        {false, true, true, true, "shared::is.button", 0, 0, "0", 0.66, 0.33, 1.0, "Panel", "PanelGradient"},
        {true, true, true, true, "shared::is.buttonreal", 0, 0, "1", 0.0, 0.33, 0.5, "Panel", "PanelGradient"},
        {false, false, false, false, "shared::is.button", 1, 1, "0", 1.0, 0.0, 0.33, "RealisticPanel",
         "RealisticPanelGradient"},
        {true, true, true, false, "shared::is.buttonreal", 0, 0, "1", 0.0, 0.33, 0.0, "Panel",
         "RealisticPanelGradient"},
        {false, true, false, true, "shared::is.button", 1, 0, "0", 1.0, 0.33, 1.0, "Panel", "PanelGradient"},
    };
    for (const Case& c : cases) {
        // One style object serves all rows, so each row also checks that nothing of the previous
        // combination remains.
        switches(c.flat, c.shadows, c.spotlight, c.textures);
        // Labels a failure with the four switches as digits; the first row reads "0111".
        const std::string row = std::to_string(c.flat) + std::to_string(c.shadows) +
                                std::to_string(c.spotlight) + std::to_string(c.textures);
        EXPECT_EQ(str(style->getAttrString("button-image-set")), c.buttonImageSet) << row;
        EXPECT_EQ(style->getAttrInt("is-global-light-hidden"), c.lightHidden) << row;
        EXPECT_EQ(style->getAttrInt("is-shadow-hidden"), c.shadowHidden) << row;
        EXPECT_EQ(str(style->getAttrString("title-frame-spread")), c.spread) << row;
        EXPECT_NEAR(style->getAttrDouble("overlay-gradient-opacity"), c.gradient, 1e-12) << row;
        EXPECT_NEAR(style->getAttrDouble("scroller-shadow-opacity"), c.scrollerShadow, 1e-12) << row;
        EXPECT_NEAR(style->getAttrDouble("overlay-texture-opacity"), c.texture, 1e-12) << row;
        EXPECT_EQ(str(style->getAttrString("panel-color")), c.panel) << row;
        EXPECT_EQ(str(style->getAttrString("panel-gradient-color")), c.panelGradient) << row;
    }
}

TEST_F(StyleTest, BoundViewsFollowAndEveryOpenWindowIsRedrawn) {
    // The view is bound before the switches are set, so its value has to arrive through the
    // binding: shadows on gives is-shadow-hidden 0 and a visible view, shadows off gives 1.
    CView* shadow = tree.add(tree.main, "shadow", {{"is-hidden", "{*/ui.style is-shadow-hidden}"}});
    switches(false, true, true, true);
    EXPECT_FALSE(shadow->getAttrBool("is-hidden"));
    // Clears the redraw already requested by switches; otherwise the check after the next change
    // would pass without a new one.
    tree.main->clearInvalidation();
    set(style, "ui-shadows", "false");
    EXPECT_TRUE(shadow->getAttrBool("is-hidden"));
    EXPECT_TRUE(tree.main->needsFullRedraw) << "the window's root view is redrawn";
    tree.main->clearInvalidation();
    set(style, "ui-shadows", "false");  // the same value still applies and redraws
    EXPECT_TRUE(tree.main->needsFullRedraw);
    set(style, "ui-flat-meters", "true");  // passed through: no apply
    EXPECT_EQ(str(style->getAttrString("ui-flat-meters")), "true");
}

}  // namespace
}  // namespace cstyletest
}  // namespace qel
