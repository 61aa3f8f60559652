// View rendering into a sector: thresholds, opacity layer, cross-fade halves, colour variants
// and the debug highlight.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include "Sources/Graphics/CImageSet.h"
#include "Sources/Graphics/CPalette.h"
#include "Sources/UI/Views/CViewArea.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cviewrendertest {
namespace {

using viewtest::LogCapture;
using viewtest::ViewTree;

// Makes a pointer from a plain number. There is no bitmap behind it, so it may be compared and
// passed on but never dereferenced; whatever would touch pixels has to go through the recording
// operations below.
CLinearBitmap* bitmap(intptr_t n) { return reinterpret_cast<CLinearBitmap*>(n); }
CLinearBitmap* const kTile = bitmap(0x10);
CLinearBitmap* const kLayer = bitmap(0x20);
CLinearBitmap* const kMorphA = bitmap(0x30);
CLinearBitmap* const kMorphB = bitmap(0x40);

// Any pointer other than the four constants, null included, becomes "?", so an unexpected bitmap
// shows up as a text mismatch.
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
    // The text reads source>target, the reverse of the parameter order.
    void copyRect(CLinearBitmap* to, const CLinearBitmap* from, const SectorClip&) override {
        calls.push_back("copy " + bitmapName(from) + ">" + bitmapName(to));
    }
    void blendRect(CLinearBitmap* to, const CLinearBitmap* from, double weight, const SectorClip&) override {
        // to_string writes six decimals and the cut keeps four of them: 0.9989 becomes "0.998900"
        // and then "0.9989". Rounding errors in a weight such as 1 - 0.005 vanish on the way.
        calls.push_back("blend " + bitmapName(from) + ">" + bitmapName(to) + " " + std::to_string(weight).substr(0, 6));
    }
    void xorRect(CLinearBitmap* b, const SectorClip& r, uint8_t a, uint8_t, uint8_t, uint8_t d) override {
        // Just the width of the area and the first and last of the four byte values are recorded.
        calls.push_back("xor " + bitmapName(b) + " " + std::to_string(r.width) + " " + std::to_string(a) + " " +
                        std::to_string(d));
    }
    int32_t fillRect(CLinearBitmap* b, const SectorClip& r, const CColor*, int32_t, double factor) override {
        calls.push_back("fill " + bitmapName(b) + " " + std::to_string(r.width) + " " +
                        std::to_string(factor).substr(0, 4));
        // An arbitrary fixed result that FillSlot expects to get back unchanged from the view.
        return 200;
    }
    void drawImage(CLinearBitmap* b, const CImageLayer& layer, int32_t x, int32_t y, const SectorClip& r,
                   const CColor*, double opacity, bool ignoreOpacity) override {
        // The position is in pixels of the target bitmap, the clip is written as start+width, and
        // " full" marks a call that ignores opacity.
        calls.push_back("image " + bitmapName(b) + " w" + std::to_string(layer.width) + " at " + std::to_string(x) +
                        "," + std::to_string(y) + " clip " + std::to_string(r.x) + "+" + std::to_string(r.width) +
                        " " + std::to_string(opacity).substr(0, 4) + (ignoreOpacity ? " full" : ""));
    }
    void drawPolyline(CLinearBitmap*, const CViewPoint* points, int32_t count, double offsetX, double,
                      const SectorClip&, const CColor*, int32_t, double, bool fillUnder) override {
        // Count and first point show which part of the polyline was kept. points[0] is read
        // unconditionally, so a call needs at least one point.
        calls.push_back(std::string(fillUnder ? "under " : "line ") + std::to_string(count) + " from " +
                        std::to_string(static_cast<int>(points[0].x)) + " offset " +
                        std::to_string(static_cast<int>(offsetX)));
    }
    void fillPolygon(CLinearBitmap*, const CViewPoint* points, int32_t count, double, double, CBrush*,
                     const SectorClip&, const CColor*, int32_t, double) override {
        calls.push_back("stroke " + std::to_string(count) + " from " +
                        std::to_string(static_cast<int>(points[0].x)));
    }
    // One list for all operations, so that their relative order can be compared too. Tests clear
    // it after the preparatory render.
    std::vector<std::string> calls;
};

