// What the view resource attributes need of the graphics resource objects: the loaded brush
// set, image set or palette. The resource object classes ("brushset", "imageset", "palette")
// implement these beside CObject.
#pragma once

#include <cstdint>

namespace qel {

class CBrush;
class CBrushSet;
class CImageSet;
class CPalette;

// A "brushset" object: its loaded set (null when not loaded) and the brushes in list order.
class CBrushSetSource {
public:
    virtual ~CBrushSetSource() = default;
    virtual CBrushSet* loadedBrushSet() = 0;
    virtual int32_t brushCount() = 0;
    virtual CBrush* brushAt(int32_t index) = 0;
    virtual double brushSizeAt(int32_t index) = 0;
};

// An "imageset" object.
class CImageSetSource {
public:
    virtual ~CImageSetSource() = default;
    virtual CImageSet* loadedImageSet() = 0;
};

// A "palette" object.
class CPaletteSource {
public:
    virtual ~CPaletteSource() = default;
    virtual CPalette* loadedPalette() = 0;
};

}  // namespace qel
