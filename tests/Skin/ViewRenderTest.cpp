// A small view tree (frames, pictures, overlays and text) painted from the built skin into
// 128-pixel back-buffer tiles by a headless render pass, composed and compared to golden
// images (tests/Skin/golden/views.png, and views-resized.png after a relayout). A repeated
// render pass allocates nothing: every heap entry point is counted.
#include <gtest/gtest.h>

#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/SkinFixture.h"
#include "tests/Skin/ViewScene.h"
#include "tests/Support/AllocationCounter.h"

namespace qel::test {
namespace viewrendertest {
namespace {

constexpr int kTolerance = 3;

class ViewRender : public SkinTree {
protected:
    static void SetUpTestSuite() {
        SkinTree::SetUpTestSuite();
        registerSceneViews();
    }

    void SetUp() override {
        main = scene.window(root, "300", "180");
        frame = scene.frame(main, "frame", {{"placement", "left"}, {"width", "160"}, {"height", "full"},
                                            {"inner-border", "8"}});
        scene.light(frame);
        scene.logo(frame);
        scene.text(frame, "text", "16");
        scene.strip(main);
        scene.gradient(main);
        scene.ok(main->area->update());
        background = scene.colour("Background");
        ASSERT_EQ(scene.errors, 0);
    }
    void TearDown() override { CObject::destroyTree(root); }

    void renderPass(CLinearBitmap& out) { back.renderPass(main, background, out); }
    // Heap allocations of two render passes after a first one, which may set up what drawing
    // keeps.
    int64_t allocationsOfRepaints(CLinearBitmap& out) {
        renderPass(out);
        beginAllocationCount();
        renderPass(out);
        renderPass(out);
        return endAllocationCount();
    }

    SceneBuilder scene;
    CObject* root = nullptr;
    CView* main = nullptr;
    CView* frame = nullptr;
    TiledBackBuffer back;
    const CColor* background = nullptr;
};

TEST_F(ViewRender, TreeMatchesTheGoldenImagesBeforeAndAfterAResize) {
    CLinearBitmap out;
    ASSERT_EQ(out.resize(300, 180), nullptr);
    renderPass(out);
    expectGolden(out, "views", kTolerance);

    scene.ok(main->setAttribute("width", "380", true));
    scene.ok(main->setAttribute("height", "240", true));
    scene.ok(main->area->update());
    ASSERT_EQ(scene.errors, 0);
    ASSERT_EQ(main->area->totalRect.width, 380.0);
    CLinearBitmap resized;
    ASSERT_EQ(resized.resize(380, 240), nullptr);
    renderPass(resized);
    expectGolden(resized, "views-resized", kTolerance);
}

TEST_F(ViewRender, RepaintingAllocatesNothing) {
    CLinearBitmap out;
    ASSERT_EQ(out.resize(300, 180), nullptr);
    EXPECT_EQ(allocationsOfRepaints(out), 0);
}

TEST_F(ViewRender, RepaintingTextViewsAllocatesNothing) {
    CView* view = scene.add(frame, "list", "ui:textview",
                            {{"placement", "top"}, {"width", "full"}, {"height", "compact"},
                             {"font-name", "shared::font.base"}, {"text-color", "Text"}, {"text-alignment", "left"},
                             {"paragraph-hover-color", "/HoveredParagraph"}, {"paragraph-select-color", "/Selection"},
                             {"is-paragraph-hoverable", "true"}, {"is-paragraph-selectable", "true"},
                             {"title", "[B]Item[/B] with an image [IMG=is.button#DynListArrow:Action]"}});
    auto* text = dynamic_cast<CTextView*>(view);
    ASSERT_NE(text, nullptr);
    text->wrapper->addParagraph(CString("[N/A]Second item"));
    text->wrapper->hoverParagraph = 1;
    text->updateSlotRects();
    scene.ok(main->area->update());
    ASSERT_EQ(scene.errors, 0);
    CLinearBitmap out;
    ASSERT_EQ(out.resize(300, 180), nullptr);
    EXPECT_EQ(allocationsOfRepaints(out), 0);
}

}  // namespace
}  // namespace viewrendertest
}  // namespace qel::test