// A view that records what it paints with.
class PaintingView : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<PaintingView>(table); }
    // Captures target, range and variant at the moment of painting, because render switches them
    // between the halves of a cross-fade and puts the target back afterwards. It draws nothing, so
    // the recorded operations come from render alone.
    void paint() override {
        painted.push_back(bitmapName(renderTarget) + " " + viewtest::str(stateRangeName) + " " +
                          std::to_string(colorTable->currentVariant));
    }
    std::vector<std::string> painted;
};

struct RenderTree : ViewTree {
    RenderTree(viewtest::Attrs attrs) : ViewTree({{"width", "300"}, {"height", "300"}}) {
        // The creator registry is shared by all trees, and a static initialiser runs once however
        // many trees are built, so the name is registered a single time.
        static const bool registered = [] {
            CClassTable* table = new CClassTable();
            CView::buildClassTable(table);
            CError::destroy(registerCreator(CString("test:painting-view"), &PaintingView::create, table));
            return true;
        }();
        (void)registered;
        // The cast holds because this creator name leads to PaintingView::create; with another
        // name it would be undefined behaviour.
        v = static_cast<PaintingView*>(add(main, "v", attrs, "test:painting-view"));
        layout();
        v->layerBitmap = kLayer;
        v->morphBitmapA = kMorphA;
        v->morphBitmapB = kMorphB;
        // The operations are installed globally and point into this object, so the destructor has
        // to remove them before ops goes away. It does the same when a test has installed its own
        // object in between.
        setViewBitmapOps(&ops);
    }
    ~RenderTree() { setViewBitmapOps(nullptr); }
    // Sector column 1, row 0, with sectors 128 pixels wide: window columns 128 to 255. A view 200
    // wide at x 0 therefore has 200 - 128 = 72 columns here.
    void render() { v->render(kTile, 1, 0, SectorClip{0, 0, 128, 128}); }
    RecordingOps ops;
    PaintingView* v = nullptr;
};

