// A small view tree (frames, pictures, overlays and text) painted from the built skin into
// 128-pixel back-buffer tiles by a headless render pass, composed and compared to golden
// images (tests/Skin/golden/views.png, and views-resized.png after a relayout). A repeated
// render pass allocates nothing: every heap entry point is counted.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Other/CDynamicPalette.h"
#include "Sources/Other/CFont.h"
#include "Sources/UI/CLinearBitmapDC.h"
#include "Sources/UI/CSectorMap.h"
#include "Sources/UI/CViewArea.h"
#include "Sources/UI/CWindowSharedData.h"
#include "Sources/UI/Controls/CGlobalTexture.h"
#include "Sources/UI/Controls/CGradient.h"
#include "Sources/UI/Controls/CPicture.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Resources/CPaletteObject.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/SkinFixture.h"
#include "tests/Support/AllocationCounter.h"


namespace qel::test {
namespace {

constexpr int kTolerance = 3;

const CPalette* palette() { return SharedTreeStartup::find<CPaletteObject>("pal.Military")->getPalette(); }
const CColor* colour(const char* name) { return palette()->findColor(CString(name), 0); }
CImageSet* imageSet(const char* name) {
    return SharedTreeStartup::find<CImageSetObject>((std::string("is.") + name).c_str())->getImageSet();
}

// A panel frame the way a frame control draws one: the interior in the frame's fill colour,
// tiled edges clipped between the corners, then the four corners.
class FrameView : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<FrameView>(table); }

    CError* init() override {
        if (CError* err = CView::init()) return err;
        interior = addSlot();
        across = addSlot();
        down = addSlot();
        return nullptr;
    }
    CError* handleViewAreaUpdate(const CLayoutRect& total, const CLayoutRect& clip) override {
        if (CError* err = CView::handleViewAreaUpdate(total, clip)) return err;
        getSlotImageRect(4, true, cornerW, cornerH);  // image 5: the top-left corner
        setSlotRect(interior, cornerW, cornerH, total.width - 2 * cornerW, total.height - 2 * cornerH);
        setSlotRect(across, cornerW, 0, total.width - 2 * cornerW, total.height);
        setSlotRect(down, 0, cornerH, total.width, total.height - 2 * cornerH);
        return nullptr;
    }
    void paint() override {
        const CLayoutRect& t = area->totalRect;
        const int32_t x = static_cast<int32_t>(t.x), y = static_cast<int32_t>(t.y);
        const int32_t r = static_cast<int32_t>(t.x + t.width - cornerW);
        const int32_t b = static_cast<int32_t>(t.y + t.height - cornerH);
        const int32_t cw = static_cast<int32_t>(cornerW), ch = static_cast<int32_t>(cornerH);
        const CColor* fill = nullptr;
        int32_t ramp = 0;
        getFrameFillColor(0, true, fill, ramp);
        fillSlot(interior, fill, ramp);
        drawSlot(0, true, x + cw, y, across, 1.0, true, false, false);   // top
        drawSlot(3, true, x + cw, b, across, 1.0, true, false, false);   // bottom
        drawSlot(1, true, x, y + ch, down, 1.0, false, true, false);     // left
        drawSlot(2, true, r, y + ch, down, 1.0, false, true, false);     // right
        drawSlot(4, true, x, y, viewSlot, 1.0, false, false, false);
        drawSlot(5, true, r, y, viewSlot, 1.0, false, false, false);
        drawSlot(6, true, x, b, viewSlot, 1.0, false, false, false);
        drawSlot(7, true, r, b, viewSlot, 1.0, false, false, false);
    }
    int32_t interior = 0, across = 0, down = 0;
    double cornerW = 0.0, cornerH = 0.0;
};

// One line of text in the "font.base" font, left-aligned on a baseline 12 pixels down.
class TextLine : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<TextLine>(table); }
    void paint() override {
        double pen = area->totalRect.x;
        const int32_t baseline = static_cast<int32_t>(area->totalRect.y) + 12;
        for (const char* p = "Gain -3.5 dB"; *p; ++p) {
            const CImageLayer* g = font->glyph(static_cast<unsigned char>(*p));
            if (g == nullptr) continue;
            drawImageInSlot(g, static_cast<int32_t>(pen), baseline, viewSlot, ink, 1.0, true, false);
            pen += g->advance;
        }
    }
    const CFont* font = nullptr;
    const CColor* ink = nullptr;
};

using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

class ViewRender : public SkinTree {
protected:
    static void SetUpTestSuite() {
        SkinTree::SetUpTestSuite();
        struct Row {
            const char* tag;
            CCreatorFunc creator;
            CClassTableBuilder builder;
        };
        for (const Row& row : {Row{"test:frame", &FrameView::create, &CView::buildClassTable},
                               Row{"test:text", &TextLine::create, &CView::buildClassTable},
                               Row{"ui:window-shared-data", &CWindowSharedData::create, &CObject::buildClassTable}}) {
            CClassTable* table = new CClassTable();
            row.builder(table);
            CError::destroy(registerCreator(CString(row.tag), row.creator, table));
        }
    }

