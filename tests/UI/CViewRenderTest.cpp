// View rendering into a sector: thresholds, opacity layer, cross-fade halves, colour variants
// and the debug highlight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sources/UI/CViewArea.h"
#include "ViewTestUtil.h"

namespace qel {
namespace {

using viewtest::ViewTree;

// The pointer values serve as identities only: bitmapName compares them, and no recording method
// reads through a bitmap.
CLinearBitmap* bitmap(intptr_t n) { return reinterpret_cast<CLinearBitmap*>(n); }
CLinearBitmap* const kTile = bitmap(0x10);
CLinearBitmap* const kLayer = bitmap(0x20);
CLinearBitmap* const kMorphA = bitmap(0x30);
CLinearBitmap* const kMorphB = bitmap(0x40);

// A bitmap that is none of the four, null included, gives "?", so a wrong target shows up as a
// text mismatch in the failing test.
std::string bitmapName(const CLinearBitmap* b) {
    if (b == kTile) return "tile";
    if (b == kLayer) return "layer";
    if (b == kMorphA) return "A";
    if (b == kMorphB) return "B";
    return "?";
}

// Records the bitmap operations as text.
class RecordingOps : public CViewBitmapOps {
public:
    void copyRect(CLinearBitmap* to, const CLinearBitmap* from, const SectorClip&) override {
        calls.push_back("copy " + bitmapName(from) + ">" + bitmapName(to));
    }
    // std::to_string writes six decimals and the cut keeps four: 0.9989 becomes "0.998900", then
    // "0.9989". The expected texts below rely on that length.
    void blendRect(CLinearBitmap* to, const CLinearBitmap* from, double weight, const SectorClip&) override {
        calls.push_back("blend " + bitmapName(from) + ">" + bitmapName(to) + " " + std::to_string(weight).substr(0, 6));
    }
    // Records the clip width and the first and last of the four byte values; the two in between
    // are left out of the text.
    void xorRect(CLinearBitmap* b, const SectorClip& r, uint8_t a, uint8_t, uint8_t, uint8_t d) override {
        calls.push_back("xor " + bitmapName(b) + " " + std::to_string(r.width) + " " + std::to_string(a) + " " +
                        std::to_string(d));
    }
    int32_t fillRect(CLinearBitmap* b, const SectorClip& r, const CColor*, int32_t, double factor) override {
        calls.push_back("fill " + bitmapName(b) + " " + std::to_string(r.width) + " " +
                        std::to_string(factor).substr(0, 4));
        // A fixed non-zero result, so FillSlot can tell a value passed through from here from the
        // 0 of a slot that does not exist.
        return 200;
    }
    // The first point is read without a check, so the count must be at least 1. The x recorded is
    // that of the pointer passed in, which shows how many leading points the caller skipped; the
    // cast cuts 128.7 to 128.
    void drawPolyline(CLinearBitmap*, const CViewPoint* points, int32_t count, double offsetX, double,
                      const SectorClip&, const CColor*, int32_t, double, bool fillUnder) override {
        calls.push_back(std::string(fillUnder ? "under " : "line ") + std::to_string(count) + " from " +
                        std::to_string(static_cast<int>(points[0].x)) + " offset " +
                        std::to_string(static_cast<int>(offsetX)));
    }
    void fillPolygon(CLinearBitmap*, const CViewPoint* points, int32_t count, double, double, CBrush*,
                     const SectorClip&, const CColor*, int32_t, double) override {
        calls.push_back("stroke " + std::to_string(count) + " from " +
                        std::to_string(static_cast<int>(points[0].x)));
    }
    std::vector<std::string> calls;
};

// A view that records what it paints with.
class PaintingView : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<PaintingView>(table); }
    // Reads the target, the range name and the variant at the moment of painting, so a test sees
    // what render had set up for each pass and not only what is left afterwards. An empty range
    // name leaves two spaces in a row.
    void paint() override {
        painted.push_back(bitmapName(renderTarget) + " " + viewtest::str(stateRangeName) + " " +
                          std::to_string(colorTable->currentVariant));
    }
    std::vector<std::string> painted;
};

