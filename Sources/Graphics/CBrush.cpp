// CBrush: reading the nearest brush variant and writing the variant table.
#include "Sources/Graphics/CBrush.h"

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Graphics/CResourceScale.h"

namespace qel {

// Loads one brush record, keeping the masks of a single variant, and saves a brush from its
// variant table. Reading takes the header, then the scales, then the bodies, because the choice of
// a variant needs the whole list of scales first. The chosen masks stay where they are when the
// stream exposes its memory, and otherwise go into maskBlock_. Reading does not fill the variants
// map, which is the source for writing.
CError* CBrush::read(CInputStream& stream) {
    maskBlock_.clear();
    sharedMasks_ = nullptr;
    maskSize = 0;
    centreOffset = 0.0;
    nominalSize = 0.0;
    subPixelBits = 0;
    int32_t count = 0;
    if (CError* err = stream.readDouble(nominalSize)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(subPixelBits)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(count)) return QEL_PASS(err);
    // The count is compared as unsigned, so -1 becomes 4294967295 and is refused. This also keeps
    // the loop below inside the kMaxVariants slots of scales.
    if (subPixelBits < 0 || subPixelBits > kMaxBits ||
        static_cast<uint32_t>(count) > kMaxVariants) {
        const int32_t bits = subPixelBits;
        subPixelBits = 0;
        return QEL_ERROR("@qelstr_CBrush_read_BadHeader Invalid brush (sub-pixel bits %1, "
                         "%2 variants).",
                         bits, static_cast<uint32_t>(count));
    }
    double scales[kMaxVariants];
    for (int32_t i = 0; i < count; ++i) {
        if (CError* err = stream.readDouble(scales[i])) return QEL_PASS(err);
    }
    const int32_t chosen = nearestVariant(scales, count, resourceScale());
    for (int32_t i = 0; i < count; ++i) {
        int32_t size = 0;
        double centre = 0.0;
        if (CError* err = stream.readInt32(size)) return QEL_PASS(err);
        if (CError* err = stream.readDouble(centre)) return QEL_PASS(err);
        // Bodies that were not chosen are still consumed, so that the stream ends at the next
        // record.
        if (i != chosen) {
            if (CError* err = skipBlock(stream)) return QEL_PASS(err);
            continue;
        }
        // Taken before skipBlock moves the stream on. The pointer is at the byte count, hence the
        // 4 added further down to reach the masks.
        const uint8_t* data = stream.getData();
        uint32_t bytes = 0;
        if (data != nullptr) {
            if (CError* err = skipBlock(stream, &bytes)) return QEL_PASS(err);
        } else {
            if (CError* err = readDataBlock(stream, maskBlock_)) return QEL_PASS(err);
            bytes = static_cast<uint32_t>(maskBlock_.length());
        }
        // With 2 sub-pixel bits and size 5 this gives 16 x 25 = 400 bytes.
        const uint64_t expected = (uint64_t{1} << (2 * subPixelBits)) *
                                  static_cast<uint64_t>(static_cast<uint32_t>(size)) *
                                  static_cast<uint64_t>(static_cast<uint32_t>(size));
        // The size is tested as well as the product, because a negative size turns into a huge
        // unsigned factor and the product may wrap.
        if (size < 0 || size > kMaxMaskSize || bytes != expected) {
            maskBlock_.clear();
            return QEL_ERROR("@qelstr_CBrush_read_BadMasks Invalid brush masks (%1 bytes for "
                             "size %2).",
                             bytes, size);
        }
        if (data != nullptr) sharedMasks_ = data + 4;
        maskSize = size;
        centreOffset = centre;
    }
    return nullptr;
}

CError* CBrush::write(COutputStream& stream) const {
    if (CError* err = stream.writeDouble(nominalSize)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(subPixelBits)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(static_cast<int32_t>(variants.size()))) return QEL_PASS(err);
    for (const auto& entry : variants) {
        if (CError* err = stream.writeDouble(entry.first)) return QEL_PASS(err);
    }
    // Walks the map in the same ascending order as the scales above, so body i belongs to scale i.
    for (const auto& entry : variants) {
        const Variant& v = *entry.second;
        if (CError* err = stream.writeInt32(v.maskSize)) return QEL_PASS(err);
        if (CError* err = stream.writeDouble(v.centreOffset)) return QEL_PASS(err);
        if (CError* err = stream.writeInt32(v.masks.length())) return QEL_PASS(err);
        if (CError* err = stream.write(v.masks.data(), v.masks.length())) return QEL_PASS(err);
    }
    return nullptr;
}

}  // namespace qel
