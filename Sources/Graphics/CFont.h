// CFont: a bitmap font, an image set of glyphs keyed by code point with three line metrics.
#pragma once

#include <cstdint>

#include "Sources/Graphics/CImageSet.h"

namespace qel {

// Body "font": version u32 (1), an image-set body (its own version 1, no ranges, one image
// per code point), ascent i32, descent i32, ascentTrim i32 (pixels at UI scale 1.0).
// A glyph has one layer: a coverage mask (D = 1) in colour index 0 whose origin is the pen on
// the baseline (offsetY negative above it); advance = pen movement.
class CFont : public CImageSet {
public:
    uint32_t getId() const override { return makeId("font"); }
    // A version other than 1 leaves the font unchanged (success).
    CError* read(CInputStream& stream) override;
    CError* write(COutputStream& stream) override;

    // The glyph of a code point, or null.
    const CImageLayer* glyph(int32_t codePoint) const {
        const CImage* img = image(codePoint);
        return img && !img->layers.empty() ? img->layers[0].get() : nullptr;
    }

    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t ascentTrim = 0;
};

}  // namespace qel
