// CBrush: a round anti-aliased pen as pre-computed coverage masks, one per sub-pixel offset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Sources/Graphics/CDataBlock.h"

namespace qel {

class CError;
class CInputStream;
class COutputStream;

// Brush record:
//   nominal size f64, sub-pixel bits u32, variant count k u32, k x f64 scales,
//   k variants: mask size n u32, centre offset f64, mask byte count u32, masks
// Masks: 2^(2 bits) masks of n x n coverage bytes (0..255), row by row; the mask for the
// sub-pixel offset (sx, sy) has index sy x 2^bits + sx, and the disc's centre lies at
// (centre + sx / 2^bits, centre + sy / 2^bits) from its top-left corner.
//
// The selected variant's byte count must equal 2^(2 bits) x n x n (with bits <= kMaxBits and
// n <= kMaxMaskSize); a body that says otherwise is refused, since strokes address every mask.
class CBrush {
public:
    struct Variant {
        CDataBlock masks;
        int32_t maskSize = 0;
        double centreOffset = 0.0;
    };

    static constexpr int32_t kMaxBits = 6;
    static constexpr int32_t kMaxMaskSize = 256;
    static constexpr uint32_t kMaxVariants = 64;

    CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    // Keeps the variant nearest the resource scale; memory-backed masks stay in place.
    CError* read(CInputStream& stream);
    // Writes the record from the variant table (a brush that was only read writes k = 0).
    CError* write(COutputStream& stream) const;

    // The selected variant's masks, or null.
    const uint8_t* masks() const {
        if (sharedMasks_ != nullptr) return sharedMasks_;
        return maskBlock_.length() > 0 ? maskBlock_.data() : nullptr;
    }

    int32_t maskSize = 0;
    double centreOffset = 0.0;
    double nominalSize = 0.0;
    int32_t subPixelBits = 0;
    std::map<double, std::unique_ptr<Variant>> variants;  // filled by tools only

private:
    CDataBlock maskBlock_;
    const uint8_t* sharedMasks_ = nullptr;
};

}  // namespace qel
