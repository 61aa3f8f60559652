// The global UI settings: the precision factor formulas, the switches and stored values that
// are outside input.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/UI/States/StatesTestUtil.h"

namespace qel {
namespace cglobalsettingstest {
namespace {

using namespace statetest;

class GlobalSettingsTest : public ::testing::Test {
protected:
    GlobalSettingsTest() {
        registerStateCreators();
        ViewTree::expectOk(tree.ui->createChild(settings, CString("ui:global-settings"),
                                                CString("global-settings"), false));
    }
    ViewTree tree;
    CGlobalSettings* settings = nullptr;
};

TEST_F(GlobalSettingsTest, StartsWithTheCreatorsValues) {
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->dragFactor, 0.0);
    EXPECT_EQ(settings->wheelFactor, 0.0);
    EXPECT_EQ(settings->shiftKeyFactor, 0.0);
    EXPECT_FALSE(settings->builtinRefresh);
    EXPECT_FALSE(settings->radialKnobMode);
    EXPECT_TRUE(settings->showKnobLabels);
    EXPECT_TRUE(settings->showVirtualKeyboard);
    EXPECT_FALSE(settings->tabletMode);
    EXPECT_EQ(settings->oversamplingLevel, 0);
}

TEST_F(GlobalSettingsTest, PrecisionsBecomeFactors) {
    struct Case {
        const char* attribute;
        const char* text;
        double CGlobalSettings::*field;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {"drag-precision", "0", &CGlobalSettings::dragFactor, 0.05, 1e-12},
        {"drag-precision", "1", &CGlobalSettings::dragFactor, 0.001, 1e-12},
        {"drag-precision", "0.8", &CGlobalSettings::dragFactor, 0.05 * std::pow(0.02, 0.8), 1e-12},
        {"drag-precision", "0.8", &CGlobalSettings::dragFactor, 0.0021867, 5e-8},
        {"drag-precision", "0.5", &CGlobalSettings::dragFactor, 0.0070711, 5e-8},
        {"mouse-wheel-precision", "0", &CGlobalSettings::wheelFactor, 0.2, 1e-12},
        {"mouse-wheel-precision", "0.5", &CGlobalSettings::wheelFactor, 0.031623, 5e-7},
        {"mouse-wheel-precision", "1", &CGlobalSettings::wheelFactor, 0.005, 1e-12},
        {"mouse-wheel-precision", "abc", &CGlobalSettings::wheelFactor, 0.2, 1e-12},
        {"shift-key-precision", "0", &CGlobalSettings::shiftKeyFactor, 2.0 / 3.0, 1e-12},
        {"shift-key-precision", "0.5", &CGlobalSettings::shiftKeyFactor, 0.2582, 5e-5},
        {"shift-key-precision", "1", &CGlobalSettings::shiftKeyFactor, 0.1, 1e-12},
    };
    for (const Case& c : cases) {
        set(settings, c.attribute, c.text);
        EXPECT_NEAR(settings->*c.field, c.expected, c.tolerance) << c.attribute << " " << c.text;
    }
}

// Stored preferences come from a file anyone can edit: a precision outside 0 to 1 is clamped
// before it becomes a factor, so no factor is ever infinite, zero or negative.
TEST_F(GlobalSettingsTest, StoredPrecisionsOutsideTheRangeAreClamped) {
    struct Case {
        const char* attribute;
        const char* text;
        double CGlobalSettings::*field;
        double expected;
    };
    const Case cases[] = {
        {"drag-precision", "-1000", &CGlobalSettings::dragFactor, 0.05},
        {"drag-precision", "1000", &CGlobalSettings::dragFactor, 0.001},
        {"drag-precision", "-0.5", &CGlobalSettings::dragFactor, 0.05},
        {"mouse-wheel-precision", "-1000", &CGlobalSettings::wheelFactor, 0.2},
        {"mouse-wheel-precision", "2", &CGlobalSettings::wheelFactor, 0.005},
        {"shift-key-precision", "-1000", &CGlobalSettings::shiftKeyFactor, 2.0 / 3.0},
        {"shift-key-precision", "1000", &CGlobalSettings::shiftKeyFactor, 0.1},
    };
    for (const Case& c : cases) {
        set(settings, c.attribute, c.text);
        const double factor = settings->*c.field;
        EXPECT_TRUE(std::isfinite(factor)) << c.attribute << " " << c.text;
        EXPECT_NEAR(factor, c.expected, 1e-12) << c.attribute << " " << c.text;
    }
    // A real that is not finite reaches the handler as a value of its own.
    ViewTree::expectOk(settings->setAttrReal(CString("drag-precision"), std::nan(""), true));
    EXPECT_NEAR(settings->dragFactor, 0.05, 1e-12);
    ViewTree::expectOk(settings->setAttrReal(CString("drag-precision"), INFINITY, true));
    EXPECT_NEAR(settings->dragFactor, 0.001, 1e-12);
    ViewTree::expectOk(settings->setAttrReal(CString("shift-key-precision"), -INFINITY, true));
    EXPECT_NEAR(settings->shiftKeyFactor, 2.0 / 3.0, 1e-12);
}

TEST_F(GlobalSettingsTest, SwitchesFollowTheirAttributes) {
    struct Case {
        const char* attribute;
        bool CGlobalSettings::*field;
    };
    const Case cases[] = {
        {"builtin-refresh", &CGlobalSettings::builtinRefresh},
        {"radial-knob-mode", &CGlobalSettings::radialKnobMode},
        {"show-knob-labels", &CGlobalSettings::showKnobLabels},
        {"show-virtual-keyboard", &CGlobalSettings::showVirtualKeyboard},
        {"tablet-mode", &CGlobalSettings::tabletMode},
    };
    for (const Case& c : cases) {
        set(settings, c.attribute, "true");
        EXPECT_TRUE(settings->*c.field) << c.attribute;
        set(settings, c.attribute, "false");
        EXPECT_FALSE(settings->*c.field) << c.attribute;
        set(settings, c.attribute, "maybe");  // does not convert: false
        EXPECT_FALSE(settings->*c.field) << c.attribute;
    }
    set(settings, "oversampling-level", "4");
    EXPECT_EQ(settings->oversamplingLevel, 4);
}

// The shipped binding: the attributes refer to shared attribute objects, so a change of the
// mirrored value reaches the settings at once.
TEST_F(GlobalSettingsTest, BoundAttributesFollowTheirSource) {
    CObject* data = nullptr;
    ViewTree::expectOk(tree.ui->createChild(data, CString("core:object"), CString("global-data"), false));
    CObject* item = nullptr;
    ViewTree::expectOk(data->createChild(item, CString("core:object"), CString("tablet-mode"), false));
    set(item, "tablet-mode", "false");
    set(settings, "tablet-mode", "{*/ui.global-data.tablet-mode tablet-mode}");
    EXPECT_FALSE(settings->tabletMode);
    set(item, "tablet-mode", "true");
    EXPECT_TRUE(settings->tabletMode);
}

}  // namespace
}  // namespace cglobalsettingstest
}  // namespace qel
