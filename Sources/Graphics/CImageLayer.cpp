// CImageLayer: reading the nearest scale variant, writing the variant map, and the run-length encoder.
#include "Sources/Graphics/CImageLayer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/Core/CInputStream.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Graphics/CResourceScale.h"

namespace qel {

namespace {

// Loads, checks, saves and builds the run-length pixel block of an image layer. Reading picks the
// variant nearest the resource scale, borrows its block from stream memory or copies it, and
// validates it before the layer takes over the geometry. Encoding builds a block in the same
// format and stores it either as the layer's current block or as an entry of the variant map.
// Writing uses that map alone, so a block that was only read or encoded as current is not saved.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Stores the low byte first whatever the host order, matching readU32, and needs no alignment. Row
// offsets start at byte 2 of a block, so they are not aligned to 4.
void putU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The field order is the stored format and must stay the same as in writeGeometry.
CError* readGeometry(CInputStream& stream, CLayerGeometry& g) {
    if (CError* err = stream.readInt32(g.width)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(g.height)) return QEL_PASS(err);
    if (CError* err = stream.readDouble(g.advance)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(g.offsetX)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(g.offsetY)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(g.dataWidth)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(g.dataHeight)) return QEL_PASS(err);
    return nullptr;
}

CError* writeGeometry(COutputStream& stream, const CLayerGeometry& g) {
    if (CError* err = stream.writeInt32(g.width)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(g.height)) return QEL_PASS(err);
    if (CError* err = stream.writeDouble(g.advance)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(g.offsetX)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(g.offsetY)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(g.dataWidth)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(g.dataHeight)) return QEL_PASS(err);
    return nullptr;
}

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
double roundHalfAway(double v) { return v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v); }

}  // namespace

// A borrowed block wins over the owned one, so code that fills ownBlock_ must also null
// borrowedBlock_ for the new data to be seen.
const uint8_t* CImageLayer::block() const {
    if (borrowedBlock_ != nullptr) return borrowedBlock_;
    return ownBlock_.length() > 0 ? ownBlock_.data() : nullptr;
}

void CImageLayer::clear() {
    ownBlock_.clear();
    borrowedBlock_ = nullptr;
    borrowedLength_ = 0;
    // The cast assigns just the geometry base, so the variant map is left alone.
    static_cast<CLayerGeometry&>(*this) = CLayerGeometry();
}

// Sizes and offsets may be negative down to -kMaxExtent, but the stored pixel dimensions may not.
// Comparing against both bounds avoids negating INT32_MIN, which would overflow.
bool CImageLayer::geometryFits(const CLayerGeometry& g) {
    const auto within = [](int32_t v) { return v >= -kMaxExtent && v <= kMaxExtent; };
    return within(g.width) && within(g.height) && within(g.offsetX) && within(g.offsetY) &&
           g.dataWidth >= 0 && g.dataWidth <= kMaxExtent && g.dataHeight >= 0 &&
           g.dataHeight <= kMaxExtent && std::isfinite(g.advance) &&
           std::fabs(g.advance) <= kMaxExtent;
}

