// The host's audio files through libsndfile: WAV, FLAC and AIFF.
#include <sndfile.h>

#include <cmath>

#include "tools/vsthost/AudioFile.h"

namespace vsthost {

namespace {

// Implements the audio reader and writer interfaces on libsndfile. The two factory functions open
// a handle and pass it to a reader or writer object, which owns it from then on and closes it at
// the latest in its destructor. Samples cross the interface as interleaved doubles, with lengths
// counted in frames. This helper picks the container and sample type for new files; 0 signals an
// unsupported combination, with `error` set.
int sndfileFormat(FileFormat format, int32_t bits, std::string& error) {
    const int major = format == FileFormat::Wav    ? SF_FORMAT_WAV
                      : format == FileFormat::Flac ? SF_FORMAT_FLAC
                                                   : SF_FORMAT_AIFF;
    if (bits == 0) bits = format == FileFormat::Flac ? 24 : 32;
    switch (bits) {
    case 16:
        return major | SF_FORMAT_PCM_16;
    case 24:
        return major | SF_FORMAT_PCM_24;
    case 32:
        // FLAC has no floating-point samples, so this falls out to the error below.
        if (format == FileFormat::Flac) break;
        return major | SF_FORMAT_FLOAT;
    default:
        break;
    }
    error = format == FileFormat::Flac ? "FLAC files hold 16 or 24 bits"
                                       : "output bits must be 16, 24 or 32 (float)";
    return 0;
}

class SndFileReader final : public AudioFileReader {
public:
    SndFileReader(SNDFILE* file, const SF_INFO& info) : m_file(file), m_info(info) {}
    ~SndFileReader() override { sf_close(m_file); }
    int32_t channels() const override { return m_info.channels; }
    int64_t frames() const override { return m_info.frames; }
    double sampleRate() const override { return m_info.samplerate; }
    // `frames` counts whole frames, so the buffer needs room for frames times channels() values. A
    // short count means the end of the data or a read error.
    int64_t read(double* interleaved, int64_t frames) override {
        return sf_readf_double(m_file, interleaved, frames);
    }
    // sf_seek returns the new position, or -1 on failure, so 0 means success.
    bool rewind() override { return sf_seek(m_file, 0, SEEK_SET) == 0; }

private:
    SNDFILE* m_file;
    SF_INFO m_info;
};

class SndFileWriter final : public AudioFileWriter {
public:
    explicit SndFileWriter(SNDFILE* file) : m_file(file) {}
    ~SndFileWriter() override { close(); }
    bool write(const double* interleaved, int64_t frames, std::string& error) override {
        // A partial write counts as a failure.
        if (sf_writef_double(m_file, interleaved, frames) == frames) return true;
        error = std::string("cannot write the output file: ") + sf_strerror(m_file);
        return false;
    }
    // Clearing the handle makes a second call harmless, so the destructor can call this after an
    // explicit close. Nothing may be written afterwards.
    bool close() override {
        if (m_file == nullptr) return true;
        const bool ok = sf_close(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    SNDFILE* m_file;
};

}  // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path,
                                                       std::string& error) {
    // libsndfile expects the format field to be zero when it is to detect the file type itself.
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // There is no handle after a failed open; a null argument asks for the library's most
        // recent open error.
        error = "cannot read '" + path + "': " + sf_strerror(nullptr);
        return nullptr;
    }
    return std::make_unique<SndFileReader>(file, info);
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const std::string& path,
                                                         FileFormat format, int32_t bits,
                                                         double sampleRate, int32_t channels,
                                                         std::string& error) {
    SF_INFO info = {};
    // libsndfile takes whole rates only, so 44099.9 is stored as 44100.
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = channels;
    info.format = sndfileFormat(format, bits, error);
    if (info.format == 0) return nullptr;
    // Checked before opening, so a refused combination does not truncate an existing file.
    if (!sf_format_check(&info)) {
        error = "the output format cannot hold " + std::to_string(info.channels) +
                " channels at " + std::to_string(info.samplerate) + " Hz";
        return nullptr;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return nullptr;
    }
    // Plug-in output may exceed full scale. With clipping on, 1.2 becomes the largest value of an
    // integer format instead of wrapping round to a negative one.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::make_unique<SndFileWriter>(file);
}

}  // namespace vsthost
