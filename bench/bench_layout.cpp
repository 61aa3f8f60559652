// Layout pass of a view tree of about 1,000 areas: the first layout, and a relayout after one
// size change of the root. Full repaint of an 844 x 610 window of about 200 views drawn from
// the built skin (frames, pictures, overlays and text) into the tiled back buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Plugin/FactoryTable.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/UI/Text/CTextView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "kBenchLayoutTrees.h"
#include "kSkinResources.h"
#include "tests/Skin/ViewScene.h"

namespace {

using namespace qel;

// A handler that only counts reports, as a view that changes nothing else would.
class CountingHandler : public CViewAreaUpdateHandler {
public:
    CError* handleViewAreaUpdate(const CLayoutRect&, const CLayoutRect&) override {
        ++reports;
        return nullptr;
    }
    int64_t reports = 0;
};

// Root (full) -> 10 "left" columns of balanced width -> 10 "top" panels of balanced height
// with inner border 2 -> 10 inline items of 20 x 12 with outer border 1: 1,111 areas.
struct Tree {
    CountingHandler handler;
    CViewArea* root = nullptr;
    std::vector<CViewArea*> areas;  // children before parents in reverse for destruction

    Tree() {
        root = new CViewArea(&handler, nullptr, false);
        root->setWidth(844);
        root->setHeight(610);
        for (int c = 0; c < 10; ++c) {
            CViewArea* column = add(root);
            column->setPlacement(kPlacementLeft);
            column->setWidthBalanced();
            column->setHeightRatio(1.0);
            for (int p = 0; p < 10; ++p) {
                CViewArea* panel = add(column);
                panel->setPlacement(kPlacementTop);
                panel->setWidthRatio(1.0);
                panel->setHeightBalanced();
                panel->setInnerBorderLeft(2);
                panel->setInnerBorderTop(2);
                for (int i = 0; i < 10; ++i) {
                    CViewArea* item = add(panel);
                    item->setPlacement(kPlacementInline);
                    item->setWidth(20);
                    item->setHeight(12);
                    item->setOuterBorderLeft(1);
                    item->setOuterBorderRight(1);
                    item->setNewInlineRow(i == 5);
                }
            }
        }
    }
    ~Tree() {
        for (auto it = areas.rbegin(); it != areas.rend(); ++it) delete *it;
        delete root;
    }
    CViewArea* add(CViewArea* parent) {
        areas.push_back(new CViewArea(&handler, parent, false));
        return areas.back();
    }
};

void BM_LayoutFirstPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<Tree>();
        state.ResumeTiming();
        CError* err = tree->root->update();
        benchmark::DoNotOptimize(err);
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["areas"] = 1111;
}
BENCHMARK(BM_LayoutFirstPass)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterResize(benchmark::State& state) {
    Tree tree;
    tree.root->update();
    double width = 844;
    for (auto _ : state) {
        width = width == 844 ? 900 : 844;
        tree.root->setWidth(width);
        CError* err = tree.root->update();
        benchmark::DoNotOptimize(err);
    }
    state.counters["areas"] = 1111;
}
BENCHMARK(BM_LayoutAfterResize)->Unit(benchmark::kMillisecond);

// ---- Full repaint ------------------------------------------------------------------------

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench_layout: %s\n", what);
    std::exit(1);
}
void check(CError* err, const char* what) {
    if (err == nullptr) return;
    CError::destroy(err);
    fail(what);
}

// The application started over the product's factory rows and the shared tree with its skin, as
// the module starts it; the scene's own views registered on top.
class SkinApplication {
public:
    SkinApplication() {
        for (const CResourceEntry* r = kBenchLayoutTrees; r->blob != nullptr; ++r) rows_.push_back(*r);
        for (const CResourceEntry* r = kSkinResources; r->blob != nullptr; ++r) rows_.push_back(*r);
        rows_.push_back({nullptr, nullptr});
        CApplication::setFactoryTable(kFactoryTable);
        CResourceReader::setResourceTable(rows_.data());
        app_ = new CApplication;
        check(CApplication::init(app_), "the application did not start");
        test::registerSceneViews();
    }
    // As the module unloads: the shared tree, class tables and creators go with the resource map.
    ~SkinApplication() {
        CApplication::finalize(app_);
        CApplication::releaseFrameworkState();
        CResourceReader::freeResourceMap();
    }

private:
    std::vector<CResourceEntry> rows_;
    CApplication* app_ = nullptr;
};