// Walks each row's runs to prove that a decoder stays inside the block. A block is a 16-bit row
// count, one 32-bit offset per row counted from the block's start, then the runs. A row's runs
// must add up to exactly dataWidth pixels.
bool CImageLayer::validateBlock(const uint8_t* b, int32_t length, int32_t d, int32_t dataWidth,
                                int32_t dataHeight) {
    if (b == nullptr || length < 2 || dataWidth < 0 || dataHeight < 0 || dataHeight > 65535)
        return false;
    if (d != 1 && d != 2 && d != 4) return false;
    const int64_t rows = static_cast<int64_t>(b[0]) | static_cast<int64_t>(b[1]) << 8;
    // The table must fit before any offset is read: 3 rows need 2 + 12 = 14 bytes.
    if (rows != dataHeight || 2 + 4 * rows > length) return false;
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t offset = readU32(b + 2 + 4 * r);
        // Offset 0 marks a row without any run data, which encode uses for fully transparent rows.
        if (offset == 0) continue;
        if (offset >= length) return false;
        int64_t pos = offset;
        int64_t covered = 0;
        // Runs of length 0 are accepted. The loop still ends, because each header moves pos
        // forward by at least one byte towards length.
        while (covered < dataWidth) {
            if (pos >= length) return false;
            uint32_t v = b[pos];
            // Bits 0 and 1 hold the kind, bit 2 says that a second header byte follows, and the
            // rest is the run length. Bytes 0x45 0x01 give v = 0x145: kind 1, run 40.
            if (v & 4) {
                if (pos + 1 >= length) return false;
                v |= static_cast<uint32_t>(b[pos + 1]) << 8;
                pos += 2;
            } else {
                pos += 1;
            }
            const uint32_t kind = v & 3;
            const int64_t run = v >> 3;
            if (kind == 3) return false;
            // Kind 1 stores d bytes per pixel, alpha included. Kind 2 is opaque and leaves the
            // alpha out, so 5 pixels at d = 4 take 15 bytes, and at d = 1 none. Kind 0 has no
            // payload.
            const int64_t payload = kind == 1 ? run * d : kind == 2 ? run * (d - 1) : 0;
            if (pos + payload > length) return false;
            pos += payload;
            covered += run;
            if (covered > dataWidth) return false;
        }
    }
    return true;
}

int32_t CImageLayer::scanFillRampPosition(const uint8_t* b, int32_t length) {
    if (b == nullptr || length < 2) return 255;
    const int32_t rows = b[0] | b[1] << 8;
    if (rows == 0) return 255;
    if (length < 6) return 128;
    const int64_t start = readU32(b + 2);
    for (int64_t k = 0; k < 10; ++k) {
        const int64_t i = start + 2 * k;
        // The value returned below lies two bytes after the tested one, so that farther index is
        // the one to be bounded.
        if (i + 2 >= length) break;  // the scan stays inside the block
        const int32_t kind = b[i] & 3;
        if (kind == 1 || kind == 2) return b[i + 2];
    }
    return 128;
}

CError* CImageLayer::read(CInputStream& stream) {
    // Drops the old block and geometry before anything is read, so a failed read does not leave
    // the previous picture behind.
    clear();
    int32_t count = 0;
    if (CError* err = stream.readInt32(colorIndex)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(bytesPerPixel)) return QEL_PASS(err);
    if (CError* err = stream.readInt32(count)) return QEL_PASS(err);
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) {
        return QEL_ERROR("@qelstr_CImageLayer_read_BadFormat Invalid bytes per pixel %1.",
                         bytesPerPixel);
    }
    // The unsigned comparison refuses negative counts too, and bounds the writes into scales.
    if (static_cast<uint32_t>(count) > kMaxVariants) {
        return QEL_ERROR("@qelstr_CImageLayer_read_BadVariants Invalid variant count %1.",
                         static_cast<uint32_t>(count));
    }
    double scales[kMaxVariants];
    for (int32_t i = 0; i < count; ++i) {
        if (CError* err = stream.readDouble(scales[i])) return QEL_PASS(err);
    }
    const int32_t chosen = nearestVariant(scales, count, resourceScale());
    for (int32_t i = 0; i < count; ++i) {
        CLayerGeometry g;
        if (CError* err = readGeometry(stream, g)) return QEL_PASS(err);
        if (i != chosen) {
            if (CError* err = skipBlock(stream)) return QEL_PASS(err);
            continue;
        }
        // Only the chosen variant is checked; the geometry of the others is read just to get past
        // it.
        if (!geometryFits(g)) {
            return QEL_ERROR("@qelstr_CImageLayer_read_BadGeometry Invalid layer geometry "
                             "(%1 x %2 pixels at %3, %4).",
                             g.dataWidth, g.dataHeight, g.offsetX, g.offsetY);
        }
        // Must come before skipBlock, while the stream still stands at the block's length field.
        // The pixels begin 4 bytes later.
        const uint8_t* data = stream.getData();
        const uint8_t* blockStart = nullptr;
        int32_t blockBytes = 0;
        if (data != nullptr) {
            uint32_t length = 0;
            if (CError* err = skipBlock(stream, &length)) return QEL_PASS(err);
            blockStart = data + 4;
            // The cast cannot go negative, because skipBlock refuses lengths above the int32_t
            // range.
            blockBytes = static_cast<int32_t>(length);
        } else {
            if (CError* err = readDataBlock(stream, ownBlock_)) return QEL_PASS(err);
            blockStart = ownBlock_.data();
            blockBytes = ownBlock_.length();
        }
        if (!validateBlock(blockStart, blockBytes, bytesPerPixel, g.dataWidth, g.dataHeight)) {
            ownBlock_.clear();
            return QEL_ERROR("@qelstr_CImageLayer_read_BadBlock Damaged pixel block "
                             "(%1 bytes, %2 x %3 pixels).",
                             blockBytes, g.dataWidth, g.dataHeight);
        }
        // The borrowed pointer is set after validation, so block() does not hand out data that was
        // refused. The bytes must stay alive as long as the layer uses them.
        if (data != nullptr) {
            borrowedBlock_ = blockStart;
            borrowedLength_ = blockBytes;
        }
        static_cast<CLayerGeometry&>(*this) = g;
    }
    if (block() != nullptr) fillRampPosition = scanFillRampPosition(block(), blockLength());
    return nullptr;
}

