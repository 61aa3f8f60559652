// Compares two screenshots of the same editor (PNG): passes when they have the same size and no
// pixel differs by more than a small step in any channel. Prints the differences either way.
//   test_editor_match REFERENCE.png SHOT.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/vsthost/PngFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: test_editor_match REFERENCE.png SHOT.png\n");
        return 2;
    }
    std::string error;
    vsthost::RgbImage reference, shot;
    if (!vsthost::readPng(argv[1], reference, error) || !vsthost::readPng(argv[2], shot, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (reference.width != shot.width || reference.height != shot.height) {
        std::fprintf(stderr, "the pictures differ in size: %d x %d against %d x %d\n",
                     reference.width, reference.height, shot.width, shot.height);
        return 1;
    }
    constexpr int kStep = 0;
    long long differing = 0;
    int largest = 0;
    long long firstAt = -1;
    for (size_t i = 0; i < reference.rgb.size(); i += 3) {
        int step = 0;
        for (size_t c = 0; c < 3; ++c) step = std::max(step, std::abs(reference.rgb[i + c] - shot.rgb[i + c]));
        if (step > 0) {
            ++differing;
            if (firstAt < 0) firstAt = static_cast<long long>(i / 3);
        }
        largest = std::max(largest, step);
    }
    std::printf("%lld of %lld pixels differ, by at most %d", differing,
                static_cast<long long>(reference.rgb.size() / 3), largest);
    if (firstAt >= 0) {
        std::printf(" (first at %lld, %lld)", firstAt % reference.width, firstAt / reference.width);
    }
    std::printf("\n");
    return largest <= kStep ? 0 : 1;
}
