// skinc font: one bitmap font rasterised with FreeType at every stored UI scale.
//
// Source lines:
//   codepoints <first>-<last> | <code point> ...     the repertoire of every font
//   font <file> <face file> <pixel size> <ascent> <descent> <ascent trim>
// Glyphs are coverage masks (1 byte per pixel) in colour index 0 with the origin at the pen on
// the baseline; the metrics are pixel counts at scale 1.0.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>

#include "Sources/Graphics/CFont.h"
#include "tools/skin/SkinTool.h"

namespace qel::skin {

namespace {

// Words are read from index 1, since word 0 is the keyword. Values are appended to out, so several
// "codepoints" lines add up to one list. "32-126" adds 95 values and a plain "65" is a range of
// one. The numbers are decimal: parseNumber rejects "0x41" because it stops at the "x". A leading
// dash leaves an empty first part, which is rejected as well.
bool parseCodePoints(const std::vector<std::string>& words, std::vector<int>& out) {
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const size_t dash = w.find('-');
        double first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!parseNumber(w, first)) return false;
            last = first;
        } else if (!parseNumber(w.substr(0, dash), first) ||
                   !parseNumber(w.substr(dash + 1), last)) {
            return false;
        }
        // The upper bound also limits font.images in buildFont, which is indexed by code point, to
        // 65536 entries.
        if (first < 0 || last < first || last > 0xFFFF) return false;
        for (int cp = static_cast<int>(first); cp <= static_cast<int>(last); ++cp) out.push_back(cp);
    }
    return true;
}

}  // namespace

int buildFont(const std::string& source, const std::string& name, const std::string& fontDir,
              const std::string& output) {
    std::vector<SourceLine> lines;
    if (!readSource(source, lines)) return 1;
    std::vector<int> codePoints;
    // Points into lines, so lines must stay unchanged for as long as spec is used.
    const SourceLine* spec = nullptr;
    for (const SourceLine& line : lines) {
        if (line.words[0] == "codepoints") {
            if (!parseCodePoints(line.words, codePoints)) {
                std::fprintf(stderr, "%s:%d: error: bad code point list\n", source.c_str(), line.number);
                return 1;
            }
        } else if (line.words[0] == "font" && line.words.size() == 7 && line.words[1] == name) {
            // When two lines name the same font, the later one wins. A "font" line with another
            // word count is passed over here, so it surfaces below as "no valid 'font' line".
            spec = &line;
        }
    }
    double size = 0, metrics[3] = {0, 0, 0};
    // The null test must come first. The seven-word test made when spec was set is what makes
    // words[3] to words[6] valid here.
    if (spec == nullptr || !parseNumber(spec->words[3], size) || size <= 0 ||
        !parseNumber(spec->words[4], metrics[0]) || !parseNumber(spec->words[5], metrics[1]) ||
        !parseNumber(spec->words[6], metrics[2])) {
        std::fprintf(stderr, "%s: error: no valid 'font %s ...' line\n", source.c_str(), name.c_str());
        return 1;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const std::string facePath = fontDir + "/" + spec->words[2];
    // Either call may be the one that failed, so library is tested before it is released.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, facePath.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "%s: error: cannot open font face\n", facePath.c_str());
        if (library) FT_Done_FreeType(library);
        return 1;
    }
    CFont font;
    font.ascent = static_cast<int32_t>(metrics[0]);
    font.descent = static_cast<int32_t>(metrics[1]);
    font.ascentTrim = static_cast<int32_t>(metrics[2]);
    int status = 0;
    for (int cp : codePoints) {
        // Index 0 is the face's "missing glyph". FT_Load_Char would draw that placeholder without
        // reporting an error, so an absent character has to be caught here.
        if (FT_Get_Char_Index(face, static_cast<FT_ULong>(cp)) == 0) {
            std::fprintf(stderr, "%s: error: no glyph for U+%04X\n", facePath.c_str(), cp);
            status = 1;
            break;
        }
        auto image = std::make_unique<CImage>();
        image->layers.push_back(std::make_unique<CImageLayer>());
        CImageLayer& layer = *image->layers[0];
        for (double scale : kScales) {
            // FreeType takes the size in 1/64 points, and at 72 dpi a point is a pixel. Size 13 at
            // scale 1.25 is 16.25 pixels, passed as 1040. The width of 0 means "same as the
            // height".
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * scale * 64)), 72, 72);
            if (FT_Load_Char(face, static_cast<FT_ULong>(cp), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
                std::fprintf(stderr, "%s: error: cannot render U+%04X\n", facePath.c_str(), cp);
                status = 1;
                break;
            }
            // The slot belongs to the face and the next load overwrites it, so its pixels and
            // metrics are used up within this pass.
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bmp = slot->bitmap;
            const int w = static_cast<int>(bmp.width), h = static_cast<int>(bmp.rows);
            // A glyph without ink, such as a space, gives an empty vector; the layer is still
            // encoded because its advance matters.
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] = bmp.buffer[y * bmp.pitch + x];
            // Only byte 3 of each pixel, the coverage, is filled. FreeType counts bitmap_top
            // upwards from the baseline, so it is negated: a top edge 9 pixels above becomes -9.
            // The advance is in 1/64 pixels, so 576 becomes 9.0.
            layer.encode(scale, 0, pixels.data(), w, h, 32, slot->bitmap_left, -slot->bitmap_top,
                         0, 0, slot->advance.x / 64.0, 1, true);
        }
        // The break above leaves only the scale loop; this one ends the glyph loop, so an image
        // lacking a scale never enters the font.
        if (status != 0) break;
        // The table only grows, since code points may come in any order. Slots never filled stay
        // null, and a code point listed twice keeps its last image.
        if (cp >= static_cast<int>(font.images.size())) font.images.resize(static_cast<size_t>(cp) + 1);
        font.images[static_cast<size_t>(cp)] = std::move(image);
    }
    // The face goes first, because releasing the library also destroys the faces opened from it.
    // The loops break rather than return so that failures reach this point too.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return status != 0 ? status : writeBody(font, output);
}

}  // namespace qel::skin
