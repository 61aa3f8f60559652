// Raster primitives against plain scalar loops doing the same blends: cross-fade of a 128 x 128
// tile, a run-length image drawn at half opacity, and a line of glyph masks. Items = pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Sources/Core/CError.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/Core/CString.h"
#include "Sources/Graphics/CBrushSet.h"
#include "Sources/Graphics/CColor.h"
#include "Sources/Graphics/CFont.h"
#include "Sources/Graphics/CPalette.h"
#include "Sources/Graphics/CImageLayer.h"
#include "Sources/Graphics/CLinearBitmap.h"
#include "kSkinResources.h"

namespace {

// Times drawing calls on a bitmap in pairs: each _Ours function uses the library's bitmap, and its
// _Reference runs a hand-written loop over plain byte vectors. Seeded noise supplies pixels and
// masks, so runs repeat exactly, and both sides of the image and text pairs build their sources
// from the same seeds. Buffers are filled before the timed loop and never reset inside it, so each
// pass blends onto the result of the last. SkinLoad stands apart and times loading of the embedded
// resources.
constexpr int kTile = 128;

// Linear congruential step modulo 2^32, where unsigned wrap-around is intended. The low bits of
// such a generator repeat after very short periods, so the top 24 bits are returned. Seed 1
// becomes 1015568748 and yields 3967065, whose low byte is 89.
uint32_t nextRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

void fillNoise(qel::CLinearBitmap& b, uint32_t seed) {
    for (int i = 0; i < b.stride * b.height; ++i) b.pixels[i] = static_cast<uint8_t>(nextRandom(seed));
}

qel::CColor greyColour() {
    uint8_t ramp[768];
    // The ramp is planar, 256 bytes per channel. All three planes hold the same identity values,
    // so position p gives grey level p whatever the channel order.
    for (int p = 0; p < 256; ++p) ramp[p] = ramp[256 + p] = ramp[512 + p] = static_cast<uint8_t>(p);
    qel::CColor c;
    c.setOwnedRamp(ramp);
    return c;
}

// Source pixels (B = ramp position, A = alpha) with runs of each alpha class.
std::vector<uint8_t> imagePixels(int w, int h, uint32_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    int kind = 0, left = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        // The pixel that draws a new run belongs to it, so a run lasts left + 1 pixels, 1 to 24.
        // With left = 2, this pixel and the next two share the kind.
        if (left-- <= 0) {
            kind = static_cast<int>(nextRandom(seed) % 3);
            left = static_cast<int>(nextRandom(seed) % 24);
        }
        px[i] = static_cast<uint8_t>(nextRandom(seed));
        // Kind 1 gives alpha 4 to 247, which stays inside the blended range of the reference
        // loops: they skip below 4 and treat above 248 as opaque. Widening this range would mix
        // the classes.
        px[i + 3] = kind == 0 ? 0 : kind == 2 ? 255 : static_cast<uint8_t>(4 + nextRandom(seed) % 244);
    }
    return px;
}

void Blend_Ours(benchmark::State& state) {
    qel::CLinearBitmap a, b;
    (void)a.resize(kTile, kTile);
    (void)b.resize(kTile, kTile);
    fillNoise(a, 1);
    fillNoise(b, 2);
    for (auto _ : state) {
        // Repeated blending pulls a towards b, so after some passes the pixels hardly change while
        // the work per pass stays the same.
        a.blendRect(b, 0.3, {0, 0, kTile, kTile});
        benchmark::DoNotOptimize(a.pixels);
    }
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}

