// Helpers of the control tests: the frame and button tags registered beside the view tags, image
// sets built from layer sizes, and bitmap operations recorded as text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sources/Graphics/CImageSet.h"
#include "Sources/UI/Controls/CButton.h"
#include "Sources/UI/Controls/CButtonAB.h"
#include "Sources/UI/Controls/CFrame.h"
#include "Sources/UI/Params/CUIParam.h"
#include "tests/UI/States/StatesTestUtil.h"

namespace qel::controltest {

inline void registerControlCreators() {
    static const bool done = [] {
        statetest::registerStateCreators();
        const viewtest::CreatorRow rows[] = {
            {"ui:frame", &CFrame::create, &CView::buildClassTable},
            {"ui:shadow", &CFrame::create, &CView::buildClassTable},
            {"ui:button-base", &CButton::create, &CButton::buildClassTable},
            {"ui:button-ab", &CButtonAB::create, &CButtonAB::buildClassTable},
            // Its own tag: the state tests register a fake under "ui:ui-param".
            {"test:ui-param", &CUIParam::create, &CUIParam::buildClassTable},
        };
        viewtest::registerCreatorRows(rows);
        return true;
    }();
    (void)done;
}

// Width and height of one image (one layer); 0 x 0 leaves the id empty.
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Images at first, first + 1, ... of the given sizes, added to the set; the range name, when
// not null, covers them.
inline void addImages(CImageSet& set, int32_t first, const std::vector<ImageSize>& sizes,
                      const char* rangeName = nullptr) {
    const size_t needed = static_cast<size_t>(first) + sizes.size();
    if (set.images.size() < needed) set.images.resize(needed);
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].width == 0 && sizes[i].height == 0) continue;
        auto image = std::make_unique<CImage>();
        auto layer = std::make_unique<CImageLayer>();
        layer->width = sizes[i].width;
        layer->height = sizes[i].height;
        image->layers.push_back(std::move(layer));
        set.images[static_cast<size_t>(first) + i] = std::move(image);
    }
    if (rangeName != nullptr) {
        CImageSet::Range& range = set.addRange(CString(rangeName));
        range.first = first;
        range.last = first + static_cast<int32_t>(sizes.size()) - 1;
    }
}

// Records fills and images as text, in sector pixels: "fill <w>x<h> ramp <r> <factor>" and
// "image w<width> at x,y <opacity>[ full]".
class RecordingOps : public CViewBitmapOps {
public:
    void copyRect(CLinearBitmap*, const CLinearBitmap*, const SectorClip&) override {}
    void blendRect(CLinearBitmap*, const CLinearBitmap*, double, const SectorClip&) override {}
    void xorRect(CLinearBitmap*, const SectorClip&, uint8_t, uint8_t, uint8_t, uint8_t) override {}
    int32_t fillRect(CLinearBitmap*, const SectorClip& r, const CColor*, int32_t ramp, double factor) override {
        calls.push_back("fill " + std::to_string(r.width) + "x" + std::to_string(r.height) + " ramp " +
                        std::to_string(ramp) + " " + std::to_string(factor).substr(0, 4));
        return 255;
    }
    // Tiles that fall outside the clip are left out: they draw nothing.
    void drawImage(CLinearBitmap*, const CImageLayer& layer, int32_t x, int32_t y, const SectorClip& clip,
                   const CColor*, double opacity, bool ignoreOpacity) override {
        if (x + layer.width <= clip.x || x >= clip.x + clip.width || y + layer.height <= clip.y ||
            y >= clip.y + clip.height) {
            return;
        }
        calls.push_back("image w" + std::to_string(layer.width) + " at " + std::to_string(x) + "," +
                        std::to_string(y) + " " + std::to_string(opacity).substr(0, 4) + (ignoreOpacity ? " full" : ""));
    }
    void drawPolyline(CLinearBitmap*, const CViewPoint*, int32_t, double, double, const SectorClip&, const CColor*,
                      int32_t, double, bool) override {}
    void fillPolygon(CLinearBitmap*, const CViewPoint*, int32_t, double, double, CBrush*, const SectorClip&,
                     const CColor*, int32_t, double) override {}
    std::vector<std::string> calls;
};

// Installs the recording operations while it lives.
struct RecordingScope {
    RecordingScope() { setViewBitmapOps(&ops); }
    ~RecordingScope() { setViewBitmapOps(nullptr); }
    RecordingOps ops;
};

}  // namespace qel::controltest
