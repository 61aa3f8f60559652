// PNG files of window images (the editor screenshot).
#include "tools/vsthost/PngFile.h"

#include <png.h>

namespace vsthost {

// Moves tightly packed 8-bit RGB images to and from PNG files through libpng's simplified
// png_image interface. Both functions fill a png_image, leave coding and file access to the
// library, and put its message into the error text. Rows have no padding in either direction, so
// an image that was read has the layout that writing demands.
bool writePng(const std::string& path, const RgbImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        error = "no image to write";
        return false;
    }
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.width * 3,
                                nullptr) == 0) {
        error = "cannot write '" + path + "': " + png.message;
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbImage& image, std::string& error) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = "cannot read '" + path + "': " + png.message;
        return false;
    }
    // Set between the begin and finish calls, this makes libpng convert grey, palette or 16-bit
    // sources to RGB; PNG_IMAGE_SIZE below depends on it too.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int32_t>(png.width);
    image.height = static_cast<int32_t>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) == 0) {
        error = "cannot read '" + path + "': " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace vsthost