// 844 x 610: a tiled title strip, a side panel (frame, global light, logo, eight text lines)
// and a grid of five columns of four panels each (frame, logo, seven text lines) under a
// gradient overlay: 200 views.
class RepaintScene {
public:
    RepaintScene() {
        main = scene_.window(root_, "844", "610");
        scene_.strip(main);
        CView* side = panel(main, "side", {{"placement", "left"}, {"width", "180"}, {"height", "full"},
                                           {"inner-border", "8"}}, 8);
        CView* grid = scene_.add(main, "grid", "ui:view", {{"placement", "full"}, {"width", "full"}, {"height", "full"}});
        for (int c = 0; c < 5; ++c) {
            const std::string name = "column" + std::to_string(c);
            CView* column = scene_.add(grid, name.c_str(), "ui:view",
                                       {{"placement", "left"}, {"width", "balanced"}, {"height", "full"}});
            for (int p = 0; p < 4; ++p) {
                const std::string panelName = "panel" + std::to_string(p);
                panel(column, panelName.c_str(), {{"placement", "top"}, {"width", "full"}, {"height", "balanced"},
                                                  {"inner-border", "6"}}, 7);
            }
        }
        scene_.gradient(main);
        scene_.ok(main->area->update());
        if (side == nullptr || scene_.errors > 0) fail("the scene was not built");
        background = scene_.colour("Background");
        out.resize(844, 610);
    }
    ~RepaintScene() { CObject::destroyTree(root_); }

    // Views of the tree, the root view included.
    int32_t views() const { return 1 + countBelow(main); }

    CView* main = nullptr;
    const CColor* background = nullptr;
    CLinearBitmap out;

private:
    // A frame holding the global light (in the side panel), a logo and lines of text.
    CView* panel(CView* parent, const char* name, test::SceneBuilder::Attrs attrs, int lines) {
        CView* frame = scene_.frame(parent, name, attrs);
        if (frame == nullptr) return nullptr;
        if (lines > 7) scene_.light(frame);
        scene_.logo(frame);
        for (int i = 0; i < lines; ++i) scene_.text(frame, ("line" + std::to_string(i)).c_str(), "14");
        return frame;
    }
    static int32_t countBelow(const CObject* object) {
        int32_t n = 0;
        for (int32_t i = 0; i < object->children.count(); ++i) {
            const CObject* child = object->children[i];
            if (dynamic_cast<const CView*>(child) != nullptr) n += 1 + countBelow(child);
        }
        return n;
    }

    test::SceneBuilder scene_;
    CObject* root_ = nullptr;
};

// FNV-1a over the composed window: the same figure before and after a change to the drawing
// code says the pixels did not move.
uint64_t pixelHash(const CLinearBitmap& bmp) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < bmp.height; ++y) {
        const uint8_t* p = bmp.pixel(0, y);
        for (int32_t i = 0; i < bmp.width * 4; ++i) {
            if ((i & 3) == 3) continue;  // the fourth byte is not part of the picture
            h = (h ^ p[i]) * 1099511628211ull;
        }
    }
    return h;
}

// The skin application, started once per process and shut down at exit.
void startSkinApplication() {
    static SkinApplication app;
    (void)app;
}

void BM_FullRepaint(benchmark::State& state) {
    startSkinApplication();
    RepaintScene scene;
    test::TiledBackBuffer back;
    back.renderPass(scene.main, scene.background, scene.out);  // the first paint sets up the tiles
    for (auto _ : state) {
        back.renderPass(scene.main, scene.background, scene.out);
        benchmark::ClobberMemory();
    }
    char label[40];
    std::snprintf(label, sizeof label, "pixels %016llx", static_cast<unsigned long long>(pixelHash(scene.out)));
    state.SetLabel(label);
    state.counters["views"] = scene.views();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

// ---- Text views ------------------------------------------------------------------------------

// Paint of one 128-pixel sector of a text view of n one-line paragraphs, 2,560 pixels down: the
// walk starts at the line that holds the sector's top edge, so the time stays the same whatever
// the number of lines.
void BM_TextViewSectorPaint(benchmark::State& state) {
    startSkinApplication();
    test::SceneBuilder scene;
    CObject* root = nullptr;
    CView* main = scene.window(root, "300", "9999");
    auto* text = dynamic_cast<CTextView*>(
        scene.add(main, "text", "ui:textview",
                  {{"placement", "top"}, {"width", "300"}, {"height", "9999"}, {"font-name", "shared::font.base"},
                   {"text-alignment", "left"}, {"text-alignment-v", "top"}, {"text-color", "/Text"},
                   {"is-read-only", "true"}, {"title", "Line 0 of the text"}}));
    if (text == nullptr || scene.errors > 0) fail("the text view was not built");
    const int64_t lines = state.range(0);
    for (int64_t i = 1; i < lines; ++i) text->wrapper->addParagraph(CString("Line of the text with a few words"));
    scene.ok(main->area->update());
    CLinearBitmap tile;
    check(tile.resize(128, 128), "no tile");
    const SectorClip whole{0, 0, 128, 128};
    text->render(&tile, 0, 20, whole);  // lays the text out
    for (auto _ : state) {
        text->render(&tile, 0, 20, whole);
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = static_cast<double>(lines);
    CObject::destroyTree(root);
}
BENCHMARK(BM_TextViewSectorPaint)->ArgName("lines")->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
