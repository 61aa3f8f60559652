// Golden image: a small scene drawn headless from the built skin with the raster primitives and
// compared to tests/Skin/golden/scene.png with a tolerance. On a mismatch the rendering is
// written beside it as scene.actual.png; QEL_UPDATE_GOLDEN=1 rewrites the golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sources/Graphics/CLinearBitmap.h"
#include "Sources/UI/Views/CLinearBitmapDC.h"
#include "Sources/UI/Resources/CBrushSetObject.h"
#include "Sources/UI/Resources/CFontObject.h"
#include "Sources/UI/Resources/CImageSetObject.h"
#include "Sources/UI/Resources/CPaletteObject.h"
#include "tests/Skin/GoldenImage.h"
#include "tests/Skin/SkinFixture.h"

namespace qel::test {
namespace goldenscenetest {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 110;
constexpr int kTolerance = 3;  // per channel

struct Scene {
    const CPalette* pal;
    CLinearBitmap& bmp;
    CBitmapRect all{0, 0, kWidth, kHeight};

    const CColor* colour(const char* name) { return pal->findColor(CString(name), 0); }

    // Every layer of an image, each in the colour its colour index picks.
    void image(const CImage* img, int x, int y, const std::vector<const CColor*>& colours,
               const CBitmapRect& clip, double opacity = 1.0) {
        ASSERT_NE(img, nullptr);
        for (const auto& layer : img->layers) {
            const size_t i = static_cast<size_t>(layer->colorIndex);
            bmp.drawImage(*layer, x, y, clip, i < colours.size() ? colours[i] : colours[0], opacity, false);
        }
    }

    // A frame from the eight pieces (1 bottom, 2 left, 3 right, 4 top, 5 bottom-left,
    // 6 bottom-right, 7 top-left, 8 top-right): corners, tiled edges and the interior filled
    // with the top edge's colour at its fill ramp position.
    void frame(const CImageSet& set, const CColor* c, int x, int y, int w, int h) {
        const CImageLayer& top = *set.image(4)->layers[0];
        const int cw = set.image(7)->layers[0]->width, ch = set.image(7)->layers[0]->height;
        const CBitmapRect inner{x + cw, y + ch, w - 2 * cw, h - 2 * ch};
        bmp.fillRect(inner, c, top.fillRampPosition, 1.0);
        const CBitmapRect hClip{x + cw, y, w - 2 * cw, h};
        const CBitmapRect vClip{x, y + ch, w, h - 2 * ch};
        for (int px = x + cw; px < x + w - cw; px += top.width) {
            image(set.image(4), px, y, {c}, hClip);
            image(set.image(1), px, y + h - ch, {c}, hClip);
        }
        const int edge = set.image(2)->layers[0]->height;
        for (int py = y + ch; py < y + h - ch; py += edge) {
            image(set.image(2), x, py, {c}, vClip);
            image(set.image(3), x + w - cw, py, {c}, vClip);
        }
        image(set.image(7), x, y, {c}, all);
        image(set.image(8), x + w - cw, y, {c}, all);
        image(set.image(5), x, y + h - ch, {c}, all);
        image(set.image(6), x + w - cw, y + h - ch, {c}, all);
    }

    void text(const CFont& font, const char* s, int x, int baseline, const CColor* c) {
        double pen = x;
        for (const char* p = s; *p; ++p) {
            const CImageLayer* g = font.glyph(static_cast<unsigned char>(*p));
            if (g == nullptr) continue;
            bmp.drawImage(*g, static_cast<int>(pen), baseline, all, c, 1.0, false);
            pen += g->advance;
        }
    }
};

void render(CLinearBitmap& bmp) {
    const CPalette* pal = SharedTreeStartup::find<CPaletteObject>("pal.Military")->getPalette();
    ASSERT_NE(pal, nullptr);
    Scene scene{pal, bmp};
    bmp.fillRect(scene.all, scene.colour("Background"), 40, 1.0);
    auto set = [](const char* name) {
        return SharedTreeStartup::find<CImageSetObject>((std::string("is.") + name).c_str())->getImageSet();
    };
    // A tiled frame and a picture (the logo) on it.
    scene.frame(*set("frame"), scene.colour("Panel"), 4, 4, 120, 70);
    scene.image(set("tavrelo")->image(1), 14, 14, {scene.colour("Text")}, scene.all);
    // A knob frame over its shadow.
    scene.image(set("shadowknob")->image(1), 140, 10, {scene.colour("Shadow")}, scene.all);
    scene.image(set("knob")->image(60), 140, 10, {scene.colour("Knob"), scene.colour("Action"), scene.colour("Custom1")},
                scene.all);
    // Text in two fonts.
    const CFont* base = SharedTreeStartup::find<CFontObject>("font.base")->getFont(CFontObject::Regular);
    const CFont* title = SharedTreeStartup::find<CFontObject>("font.title")->getFont(CFontObject::Bold);
    scene.text(*title, "Corvantis", 12, 62, scene.colour("Text"));
    scene.text(*base, "Gain -3.5 dB", 10, 96, scene.colour("Text"));
    // A brush stroke.
    const CBrushSet* brushes = SharedTreeStartup::find<CBrushSetObject>("bs.brushes")->getBrushSet();
    std::vector<CBitmapPoint> curve;
    for (int i = 0; i <= 60; ++i) curve.push_back({130.0 + i, 85.0 + 12 * std::sin(i / 9.0)});
    bmp.strokePolyline(curve.data(), static_cast<int32_t>(curve.size()), 0, 0, *brushes->brushes[2],
                       scene.all, scene.colour("Action"), 255, 1.0);
}

class GoldenScene : public SkinTree {};

TEST_F(GoldenScene, MatchesTheGoldenImage) {
    // The scene is drawn into a back-buffer tile's surface like the editor's render pass.
    CLinearBitmapDC surface;
    ASSERT_EQ(surface.resize(kWidth, kHeight), nullptr);
    render(surface);
    expectGolden(surface, "scene", kTolerance);
}

}  // namespace
}  // namespace goldenscenetest
}  // namespace qel::test