    void SetUp() override {
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        CObject* ui = nullptr;
        ok(root->createChild(ui, CString("core:object"), CString("ui"), false));
        CObject* shared = nullptr;
        ok(ui->createChild(shared, CString("ui:window-shared-data"), CString("window-shared-data"), false));
        main = add(ui, "main", "ui:view",
                   {{"is-root-view", "true"}, {"palette", "Military"}, {"width", "300"}, {"height", "180"}});
        frame = add(main, "frame", "test:frame",
                    {{"placement", "left"}, {"width", "160"}, {"height", "full"}, {"inner-border", "8"}});
        frame->imageSet = imageSet("frame");
        colours(frame, {"Panel"});
        CView* light = add(frame, "light", "ui:overlay-global-light",
                           {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"crop", "0"},
                            {"pos-x", "0.3"}, {"pos-y", "0.2"}, {"draw-opacity", "0.15"}});
        light->imageSet = imageSet("globallight");
        colours(light, {"ShadowLight"});
        CView* logo = add(frame, "logo", "ui:picture",
                          {{"placement", "top"}, {"width", "full"}, {"height", "compact"}, {"crop", "0"},
                           {"pic-alignment-h", "center"}, {"image-set-range", "Small"}});
        logo->imageSet = imageSet("tavrelo");
        colours(logo, {"Text"});
        ok(logo->updateCompactSize());  // the image set was bound without its attribute
        auto* text = static_cast<TextLine*>(add(frame, "text", "test:text",
                                                {{"placement", "top"}, {"width", "full"}, {"height", "16"}}));
        text->font = SharedTreeStartup::find<CFontObject>("font.base")->getFont(CFontObject::Regular);
        text->ink = colour("Text");
        background = colour("Background");
        CView* strip = add(main, "strip", "ui:picture",
                           {{"placement", "top"}, {"width", "full"}, {"height", "40"}, {"crop", "LR4"},
                            {"is-tiling-x", "true"}, {"pic-alignment-v", "center"}});
        strip->imageSet = imageSet("frame");
        colours(strip, {"Panel"});
        CView* gradient = add(main, "gradient", "ui:overlay-gradient",
                              {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"crop", "0"},
                               {"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"draw-opacity", "0.66"}});
        colours(gradient, {"Action"});
        ok(main->area->update());
    }
    void TearDown() override { CObject::destroyTree(root); }

    static void ok(CError* err) {
        if (err != nullptr) ADD_FAILURE() << "error: " << err->count() << " entries";
        CError::destroy(err);
    }
    CView* add(CObject* parent, const char* name, const char* tag, Attrs attrs) {
        CAttributeMap map;
        for (const auto& [k, v] : attrs) map.getOrInsertCStr(k).setFromText(v);
        CView* view = nullptr;
        ok(parent->createChild(view, CString(tag), CString(name), false, nullptr, &map));
        return view;
    }
    // Layer and slot colours by colour index (the state layer resolves them by name in the
    // editor).
    static void colours(CView* view, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            view->colorTable->layerColors.add(colour(n));
            view->colorTable->slotColors.add(colour(n));
        }
    }

    // Every sector of the window: background, then each view registered there bottom to top,
    // then the tile put into the composed picture.
    void renderPass(CLinearBitmap& out) {
        ++frameNumber;
        const int32_t w = static_cast<int32_t>(main->area->totalRect.width);
        const int32_t h = static_cast<int32_t>(main->area->totalRect.height);
        const int32_t columns = (w + 127) / 128, rows = (h + 127) / 128;
        const SectorClip whole{0, 0, 128, 128};
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                CLinearBitmapDC& tile = *tiles[static_cast<size_t>(r * 4 + c)];
                tile.fillRect(CBitmapRect{0, 0, 128, 128}, background, 40, 1.0);
                if (const CSectorMap::Sector* s = main->sectorMap->sector(c, r)) {
                    for (CViewBasePlacement* p : s->views) {
                        auto* v = dynamic_cast<CView*>(p);
                        if (v != nullptr && v->updateRenderOnce(frameNumber)) v->render(&tile, c, r, whole);
                    }
                }
                tile.blitTo(out, 128 * c, 128 * r);
            }
        }
    }
    void makeTiles() {
        for (int i = 0; i < 16; ++i) {
            tiles.push_back(std::make_unique<CLinearBitmapDC>());
            ASSERT_EQ(tiles.back()->resize(128, 128), nullptr);
        }
    }

    CObject* root = nullptr;
    CView* main = nullptr;
    CView* frame = nullptr;
    std::vector<std::unique_ptr<CLinearBitmapDC>> tiles;
    int32_t frameNumber = 0;
    const CColor* background = nullptr;
};

TEST_F(ViewRender, TreeMatchesTheGoldenImagesBeforeAndAfterAResize) {
    makeTiles();
    CLinearBitmap out;
    ASSERT_EQ(out.resize(300, 180), nullptr);
    renderPass(out);
    expectGolden(out, "views", kTolerance);

    ok(main->setAttribute("width", "380", true));
    ok(main->setAttribute("height", "240", true));
    ok(main->area->update());
    ASSERT_EQ(main->area->totalRect.width, 380.0);
    CLinearBitmap resized;
    ASSERT_EQ(resized.resize(380, 240), nullptr);
    renderPass(resized);
    expectGolden(resized, "views-resized", kTolerance);
}

TEST_F(ViewRender, RepaintingAllocatesNothing) {
    makeTiles();
    CLinearBitmap out;
    ASSERT_EQ(out.resize(300, 180), nullptr);
    renderPass(out);  // the first paint may set up what drawing keeps
    t_allocations = 0;
    t_counting = true;
    renderPass(out);
    renderPass(out);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
}

}  // namespace
}  // namespace qel::test
