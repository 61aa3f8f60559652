// The audio files of the command-line host: libsndfile's formats where it is built with it
// (Linux), WAV alone otherwise (Windows, where no libsndfile cross-builds here).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/vsthost/Render.h"

namespace vsthost {

class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;
    // Null with `error` set when the file cannot be read as audio.
    static std::unique_ptr<AudioFileReader> open(const std::string& path, std::string& error);
    virtual int32_t channels() const = 0;
    virtual int64_t frames() const = 0;
    virtual double sampleRate() const = 0;
    // Up to `frames` interleaved frames as doubles in [-1, 1]; how many were read.
    virtual int64_t read(double* interleaved, int64_t frames) = 0;
    virtual bool rewind() = 0;
};

class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;
    // Null with `error` set when the format or the file cannot be written. Integer samples are
    // clipped, not wrapped.
    static std::unique_ptr<AudioFileWriter> create(const std::string& path, FileFormat format,
                                                   int32_t bits, double sampleRate,
                                                   int32_t channels, std::string& error);
    // Appends interleaved frames; false with `error` set when they could not be written.
    virtual bool write(const double* interleaved, int64_t frames, std::string& error) = 0;
    // Finishes the file (header sizes); false when that failed.
    virtual bool close() = 0;
};

}  // namespace vsthost
