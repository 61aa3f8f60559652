// Helpers shared by the graphics tests: byte sinks, body builders, a reference decoder, colours.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/Core/COutputStream.h"
#include "Sources/Core/CString.h"
#include "Sources/Graphics/CBrush.h"
#include "Sources/Graphics/CColor.h"
#include "Sources/Graphics/CResourceScale.h"

namespace qel::test {

// An output stream into a byte vector.
class VectorWriter : public COutputStream {
public:
    CError* write(const void* source, int32_t count) override {
        const auto* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
};

// Little-endian body builder.
struct Body {
    std::vector<uint8_t> bytes;
    Body& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Body& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Body& f64(double v) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);
        bytes.insert(bytes.end(), b, b + 8);
        return *this;
    }
    Body& str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Body& raw(const std::vector<uint8_t>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Body& fill(size_t n, uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
};

// Sets the resource scale for one test and puts 1.0 back.
class ScopedResourceScale {
public:
    explicit ScopedResourceScale(double scale) { setResourceScale(scale); }
    ~ScopedResourceScale() { setResourceScale(1.0); }
};

// Consumes an error record: its first entry, or "" for null.
inline std::string firstEntry(CError* err) {
    if (err == nullptr) return {};
    std::string out;
    const CString& e = err->entry(0);
    for (int32_t i = 0; i < e.length(); ++i) out += static_cast<char>(e.charAt(i));
    CError::destroy(err);
    return out;
}

// A decoded pixel: class (0 transparent, 1 blended, 2 opaque) and its payload bytes.
struct DecodedPixel {
    int kind = 0;
    uint8_t b[4] = {0, 0, 0, 0};
    bool operator==(const DecodedPixel& o) const {
        return kind == o.kind && std::memcmp(b, o.b, 4) == 0;
    }
};

// Independent decoder of a pixel block (rows with offset 0 decode as transparent).
inline std::vector<DecodedPixel> decodeBlock(const uint8_t* block, int d, int w, int h) {
    std::vector<DecodedPixel> out(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r) {
        uint32_t off = 0;
        std::memcpy(&off, block + 2 + 4 * r, 4);
        if (off == 0) continue;
        const uint8_t* p = block + off;
        int x = 0;
        while (x < w) {
            uint32_t v = p[0];
            if (v & 4) {
                v |= static_cast<uint32_t>(p[1]) << 8;
                p += 2;
            } else {
                p += 1;
            }
            const int kind = static_cast<int>(v & 3);
            const int len = static_cast<int>(v >> 3);
            const int per = kind == 1 ? d : kind == 2 ? d - 1 : 0;
            for (int i = 0; i < len; ++i, ++x) {
                DecodedPixel& px = out[static_cast<size_t>(r) * w + x];
                px.kind = kind;
                for (int k = 0; k < per; ++k) px.b[k] = p[k];
                p += per;
            }
        }
    }
    return out;
}

// A colour with an owned ramp: red = p, green = 255 - p, blue = p / 2.
inline CColor testColor(double opacity = 1.0) {
    uint8_t ramp[768];
    for (int p = 0; p < 256; ++p) {
        ramp[p] = static_cast<uint8_t>(p);
        ramp[256 + p] = static_cast<uint8_t>(255 - p);
        ramp[512 + p] = static_cast<uint8_t>(p / 2);
    }
    CColor c;
    c.setOwnedRamp(ramp);
    c.opacity = opacity;
    return c;
}

// A colour whose every shade is (v, v, v).
inline CColor flatColor(uint8_t v, double opacity = 1.0) {
    uint8_t ramp[768];
    std::memset(ramp, v, sizeof ramp);
    CColor c;
    c.setOwnedRamp(ramp);
    c.opacity = opacity;
    return c;
}

// Masks of a disc of diameter `size` x scale, supersampled 8 x 8 per pixel: centre offset =
// radius + 0.5, n = ceil(2 c) + 1, 16 x 16 sub-pixel offsets.
inline void addDiscVariant(CBrush& brush, double scale) {
    const double radius = brush.nominalSize / 2 * scale;
    const double c = radius + 0.5;
    const int n = static_cast<int>(std::ceil(2 * c)) + 1;
    auto v = std::make_unique<CBrush::Variant>();
    v->maskSize = n;
    v->centreOffset = c;
    uint8_t* m = v->masks.allocate(256 * n * n);
    for (int sy = 0; sy < 16; ++sy)
        for (int sx = 0; sx < 16; ++sx)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    int inside = 0;
                    for (int j = 0; j < 8; ++j)
                        for (int i = 0; i < 8; ++i) {
                            const double px = x + (i + 0.5) / 8 - (c + sx / 16.0);
                            const double py = y + (j + 0.5) / 8 - (c + sy / 16.0);
                            inside += px * px + py * py <= radius * radius ? 1 : 0;
                        }
                    *m++ = static_cast<uint8_t>(std::lround(inside * 255.0 / 64));
                }
    brush.variants[scale] = std::move(v);
}

}  // namespace qel::test