void Blend_Reference(benchmark::State& state) {
    std::vector<uint8_t> a(kTile * kTile * 4), b(a.size());
    uint32_t seed = 3;
    for (auto& v : a) v = static_cast<uint8_t>(nextRandom(seed));
    for (auto& v : b) v = static_cast<uint8_t>(nextRandom(seed));
    double weight = 0.3;  // a run-time weight, as the primitive receives it
    benchmark::DoNotOptimize(weight);
    // 16.16 fixed point: 0.3 becomes 19661.
    const int64_t w = std::llround(weight * 65536);
    for (auto _ : state) {
        for (size_t i = 0; i < a.size(); ++i) {
            const int64_t old = a[i];
            // Adding 32768 rounds to nearest before the shift. For old = 100 and b = 200 the sum
            // is 8552468, which shifts down to 130. A byte stops moving once it is within 1 of its
            // target.
            a[i] = static_cast<uint8_t>((old * 65536 + w * (b[i] - old) + 32768) >> 16);
        }
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}

void DrawImage_Ours(benchmark::State& state) {
    const auto px = imagePixels(kTile, kTile, 4);
    qel::CImageLayer layer;
    // Encoding happens once, outside the timed loop, so only drawing is measured.
    layer.encode(1.0, 0, px.data(), kTile, kTile, 32, 0, 0, 0, 0, 0, 2, false);
    const qel::CColor c = greyColour();
    qel::CLinearBitmap bmp;
    (void)bmp.resize(kTile, kTile);
    fillNoise(bmp, 5);
    for (auto _ : state) {
        bmp.drawImage(layer, 0, 0, {0, 0, kTile, kTile}, &c, 0.5, false);
        benchmark::DoNotOptimize(bmp.pixels);
    }
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}

// The same blend from an expanded (not run-length coded) image: C x a (s = 23) for blended,
// C (s = 15) for opaque pixels, through the ramp.
void DrawImage_Reference(benchmark::State& state) {
    const auto px = imagePixels(kTile, kTile, 4);
    const qel::CColor c = greyColour();
    std::vector<uint8_t> dst(kTile * kTile * 4);
    uint32_t seed = 5;
    for (auto& v : dst) v = static_cast<uint8_t>(nextRandom(seed));
    // Half opacity with 15 fractional bits: 0.5 * 32768.
    const int64_t C = 16384;
    for (auto _ : state) {
        for (int i = 0; i < kTile * kTile; ++i) {
            const uint8_t a = px[static_cast<size_t>(i) * 4 + 3];
            if (a < 4) continue;
            const int p = px[static_cast<size_t>(i) * 4];
            const int64_t w = a > 248 ? C : C * a;
            // The blended weight carries 8 more bits from alpha, hence 23 instead of 15. With d =
            // 100 and src = 200, an opaque pixel gives 150 and alpha 128 gives 125.
            const int s = a > 248 ? 15 : 23;
            uint8_t* d = &dst[static_cast<size_t>(i) * 4];
            const int src[3] = {c.blue(p), c.green(p), c.red(p)};
            for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(d[k] + (((src[k] - d[k]) * w) >> s));
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kTile * kTile);
}

// Sixteen glyphs of 8 pixels fill the 128-pixel tile width exactly; more or wider glyphs would run
// past the row in Text_Reference, which does no clipping.
constexpr int kGlyphW = 8, kGlyphH = 12, kGlyphs = 16;

void Text_Ours(benchmark::State& state) {
    std::vector<qel::CImageLayer> glyphs(kGlyphs);
    for (int g = 0; g < kGlyphs; ++g) {
        const auto px = imagePixels(kGlyphW, kGlyphH, 10 + static_cast<uint32_t>(g));
        glyphs[static_cast<size_t>(g)].encode(1.0, 0, px.data(), kGlyphW, kGlyphH, 32, 0, -kGlyphH, 0, 0, kGlyphW, 1, false);
    }
    const qel::CColor c = greyColour();
    qel::CLinearBitmap bmp;
    (void)bmp.resize(kTile, kTile);
    fillNoise(bmp, 6);
    for (auto _ : state) {
        for (int g = 0; g < kGlyphs; ++g)
            bmp.drawImage(glyphs[static_cast<size_t>(g)], g * kGlyphW, 20, {0, 0, kTile, kTile}, &c, 1.0, false);
        benchmark::DoNotOptimize(bmp.pixels);
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs * kGlyphW * kGlyphH);
}

void Text_Reference(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> masks;
    for (int g = 0; g < kGlyphs; ++g) masks.push_back(imagePixels(kGlyphW, kGlyphH, 10 + static_cast<uint32_t>(g)));
    const qel::CColor c = greyColour();
    std::vector<uint8_t> dst(kTile * kTile * 4);
    uint32_t seed = 6;
    for (auto& v : dst) v = static_cast<uint8_t>(nextRandom(seed));
    // Glyph pixels take one colour, the top of the ramp, so only the mask's alpha is read below.
    const int src[3] = {c.blue(255), c.green(255), c.red(255)};
    for (auto _ : state) {
        for (int g = 0; g < kGlyphs; ++g) {
            const std::vector<uint8_t>& m = masks[static_cast<size_t>(g)];
            for (int y = 0; y < kGlyphH; ++y)
                for (int x = 0; x < kGlyphW; ++x) {
                    const uint8_t a = m[(static_cast<size_t>(y) * kGlyphW + x) * 4 + 3];
                    if (a < 4) continue;
                    // Row 8 is the drawing row 20 of Text_Ours less kGlyphH; change them together.
                    uint8_t* d = &dst[(static_cast<size_t>(8 + y) * kTile + g * kGlyphW + x) * 4];
                    for (int k = 0; k < 3; ++k) {
                        // Opaque pixels are copied because the shift divides by 256: alpha 255
                        // over black would turn 255 into 254.
                        d[k] = a > 248 ? static_cast<uint8_t>(src[k])
                                       : static_cast<uint8_t>(d[k] + (((src[k] - d[k]) * a) >> 8));
                    }
                }
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs * kGlyphW * kGlyphH);
}

// Start-up cost of the skin: every embedded body loaded once, as the shared tree's resource
// objects do (bodies stay in place; each is checked while read). Reported per whole skin.
void SkinLoad(benchmark::State& state) {
    qel::CResourceReader::setResourceTable(qel::kSkinResources);
    // The map is filled from the table just set, and must be in place before the loads below look
    // bodies up by name.
    qel::CResourceReader::fillResourceMap();
    for (auto _ : state) {
        // A row with a null blob ends the table.
        for (const qel::CResourceEntry* row = qel::kSkinResources; row->blob != nullptr; ++row) {
            const std::string name = row->name;
            std::unique_ptr<qel::CDataSet> set;
            // The suffix picks the class that parses the body; a name with none of the three
            // suffixes is loaded as an image set. Each object is destroyed at the end of its row,
            // so that cost is timed too.
            if (name.ends_with(".fnt")) set = std::make_unique<qel::CFont>();
            else if (name.ends_with(".pal")) set = std::make_unique<qel::CPalette>();
            else if (name.ends_with(".bs")) set = std::make_unique<qel::CBrushSet>();
            else set = std::make_unique<qel::CImageSet>();
            if (qel::CError* err = set->loadFromResource(qel::CString(row->name))) {
                qel::CError::destroy(err);
                state.SkipWithError("a skin body failed to load");
                return;
            }
            benchmark::DoNotOptimize(set.get());
        }
    }
    qel::CResourceReader::freeResourceMap();
}

}  // namespace

// One iteration covers the whole skin, hence milliseconds.
BENCHMARK(SkinLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(Blend_Ours);
BENCHMARK(Blend_Reference);
BENCHMARK(DrawImage_Ours);
BENCHMARK(DrawImage_Reference);
BENCHMARK(Text_Ours);
BENCHMARK(Text_Reference);