// A 300 x 300 root with one PaintingView "v" whose layer and morph bitmaps are the marker
// pointers. The recorder is installed by address through a free function, so only one tree should
// be alive at a time: a second one would take over the recording, and its destructor would remove
// the hook.
struct RenderTree : ViewTree {
    RenderTree(viewtest::Attrs attrs) : ViewTree({{"width", "300"}, {"height", "300"}}) {
        // The function-local static registers the tag once per process, however many trees the
        // tests build. The class table is filled by CView before it is handed to the creator
        // registration.
        static const bool registered = [] {
            CClassTable* table = new CClassTable();
            CView::buildClassTable(table);
            CError::destroy(registerCreator(CString("test:painting-view"), &PaintingView::create, table));
            return true;
        }();
        (void)registered;
        v = static_cast<PaintingView*>(add(main, "v", attrs, "test:painting-view"));
        layout();
        v->layerBitmap = kLayer;
        v->morphBitmapA = kMorphA;
        v->morphBitmapB = kMorphB;
        setViewBitmapOps(&ops);
    }
    // Runs before the member ops is destroyed, so the hook does not keep pointing at a dead
    // recorder while the rest of the tree is torn down.
    ~RenderTree() { setViewBitmapOps(nullptr); }
    // Renders sector column 1, row 0. Sectors are 128 pixels wide, so this covers window columns
    // 128 to 255, and a view 200 wide starting at column 0 has 72 columns in it.
    void render() { v->render(kTile, 1, 0, SectorClip{0, 0, 128, 128}); }
    RecordingOps ops;
    PaintingView* v = nullptr;
};

