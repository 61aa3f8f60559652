// CImageLayer: one run-length coded pixel block of an image, with its scale variants and encoder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Sources/Graphics/CDataBlock.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// Pixel formats (D = bytesPerPixel):
//   D  blended-run pixel            opaque-run pixel      meaning
//   1  alpha                        (none)                mask in the colour at ramp 255
//   2  ramp position, alpha         ramp position         shade of the layer's colour
//   4  blue, green, red, alpha      blue, green, red      direct colour
//
// Pixel block:
//   +0        u16   R, row count (= dataHeight)
//   +2        R x u32 row offsets from the block's first byte; 0: the row draws nothing
//   +2+4R     rows of commands, top to bottom
// Command: byte c; bit 2 clear: class c & 3, length c >> 3 (0..31). Bit 2 set: v = c + 256 h
// with the next byte h, class v & 3, length v >> 3 (0..8191). Classes: 0 transparent (no
// payload), 1 blended (length x D bytes), 2 opaque (length x (D - 1) bytes), 3 unused. A row's
// lengths add up to exactly dataWidth.
//
// Stored layer: colorIndex i32, bytesPerPixel i32, n u32, n x f64 scales, then n variants:
// width, height i32, advance f64, offsetX, offsetY, dataWidth, dataHeight i32, block length
// u32, block bytes.
//
// Geometry of one scale variant: nominal size, pen advance (glyphs; 0 for other images), the
// pixel block's top-left (offsetX, offsetY) from the image origin and its size.
struct CLayerGeometry {
    int32_t width = 0;
    int32_t height = 0;
    double advance = 0.0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
};

// Every block a reader takes in is checked first (row count, row offsets, command lengths and
// payloads inside the block): a damaged block is refused with an error and never drawn. So is
// a variant whose geometry lies beyond kMaxExtent (or whose advance is not a finite number).
// The current variant's geometry is the layer's CLayerGeometry part.
class CImageLayer : public CLayerGeometry {
public:
    struct Variant : CLayerGeometry {
        CDataBlock block;
    };

    // Most variants a stored layer may list; more is damage.
    static constexpr uint32_t kMaxVariants = 64;
    // Longest run one command can hold.
    static constexpr int32_t kMaxRun = 8191;
    // Largest magnitude, in pixels, of a stored layer's offsets, sizes and advance: far beyond
    // any bitmap, and far enough from the ends of int32 that a drawing position plus an offset
    // plus a size cannot overflow.
    static constexpr int32_t kMaxExtent = 1 << 20;

    CImageLayer() = default;
    CImageLayer(const CImageLayer&) = delete;
    CImageLayer& operator=(const CImageLayer&) = delete;
    ~CImageLayer() { clear(); }

    // Replaces the current variant with the one nearest the resource scale. Memory-backed
    // streams keep the block in place (borrowed); others copy it. The variant map and (on a
    // failure) fillRampPosition are untouched.
    CError* read(CInputStream& stream);
    // Writes the variant map (a layer that was only read writes n = 0).
    CError* write(COutputStream& stream) const;
    // Run-length codes dataWidth x dataHeight source pixels (sourceBits 24: B,G,R; 32:
    // B,G,R,A; rows contiguous, top first). Alpha below 4 is transparent, above 248 opaque.
    // variantMode: stores into the map entry of scale; else replaces the current variant.
    void encode(double scale, int32_t colorIndex, const uint8_t* pixels, int32_t dataWidth,
                int32_t dataHeight, int32_t sourceBits, int32_t offsetX, int32_t offsetY,
                int32_t widthExtra, int32_t heightExtra, double advance, int32_t bytesPerPixel,
                bool variantMode);
    // Drops the current block and zeroes the current geometry.
    void clear();

    // The current pixel block (borrowed when set, else own), or null when there is none.
    const uint8_t* block() const;
    int32_t blockLength() const { return borrowedBlock_ ? borrowedLength_ : ownBlock_.length(); }

    // True when the offsets, sizes and advance of g lie within kMaxExtent (dataWidth and
    // dataHeight from 0) and the advance is finite.
    static bool geometryFits(const CLayerGeometry& g);
    // Checks a pixel block against its geometry; true when every row offset, command and
    // payload lies inside the block and each row covers exactly dataWidth pixels.
    static bool validateBlock(const uint8_t* block, int32_t length, int32_t bytesPerPixel,
                              int32_t dataWidth, int32_t dataHeight);
    // The fill ramp position of a block: 255 without rows; else the scan of up to ten command
    // bytes from the first row (two bytes apart, bounded by the block length); 128 when none
    // is a blended or opaque run.
    static int32_t scanFillRampPosition(const uint8_t* block, int32_t length);

    const std::map<double, std::unique_ptr<Variant>>& variants() const { return variants_; }

    int32_t colorIndex = 0;
    int32_t fillRampPosition = 128;
    int32_t bytesPerPixel = 0;

private:
    CDataBlock ownBlock_;
    const uint8_t* borrowedBlock_ = nullptr;
    int32_t borrowedLength_ = 0;
    std::map<double, std::unique_ptr<Variant>> variants_;
};

}  // namespace qel
