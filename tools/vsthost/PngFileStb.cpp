// PNG files of window images (the editor screenshot), with the stb image libraries: the
// Windows build's, which has no libpng (PngFile.cpp is the Linux one).
#include "tools/vsthost/PngFile.h"

#include <cstdio>
#include <cstdlib>

// The implementations live in this file alone (the headers come in as system headers).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <fstream>
#include <iterator>

namespace vsthost {

namespace {

// Encodes and decodes PNG images in memory with stb and leaves file access to C++ streams, as both
// stb headers are built without stdio. Writing collects the encoded bytes in a string through this
// callback and then puts them on disk; reading loads the whole file and decodes it from memory.
// The callback gets its target string as the context pointer and appends, so the data may arrive
// in several pieces.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::string*>(context);
    out->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

bool writePng(const std::string& path, const RgbImage& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        error = "no image to write";
        return false;
    }
    std::string bytes;
    if (stbi_write_png_to_func(&appendBytes, &bytes, image.width, image.height, 3, image.rgb.data(),
                               image.width * 3) == 0) {
        error = "cannot encode '" + path + "'";
        return false;
    }
    // Opened only after encoding has succeeded, so a failed encode leaves an existing file
    // untouched.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check below also catches a write that fails only
    // at the end.
    file.close();
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbImage& image, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and do not set eofbit, so a file that failed to open
    // shows up here as failbit without eofbit.
    if (!file.good() && !file.eof()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // The final 3 asks for RGB whatever the file holds; `channels` receives the file's own count,
    // so the size below is computed with 3.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &width, &height,
                                            &channels, 3);
    if (pixels == nullptr) {
        error = "cannot read '" + path + "': " + stbi_failure_reason();
        return false;
    }
    image.width = width;
    image.height = height;
    image.rgb.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    stbi_image_free(pixels);
    return true;
}

}  // namespace vsthost
