// Texts fit the views that show them: the editor rendered through the module at the three UI
// scales, each text's ink (the pixels that change when the text view is made transparent)
// measured against its view and the views around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Sources/UI/Controls/CSelectorGroup.h"
#include "Sources/UI/Params/CParamBridge.h"
#include "Sources/UI/Text/CTextView.h"
#include "tests/Plugin/Wrapper/HeadlessEditorFixture.h"
#include "tests/Plugin/Wrapper/ScaledEditorFixture.h"
#include "tests/Skin/InkMarks.h"

namespace qel::test {
namespace {

// A text's ink: the window pixels that change when its view is made transparent, and their
// bounding box (inclusive; empty when nothing was drawn).
struct Ink {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
    int32_t width = 0;
    std::vector<bool> mask;  // window pixels, row by row
    bool empty() const { return right < left; }
    bool at(int32_t x, int32_t y) const { return mask[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    bool endsInThreeStops() const {
        return qel::test::endsInThreeStops(left, right + 1, top, bottom + 1, [this](int x, int y) { return at(x, y); });
    }
};

class TextFit : public ScaledEditorTest {
protected:
    // The ink of the text view: the pixels of its window that change when it is made transparent.
    Ink inkOf(CTextView* text) {
        Ink box;
        CWindowRenderer* renderer = text->getWindowRenderer();
        if (renderer == nullptr) return box;
        std::vector<uint32_t> shown, bare;
        int32_t width = 0, height = 0;
        frames(2);
        if (!platform::headless::windowPixels(renderer->window, shown, width, height)) return box;
        const CString opacity = text->getAttrString("opacity");
        EXPECT_EQ(text->setAttribute(CString("opacity"), CString("0"), true), nullptr);
        text->invalidate();
        frames(2);
        platform::headless::windowPixels(renderer->window, bare, width, height);
        EXPECT_EQ(text->setAttribute(CString("opacity"), opacity.isEmpty() ? CString("1") : opacity, true), nullptr);
        text->invalidate();
        frames(2);
        box.left = width;
        box.top = height;
        box.width = width;
        box.mask.assign(shown.size(), false);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                if ((shown[i] & 0xFFFFFF) == (bare[i] & 0xFFFFFF)) continue;
                box.mask[i] = true;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
        return box;
    }

};

// Group names as long as the name window takes (16 characters) on the group row's buttons,
// which share the row four ways: a name that fits lies inside its label clear of both edges; a
// longer one shows its start at the label's left edge and ends in an ellipsis inside the label
// (centred, it showed a slice from its middle, "ums b").
TEST_P(TextFit, LongGroupNamesShowTheirStartOnTheGroupButtons) {
    auto* names = at<CParamBridge>("ui.group-names-bridge");
    auto* row = at<CSelectorGroup>("ui.main-window.group-row.bottom-frame.group-sel-view.group-selector");
    ASSERT_NE(names, nullptr);
    ASSERT_NE(row, nullptr);
    struct Case {
        const char* name;
        bool fits;
    };
    const Case kCases[] = {{"Drums bus", false}, {"Vocals and choir", false}, {"3", true}, {"Wide", true}};
    for (int32_t g = 0; g < 4; ++g) names->setValueText(0, g, 0, CString(kCases[g].name));
    frames(5);
    ASSERT_EQ(row->buttons.count(), 4);
    for (int32_t g = 0; g < 4; ++g) {
        const Case& c = kCases[g];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrowText(row->buttons[g]->getAttrString("title")), c.name);
        auto* label = dynamic_cast<CTextView*>(row->buttons[g]->findObject(CString(".label")));
        ASSERT_NE(label, nullptr);
        const CLayoutRect r = label->area->totalRect;
        const int32_t first = static_cast<int32_t>(std::floor(r.x));
        const int32_t last = static_cast<int32_t>(std::ceil(r.x + r.width)) - 1;
        const Ink ink = inkOf(label);
        ASSERT_FALSE(ink.empty());
        if (c.fits) {
            EXPECT_GT(ink.left, first) << "ink cut at the left edge";
            EXPECT_LT(ink.right, last) << "ink cut at the right edge";
            EXPECT_FALSE(ink.endsInThreeStops());
        } else {
            EXPECT_LE(ink.left - first, 2.0 * GetParam()) << "the name's start at the label's left edge";
            EXPECT_TRUE(ink.endsInThreeStops());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TextFit, ::testing::Values(0.8, 1.0, 1.25), scaleName);

}  // namespace
}  // namespace qel::test
