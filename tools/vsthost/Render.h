// Audio through a hosted plug-in: file or demo signal in, file out, statistics and timing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace vsthost {

// Peak and RMS of every sample that passed, over all channels.
struct SignalStats {
    double peak = 0.0;
    double sumSquares = 0.0;
    int64_t samples = 0;

    int64_t nonFinite = 0;  // NaN and infinite samples, counted apart from the rest

    void add(double sample) {
        if (!(sample - sample == 0.0)) {
            ++nonFinite;
            return;
        }
        const double magnitude = sample < 0 ? -sample : sample;
        if (magnitude > peak) peak = magnitude;
        sumSquares += sample * sample;
        ++samples;
    }
    double rms() const;
    // 20 log10 of the value; "-inf" below 1e-20 when written with formatDb.
    static std::string formatDb(double value);
};

enum class FileFormat { Wav, Flac, Aiff };

struct RenderOptions {
    std::string inputPath;   // empty: the demo signal
    std::string outputPath;  // empty: nothing is written
    FileFormat format = FileFormat::Wav;
    int32_t bits = 0;              // 16, 24 or 32 (float; WAV and AIFF); 0: 24 for FLAC, else 32
    double sampleRate = 0.0;       // 0: the input file's rate (44100 for the demo)
    int32_t blockSize = 512;
    bool use64 = false;            // the 64-bit entry
    double demoSeconds = 10.0;
    bool progress = false;         // draw a progress bar on the error output
    // Bench: no file is written; `benchSeconds` of the signal are processed in a timed loop.
    bool bench = false;
    double benchSeconds = 10.0;
};

struct RenderResult {
    int64_t frames = 0;
    double sampleRate = 0.0;
    int32_t channelsIn = 0;
    int32_t channelsOut = 0;
    double processSeconds = 0.0;  // wall time inside the process calls
    double loadSeconds = 0.0;     // load start to the end of the first process call
    SignalStats in;
    SignalStats out;                       // every output channel
    std::vector<SignalStats> outChannels;  // each output channel on its own

    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0; }
    double realtimeFactor() const { return processSeconds > 0 ? seconds() / processSeconds : 0; }
    double nsPerSamplePerChannel() const;
    // "N frames (S s) at R Hz in W s, X times real-time; in peak .. rms ..; out peak .. rms ..".
    // The output's rms is over the channels that carry sound, so that it compares with the
    // input's whatever the routing; where some are silent, " over the 2 of 8 channels that carry
    // sound" follows.
    std::string summary() const;
    // "load time L ms (dlopen to first processed block); N ns per sample per channel (...)"
    std::string benchSummary(int32_t blockSize, bool use64) const;
};

// The file format named by a path's extension (.wav, .flac, .aif, .aiff, any case); false when
// the extension is none of them.
bool formatFromPath(const std::string& path, FileFormat& format);

// The demo signal, sample `frame` of channel `channel`: a drum-like pulse twice a second (a
// sine falling from 150 Hz to 45 Hz with a short noise click) plus a logarithmic sweep from
// 20 Hz to 20 kHz over `seconds`, at most about -1 dBFS in all. Deterministic.
class DemoSignal {
public:
    DemoSignal(double sampleRate, double seconds);
    double sample(int64_t frame);
    int64_t frames() const { return m_frames; }

private:
    double m_rate;
    int64_t m_frames;
    double m_sweepPhase = 0.0;
    double m_kickPhase = 0.0;
    uint32_t m_noise = 0x12345678u;
};

// Runs the plug-in over the signal: configure, resume, start, process on a second thread in
// blocks of the block size, stop, suspend (the plug-in stays loaded for state saving). The
// calling thread waits and draws the progress bar. Input channel i of the plug-in reads file
// channel i modulo the file's channel count; the output file has the plug-in's output count.
bool render(HostedPlugin& plugin, const RenderOptions& options, RenderResult& result,
            std::string& error);

}  // namespace vsthost
