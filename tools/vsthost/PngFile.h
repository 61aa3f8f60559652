// PNG files of window images (the editor screenshot).
#pragma once

#include <string>

#include "tools/vsthost/EditorHost.h"

namespace vsthost {

// Writes `image` as an 8-bit RGB PNG; false with `error` set when the file cannot be written.
bool writePng(const std::string& path, const RgbImage& image, std::string& error);

// Reads an 8-bit RGB rendition of any PNG; false with `error` set when it cannot be read.
bool readPng(const std::string& path, RgbImage& image, std::string& error);

}  // namespace vsthost