CError* CImageLayer::write(COutputStream& stream) const {
    if (CError* err = stream.writeInt32(colorIndex)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(bytesPerPixel)) return QEL_PASS(err);
    if (CError* err = stream.writeInt32(static_cast<int32_t>(variants_.size()))) return QEL_PASS(err);
    for (const auto& entry : variants_) {
        if (CError* err = stream.writeDouble(entry.first)) return QEL_PASS(err);
    }
    // Bodies follow the map's order, like the scales before them, which is how a reader pairs the
    // two lists.
    for (const auto& entry : variants_) {
        const Variant& v = *entry.second;
        if (CError* err = writeGeometry(stream, v)) return QEL_PASS(err);
        if (CError* err = stream.writeInt32(v.block.length())) return QEL_PASS(err);
        if (CError* err = stream.write(v.block.data(), v.block.length())) return QEL_PASS(err);
    }
    return nullptr;
}

// Expects tightly packed rows of sourceBits / 8 bytes per pixel, and at most 65535 rows, as the
// count is stored in two bytes. All variants share the layer's one bytesPerPixel, so they must be
// encoded with the same newBytesPerPixel.
void CImageLayer::encode(double scale, int32_t newColorIndex, const uint8_t* pixels,
                         int32_t newDataWidth, int32_t newDataHeight, int32_t sourceBits,
                         int32_t newOffsetX, int32_t newOffsetY, int32_t widthExtra,
                         int32_t heightExtra, double newAdvance, int32_t newBytesPerPixel,
                         bool variantMode) {
    const int32_t d = newBytesPerPixel;
    const int32_t step = sourceBits / 8;
    const int32_t rows = newDataHeight;
    // Room for the row count and the offset table comes first. Run data therefore starts at byte 6
    // or later, which leaves offset 0 free to mean an empty row.
    std::vector<uint8_t> out(static_cast<size_t>(2 + 4 * rows));
    out.reserve(8192);
    out[0] = static_cast<uint8_t>(rows);
    out[1] = static_cast<uint8_t>(rows >> 8);
    std::vector<uint8_t> payload;
    payload.reserve(static_cast<size_t>(kMaxRun * d));
    int32_t current = 0;  // class of the open run; kept across rows
    int32_t run = 0;
    // Appends the open run's header and payload. As the class carries over between rows, a row
    // that starts with another class than the last one ended with gets a run of length 0 first,
    // unless the old class was 0.
    auto closeRun = [&](int32_t row) {
        if (current == 0 && run == 0) return;
        const uint32_t v = static_cast<uint32_t>(run) * 8;
        // 31 x 8 = 248 still fits a byte beside the class bits, while 32 x 8 = 256 does not. The
        // two-byte form has 13 bits for the length, so kMaxRun must not exceed 8191.
        if (run < 32) {
            out.push_back(static_cast<uint8_t>(v | static_cast<uint32_t>(current)));
        } else {
            const uint32_t two = v | 4 | static_cast<uint32_t>(current);
            out.push_back(static_cast<uint8_t>(two));
            out.push_back(static_cast<uint8_t>(two >> 8));
        }
        out.insert(out.end(), payload.begin(), payload.end());
        payload.clear();
        // A row that is one transparent run gets offset 0; the header already appended stays in
        // the block without being referred to. A row wider than kMaxRun is split and keeps its
        // offset.
        if (current == 0 && run == newDataWidth) putU32(out.data() + 2 + 4 * row, 0);
    };
    for (int32_t row = 0; row < rows; ++row) {
        // The address is taken afresh from out.data() each time, because appending runs may move
        // the buffer.
        putU32(out.data() + 2 + 4 * row, static_cast<uint32_t>(out.size()));
        run = 0;
        const uint8_t* p = pixels + static_cast<size_t>(row) * newDataWidth * step;
        for (int32_t x = 0; x < newDataWidth; ++x, p += step) {
            // Sources without 32 bits count as fully opaque.
            const int32_t alpha = sourceBits == 32 ? p[3] : 255;
            // Alpha 0 to 3 is dropped as transparent and 249 to 255 becomes fully opaque; 4 to 248
            // is stored as it is.
            const int32_t kind = alpha < 4 ? 0 : alpha > 248 ? 2 : 1;
            if (kind != current || run >= kMaxRun) {
                closeRun(row);
                current = kind;
                run = 0;
            }
            ++run;
            if (kind == 1) {
                if (d == 1) {
                    payload.push_back(static_cast<uint8_t>(alpha));
                } else if (d == 2) {
                    payload.push_back(p[0]);
                    payload.push_back(static_cast<uint8_t>(alpha));
                } else {
                    payload.insert(payload.end(), {p[0], p[1], p[2], static_cast<uint8_t>(alpha)});
                }
            } else if (kind == 2) {
                if (d == 2) {
                    payload.push_back(p[0]);
                } else if (d == 4) {
                    payload.insert(payload.end(), {p[0], p[1], p[2]});
                }
            }
        }
        closeRun(row);
    }

    colorIndex = newColorIndex;
    bytesPerPixel = d;
    CLayerGeometry g;
    g.width = newDataWidth + widthExtra;
    g.height = newDataHeight + heightExtra;
    g.advance = roundHalfAway(newAdvance);
    g.offsetX = newOffsetX;
    g.offsetY = newOffsetY;
    g.dataWidth = newDataWidth;
    g.dataHeight = newDataHeight;
    const int32_t length = static_cast<int32_t>(out.size());
    // Stores the result under its scale, replacing an earlier variant with the same key. The
    // current block and geometry stay as they were, though colorIndex and bytesPerPixel above have
    // changed for the whole layer.
    if (variantMode) {
        std::unique_ptr<Variant>& slot = variants_[scale];
        if (!slot) slot = std::make_unique<Variant>();
        slot->block.assign(out.data(), length);
        static_cast<CLayerGeometry&>(*slot) = g;
        return;
    }
    ownBlock_.assign(out.data(), length);
    // Without this, block() would go on returning the borrowed data instead of the new pixels.
    borrowedBlock_ = nullptr;
    borrowedLength_ = 0;
    static_cast<CLayerGeometry&>(*this) = g;
}

}  // namespace qel
