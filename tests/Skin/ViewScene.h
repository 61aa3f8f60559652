// Test and benchmark support: the views of the headless render scenes drawn from the built skin
// (a panel frame from the skin's eight frame pieces, a line of text in the base font), and the
// stand-in render pass that repaints every sector of a root view into 128-pixel back-buffer
// tiles and composes them into one window-sized picture.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Core/CClassTable.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CFramework.h"
#include "Sources/Core/CObjectFactory.h"
#include "Sources/Graphics/CFont.h"
#include "Sources/Graphics/CImageLayer.h"
#include "Sources/Graphics/CPalette.h"
#include "Sources/UI/Views/CLinearBitmapDC.h"
#include "Sources/UI/Windows/CSectorMap.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowSharedData.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Resources/CPaletteObject.h"

namespace qel::test {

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
        getSlotImageRect(6, true, cornerW, cornerH);  // the top-left corner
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
        getFrameFillColor(3, true, fill, ramp);
        fillSlot(interior, fill, ramp);
        drawSlot(3, true, x + cw, y, across, 1.0, true, false, false);   // top
        drawSlot(0, true, x + cw, b, across, 1.0, true, false, false);   // bottom
        drawSlot(1, true, x, y + ch, down, 1.0, false, true, false);     // left
        drawSlot(2, true, r, y + ch, down, 1.0, false, true, false);     // right
        drawSlot(6, true, x, y, viewSlot, 1.0, false, false, false);
        drawSlot(7, true, r, y, viewSlot, 1.0, false, false, false);
        drawSlot(4, true, x, b, viewSlot, 1.0, false, false, false);
        drawSlot(5, true, r, b, viewSlot, 1.0, false, false, false);
    }
    int32_t interior = 0, across = 0, down = 0;
    double cornerW = 0.0, cornerH = 0.0;
};

// One line of text left-aligned on a baseline 12 pixels down.
class TextLine : public CView {
public:
    static CObject* create(CClassTable* table) { return createObject<TextLine>(table); }
    void paint() override {
        double pen = area->totalRect.x;
        const int32_t baseline = static_cast<int32_t>(area->totalRect.y) + 12;
        for (const char* p = text; *p; ++p) {
            const CImageLayer* g = font->glyph(static_cast<unsigned char>(*p));
            if (g == nullptr) continue;
            drawImageInSlot(g, static_cast<int32_t>(pen), baseline, viewSlot, ink, 1.0, true, false);
            pen += g->advance;
        }
    }
    const char* text = "Gain -3.5 dB";
    const CFont* font = nullptr;
    const CColor* ink = nullptr;
};

// Registers "test:frame", "test:text" and the window's shared data "ui:window-shared-data"
// with the running application's factory.
inline void registerSceneViews() {
    struct Row {
        const char* tag;
        CCreatorFunc creator;
        CClassTableBuilder builder;
    };
    for (const Row& row : {Row{"test:frame", &FrameView::create, &CView::buildClassTable},
                           Row{"test:text", &TextLine::create, &CView::buildClassTable},
                           Row{"ui:window-shared-data", &CWindowSharedData::create, &CWindowSharedData::buildClassTable}}) {
        CClassTable* table = new CClassTable();
        row.builder(table);
        CError::destroy(registerCreator(CString(row.tag), row.creator, table));
    }
}

// Builds the views of a scene from the skin of the running application's shared tree: each view
// from its type tag and attribute texts, with its image set and its layer and slot colours
// bound by colour index (the state layer resolves them by name in the editor). Every failure,
// a missing resource included, is counted in errors.
class SceneBuilder {
public:
    using Attrs = std::initializer_list<std::pair<const char*, const char*>>;

    SceneBuilder() {
        if (auto* p = find<CPaletteObject>("pal.Military")) palette = p->getPalette();
        if (auto* f = find<CFontObject>("font.base")) font = f->getFont(CFontObject::Regular);
        if (palette == nullptr || font == nullptr) ++errors;
    }

