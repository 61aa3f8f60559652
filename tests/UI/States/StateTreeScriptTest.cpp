// The compiled editor tree driven through a scripted sequence of view events, parameter
// changes and render passes; attributes and colours are checked after each step.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Sources/Graphics/CColor.h"
#include "tests/UI/States/StateTreeFixture.h"

namespace qel {
namespace statetreescripttest {
namespace {

using namespace statetest;

TEST_F(StateTreeTest, ButtonThroughHoverPressReleaseAndReady) {
    ViewTree::expectOk(load());
    uiClock = 1.0;  // after the first render pass of the shown window, which sets the clock
    CView* button = at<CView>("ui.main.button");
    ASSERT_NE(button, nullptr);
    auto* palette = at<CDynamicPalette>("ui.palette");
    std::map<std::string, CColor> colors;
    std::vector<std::unique_ptr<CDynamicColor>> entries;
    for (const char* name : {"Button", "Button_Hover", "Button_HoverPushed", "Panel"}) {
        entries.emplace_back(static_cast<CDynamicColor*>(
            CObject::createObject<CDynamicColor>(&baseClassTable())));
        entries.back()->singleColor = &colors[name];
        palette->colors[CString(name)] = entries.back().get();
    }
    // What the render pass does before painting: the colour row of the drawn appearance.
    auto drawnColor = [&]() {
        button->colorTable->currentVariant =
            button->colorTable->selectVariant(button->currentVisual.colorState);
        return button->getSlotColor(0);
    };
    struct Expect {
        const char* colorState;
        const CColor* color;
        double height;
        double opacity;
        const char* title;
    };
    auto check = [&](const char* step, const Expect& e) {
        EXPECT_EQ(str(button->currentVisual.colorState), e.colorState) << step;
        EXPECT_EQ(drawnColor(), e.color) << step;
        EXPECT_NEAR(button->getAttrDouble("height"), e.height, 1e-9) << step;
        EXPECT_NEAR(button->getAttrDouble("opacity"), e.opacity, 1e-9) << step;
        EXPECT_EQ(str(button->getAttrString("title")), e.title) << step;
    };
    check("loaded", {"", &colors["Button"], 0, 1, "idle"});

    ViewTree::expectOk(button->runEvent(CString("mouse-enter")));
    check("enter", {"Hover", &colors["Button_Hover"], 0, 1, "idle"});
    pass(1.05);
    pass(1.2);
    check("grown half-way", {"Hover", &colors["Button_Hover"], 11, 1, "idle"});
    pass(1.3);
    check("grown", {"Hover", &colors["Button_Hover"], 22, 1, "idle"});

    ViewTree::expectOk(button->runEvent(CString("mouse-press")));
    check("pressed", {"HoverPushed", &colors["Button_HoverPushed"], 22, 1, "pushed"});

    // Release: the command sets "ok" before it unsets "pushed". With "pushed" still active it
    // decides the durations (0): the opacity jumps to 0.5; then "ok" decides (0.5 s) and the
    // unchanged opacity runs as a timer.
    ViewTree::expectOk(button->runEvent(CString("mouse-release")));
    check("released", {"Hover", &colors["Button_Hover"], 22, 0.5, "idle"});
    pass(1.55);
    pass(2.0);
    check("waiting", {"Hover", &colors["Button_Hover"], 22, 0.5, "idle"});
    EXPECT_TRUE(button->hasState("ok"));
    pass(2.1);
    // The morph ends; "state-ready" runs the command that waits for "ok": it unsets "ok" and
    // sets the title; the opacity moves back with the duration of "hover" (0.1 s).
    EXPECT_FALSE(button->hasState("ok"));
    check("ready", {"Hover", &colors["Button_Hover"], 22, 0.5, "done"});
    pass(2.2);
    pass(2.3);
    check("settled", {"Hover", &colors["Button_Hover"], 22, 1, "done"});
    EXPECT_FALSE(button->isTransitionRunning());
    EXPECT_EQ(button->renderListeners, 0);

    ViewTree::expectOk(button->runEvent(CString("mouse-exit")));
    pass(2.5);
    pass(2.6);
    // Every declared attribute returns to its base value: the title too.
    check("left", {"", &colors["Button"], 0, 1, "idle"});

    // The state switch of the same window follows the parameters.
    CView* knob1 = at<CView>("ui.main.knob#1");
    setParam("ui.type-bridge", 0, "1");
    EXPECT_TRUE(knob1->getAttrBool("is-disabled"));
    setParam("ui.type-bridge", 0, "3");
    EXPECT_FALSE(knob1->getAttrBool("is-disabled"));
    palette->colors.clear();
}

}  // namespace
}  // namespace statetreescripttest
}  // namespace qel
