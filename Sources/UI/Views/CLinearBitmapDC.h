// CLinearBitmapDC: a back-buffer tile, a linear bitmap whose pixels form a window surface.
#pragma once

#include <cstdint>

#include "Sources/Graphics/CLinearBitmap.h"

namespace qel {

class CError;

// The surface is a 32-bit top-down buffer (B, G, R, X), stride width x 4: row 0 is the top row
// on screen. The window backends put tiles on a window with blitTo (the headless backend keeps
// its composed pixels for inspection). A resize always releases the old surface before it
// makes the new one, so a failed resize leaves the tile empty.
//
// Threads: GUI thread only.
class CLinearBitmapDC : public CLinearBitmap {
public:
    // Largest side a surface may have; a larger request fails like a failed allocation.
    static constexpr int32_t kMaxSide = 16384;

    CLinearBitmapDC() = default;
    ~CLinearBitmapDC() override;

    // Same size: nothing happens. Otherwise releases the surface; 0 x 0 (or any zero side)
    // leaves it empty; else allocates it, failing with "Surface allocation error %1 (width=%2,
    // height=%3)." (errno) and an empty tile.
    CError* resize(int32_t width, int32_t height) override;

    // Copies the whole tile into target at (x, y), clipped to the target. An empty tile copies
    // nothing.
    void blitTo(CLinearBitmap& target, int32_t x, int32_t y) const;

    // True while a surface exists.
    bool hasSurface() const { return pixels != nullptr; }

private:
    void release();
};

}  // namespace qel