// Checks both sides of each limit: clip widths 0.1 and 0.11, then opacities around the point where
// the view stops being skipped and the point where it no longer needs the layer.
TEST(ViewRender, ClipAndOpacityThresholds) {
    {
        RenderTree t({{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
        t.v->area->clipRect.width = 0.1;  // fixed widths are whole pixels: set the clip itself
        t.render();
        EXPECT_TRUE(t.v->painted.empty()) << "a clip 0.1 wide is not rendered";
        t.v->area->clipRect.width = 0.11;
        t.render();
        // The same tree rendered twice, so a count of 1 means that the first render added nothing
        // and the second painted once.
        EXPECT_EQ(t.v->painted.size(), 1u);
        EXPECT_EQ(t.v->sectorX, 128);
        EXPECT_EQ(t.v->renderTarget, kTile);
    }
    struct Case {
        const char* opacity;
        std::vector<std::string> calls;
        size_t paints;
    };
    // Below the lower limit nothing happens at all. At 0.9989 the tile is copied to the layer and
    // the layer blended back with the opacity as weight; thanks to the copy, pixels the view does
    // not touch blend with their own value. From 0.999 the view paints with no layer, so no bitmap
    // call is recorded.
    const Case cases[] = {
        {"0.0009", {}, 0},
        {"0.9989", {"copy tile>layer", "blend layer>tile 0.9989"}, 1},
        {"0.999", {}, 1},
    };
    for (const Case& k : cases) {
        RenderTree t({{"placement", "overlay"}, {"width", "200"}, {"height", "10"}, {"opacity", k.opacity}});
        t.render();
        EXPECT_EQ(t.ops.calls, k.calls) << k.opacity;
        EXPECT_EQ(t.v->painted.size(), k.paints) << k.opacity;
    }
}

// The old look goes through bitmap A with weight 1 - t and the new look through B with weight t. A
// half whose weight is as small as 0.005 is neither painted nor blended, yet its copy is still
// made.
TEST(ViewRender, CrossFadeHalves) {
    struct Case {
        double t;
        std::vector<std::string> calls;
        std::vector<std::string> painted;
    };
    // With t = 0.005, A is blended at 1 - 0.005 = 0.9950 and B stops after its copy; 0.995 is the
    // mirror case. The order matters: B is copied from the tile after A was blended in, so the new
    // look fades over the old one.
    const Case cases[] = {
        {0.005, {"copy tile>A", "blend A>tile 0.9950", "copy tile>B"}, {"A Old 1"}},
        {0.995, {"copy tile>A", "copy tile>B", "blend B>tile 0.9950"}, {"B New 2"}},
        {0.5, {"copy tile>A", "blend A>tile 0.5000", "copy tile>B", "blend B>tile 0.5000"}, {"A Old 1", "B New 2"}},
    };
    for (const Case& k : cases) {
        RenderTree t({{"placement", "overlay"}, {"width", "200"}, {"height", "10"}});
        t.v->crossFadeRunning = true;
        t.v->crossFadeProgress = k.t;
        t.v->currentVisual.colorState = CString("Normal");
        t.v->currentVisual.imageSetRange = CString("Old");
        t.v->targetVisual.colorState = CString("Hover");
        t.v->targetVisual.imageSetRange = CString("New");
        // Variants are appended as they are first met; the one met in a skipped half is not.
        t.v->colorTable->selectVariant(CString("Normal"));
        // "Normal" becomes variant 1 and "Hover" variant 2. Without these two calls the case t =
        // 0.995 would meet "Hover" first and the expected "B New 2" would not hold.
        t.v->colorTable->selectVariant(CString("Hover"));
        t.render();
        EXPECT_EQ(t.ops.calls, k.calls) << k.t;
        EXPECT_EQ(t.v->painted, k.painted) << k.t;
        // Painting went to A or B, but render must put the tile back as target for whatever is
        // drawn next.
        EXPECT_EQ(t.v->renderTarget, kTile);
    }
}

// "Pressed" has not been selected before, so rendering has to append it. The dirty flag is cleared
// first, as otherwise it could not show that the append set it.
TEST(ViewRender, VariantsAndDebugHighlight) {
    RenderTree t({{"placement", "overlay"}, {"width", "200"}, {"height", "10"}, {"debug-area", "true"}});
    t.v->currentVisual.colorState = CString("Pressed");
    t.v->colorTable->isDirty = false;
    t.render();
    // The two spaces enclose the empty image range name; 1 is the number of the newly appended
    // variant.
    EXPECT_EQ(t.v->painted, (std::vector<std::string>{"tile  1"}));
    EXPECT_TRUE(t.v->colorTable->isDirty) << "a new colour state is appended";
    EXPECT_EQ(t.ops.calls, (std::vector<std::string>{"xor tile 72 255 64"})) << "200 - 128 pixels in sector 1";

    CView* s = t.add(t.v, "s", {{"shared-color", "^"}, {"placement", "overlay"}, {"width", "10"},
                                {"height", "10"}});
    // The new child needs an area of its own before it can be rendered.
    t.layout();
    // Starts from 0, so that selecting the unknown state "Other" in the shared table would show as
    // a changed number.
    t.v->colorTable->currentVariant = 0;
    s->currentVisual.colorState = CString("Other");
    s->render(kTile, 0, 0, SectorClip{0, 0, 128, 128});
    EXPECT_EQ(t.v->colorTable->currentVariant, 0) << "a sharing view leaves the table alone";
}

// The points lie one per column, so the visible part of a long line follows from the x of its
// first point and the count, without a search.
TEST(ViewDrawing, PointsPerColumn) {
    int32_t first = -1, kept = -1;
    // Point i lies at 0.7 + i, so point 128 at 128.7 is the first in the clip. The right edge 256
    // is included, which gives 256 - 128 + 1 = 129 points.
    ASSERT_TRUE(columnPointRange(0.7, 400, 128, 256, first, kept));
    EXPECT_EQ(first, 128);
    EXPECT_EQ(kept, 129) << "points 128 to 256";
    EXPECT_FALSE(columnPointRange(300, 10, 128, 256, first, kept)) << "starts right of the clip";
    EXPECT_FALSE(columnPointRange(0, 10, 128, 256, first, kept)) << "ends left of the clip";

    RenderTree t({{"placement", "overlay"}, {"width", "300"}, {"height", "100"}});
    std::vector<CViewPoint> points(400);
    for (int i = 0; i < 400; ++i) points[i] = CViewPoint{0.7 + i, 10};
    // This render also leaves the sector and the target behind that the drawing calls below work
    // with, hence the recorded offset of -128.
    t.render();  // sector column 1: window columns 128 to 255
    t.ops.calls.clear();
    t.v->drawPolylineInSlot(points.data(), 400, 1.0, nullptr, 0, true, false);
    // Differs from the call before only in the last flag, which reaches the recorder as fillUnder
    // and turns "line" into "under".
    t.v->drawPolylineInSlot(points.data(), 400, 1.0, nullptr, 0, true, true);
    t.v->fillPolygonInSlot(points.data(), 400, 1.0, nullptr, 0, true);  // no brush: nothing
    // Any non-null value will do, as the recorder ignores its brush argument.
    t.v->brush = reinterpret_cast<CBrush*>(8);
    t.v->brushSize = 3;  // J = 2: columns 125 to 259
    // The brush widens the range by 3 columns on each side, 128 - 3 = 125 to 256 + 3 = 259, so 135
    // points are passed on and strokes centred just outside the sector still reach into it.
    t.v->fillPolygonInSlot(points.data(), 400, 1.0, nullptr, 0, true);
    EXPECT_EQ(t.ops.calls, (std::vector<std::string>{"line 129 from 128 offset -128",
                                                     "under 129 from 128 offset -128",
                                                     "stroke 135 from 125"}));
}

TEST(ViewDrawing, FillSlot) {
    RenderTree t({{"placement", "overlay"}, {"width", "200"}, {"height", "100"}, {"draw-opacity", "0.5"}});
    t.render();
    t.ops.calls.clear();
    // The 200 is the recorder's result handed through. The factor 0.50 comes from "draw-opacity",
    // and the width is cut to the 72 columns inside the sector.
    EXPECT_EQ(t.v->fillSlot(1, nullptr, 0), 200);
    // Returns 0 without reaching the recorder, which is why a single fill is expected below.
    EXPECT_EQ(t.v->fillSlot(5, nullptr, 0), 0) << "no such slot";
    EXPECT_EQ(t.ops.calls, (std::vector<std::string>{"fill tile 72 0.50"}));
}

}  // namespace
}  // namespace qel
