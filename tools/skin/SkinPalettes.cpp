// skinc palette: a palette body from its readable source.
//
// Source lines (colours as #RRGGBB; a ramp runs linearly from its dark end at ramp position 0
// to its light end at 255):
//   colour <name> <opacity> <dark> <light>
//   series <name> <count> <opacity> <dark first> <light first> <dark last> <light last>
// A series adds the colours "<name>|0" .. "<name>|<count - 1>", whose ends move linearly from
// the first pair to the last.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Sources/Graphics/CPalette.h"
#include "tools/skin/SkinTool.h"

namespace qel::skin {

namespace {

// Channels run from 0 to 255 but stay fractional, so a series colour mixed twice is rounded just
// once, in makeColour.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Accepts exactly "#" and six hex digits of either case; out is left untouched on failure.
bool parseRgb(const std::string& word, Rgb& out) {
    if (word.size() != 7 || word[0] != '#') return false;
    unsigned value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = word[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // "#FF8000" arrives as 0xFF8000 and splits into 255, 128 and 0.
    out = {static_cast<double>(value >> 16), static_cast<double>((value >> 8) & 255),
           static_cast<double>(value & 255)};
    return true;
}

// t is not clamped. Callers keep it within 0 to 1, which keeps the result between the two ends and
// lets makeColour store it in a byte.
Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The ramp is planar: 256 reds, then 256 greens, then 256 blues. With a red of 32 at the dark end
// and 224 at the light end, position 51 has t = 0.2 and gives 70.4, stored as 70.
std::unique_ptr<CColor> makeColour(double opacity, const Rgb& dark, const Rgb& light) {
    uint8_t ramp[CColor::kRampBytes];
    for (int p = 0; p < 256; ++p) {
        const Rgb c = mix(dark, light, p / 255.0);
        ramp[p] = static_cast<uint8_t>(std::lround(c.r));
        ramp[256 + p] = static_cast<uint8_t>(std::lround(c.g));
        ramp[512 + p] = static_cast<uint8_t>(std::lround(c.b));
    }
    auto colour = std::make_unique<CColor>();
    colour->setOwnedRamp(ramp);
    colour->opacity = opacity;
    return colour;
}

CString text(const std::string& s) {
    CString out;
    out.setUtf8(s.c_str());
    return out;
}

}  // namespace

int buildPalette(const std::string& source, const std::string& output) {
    std::vector<SourceLine> lines;
    if (!readSource(source, lines)) return 1;
    CPalette palette;
    for (const SourceLine& line : lines) {
        const auto& w = line.words;
        double opacity = 0, count = 0;
        Rgb d0, l0, d1, l1;
        // The keyword and word count pick the branch, and the values are parsed inside the
        // conditions. A line with one bad value therefore falls through to the shared error below.
        if (w.size() == 5 && w[0] == "colour" && parseNumber(w[2], opacity) &&
            parseRgb(w[3], d0) && parseRgb(w[4], l0) && opacity >= 0 && opacity <= 1) {
            // A name used again replaces the earlier colour. Series members live in the same map,
            // under their "<name>|<index>" keys.
            palette.colors[text(w[1])] = makeColour(opacity, d0, l0);
        } else if (w.size() == 8 && w[0] == "series" && parseNumber(w[2], count) &&
                   count >= 1 && count <= 4096 && parseNumber(w[3], opacity) &&
                   parseRgb(w[4], d0) && parseRgb(w[5], l0) && parseRgb(w[6], d1) &&
                   parseRgb(w[7], l1)) {
            // A fractional count is cut down, so 2.5 makes two members.
            const int members = static_cast<int>(count);
            for (int i = 0; i < members; ++i) {
                // Dividing by members - 1 puts the last member exactly on the last pair: three
                // members get t = 0, 0.5 and 1. A single member would divide by zero, so it takes
                // the first pair.
                const double t = members > 1 ? static_cast<double>(i) / (members - 1) : 0.0;
                palette.colors[text(w[1] + "|" + std::to_string(i))] =
                    makeColour(opacity, mix(d0, d1, t), mix(l0, l1, t));
            }
            // The count is stored under the bare series name, without the "|<index>" part its
            // colours carry.
            palette.series[text(w[1])] = members;
        } else {
            std::fprintf(stderr, "%s:%d: error: expected 'colour <name> <opacity> #dark #light' "
                         "or 'series <name> <count> <opacity> #dark #light #dark #light'\n",
                         source.c_str(), line.number);
            return 1;
        }
    }
    // Checked after the loop, so the line may stand anywhere in the source. Only a "colour" line
    // can supply it, as series keys always end in "|<index>".
    if (palette.colors.find(CString("Default")) == palette.colors.end()) {
        std::fprintf(stderr, "%s: error: no colour 'Default'\n", source.c_str());
        return 1;
    }
    return writeBody(palette, output);
}

}  // namespace qel::skin
