// skinc imageset: an image set rasterised from SVG sources with librsvg at every UI scale.
//
// The folder holds set.txt and the SVG files it names. Lines of set.txt:
//   range <name> <first id> <last id>       "-" names the default range (the empty name)
//   image <id> [margin=<px>] [origin=<x>,<y>] <file.svg>[:<colour index>] ...
// Each file is one layer of the image, drawn in list order. In a file, the grey level of a
// pixel is the palette ramp position (black 0, white 255) and its alpha the coverage. The
// image's nominal size is the SVG size less the margin on every side (shadows and glows reach
// into the margin); the layer's pixel block covers the whole SVG. The origin (unscaled pixels,
// 0,0 when absent) moves the image against its drawing position: images drawn centred on a
// point give minus half their size.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdio>

#include "Sources/Graphics/CImageSet.h"
#include "tools/skin/SkinTool.h"

namespace qel::skin {

namespace {

bool rasterise(const std::string& path, int32_t colourIndex, double margin, double originX, double originY,
               CImageLayer& layer, std::string& error) {
    GError* gerror = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &gerror);
    if (handle == nullptr) {
        error = path + ": " + (gerror ? gerror->message : "cannot load");
        if (gerror) g_error_free(gerror);
        return false;
    }
    double svgWidth = 0, svgHeight = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &svgWidth, &svgHeight) ||
        svgWidth <= 0 || svgHeight <= 0) {
        error = path + ": the SVG needs a width and a height";
        g_object_unref(handle);
        return false;
    }
    bool ok = true;
    for (double scale : kScales) {
        const int w = static_cast<int>(std::lround(svgWidth * scale));
        const int h = static_cast<int>(std::lround(svgHeight * scale));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surface);
        const RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
        if (!rsvg_handle_render_document(handle, cr, &viewport, &gerror)) {
            error = path + ": " + (gerror ? gerror->message : "cannot render");
            if (gerror) g_error_free(gerror);
            ok = false;
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        if (ok) {
            const uint8_t* data = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
            for (int y = 0; y < h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
                for (int x = 0; x < w; ++x) {
                    const uint32_t argb = row[x];  // premultiplied
                    const uint32_t a = argb >> 24;
                    const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
                    const uint32_t grey = a ? std::min<uint32_t>(255, ((r + g + b) * 255 + a * 3 / 2) / (3 * a)) : 0;
                    uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
                    p[0] = p[1] = p[2] = static_cast<uint8_t>(grey);
                    p[3] = static_cast<uint8_t>(a);
                }
            }
            const int m = static_cast<int>(std::lround(margin * scale));
            const int nominalW = static_cast<int>(std::lround((svgWidth - 2 * margin) * scale));
            const int nominalH = static_cast<int>(std::lround((svgHeight - 2 * margin) * scale));
            const int ox = static_cast<int>(std::lround(originX * scale));
            const int oy = static_cast<int>(std::lround(originY * scale));
            layer.encode(scale, colourIndex, pixels.data(), w, h, 32, ox - m, oy - m, nominalW - w,
                         nominalH - h, 0.0, 2, true);
        }
        cairo_surface_destroy(surface);
        if (!ok) break;
    }
    g_object_unref(handle);
    return ok;
}

}  // namespace

int buildImageSet(const std::string& folder, const std::string& output) {
    const std::string source = folder + "/set.txt";
    std::vector<SourceLine> lines;
    std::string error;
    if (!readSource(source, lines)) return 1;
    CImageSet set;
    for (const SourceLine& line : lines) {
        const auto& w = line.words;
        double first = 0, last = 0, id = 0;
        if (w.size() == 4 && w[0] == "range" && parseNumber(w[2], first) && parseNumber(w[3], last)) {
            CString name;
            if (w[1] != "-") name.setUtf8(w[1].c_str());
            CImageSet::Range& range = set.addRange(name);
            range.first = static_cast<int32_t>(first);
            range.last = static_cast<int32_t>(last);
            continue;
        }
        if (w.size() >= 3 && w[0] == "image" && parseNumber(w[1], id) && id >= 0 && id <= 65535) {
            size_t i = 2;
            double margin = 0;
            if (w[i].rfind("margin=", 0) == 0) {
                if (!parseNumber(w[i].substr(7), margin) || margin < 0) {
                    std::fprintf(stderr, "%s:%d: error: bad margin\n", source.c_str(), line.number);
                    return 1;
                }
                ++i;
            }
            double originX = 0;
            double originY = 0;
            if (i < w.size() && w[i].rfind("origin=", 0) == 0) {
                const std::string pair = w[i].substr(7);
                const size_t comma = pair.find(',');
                if (comma == std::string::npos || !parseNumber(pair.substr(0, comma), originX) ||
                    !parseNumber(pair.substr(comma + 1), originY)) {
                    std::fprintf(stderr, "%s:%d: error: bad origin\n", source.c_str(), line.number);
                    return 1;
                }
                ++i;
            }
            auto image = std::make_unique<CImage>();
            for (; i < w.size(); ++i) {
                std::string file = w[i];
                double colour = 0;
                const size_t colon = file.rfind(':');
                if (colon != std::string::npos) {
                    if (!parseNumber(file.substr(colon + 1), colour)) {
                        std::fprintf(stderr, "%s:%d: error: bad colour index\n", source.c_str(), line.number);
                        return 1;
                    }
                    file.resize(colon);
                }
                image->layers.push_back(std::make_unique<CImageLayer>());
                if (!rasterise(folder + "/" + file, static_cast<int32_t>(colour), margin, originX, originY,
                               *image->layers.back(), error)) {
                    std::fprintf(stderr, "%s:%d: error: %s\n", source.c_str(), line.number, error.c_str());
                    return 1;
                }
            }
            if (image->layers.empty()) {
                std::fprintf(stderr, "%s:%d: error: an image needs a layer\n", source.c_str(), line.number);
                return 1;
            }
            const size_t index = static_cast<size_t>(id);
            if (index >= set.images.size()) set.images.resize(index + 1);
            set.images[index] = std::move(image);
            continue;
        }
        std::fprintf(stderr, "%s:%d: error: expected 'range <name> <first> <last>' or "
                     "'image <id> [margin=<px>] [origin=<x>,<y>] <file.svg>[:<colour>] ...'\n",
                     source.c_str(), line.number);
        return 1;
    }
    return writeBody(set, output);
}

}  // namespace qel::skin
