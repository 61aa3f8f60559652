// View resource attributes: colour name, image-set range, palette of the root view, brush
// choice and the animated gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Views/ViewResourceSources.h"
#include "ViewTestUtil.h"

namespace qel {
namespace cviewresourcetest {
namespace {

using viewtest::set;
using viewtest::str;
using viewtest::takeMessage;
using viewtest::ViewTree;

CPalette* const kPalette = reinterpret_cast<CPalette*>(0x1000);
CBrushSet* const kBrushSet = reinterpret_cast<CBrushSet*>(0x2000);

class FakePalette : public CObject, public CPaletteSource {
public:
    static CObject* create(CClassTable* table) { return createObject<FakePalette>(table); }
    CPalette* loadedPalette() override { return getAttrBool("loaded") ? kPalette : nullptr; }
};

// Brushes of the listed sizes (3, 0.5, 1.6 and 0.5 at first), identified by their index + 1.
class FakeBrushes : public CObject, public CBrushSetSource {
public:
    static CObject* create(CClassTable* table) { return createObject<FakeBrushes>(table); }
    CBrushSet* loadedBrushSet() override { return kBrushSet; }
    int32_t brushCount() override { return static_cast<int32_t>(sizes.size()); }
    CBrush* brushAt(int32_t i) override { return reinterpret_cast<CBrush*>(static_cast<intptr_t>(i + 1)); }
    double brushSizeAt(int32_t i) override { return sizes[static_cast<size_t>(i)]; }
    std::vector<double> sizes{3, 0.5, 1.6, 0.5};
};

void registerFakes() {
    static const bool done = [] {
        for (auto [tag, creator] : {std::pair<const char*, CCreatorFunc>{"test:palette", &FakePalette::create},
                                    {"test:brushset", &FakeBrushes::create}}) {
            CClassTable* table = new CClassTable();
            CObject::buildClassTable(table);
            CError::destroy(registerCreator(CString(tag), creator, table));
        }
        return true;
    }();
    (void)done;
}

TEST(ViewResources, ColourAndRange) {
    ViewTree t;
    CView* v = t.add(t.main, "v", {{"color", "Knob"}});
    EXPECT_EQ(str(v->colorTable->name), "Knob");
    v->colorTable->isDirty = false;
    set(v, "color", "Knob");
    EXPECT_FALSE(v->colorTable->isDirty);
    EXPECT_TRUE(v->needsFullRedraw);
    set(v, "image-set-range", "KnobRange");
    EXPECT_EQ(str(v->imageSetRange), "KnobRange");
}

TEST(ViewResources, PaletteOfTheRootView) {
    registerFakes();
    ViewTree t;
    CObject* pal = nullptr;
    ViewTree::expectOk(sharedRoot()->createChild(pal, CString("core:object"), CString("pal"), false));
    FakePalette* dark = nullptr;
    ViewTree::expectOk(pal->createChild(dark, CString("test:palette"), CString("Dark"), false));
    EXPECT_EQ(takeMessage(t.main->setAttribute("palette", "Nope", true)),
              "Unable to find palette object 'Nope'.");
    EXPECT_EQ(takeMessage(t.main->setAttribute("palette", "Dark", true)),
              "Unable to find palette in palette object 'Dark'.");
    set(dark, "loaded", "true");
    t.main->colorTable->isDirty = false;
    set(t.main, "palette", "Dark");
    EXPECT_EQ(t.main->colorTable->palette, kPalette);
    EXPECT_TRUE(t.main->colorTable->isDirty);
    CView* v = t.add(t.main, "v");
    set(v, "palette", "Nope");  // a non-root view ignores it
    EXPECT_EQ(v->colorTable->palette, nullptr);
    CObject::destroyTree(pal);
}

TEST(ViewResources, BrushChoice) {
    registerFakes();
    ViewTree t;
    CObject* brushes = nullptr;
    ViewTree::expectOk(t.ui->createChild(brushes, CString("test:brushset"), CString("brushes"), false));
    CView* v = t.add(t.main, "v", {{"brush-set", "ui.brushes"}});
    EXPECT_EQ(v->brushSet, kBrushSet);
    EXPECT_EQ(v->brush, reinterpret_cast<CBrush*>(2)) << "nearest to 1.0; a tie keeps the earlier";
    v->brushSize = 2.5;
    set(v, "brush-set", "ui.brushes");
    EXPECT_EQ(v->brush, reinterpret_cast<CBrush*>(1));
    EXPECT_EQ(takeMessage(v->setAttribute("brush-set", "ui.nothing", true)),
              "Name attribute 'brush-set' refers to a non-existent object 'ui.nothing' ('ui.nothing')");
    EXPECT_EQ(takeMessage(v->setAttribute("brush-set", "ui.palette", true)),
              "Name attribute 'brush-set' refers to object 'ui.palette' ('ui.palette') of incompatible type.");
    EXPECT_EQ(v->brushSet, kBrushSet) << "a failed lookup keeps the binding";
}

// The brush whose size lies nearest the view's brush size; of equal distances the earlier.
TEST(ViewResources, BrushChoiceCases) {
    registerFakes();
    ViewTree t;
    FakeBrushes* brushes = nullptr;
    ViewTree::expectOk(t.ui->createChild(brushes, CString("test:brushset"), CString("brushes"), false));
    CView* v = t.add(t.main, "v");
    struct Case {
        std::vector<double> sizes;
        double brushSize;
        intptr_t want;  // index + 1
    };
    const Case cases[] = {
        {{0.5, 1.0, 1.5, 1.0}, 1.0, 2},  // the first exact match
        {{0.5, 1.5}, 1.0, 1},            // 0.5 away on both sides: the earlier
        {{0.5, 1.5}, 1.1, 2},
        {{2.0}, 0.1, 1},                 // a single brush, however far
    };
    for (const Case& k : cases) {
        brushes->sizes = k.sizes;
        v->brushSize = k.brushSize;
        set(v, "brush-set", "ui.brushes");
        EXPECT_EQ(v->brush, reinterpret_cast<CBrush*>(k.want)) << k.brushSize << " of " << k.sizes.size();
    }
}

TEST(ViewResources, GradientPhase) {
    ViewTree t({}, true);
    CView* p = t.add(t.main, "p");
    CView* c = t.add(p, "c");
    uiClock = 10.0;
    set(p, "is-gradient-animated", "true");
    EXPECT_TRUE(c->isGradientAnimated) << "children follow";
    EXPECT_EQ(c->getAttrInt("is-gradient-animated"), 1);
    EXPECT_DOUBLE_EQ(p->gradientStart, 10.0);
    const double pi = 3.14159265358979323846;
    struct Case {
        double elapsed;
        double phase;
    };
    for (const Case& k : {Case{0, 0}, Case{pi * pi / 20, 1}, Case{pi * pi / 40, 0.5}}) {
        uiClock = 10.0 + k.elapsed;
        ASSERT_EQ(p->runEvent(CString("gradient-timer")), nullptr);
        EXPECT_NEAR(p->colorTable->gradientPosition, k.phase, 1e-12) << k.elapsed;
    }
    set(p, "is-gradient-animated", "false");
    ASSERT_EQ(p->runEvent(CString("gradient-timer")), nullptr);
    EXPECT_DOUBLE_EQ(p->colorTable->gradientPosition, 0.0);
    uiClock = 0.0;
}

}  // namespace
}  // namespace cviewresourcetest
}  // namespace qel
