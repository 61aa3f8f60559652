// The host's audio files where libsndfile is not built in: WAV alone. Reads PCM of 8 to 32 bits
// and IEEE floats of 32 and 64 bits (plain or extensible format chunk); writes PCM of 16 and 24
// bits and 32-bit floats. Samples scale as libsndfile scales them (PCM by 2^(bits-1), integer
// output clipped).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/vsthost/AudioFile.h"

namespace vsthost {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Each byte is widened to uint32_t before shifting, so a top byte of 0x80 or more cannot run into
// the sign bit of an int.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// unique_ptr skips its deleter for a null pointer, so a failed fopen stored in a File never
// reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// open() must succeed before the other methods are used: it fills the format fields and leaves the
// file at the first sample. From there read() moves forward and rewind() goes back.
class WavReader final : public AudioFileReader {
public:
    int32_t channels() const override { return m_channels; }
    int64_t frames() const override { return m_frames; }
    double sampleRate() const override { return m_rate; }
    int64_t read(double* interleaved, int64_t frames) override {
        // Stops at the end of the data chunk, so chunks that follow it are not decoded as samples.
        // At the end, or for a request of zero or less, the result is 0.
        frames = std::min(frames, m_frames - m_position);
        if (frames <= 0) return 0;
        m_bytes.resize(static_cast<size_t>(frames) * m_frameBytes);
        // With a whole frame as the element size, fread counts complete frames only, and a frame
        // cut off by the end of the file is left out.
        const size_t got = std::fread(m_bytes.data(), m_frameBytes, static_cast<size_t>(frames),
                                      m_file.get());
        const size_t samples = got * static_cast<size_t>(m_channels);
        const size_t width = static_cast<size_t>(m_bits / 8);
        for (size_t i = 0; i < samples; ++i) interleaved[i] = sample(&m_bytes[i * width]);
        m_position += static_cast<int64_t>(got);
        return static_cast<int64_t>(got);
    }
    // m_position has to move together with the file offset, because read() works out the remaining
    // frames from it. It stays unchanged when the seek fails.
    bool rewind() override {
        if (std::fseek(m_file.get(), m_dataOffset, SEEK_SET) != 0) return false;
        m_position = 0;
        return true;
    }

    bool open(const std::string& path, std::string& error);

private:
    // memcpy is used for floats because a sample in the byte buffer need not be aligned for its
    // type.
    double sample(const uint8_t* p) const {
        if (m_float) {
            if (m_bits == 32) {
                float f;
                std::memcpy(&f, p, 4);
                return f;
            }
            double d;
            std::memcpy(&d, p, 8);
            return d;
        }
        if (m_bits == 8) return (p[0] - 128) / 128.0;  // 8-bit WAV is unsigned
        // Little-endian, sign-extended from the top byte.
        int64_t v = static_cast<int8_t>(p[m_bits / 8 - 1]);
        // Multiplying keeps the sign taken from the top byte. For 16 bits, the bytes 00 80 start
        // at -128 and give -128 * 256 + 0 = -32768, which scales to -1.0.
        for (int i = m_bits / 8 - 2; i >= 0; --i) v = v * 256 + p[i];
        return static_cast<double>(v) / static_cast<double>(int64_t{1} << (m_bits - 1));
    }

