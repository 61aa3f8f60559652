// The nine-piece frame: piece layout from the corner sizes, image alignment, visibility, lazy
// layout, the fixed frame inside a clipping parent, and what it paints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/UI/Views/CViewArea.h"
#include "tests/UI/Controls/ControlsTestUtil.h"

namespace qel {
namespace cframetest {
namespace {

using controltest::addImages;
using controltest::ImageSize;
using viewtest::ViewTree;

// Piece rectangle relative to the frame's total origin.
std::vector<double> piece(CFrame* f, int32_t column, int32_t row) {
    const CLayoutRect& r = f->slots[f->pieceSlot[column][row]]->rect;
    const CLayoutRect& t = f->area->totalRect;
    return {r.x - t.x, r.y - t.y, r.width, r.height};
}

struct FrameTree : ViewTree {
    explicit FrameTree(viewtest::Attrs attrs) : ViewTree({{"width", "400"}, {"height", "300"}}) {
        controltest::registerControlCreators();
        holder = add(main, "holder", {{"placement", "left"}, {"width", "120"}, {"height", "100"},
                                      {"alignment-h", "left"}, {"alignment-v", "top"}});
        frame = static_cast<CFrame*>(add(holder, "frame", attrs, "ui:frame"));
        frame->imageSet = &images;
    }
    void layOut() {
        layout();
        frame->updateRender(1);
    }
    CImageSet images;
    CView* holder = nullptr;
    CFrame* frame = nullptr;
};

// Bottom edge, left, right, top, then the corners bottom-left, bottom-right, top-left,
// top-right: corners of different sizes so that every column and row takes its larger one.
const std::vector<ImageSize> kPieces = {{30, 3}, {4, 30}, {5, 30}, {30, 2},
                                        {10, 6}, {14, 4}, {8, 8}, {12, 7}};

TEST(Frame, PiecesTakeTheLargerCornersAndShrinkEvenlyWhenTheyDoNotFit) {
    struct Case {
        const char* width;
        const char* height;
        std::vector<std::vector<double>> pieces;  // left column top to bottom, middle, right
        bool visible;
    };
    const std::vector<double> none = {0, 0, 0, 0};
    const Case cases[] = {
        // left 10, right 14, top 8, bottom 6.
        {"100", "60",
         {{0, 0, 10, 8}, {0, 8, 10, 46}, {0, 54, 10, 6},
          {10, 0, 76, 8}, {10, 8, 76, 46}, {10, 54, 76, 6},
          {86, 0, 14, 8}, {86, 8, 14, 46}, {86, 54, 14, 6}},
         true},
        // 20 wide: the corners give up (24 - 20) / 2 each: left 8, right 12, the middle is empty;
        // 10 high: top 6, bottom 4.
        {"20", "10",
         {{0, 0, 8, 6}, none, {0, 6, 8, 4},
          none, none, none,
          {8, 0, 12, 6}, none, {8, 6, 12, 4}},
         true},
    };
    for (const Case& k : cases) {
        FrameTree t({{"placement", "full"}, {"width", k.width}, {"height", k.height}, {"has-borders", "true"}});
        addImages(t.images, 0, kPieces);
        t.layOut();
        EXPECT_EQ(t.frame->isFrameVisible, k.visible) << k.width;
        int i = 0;
        for (int32_t column = 0; column < 3; ++column) {
            for (int32_t row = 0; row < 3; ++row) {
                EXPECT_EQ(piece(t.frame, column, row), k.pieces[i++]) << k.width << " " << column << "," << row;
            }
        }
    }
}

TEST(Frame, ImagesAlignToTheOuterEdgesOfTheirPieces) {
    FrameTree t({{"placement", "full"}, {"width", "100"}, {"height", "60"}, {"has-borders", "true"}});
    addImages(t.images, 0, kPieces);
    t.layOut();
    const CLayoutRect& total = t.frame->area->totalRect;
    ASSERT_EQ(viewtest::rect(total), (std::vector<double>{10, 20, 100, 60}));
    struct Case {
        int32_t column, row, x, y;
    };
    const Case cases[] = {
        {CFrame::kLeft, CFrame::kTop, 10, 20},       // top-left 8 x 8 in 10 x 8
        {CFrame::kMiddle, CFrame::kTop, 20, 20},     // top edge
        {CFrame::kRight, CFrame::kTop, 98, 20},     // top-right 12 wide on the right edge 110
        {CFrame::kLeft, CFrame::kCentre, 10, 28},    // left edge
        {CFrame::kRight, CFrame::kCentre, 105, 28},  // right edge 5 wide
        {CFrame::kLeft, CFrame::kBottom, 10, 74},    // bottom-left 6 high on the bottom edge 80
        {CFrame::kMiddle, CFrame::kBottom, 20, 77},  // bottom edge 3 high
        {CFrame::kRight, CFrame::kBottom, 96, 76},  // bottom-right 14 x 4
    };
    for (const Case& k : cases) {
        EXPECT_EQ(t.frame->piecePos[k.column][k.row][0], k.x) << k.column << "," << k.row;
        EXPECT_EQ(t.frame->piecePos[k.column][k.row][1], k.y) << k.column << "," << k.row;
    }
}

TEST(Frame, NothingIsVisibleWithoutATopLeftPieceOrRoom) {
    struct Case {
        const char* what;
        std::vector<ImageSize> pieces;
        const char* width;
    };
    const Case cases[] = {
        {"no left column", {{30, 3}, {4, 30}, {5, 30}, {30, 2}, {}, {14, 4}, {}, {12, 7}}, "100"},
        {"no top row", {{30, 3}, {4, 30}, {5, 30}, {30, 2}, {10, 6}, {14, 4}, {}, {}}, "100"},
        {"no corners", {{30, 3}, {4, 30}, {5, 30}, {30, 2}}, "100"},
    };
    for (const Case& k : cases) {
        FrameTree t({{"placement", "full"}, {"width", k.width}, {"height", "60"}, {"has-borders", "true"}});
        addImages(t.images, 0, k.pieces);
        t.layout();
        EXPECT_FALSE(t.frame->updateRender(1)) << k.what;
    }
    // Less than 0.1 pixel wide: the earlier piece rectangles stay.
    FrameTree t({{"placement", "full"}, {"width", "100"}, {"height", "60"}, {"has-borders", "true"}});
    addImages(t.images, 0, kPieces);
    t.layOut();
    const std::vector<double> before = viewtest::rect(t.frame->slots[t.frame->pieceSlot[2][2]]->rect);
    viewtest::set(t.frame, "width", "0");
    t.layout();
    EXPECT_FALSE(t.frame->updateRender(2));
    EXPECT_EQ(viewtest::rect(t.frame->slots[t.frame->pieceSlot[2][2]]->rect), before);
}

TEST(Frame, LayoutFollowsAreaUpdatesOnlyNotRangeChanges) {
    FrameTree t({{"placement", "full"}, {"width", "100"}, {"height", "60"}, {"has-borders", "true"}});
    addImages(t.images, 0, kPieces);
    // The "Big" range: corners twice the size.
    addImages(t.images, 10, {{30, 3}, {4, 30}, {5, 30}, {30, 2}, {20, 12}, {28, 8}, {16, 16}, {24, 14}}, "Big");
    t.layOut();
    viewtest::set(t.frame, "image-set-range", "Big");
    t.frame->updateRender(2);
    EXPECT_EQ(piece(t.frame, CFrame::kLeft, CFrame::kTop), (std::vector<double>{0, 0, 10, 8}));
    viewtest::set(t.frame, "width", "101");
    t.layOut();
    EXPECT_EQ(piece(t.frame, CFrame::kLeft, CFrame::kTop), (std::vector<double>{0, 0, 20, 16}));
}

TEST(Frame, FixedFrameLinesTheVisiblePart) {
    // 300 wide at the right of a holder 120 wide: the visible part is its right end.
    FrameTree t({{"placement", "right"}, {"width", "300"}, {"height", "60"}, {"has-borders", "true"},
                 {"is-fixed-frame", "true"}});
    addImages(t.images, 0, kPieces);
    t.layOut();
    const CLayoutRect& clip = t.frame->area->clipRect;
    const CLayoutRect& total = t.frame->area->totalRect;
    ASSERT_EQ(clip.width, 120.0);
    ASSERT_NE(clip.x, total.x);
    EXPECT_EQ(piece(t.frame, CFrame::kLeft, CFrame::kTop), (std::vector<double>{clip.x - total.x, 0, 10, 8}));
    EXPECT_EQ(piece(t.frame, CFrame::kRight, CFrame::kTop),
              (std::vector<double>{clip.x - total.x + 106, 0, 14, 8}));
    EXPECT_EQ(t.frame->piecePos[CFrame::kRight][CFrame::kTop][0], static_cast<int32_t>(clip.x + 120 - 12));
}

TEST(Frame, WithoutBordersOnlyTheFillColourCoversTheView) {
    FrameTree t({{"placement", "full"}, {"width", "100"}, {"height", "60"}, {"has-borders", "false"}});
    EXPECT_EQ(t.frame->slots.count(), t.frame->viewSlot + 1) << "no piece slots";
    t.layout();
    EXPECT_FALSE(t.frame->updateRender(1)) << "no image 5, no fill colour";
    addImages(t.images, 0, kPieces);
    ASSERT_TRUE(t.frame->updateRender(2));
    controltest::RecordingScope rec;
    t.frame->render(reinterpret_cast<CLinearBitmap*>(0x10), 0, 0, SectorClip{0, 0, 128, 128});
    EXPECT_EQ(rec.ops.calls, (std::vector<std::string>{"fill 100x60 ramp 128 1.00"}));
}

TEST(Frame, PaintsTheFillThenTheEdgesRepeatedAndCornersOnce) {
    FrameTree t({{"placement", "full"}, {"width", "100"}, {"height", "60"}, {"has-borders", "true"},
                 {"is-ignore-color-opacity", "true"}, {"draw-opacity", "0.5"}});
    addImages(t.images, 0, kPieces);
    t.images.image(5)->layers[0]->fillRampPosition = 77;
    t.layOut();
    controltest::RecordingScope rec;
    t.frame->render(reinterpret_cast<CLinearBitmap*>(0x10), 0, 0, SectorClip{0, 0, 128, 128});
    // The fill at the draw opacity; the pieces at full strength, column by column, the top and
    // bottom edges (30 wide) three times over the 76 pixels, the side edges (30 high) twice
    // over 46.
    EXPECT_EQ(rec.ops.calls, (std::vector<std::string>{
                                 "fill 76x46 ramp 77 0.50",
                                 "image w8 at 10,20 0.50 full",
                                 "image w4 at 10,28 0.50 full", "image w4 at 10,58 0.50 full",
                                 "image w10 at 10,74 0.50 full",
                                 "image w30 at 20,20 0.50 full", "image w30 at 50,20 0.50 full",
                                 "image w30 at 80,20 0.50 full",
                                 "image w30 at 20,77 0.50 full", "image w30 at 50,77 0.50 full",
                                 "image w30 at 80,77 0.50 full",
                                 "image w12 at 98,20 0.50 full",
                                 "image w5 at 105,28 0.50 full", "image w5 at 105,58 0.50 full",
                                 "image w14 at 96,76 0.50 full",
                             }));
}

TEST(Frame, ShadowTagIsAFrame) {
    controltest::registerControlCreators();
    ViewTree t({{"width", "100"}, {"height", "100"}});
    CView* shadow = t.add(t.main, "shadow", {{"placement", "overlay"}, {"has-borders", "true"}}, "ui:shadow");
    auto* frame = dynamic_cast<CFrame*>(shadow);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->hasBorders);
}

}  // namespace
}  // namespace cframetest
}  // namespace qel
