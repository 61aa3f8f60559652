// skinc brushes: the brush set from its geometry, masks by supersampled disc area.
//
// Source lines:
//   sub-pixel-bits <b>      2^b x 2^b centre offsets per brush variant
//   supersampling <s>       s x s samples per mask pixel
//   brush <nominal size>    one brush; variants for every stored UI scale
// A variant at scale k has the radius r = size / 2 x k, the centre offset c = r + 0.5 and the
// mask size n = ceil(2 c) + 1.
#include <cmath>
#include <cstdio>

#include "Sources/Graphics/CBrushSet.h"
#include "tools/skin/SkinTool.h"

namespace qel::skin {

namespace {

void addVariant(CBrush& brush, double scale, int samples) {
    const int bits = brush.subPixelBits;
    const int phases = 1 << bits;
    const double radius = brush.nominalSize / 2 * scale;
    const double centre = radius + 0.5;
    const int n = static_cast<int>(std::ceil(2 * centre)) + 1;
    auto variant = std::make_unique<CBrush::Variant>();
    variant->maskSize = n;
    variant->centreOffset = centre;
    uint8_t* out = variant->masks.allocate(phases * phases * n * n);
    const double r2 = radius * radius;
    for (int sy = 0; sy < phases; ++sy) {
        for (int sx = 0; sx < phases; ++sx) {
            const double cx = centre + static_cast<double>(sx) / phases;
            const double cy = centre + static_cast<double>(sy) / phases;
            for (int y = 0; y < n; ++y) {
                for (int x = 0; x < n; ++x) {
                    int inside = 0;
                    for (int j = 0; j < samples; ++j) {
                        const double dy = y + (j + 0.5) / samples - cy;
                        for (int i = 0; i < samples; ++i) {
                            const double dx = x + (i + 0.5) / samples - cx;
                            inside += dx * dx + dy * dy < r2 ? 1 : 0;
                        }
                    }
                    *out++ = static_cast<uint8_t>(
                        std::lround(255.0 * inside / (static_cast<double>(samples) * samples)));
                }
            }
        }
    }
    brush.variants[scale] = std::move(variant);
}

}  // namespace

int buildBrushes(const std::string& source, const std::string& output) {
    std::vector<SourceLine> lines;
    if (!readSource(source, lines)) return 1;
    double bits = 4;
    double samples = 16;
    CBrushSet set;
    for (const SourceLine& line : lines) {
        double value = 0;
        const bool ok = line.words.size() == 2 && parseNumber(line.words[1], value);
        if (ok && line.words[0] == "sub-pixel-bits" && value >= 0 && value <= CBrush::kMaxBits) {
            bits = value;
        } else if (ok && line.words[0] == "supersampling" && value >= 1 && value <= 64) {
            samples = value;
        } else if (ok && line.words[0] == "brush" && value >= 0 && value <= 64) {
            auto brush = std::make_unique<CBrush>();
            brush->nominalSize = value;
            brush->subPixelBits = static_cast<int32_t>(bits);
            for (double scale : kScales) addVariant(*brush, scale, static_cast<int>(samples));
            set.brushes.push_back(std::move(brush));
        } else {
            std::fprintf(stderr, "%s:%d: error: expected 'sub-pixel-bits', 'supersampling' or "
                         "'brush' with one number\n", source.c_str(), line.number);
            return 1;
        }
    }
    return writeBody(set, output);
}

}  // namespace qel::skin