    File m_file;
    std::vector<uint8_t> m_bytes;
    int32_t m_channels = 0;
    int32_t m_bits = 0;
    bool m_float = false;
    // Bytes of one sample for every channel, for example 6 for 24-bit stereo. The format checks in
    // open() keep it above zero, so it can be divided by.
    size_t m_frameBytes = 0;
    int64_t m_frames = 0;
    int64_t m_position = 0;
    long m_dataOffset = 0;
    double m_rate = 0.0;
};

// Walks the chunks in file order, skipping unknown ones, and ends at the first data chunk. The
// format chunk must come before it, since the frame count depends on the frame size.
bool WavReader::open(const std::string& path, std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = "cannot read '" + path + "': " + why;
        return false;
    };
    m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!m_file) return fail("cannot open the file");
    std::FILE* f = m_file.get();
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return fail("not a WAV file (only WAV files are read on this system)");
    }
    bool haveFormat = false;
    for (;;) {
        uint8_t header[8];
        if (std::fread(header, 1, 8, f) != 8) return fail("no data chunk");
        const uint32_t size = le32(header + 4);
        // The body's offset is kept so that the step to the next chunk does not depend on how much
        // of this body was read.
        const long start = std::ftell(f);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            // Reads at most 40 bytes of the chunk. With a plain 16-byte chunk the rest of the
            // buffer stays zero.
            if (size < 16 || std::fread(fmt, 1, std::min<size_t>(size, sizeof fmt), f) !=
                                 std::min<size_t>(size, sizeof fmt)) {
                return fail("damaged format chunk");
            }
            uint16_t tag = le16(fmt);
            if (tag == kFormatExtensible) {
                if (size < 40) return fail("damaged format chunk");
                tag = le16(fmt + 24);  // the first two bytes of the sub-format GUID
            }
            m_channels = le16(fmt + 2);
            m_rate = le32(fmt + 4);
            m_bits = le16(fmt + 14);
            m_float = tag == kFormatFloat;
            const bool pcm = tag == kFormatPcm && (m_bits == 8 || m_bits == 16 || m_bits == 24 ||
                                                   m_bits == 32);
            const bool floats = m_float && (m_bits == 32 || m_bits == 64);
            if (!pcm && !floats) return fail("a WAV sample format this host does not read");
            if (m_channels < 1 || m_rate <= 0) return fail("damaged format chunk");
            m_frameBytes = static_cast<size_t>(m_channels) * static_cast<size_t>(m_bits / 8);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) return fail("data before the format chunk");
            // A data size past the end of the file (a recording cut short) counts what is there.
            std::fseek(f, 0, SEEK_END);
            const long end = std::ftell(f);
            // If the header claims 4000 bytes but 1000 follow, 4-byte frames give 250. The
            // division below also drops an incomplete last frame.
            const int64_t available = std::min<int64_t>(size, end - start);
            m_frames = available / static_cast<int64_t>(m_frameBytes);
            m_dataOffset = start;
            // Measuring the size left the file at its end, so rewind() brings it back to the first
            // sample.
            return rewind() || fail("cannot seek");
        }
        // Chunks are padded to an even size.
        if (std::fseek(f, start + static_cast<long>(size + (size & 1)), SEEK_SET) != 0) {
            return fail("damaged chunk");
        }
    }
}

// The header is written twice: create() puts one with a zero data size in front, write() appends
// samples after it, and close() overwrites it with the final sizes.
class WavWriter final : public AudioFileWriter {
public:
    WavWriter(File file, int32_t bits, int32_t channels, uint32_t rate)
        : m_file(std::move(file)), m_bits(bits), m_channels(channels), m_rate(rate) {}
    // The result of close() is lost here, so a caller that must know whether the file was
    // completed calls close() itself first.
    ~WavWriter() override { close(); }

