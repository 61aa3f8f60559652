// Compares two renders of the same signal through the plug-in, WAV files of the same length and
// channel count: passes when the RMS of their difference over all samples stays below
// -120 dBFS. Prints the level either way.
//   test_render_match REFERENCE.wav RENDER.wav
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/vsthost/AudioFile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: test_render_match REFERENCE.wav RENDER.wav\n");
        return 2;
    }
    std::string error;
    auto reference = vsthost::AudioFileReader::open(argv[1], error);
    auto render = reference ? vsthost::AudioFileReader::open(argv[2], error) : nullptr;
    if (!render) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (reference->channels() != render->channels() || reference->frames() != render->frames() ||
        reference->frames() == 0) {
        std::fprintf(stderr, "the renders differ in shape: %d channels, %lld frames against %d, %lld\n",
                     reference->channels(), static_cast<long long>(reference->frames()),
                     render->channels(), static_cast<long long>(render->frames()));
        return 1;
    }
    constexpr int64_t kBlock = 4096;
    const size_t samples = static_cast<size_t>(kBlock * reference->channels());
    std::vector<double> a(samples), b(samples);
    double sumSquares = 0.0;
    int64_t count = 0;
    for (;;) {
        const int64_t got = reference->read(a.data(), kBlock);
        if (got <= 0 || render->read(b.data(), got) != got) break;
        for (size_t i = 0; i < static_cast<size_t>(got * reference->channels()); ++i) {
            const double d = a[i] - b[i];
            sumSquares += d * d;
        }
        count += got * reference->channels();
    }
    if (count != reference->frames() * reference->channels()) {
        std::fprintf(stderr, "the renders could not be read to their end\n");
        return 1;
    }
    const double rms = std::sqrt(sumSquares / static_cast<double>(count));
    const double db = rms > 0.0 ? 20.0 * std::log10(rms) : -999.0;
    std::printf("RMS of the difference: %.1f dBFS over %lld samples\n", db,
                static_cast<long long>(count));
    // A difference that is not a number (a NaN in either render) fails as well.
    return db < -120.0 ? 0 : 1;
}
