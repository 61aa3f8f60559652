// Pictures and the two overlays in small view trees: attributes, crop slots, alignment, compact
// sizes, the global light's position and the gradient's regeneration.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "Sources/Graphics/CImageSet.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cpicturetest {
namespace {

using viewtest::ViewTree;

// One image of w x h (one layer) as image 0 of a new set.
std::unique_ptr<CImageSet> oneImage(int32_t w, int32_t h) {
    // The caller owns the returned set. The layer gets a size but no pixel data, which is enough
    // for tests that check positions and sizes.
    auto set = std::make_unique<CImageSet>();
    auto image = std::make_unique<CImage>();
    auto layer = std::make_unique<CImageLayer>();
    layer->width = w;
    layer->height = h;
    image->layers.push_back(std::move(layer));
    set->images.push_back(std::move(image));
    return set;
}

std::pair<double, double> xy(const CLayoutRect& r) { return {r.x, r.y}; }
std::pair<double, double> wh(const CLayoutRect& r) { return {r.width, r.height}; }

TEST(Picture, AttributesAndCropSlots) {
    struct Case {
        const char* h;
        const char* v;
        const char* crop;
        int32_t alignH, alignV;
        bool cropped;
    };
    // Alignment is -1 for left or top, 0 for centre and 1 for right or bottom. A keyword that is
    // not recognised, such as "Center", also ends up as -1.
    const Case cases[] = {
        {"center", "bottom", "0", 0, 1, false},
        {"Center", "Bottom", "", -1, -1, true},  // exact comparison; an empty crop crops
        {"right", "center", "LR2", 1, 0, true},
        {"left", "top", "TB2", -1, -1, true},
    };
    for (const Case& k : cases) {
        ViewTree t({{"width", "300"}, {"height", "200"}});
        // The cast is unchecked, so it is valid only while the type string "ui:picture" creates a
        // CPicture.
        auto* p = static_cast<CPicture*>(t.add(t.main, "p",
                                               {{"placement", "overlay"}, {"pic-alignment-h", k.h},
                                                {"pic-alignment-v", k.v}, {"crop", k.crop}},
                                               "ui:picture"));
        EXPECT_EQ(p->alignH, k.alignH) << k.h;
        EXPECT_EQ(p->alignV, k.alignV) << k.v;
        EXPECT_EQ(p->isCropped, k.cropped) << k.crop;
        // A cropped picture draws in a slot of its own, number 2; an uncropped one shares the
        // view's slot.
        EXPECT_EQ(p->pictureSlot, k.cropped ? 2 : p->viewSlot) << k.crop;
    }
}

TEST(Picture, ScrollBarBackgroundIsCroppedTiledAndCentred) {
    ViewTree t({{"width", "300"}, {"height", "200"}});
    auto* p = static_cast<CPicture*>(t.add(t.main, "p",
                                           {{"placement", "left"}, {"width", "100"}, {"height", "full"}, {"crop", "LR2"},
                                            {"is-tiling-x", "true"}, {"pic-alignment-v", "center"},
                                            {"pic-alignment-h", "right"}},
                                           "ui:picture"));
    auto set = oneImage(30, 20);
    // The picture borrows the set, which the unique_ptr still owns. It is assigned before layout()
    // because the expected offsets depend on the 30 x 20 image.
    p->imageSet = set.get();
    t.layout();
    const CLayoutRect& total = p->area->totalRect;
    const CLayoutRect& slot = p->slots[p->pictureSlot]->rect;
    // LR2 takes 2 pixels off the left and the right and leaves the height alone: a 100 x 200 view
    // at the origin gives a slot at x 2, 96 wide and 200 high.
    EXPECT_EQ(xy(slot), std::make_pair(total.x + 2, total.y));
    EXPECT_EQ(wh(slot), std::make_pair(total.width - 4, total.height));
    EXPECT_TRUE(p->isTilingX);
    // Right-aligned: the tiles line up on the slot's right edge.
    EXPECT_EQ(p->imageX, static_cast<int32_t>(slot.x + slot.width - 30));
    // With the 200-pixel slot at y 0, this is (200 - 20) / 2 = 90.
    EXPECT_EQ(p->imageY, static_cast<int32_t>(slot.y + (slot.height - 20) / 2));
}

TEST(Picture, CompactSizeIsTheImageInUnscaledPixels) {
    // The scale is shared by the whole process. The inner block destroys the tree while 1.25 still
    // applies, and the reset after it keeps later tests at 1.0.
    setLayoutUiScale(1.25);
    {
        ViewTree t({{"width", "300"}, {"height", "200"}});
        auto* p = static_cast<CPicture*>(t.add(t.main, "p", {{"crop", "0"}}, "ui:picture"));
        auto set = oneImage(25, 10);
        p->imageSet = set.get();
        // Measures directly, without a layout pass. The attributes hold unscaled pixels, so the
        // image size is divided by the scale: 25 / 1.25 = 20 and 10 / 1.25 = 8.
        viewtest::ViewTree::expectOk(p->updateCompactSize());
        EXPECT_DOUBLE_EQ(p->getAttrDouble(CString("compact-width")), 20.0);
        EXPECT_DOUBLE_EQ(p->getAttrDouble(CString("compact-height")), 8.0);
    }
    setLayoutUiScale(1.0);
}

TEST(GlobalTexture, LightCentreFollowsTheWindow) {
    // pos-x 0.3 in a 1000-pixel window, a panel at x 400, a 200-pixel light image: the image's
    // left edge lies at 300 - 100 + 100 = 300.
    ViewTree t({{"width", "1000"}, {"height", "500"}});
    t.add(t.main, "spacer", {{"placement", "left"}, {"width", "400"}, {"height", "full"}});
    CView* panel = t.add(t.main, "panel", {{"placement", "left"}, {"width", "300"}, {"height", "full"}});
    auto* g = static_cast<CGlobalTexture*>(t.add(panel, "light",
                                                 {{"placement", "full"}, {"width", "full"}, {"height", "full"},
                                                  {"crop", "0"}, {"pos-x", "0.3"}, {"pos-y", "0.2"}},
                                                 "ui:overlay-global-light"));
    auto set = oneImage(200, 100);
    g->imageSet = set.get();
    t.layout();
    // The expected position means something only if the panel really starts at 400. Taking 0.3 of
    // the panel instead of the window would give 400 + 90 - 100 = 390.
    ASSERT_DOUBLE_EQ(g->area->totalRect.x, 400.0);
    EXPECT_EQ(g->imageX, 300);
    // y: 0 - 0 + round(500 x 0.2 - 50 + 0) = 50.
    ASSERT_DOUBLE_EQ(g->area->totalRect.y, 0.0);
    EXPECT_EQ(g->imageY, 50);
}

TEST(Gradient, RegeneratesWhenTheHeightMovesByMoreThanOneRow) {
    ViewTree t({{"width", "300"}, {"height", "1000"}});
    CView* host = t.add(t.main, "host", {{"placement", "top"}, {"width", "full"}, {"height", "100"}});
    auto* g = static_cast<CGradient*>(t.add(host, "g", {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"crop", "0"}},
                                            "ui:overlay-gradient"));
    // The view points at the set held by its own gradient image. The cast serves only to get that
    // set's address for the comparison.
    EXPECT_EQ(g->imageSet, &const_cast<CGradientImage&>(g->gradientImage()).imageSet());
    t.layout();
    EXPECT_EQ(g->gradientImage().generatedHeight(), 100);
    EXPECT_EQ(g->gradientImage().layer().height, 100);
    struct Step {
        const char* height;
        int32_t rows;
    };
    // The order matters, because each height is compared with the rows generated last, not with
    // the previous layout. 101 is one row from 100 and keeps it; 102 is one from 101 but two from
    // the generated 100, so it regenerates. 1000 is capped at 512, and 0 leaves no rows.
    for (const Step& s : {Step{"101", 100}, Step{"102", 102}, Step{"1000", 512}, Step{"0", 0}}) {
        // The gradient has full height, so changing its host is what resizes it.
        viewtest::set(host, "height", s.height);
        t.layout();
        EXPECT_EQ(g->gradientImage().generatedHeight(), s.rows) << s.height;
    }
}

}  // namespace
}  // namespace cpicturetest
}  // namespace qel