    // A tree root with the window's shared data and a root view of width x height in the
    // "Military" palette; the caller destroys root.
    CView* window(CObject*& root, const char* width, const char* height) {
        root = CObject::create(&baseClassTable());
        root->setupRoot();
        CObject* ui = nullptr;
        ok(root->createChild(ui, CString("core:object"), CString("ui"), false));
        CObject* shared = nullptr;
        ok(ui->createChild(shared, CString("ui:window-shared-data"), CString("window-shared-data"), false));
        return add(ui, "main", "ui:view",
                   {{"is-root-view", "true"}, {"palette", "Military"}, {"width", width}, {"height", height}});
    }
    CView* add(CObject* parent, const char* name, const char* tag, Attrs attrs) {
        CAttributeMap map;
        for (const auto& [k, v] : attrs) map.getOrInsertCStr(k).setFromText(v);
        CView* view = nullptr;
        ok(parent->createChild(view, CString(tag), CString(name), false, nullptr, &map));
        if (view == nullptr) ++errors;
        return view;
    }
    // add, then the image set "is.<set>" (none when set is null) and the colour slots.
    CView* add(CObject* parent, const char* name, const char* tag, Attrs attrs, const char* set,
               std::initializer_list<const char*> colourNames) {
        CView* view = add(parent, name, tag, attrs);
        if (view == nullptr) return nullptr;
        if (set != nullptr) {
            auto* object = find<CImageSetObject>((std::string("is.") + set).c_str());
            if (object == nullptr) ++errors;
            view->imageSet = object != nullptr ? object->getImageSet() : nullptr;
        }
        // Absolute slot names: slot and layer i resolve to the palette colour of that name.
        int32_t index = 0;
        for (const char* n : colourNames) {
            const CString name((std::string("/") + n).c_str());
            view->setLayerColor(index, name);
            view->setColorSlot(index, name);
            ++index;
        }
        return view;
    }
    // The panel frame with its fill, edges and corners.
    CView* frame(CObject* parent, const char* name, Attrs attrs) {
        return add(parent, name, "test:frame", attrs, "frame", {"Panel"});
    }
    // The product logo centred on top of the parent at its own height.
    CView* logo(CObject* parent) {
        CView* view = add(parent, "logo", "ui:picture",
                          {{"placement", "top"}, {"width", "full"}, {"height", "compact"}, {"crop", "0"},
                           {"pic-alignment-h", "center"}, {"image-set-range", "Small"}},
                          "tavrelo", {"Text"});
        if (view != nullptr) ok(view->updateCompactSize());  // the image set was bound without its attribute
        return view;
    }
    // The global light over the whole parent.
    CView* light(CObject* parent) {
        return add(parent, "light", "ui:overlay-global-light",
                   {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"crop", "0"},
                    {"pos-x", "0.3"}, {"pos-y", "0.2"}, {"draw-opacity", "0.15"}},
                   "globallight", {"ShadowLight"});
    }
    // The gradient overlay tiled over the whole parent.
    CView* gradient(CObject* parent) {
        return add(parent, "gradient", "ui:overlay-gradient",
                   {{"placement", "full"}, {"width", "full"}, {"height", "full"}, {"crop", "0"},
                    {"is-tiling-x", "true"}, {"is-tiling-y", "true"}, {"draw-opacity", "0.66"}},
                   nullptr, {"Action"});
    }
    // A 40-pixel strip on top: the frame's first piece tiled across, cropped 4 pixels each side.
    CView* strip(CObject* parent) {
        return add(parent, "strip", "ui:picture",
                   {{"placement", "top"}, {"width", "full"}, {"height", "40"}, {"crop", "LR4"},
                    {"is-tiling-x", "true"}, {"pic-alignment-v", "center"}},
                   "frame", {"Panel"});
    }
    // A line of text on top of the parent, height pixels high, in the "Text" colour.
    TextLine* text(CObject* parent, const char* name, const char* height) {
        auto* view = static_cast<TextLine*>(
            add(parent, name, "test:text", {{"placement", "top"}, {"width", "full"}, {"height", height}}));
        if (view != nullptr) {
            view->font = font;
            view->ink = colour("Text");
        }
        return view;
    }

    const CColor* colour(const char* name) const {
        return palette != nullptr ? palette->findColor(CString(name), 0) : nullptr;
    }
    void ok(CError* err) {
        if (err != nullptr) ++errors;
        CError::destroy(err);
    }
    template <class T>
    static T* find(const char* path) {
        return sharedRoot() != nullptr ? dynamic_cast<T*>(sharedRoot()->findObject(CString(path))) : nullptr;
    }

    const CPalette* palette = nullptr;
    const CFont* font = nullptr;
    int errors = 0;
};

// A stand-in of the window's render pass over the root view's back buffer (its sector map,
// whose sectors hold the tiles).
class TiledBackBuffer {
public:
    // One repaint of the whole window: the map is sized to the root view and every sector is
    // invalidated; each dirty sector is cleared to the background, the views registered there
    // render into its tile bottom to top (those whose updateRenderOnce answers true for this
    // pass) and the tile is put into out at its place.
    void renderPass(CView* root, const CColor* background, CLinearBitmap& out) {
        ++frameNumber;
        CSectorMap& map = *root->sectorMap;
        const CLayoutRect& window = root->area->totalRect;
        if (CError* err = map.resize(root, window.width, window.height)) {
            CError::destroy(err);
            return;
        }
        map.invalidateRect(window.x, window.y, window.width, window.height);
        const SectorClip whole{0, 0, CSectorMap::kSectorSize, CSectorMap::kSectorSize};
        for (const CSectorPos& pos : map.dirtySectors) {
            CSector* s = map.sector(pos.column, pos.row);
            if (s == nullptr) continue;
            CLinearBitmapDC& tile = s->tile;
            tile.fillRect(CBitmapRect{0, 0, CSectorMap::kSectorSize, CSectorMap::kSectorSize}, background,
                          40, 1.0);
            for (const auto& [z, views] : s->viewsByZIndex) {
                for (CView* v : views) {
                    if (v->area->visible && v->updateRenderOnce(frameNumber)) {
                        v->render(&tile, pos.column, pos.row, whole);
                    }
                }
            }
            tile.blitTo(out, CSectorMap::kSectorSize * pos.column, CSectorMap::kSectorSize * pos.row);
            s->dirtyRect = CLayoutRect{};
        }
        map.dirtySectors.clear();
    }

    int32_t frameNumber = 0;
};

}  // namespace qel::test
