// Picture buttons: the aligned image in place of the frame, the image number, the compact size
// and what a missing image gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/LayoutScale.h"
#include "tests/UI/Controls/ButtonTestUtil.h"

namespace qel {
namespace cbuttonpicturetest {
namespace {

using controltest::addImages;
using controltest::ButtonTree;
using viewtest::ViewTree;

// A 100 x 40 picture button (images 0 and 1 of 20 x 10 and 30 x 16) laid out at (0, 0) of its
// holder.
struct PictureTree : ButtonTree {
    // The holder fixes the size at 100 x 40 and the button fills it. The button points at the
    // tree's own image set, which has to be assigned before layout() so that the first layout can
    // align the image by its size.
    explicit PictureTree(viewtest::Attrs attrs)
        : ButtonTree(attrs, {{"placement", "overlay"}, {"width", "100"}, {"height", "40"}}) {
        addImages(images, 0, {{20, 10}, {30, 16}});
        button->imageSet = &images;
        layout();
    }
    CImageSet images;
};

const viewtest::Attrs kPicture = {{"placement", "full"}, {"width", "100%"}, {"height", "100%"}, {"is-picture", "true"}};

// The image is placed in the full area of the view: right and bottom give 100 - 20 = 80 and 40 -
// 10 = 30, centre gives half of each, 40 and 15. A text that does not match, such as "Right" or an
// empty one, falls back to 0.
TEST(ButtonPicture, ImageAlignsInTheWholeView) {
    struct Case {
        const char* h;
        const char* v;
        int32_t x, y;  // relative to the view
    };
    const Case cases[] = {
        {"right", "bottom", 80, 30}, {"center", "center", 40, 15}, {"left", "top", 0, 0},
        {"Right", "", 0, 0},  // exact texts only
    };
    for (const Case& k : cases) {
        PictureTree t({{"placement", "full"}, {"width", "100%"}, {"height", "100%"}, {"is-picture", "true"},
                       {"pic-alignment-h", k.h}, {"pic-alignment-v", k.v}});
        // imagePos is in window coordinates, so the origin of the view is taken off before
        // comparing.
        const CLayoutRect& total = t.button->area->totalRect;
        EXPECT_EQ(t.button->imagePos[0] - static_cast<int32_t>(total.x), k.x) << k.h;
        EXPECT_EQ(t.button->imagePos[1] - static_cast<int32_t>(total.y), k.y) << k.v;
    }
}

// Choosing another image asks for a redraw at once, but the position is worked out only when the
// area is updated.
TEST(ButtonPicture, DrawsItsImageNotTheFrameAndANewIndexAtOnceAtTheOldPosition) {
    PictureTree t({{"placement", "full"}, {"width", "100%"}, {"height", "100%"}, {"is-picture", "true"},
                   {"has-borders", "true"}, {"pic-alignment-h", "right"}});
    EXPECT_TRUE(t.button->updateRender(1));
    const int32_t x = t.button->imagePos[0];
    controltest::RecordingScope rec;
    auto* tile = reinterpret_cast<CLinearBitmap*>(0x10);
    t.button->render(tile, 0, 0, SectorClip{0, 0, 128, 128});
    // The image is the only call although "has-borders" is set: the picture replaces the frame.
    EXPECT_EQ(rec.ops.calls, (std::vector<std::string>{"image w20 at " + std::to_string(x) + ",0 1.00"}));
    // Cleared so that the redraw flag checked below can only come from the index change.
    t.button->clearInvalidation();
    viewtest::set(t.button, "image-set-index", "1");
    EXPECT_TRUE(t.button->needsFullRedraw);
    rec.ops.calls.clear();
    t.button->render(tile, 0, 0, SectorClip{0, 0, 128, 128});
    // Image 1 is 30 wide and drawn at the old x of 80, where right alignment would put it at 70.
    // After the change to 99% the layout gives 99 - 30 = 69.
    EXPECT_EQ(rec.ops.calls, (std::vector<std::string>{"image w30 at " + std::to_string(x) + ",0 1.00"}));
    viewtest::set(t.button, "width", "99%");
    t.layout();
    EXPECT_NE(t.button->imagePos[0], x) << "the next area update aligns the new image";
}

// The compact size is kept in unscaled units, so the image's pixels are divided by the scale: 20 x
// 10 at 1.25 gives 16 x 8. Index 5 has no image and gives 0 x 0.
TEST(ButtonPicture, CompactSizeIsTheImageSizeAtAnyScale) {
    struct Case {
        double scale;
        const char* index;
        double width, height;
    };
    for (const Case& k : {Case{1.25, "0", 16, 8}, Case{1.0, "1", 30, 16}, Case{1.0, "5", 0, 0}}) {
        // The scale is global, so it is set before the tree is built and put back to 1.0 after the
        // inner block has destroyed the tree; otherwise later tests would lay out at 1.25.
        setLayoutUiScale(k.scale);
        {
            PictureTree t(kPicture);
            viewtest::set(t.button, "image-set-index", k.index);
            ViewTree::expectOk(t.button->updateCompactSize());
            EXPECT_DOUBLE_EQ(t.button->getAttrDouble("compact-width"), k.width) << k.index;
            EXPECT_DOUBLE_EQ(t.button->getAttrDouble("compact-height"), k.height) << k.index;
        }
        setLayoutUiScale(1.0);
    }
}

// Without "is-picture" the index is stored but has no visible effect, so it causes no redraw and
// adds nothing to the compact size.
TEST(ButtonPicture, AFrameButtonOnlyStoresTheIndex) {
    PictureTree t({{"placement", "full"}, {"width", "100%"}, {"height", "100%"}});
    t.button->clearInvalidation();
    viewtest::set(t.button, "image-set-index", "1");
    EXPECT_EQ(t.button->imageSetIndex, 1);
    EXPECT_FALSE(t.button->needsFullRedraw);
    ViewTree::expectOk(t.button->updateCompactSize());
    EXPECT_EQ(t.button->getAttrDouble("compact-width"), 0.0);
}

}  // namespace
}  // namespace cbuttonpicturetest
}  // namespace qel