TEST(ViewRender, ClipAndOpacityThresholds) {
    {
        RenderTree t({{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
        t.v->area->clipRect.width = 0.1;  // fixed widths are whole pixels: set the clip itself
        t.render();
        EXPECT_TRUE(t.v->painted.empty()) << "a clip 0.1 wide is not rendered";
        // Just above the threshold the view paints, although its 10 columns do not reach sector
        // column 1. Overlap with the sector is thus not what render decides by.
        t.v->area->clipRect.width = 0.11;
        t.render();
        EXPECT_EQ(t.v->painted.size(), 1u);
        // Column 1 x 128 pixels.
        EXPECT_EQ(t.v->sectorX, 128);
        EXPECT_EQ(t.v->renderTarget, kTile);
    }
    struct Case {
        const char* opacity;
        std::vector<std::string> calls;
        size_t paints;
    };
    // At 0.0009 the view is skipped altogether, without even a copy. At 0.9989 the background is
    // copied to the layer, the view paints, and the layer is blended back. From 0.999 the view
    // counts as opaque and paints without the layer.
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

TEST(ViewRender, CrossFadeHalves) {
    struct Case {
        double t;
        std::vector<std::string> calls;
        std::vector<std::string> painted;
    };
    // The old look goes through A with weight 1 - t, the new one through B with weight t. A half
    // with weight 0.005 is neither painted nor blended, but its background copy is still made. The
    // painted text gives target, range and variant.
    const Case cases[] = {
        {0.005, {"copy tile>A", "blend A>tile 0.9950", "copy tile>B"}, {"A Old 1"}},
        {0.995, {"copy tile>A", "copy tile>B", "blend B>tile 0.9950"}, {"B New 2"}},
        {0.5, {"copy tile>A", "blend A>tile 0.5000", "copy tile>B", "blend B>tile 0.5000"}, {"A Old 1", "B New 2"}},
    };
    for (const Case& k : cases) {
        RenderTree t({{"placement", "overlay"}, {"width", "200"}, {"height", "10"}});
        // The fade is set up by hand at a fixed progress, so no clock or animation is involved.
        t.v->crossFadeRunning = true;
        t.v->crossFadeProgress = k.t;
        t.v->currentVisual.colorState = CString("Normal");
        t.v->currentVisual.imageSetRange = CString("Old");
        t.v->targetVisual.colorState = CString("Hover");
        t.v->targetVisual.imageSetRange = CString("New");
        // Variants are appended as they are first met; the one met in a skipped half is not.
        t.v->colorTable->selectVariant(CString("Normal"));
        // Selecting both states beforehand fixes their numbers, Normal 1 and Hover 2. Otherwise
        // Hover would get 1 at t = 0.995, where the old half is skipped.
        t.v->colorTable->selectVariant(CString("Hover"));
        t.render();
        EXPECT_EQ(t.ops.calls, k.calls) << k.t;
        EXPECT_EQ(t.v->painted, k.painted) << k.t;
        // After the fade the view points at the tile again, not at one of the morph bitmaps.
        EXPECT_EQ(t.v->renderTarget, kTile);
    }
}

TEST(ViewRender, VariantsAndDebugHighlight) {
    RenderTree t({{"placement", "overlay"}, {"width", "200"}, {"height", "10"}, {"debug-area", "true"}});
    t.v->currentVisual.colorState = CString("Pressed");
    // Cleared by hand, so that the flag found set after rendering must come from the new variant.
    t.v->colorTable->isDirty = false;
    t.render();
    // The two spaces enclose an empty range name.
    EXPECT_EQ(t.v->painted, (std::vector<std::string>{"tile  1"}));
    EXPECT_TRUE(t.v->colorTable->isDirty) << "a new colour state is appended";
    EXPECT_EQ(t.ops.calls, (std::vector<std::string>{"xor tile 72 255 64"})) << "200 - 128 pixels in sector 1";

    CView* s = t.add(t.v, "s", {{"shared-color", "^"}, {"placement", "overlay"}, {"width", "10"},
                                {"height", "10"}});
    t.layout();
    // "Other" is a state the table has not met. Rendering s with a table of its own would select a
    // new variant, so a value of 0 afterwards shows that the parent's shared table was not
    // switched.
    t.v->colorTable->currentVariant = 0;
    s->currentVisual.colorState = CString("Other");
    s->render(kTile, 0, 0, SectorClip{0, 0, 128, 128});
    EXPECT_EQ(t.v->colorTable->currentVariant, 0) << "a sharing view leaves the table alone";
}

TEST(ViewDrawing, PointsPerColumn) {
    int32_t first = -1, kept = -1;
    // Point i lies at x = 0.7 + i, so indices 128 to 256 stand for 128.7 to 256.7. Both ends
    // count: 256 - 128 + 1 = 129.
    ASSERT_TRUE(columnPointRange(0.7, 400, 128, 256, first, kept));
    EXPECT_EQ(first, 128);
    EXPECT_EQ(kept, 129) << "points 128 to 256";
    EXPECT_FALSE(columnPointRange(300, 10, 128, 256, first, kept)) << "starts right of the clip";
    EXPECT_FALSE(columnPointRange(0, 10, 128, 256, first, kept)) << "ends left of the clip";

    RenderTree t({{"placement", "overlay"}, {"width", "300"}, {"height", "100"}});
    std::vector<CViewPoint> points(400);
    for (int i = 0; i < 400; ++i) points[i] = CViewPoint{0.7 + i, 10};
    // Drawing into a slot uses the target and sector of the last render, so this has to come
    // first; what it records is then dropped.
    t.render();  // sector column 1: window columns 128 to 255
    t.ops.calls.clear();
    t.v->drawPolylineInSlot(points.data(), 400, 1.0, nullptr, 0, true, false);
    t.v->drawPolylineInSlot(points.data(), 400, 1.0, nullptr, 0, true, true);
    t.v->fillPolygonInSlot(points.data(), 400, 1.0, nullptr, 0, true);  // no brush: nothing
    // A made-up address like the bitmaps: it only has to be non-null and is passed on to the
    // recording operations, which ignore it.
    t.v->brush = reinterpret_cast<CBrush*>(8);
    t.v->brushSize = 3;  // J = 2: columns 125 to 259
    // The brush widens the range by 3 on each side, from 128..256 to 125..259, which makes 259 -
    // 125 + 1 = 135 points. Points just outside the sector can still leave part of the stroke
    // inside it.
    t.v->fillPolygonInSlot(points.data(), 400, 1.0, nullptr, 0, true);
    EXPECT_EQ(t.ops.calls, (std::vector<std::string>{"line 129 from 128 offset -128",
                                                     "under 129 from 128 offset -128",
                                                     "stroke 135 from 125"}));
}

TEST(ViewDrawing, FillSlot) {
    RenderTree t({{"placement", "overlay"}, {"width", "200"}, {"height", "100"}, {"draw-opacity", "0.5"}});
    t.render();
    t.ops.calls.clear();
    EXPECT_EQ(t.v->fillSlot(1, nullptr, 0), 200);
    EXPECT_EQ(t.v->fillSlot(5, nullptr, 0), 0) << "no such slot";
    // One entry for two calls: the unknown slot never reaches the operations. 72 is 200 - 128, and
    // 0.50 is the draw-opacity.
    EXPECT_EQ(t.ops.calls, (std::vector<std::string>{"fill tile 72 0.50"}));
}


// Images 0 to 13: image i has one layer of colour index i % 2, (i == 13 ? 7 : 30) x 20 pixels;
// range "R" runs from 10 to 12.
std::unique_ptr<CImageSet> testImageSet() {
    auto set = std::make_unique<CImageSet>();
    for (int i = 0; i < 14; ++i) {
        auto image = std::make_unique<CImage>();
        auto layer = std::make_unique<CImageLayer>();
        // The odd width makes image 13 recognisable as "w7" in the recorded text.
        layer->width = i == 13 ? 7 : 30;
        layer->height = 20;
        layer->colorIndex = i % 2;
        // A different ramp position for each image lets a query result be traced back to its
        // image.
        layer->fillRampPosition = 100 + i;
        image->layers.push_back(std::move(layer));
        set->images.push_back(std::move(image));
    }
    set->addRange(CString("R")) = CImageSet::Range{10, 12};
    return set;
}

TEST(ViewDrawing, ImageLookupRangesAndTiles) {
    RenderTree t({{"placement", "overlay"}, {"width", "300"}, {"height", "100"}});
    auto set = testImageSet();
    t.v->imageSet = set.get();
    t.render();  // sector column 1: window columns 128 to 255
    // With an empty state range name the lookup goes by imageSetRange.
    t.v->stateRangeName = CString();
    t.v->imageSetRange = CString("R");
    LogCapture log;
    t.ops.calls.clear();
    // The index is added to the range's start without being held to its end: 10 + 3 gives image
    // 13, the 7-pixel one. Window x 150 is 150 - 128 = 22 in the sector.
    t.v->drawSlot(3, true, 150, 5, 1, 0.5, false, false, true);  // 10 + 3: past the range's end
    // A state range that does not exist is logged, and the index then counts from the start of the
    // set. The lookup does not fall back to "R", which would have given image 12.
    t.v->stateRangeName = CString("Missing");
    t.v->drawSlot(2, true, 150, 5, 1, 1.0, false, false, false);  // absolute image 2
    t.v->drawSlot(14, false, 150, 5, 1, 1.0, false, false, false);  // beyond the set: nothing
    t.v->drawSlot(-1, false, 150, 5, 1, 1.0, false, false, false);
    EXPECT_EQ(t.ops.calls, (std::vector<std::string>{"image tile w7 at 22,5 clip 0+128 0.50 full",
                                                     "image tile w30 at 22,5 clip 0+128 1.00"}));
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Range not found <Missing>"), lines.end());

    // Tiled along x: a 30-pixel image at x 50 continues into sector 1 at 110, 140, ..., 230.
    t.ops.calls.clear();
    // Tiles start at 50 + 30k. The one at 80 ends at 110 and is left out; the one at 110 reaches
    // past 128 and starts at 110 - 128 = -18 in the sector. The last start before 256 is 230, or
    // 102.
    t.v->drawSlot(0, false, 50, 5, 1, 1.0, true, false, false);
    std::vector<std::string> starts;
    // Cuts out the x position, the text between " at " and the first comma.
    for (const std::string& c : t.ops.calls) starts.push_back(c.substr(c.find(" at ") + 4, c.find(',') - c.find(" at ") - 4));
    EXPECT_EQ(starts, (std::vector<std::string>{"-18", "12", "42", "72", "102"})) << "110 ... 230 in sector pixels";
}

// The resolved colours below are filled by hand: the table counts as resolved against its
// root's palettes, so the readers' resolution step leaves them alone.
void keepResolution(CViewColorTable* table) {
    // Call this after setting the table's palette and before anything reads a colour: a palette
    // that differs from the root's, or a dirty table, would let the resolution step replace the
    // colours put in by hand.
    table->rootTable->palette = table->palette;
    table->rootTable->dynamicPalette = table->dynamicPalette;
    table->isDirty = false;
}

TEST(ViewDrawing, ImageQueriesAndColours) {
    RenderTree t({{"placement", "overlay"}, {"width", "300"}, {"height", "100"}});
    auto set = testImageSet();
    t.v->imageSet = set.get();
    // A 20 x 10 image in the slot (100, 50, 41, 30).
    set->images[4]->layers[0]->width = 20;
    set->images[4]->layers[0]->height = 10;
    const int32_t slot = t.v->addSlot();
    t.v->slots[slot]->rect = CLayoutRect{100, 50, 41, 30};
    struct Case {
        int32_t h, v, x, y;
    };
    // Zero centres: 100 + (41 - 20) / 2 = 110.5, rounded to 111, and 50 + (30 - 10) / 2 = 60. One
    // aligns to the far edge: 100 + 41 - 20 = 121 and 50 + 30 - 10 = 70. Other values, here 2 and
    // -1, give the near edge.
    for (const Case& k : {Case{0, 0, 111, 60}, Case{1, 1, 121, 70}, Case{2, -1, 100, 50}}) {
        // No case expects -7, so an output that was not written is noticed.
        int32_t x = -7, y = -7;
        getAlignedImageCoords(t.v, 4, false, k.h, k.v, slot, x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(k.x, k.y)) << k.h << " " << k.v;
    }
    int32_t x = -7, y = -7;
    getAlignedImageCoords(t.v, 40, false, 0, 0, slot, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-7, -7)) << "no image: output left alone";
    {
        LogCapture log;
        // The clip message does not stop the call: the coordinates are still written, here the
        // corner of slot 0.
        getAlignedImageCoords(t.v, 4, false, -1, -1, 0, x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(static_cast<int32_t>(t.v->slots[0]->rect.x),
                                                       static_cast<int32_t>(t.v->slots[0]->rect.y)));
        const std::vector<std::string> lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("getAlignedImageCoords CLIP 0 // "), std::string::npos) << lines[0];
    }

    double w = -1, h = -1;
    t.v->getSlotImageRect(4, false, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(20.0, 10.0));
    // A missing image sets both sizes to 0, whereas getAlignedImageCoords leaves its outputs as
    // they were.
    t.v->getSlotImageRect(99, false, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(0.0, 0.0));

    // Slot colours by colour index + variant x names; an index outside them is logged and
    // gives the palette's default colour.
    CPalette palette;
    // These colours are told apart by address alone, so their contents do not matter.
    CColor a, b;
    t.v->colorTable->palette = &palette;
    keepResolution(t.v->colorTable);
    // With a single name the entry is colour index + variant x 1. Under variant 1, image 0 gets
    // entry 0 + 1 = 1, while image 1 gets 1 + 1 = 2, past the two colours added below.
    ASSERT_EQ(t.v->colorTable->slotNames.count(), 1);
    t.v->colorTable->slotColors.add(&a);
    t.v->colorTable->slotColors.add(&b);
    t.v->colorTable->currentVariant = 1;
    const CColor* color = nullptr;
    int32_t ramp = -1;
    t.v->getFrameFillColor(0, false, color, ramp);  // colour index 0, variant 1: entry 1
    EXPECT_EQ(color, &b);
    EXPECT_EQ(ramp, 100);
    {
        LogCapture log;
        t.v->getFrameFillColor(1, false, color, ramp);  // entry 2: outside
        EXPECT_EQ(color, palette.fallbackColor());
        // The ramp position still comes from the image's layer, even though the colour had to be
        // replaced.
        EXPECT_EQ(ramp, 101);
        const std::vector<std::string> lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("WRONG COLOR INDEX 1"), std::string::npos) << lines[0];
    }
    t.v->getFrameFillColor(50, false, color, ramp);
    // Without an image both outputs are reset, overwriting the values of the previous call.
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(ramp, 0);
}

// Records the colour each image is drawn in.
class ColourOps : public RecordingOps {
public:
    // Replaces the text record for images with the colour pointer; the other operations are still
    // recorded as text by the base class.
    void drawImage(CLinearBitmap*, const CImageLayer&, int32_t, int32_t, const SectorClip&, const CColor* color,
                   double, bool) override {
        colours.push_back(color);
    }
    std::vector<const CColor*> colours;
};

TEST(ViewDrawing, LayerAndDisabledColours) {
    RenderTree t({{"placement", "overlay"}, {"width", "300"}, {"height", "100"}});
    ColourOps ops;
    // Takes the place of the tree's own operations, so that all drawing from here on lands in this
    // object.
    setViewBitmapOps(&ops);
    auto set = testImageSet();
    t.v->imageSet = set.get();
    CPalette palette;
    CColor layer0, disabled, disabledText, given;
    CViewColorTable* table = t.v->colorTable;
    table->palette = &palette;
    // One layer name and one colour, so colour index 0 is the last valid one and image 1 asks for
    // an entry outside.
    table->layerColorNames.add(CString("L"));
    table->layerColors.add(&layer0);
    table->disabledColor = &disabled;
    table->disabledTextColor = &disabledText;
    keepResolution(table);
    t.render();
    ops.colours.clear();
    {
        LogCapture log;
        t.v->drawSlot(0, false, 150, 5, 1, 1.0, false, false, false);
        t.v->drawSlot(1, false, 150, 5, 1, 1.0, false, false, false);  // colour index 1: outside
        const std::vector<std::string> lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("WRONG SLOT INDEX 1"), std::string::npos) << lines[0];
    }
    const CImageLayer& layer = *set->images[0]->layers[0];
    t.v->drawImageInSlot(&layer, 150, 5, 1, &given, 1.0, true, false);
    // From here on a disabled colour replaces both the layer's colour and one passed in by the
    // caller.
    t.v->disabledInTree = true;
    t.v->drawSlot(0, false, 150, 5, 1, 1.0, false, false, false);
    // The same image and the same given colour twice, differing in one flag: true selects the
    // disabled text colour, false the plain disabled colour.
    t.v->drawImageInSlot(&layer, 150, 5, 1, &given, 1.0, true, false);
    t.v->drawImageInSlot(&layer, 150, 5, 1, &given, 1.0, false, false);
    // Six draws in call order: the first three while enabled, with the logged one using the
    // palette's fallback, the last three while disabled.
    EXPECT_EQ(ops.colours, (std::vector<const CColor*>{&layer0, palette.fallbackColor(), &given, &disabled,
                                                       &disabledText, &disabled}));
}

}  // namespace
}  // namespace cviewrendertest
}  // namespace qel