    bool writeHeader() {
        const uint32_t frameBytes = static_cast<uint32_t>(m_channels * (m_bits / 8));
        const uint64_t dataBytes = static_cast<uint64_t>(m_frames) * frameBytes;
        const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFF0u));
        uint8_t h[44];
        std::memcpy(h, "RIFF", 4);
        // The RIFF size leaves out its own 8 bytes, hence 36 of the 44 header bytes. It counts the
        // pad byte, while the data size does not: one mono 24-bit frame gives 40 here and 3 there.
        put32(h + 4, 36 + data + (data & 1));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 16);
        // 32 bits always means float here; integer output is 16 or 24 bits.
        put16(h + 20, m_bits == 32 ? kFormatFloat : kFormatPcm);
        put16(h + 22, static_cast<uint16_t>(m_channels));
        put32(h + 24, m_rate);
        put32(h + 28, m_rate * frameBytes);
        put16(h + 32, static_cast<uint16_t>(frameBytes));
        put16(h + 34, static_cast<uint16_t>(m_bits));
        std::memcpy(h + 36, "data", 4);
        put32(h + 40, data);
        return std::fseek(m_file.get(), 0, SEEK_SET) == 0 &&
               std::fwrite(h, 1, sizeof h, m_file.get()) == sizeof h;
    }

    bool write(const double* interleaved, int64_t frames, std::string& error) override {
        const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(m_channels);
        const size_t width = static_cast<size_t>(m_bits / 8);
        m_bytes.resize(samples * width);
        for (size_t i = 0; i < samples; ++i) {
            uint8_t* p = &m_bytes[i * width];
            // Floats are stored without clipping, so values beyond 1.0 survive.
            if (m_bits == 32) {
                const float f = static_cast<float>(interleaved[i]);
                std::memcpy(p, &f, 4);
                continue;
            }
            // For 16 bits the scale is 32768: 0.5 becomes 16384, while 1.0 would be 32768 and is
            // held at 32767.
            const double scale = static_cast<double>(int64_t{1} << (m_bits - 1));
            const double v = interleaved[i] * scale;
            // Clipped to the integer range; NaN writes zero.
            const int64_t n = v >= scale - 1   ? static_cast<int64_t>(scale) - 1
                              : v <= -scale    ? -static_cast<int64_t>(scale)
                              : v == v         ? std::llrint(v)
                                               : 0;
            for (size_t b = 0; b < width; ++b) p[b] = static_cast<uint8_t>(n >> (8 * b));
        }
        if (std::fwrite(m_bytes.data(), 1, m_bytes.size(), m_file.get()) != m_bytes.size()) {
            error = "cannot write the output file";
            return false;
        }
        // Counted only after the whole block is written, because the final header takes its sizes
        // from this total.
        m_frames += frames;
        return true;
    }

    // Can be called again: once the file is released, later calls, including the destructor's,
    // return true without doing anything.
    bool close() override {
        if (!m_file) return true;
        const uint64_t dataBytes =
            static_cast<uint64_t>(m_frames) * static_cast<uint64_t>(m_channels * (m_bits / 8));
        // The pad byte must go out before writeHeader(), which seeks to the start and would leave
        // the position behind the header.
        bool ok = (dataBytes & 1) == 0 || std::fputc(0, m_file.get()) != EOF;
        // writeHeader() stands first so that the header is still updated when the pad byte failed.
        ok = writeHeader() && ok;
        // release() gives up ownership before fclose, so the deleter does not close the file a
        // second time.
        ok = std::fclose(m_file.release()) == 0 && ok;
        return ok;
    }

private:
    File m_file;
    std::vector<uint8_t> m_bytes;
    int32_t m_bits;
    int32_t m_channels;
    uint32_t m_rate;
    int64_t m_frames = 0;
};

}  // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path,
                                                       std::string& error) {
    auto reader = std::make_unique<WavReader>();
    if (!reader->open(path, error)) return nullptr;
    return reader;
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::create(const std::string& path,
                                                         FileFormat format, int32_t bits,
                                                         double sampleRate, int32_t channels,
                                                         std::string& error) {
    if (format != FileFormat::Wav) {
        error = "only WAV files are written on this system";
        return nullptr;
    }
    if (bits == 0) bits = 32;
    if (bits != 16 && bits != 24 && bits != 32) {
        error = "output bits must be 16, 24 or 32 (float)";
        return nullptr;
    }
    const long rate = std::lround(sampleRate);
    // The channel test comes first and keeps the divisor above zero. The rate limit keeps the
    // header's bytes per second within 31 bits: for 2 channels it is 268435455 Hz.
    if (channels < 1 || channels > 0xFFFF || rate < 1 || rate > 0x7FFFFFFF / (channels * 4)) {
        error = "the output format cannot hold " + std::to_string(channels) + " channels at " +
                std::to_string(rate) + " Hz";
        return nullptr;
    }
    // Opening with "wb" empties an existing file, so the arguments are checked before this point
    // and a rejected format leaves that file as it was.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot write '" + path + "'";
        return nullptr;
    }
    auto writer = std::make_unique<WavWriter>(std::move(file), bits, channels,
                                              static_cast<uint32_t>(rate));
    // This first header also moves the file position to byte 44, where the first samples belong.
    if (!writer->writeHeader()) {
        error = "cannot write '" + path + "'";
        return nullptr;
    }
    return writer;
}

}  // namespace vsthost
