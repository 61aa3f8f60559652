// Audio through a hosted plug-in: file or demo signal in, file out, statistics and timing.
#include "tools/vsthost/Render.h"

#include "tools/vsthost/AudioFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

namespace vsthost {

namespace {

using Clock = std::chrono::steady_clock;

// Runs a signal block by block through a hosted plug-in and measures it. render() opens the source
// and the optional output file, configures the plug-in and starts a second thread in processLoop,
// which pulls interleaved frames, splits them by channel, times the process call, gathers
// statistics and writes the output. While it runs, the threads share an atomic frame count and an
// end flag; the caller reads the other results only after the join. The result's text methods then
// turn the totals into summaries.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Changes only A to Z, so the outcome does not depend on the locale and other bytes of a path pass
// through.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

void drawProgress(int64_t done, int64_t total) {
    constexpr int kWidth = 40;
    // An empty signal counts as complete, which avoids dividing by zero. With 250 of 1000 frames
    // done, part is 0.25: 10 of the 40 cells are filled and the text says 25%.
    const double part = total > 0 ? std::min(1.0, static_cast<double>(done) / total) : 1.0;
    const int filled = static_cast<int>(part * kWidth);
    char line[kWidth + 16];
    int n = 0;
    line[n++] = '\r';
    line[n++] = '[';
    for (int i = 0; i < kWidth; ++i) line[n++] = i < filled ? '#' : '-';
    n += std::snprintf(line + n, sizeof line - n, "] %3d%%", static_cast<int>(part * 100.0));
    std::fwrite(line, 1, static_cast<size_t>(n), stderr);
    std::fflush(stderr);
}

void clearProgress() {
    // The carriage return goes back to the start of the line and the escape sequence erases from
    // there to its end, so later messages start on a clean line.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

// The signal source: a file (read again from its start in a bench) or the demo signal.
class Source {
public:
    bool open(const RenderOptions& options, std::string& error) {
        if (options.inputPath.empty()) {
            m_rate = options.sampleRate > 0 ? options.sampleRate : 44100.0;
            m_demo = std::make_unique<DemoSignal>(m_rate, options.demoSeconds);
            // The demo is mono; the modulo mapping in processLoop then feeds the same signal to
            // every plug-in input.
            m_channels = 1;
            m_frames = m_demo->frames();
            return true;
        }
        m_file = AudioFileReader::open(options.inputPath, error);
        if (!m_file) return false;
        if (m_file->channels() < 1 || m_file->channels() > kMaxPins) {
            error = "'" + options.inputPath + "' has " + std::to_string(m_file->channels()) +
                    " channels (1 to " + std::to_string(kMaxPins) + " supported)";
            return false;
        }
        m_channels = m_file->channels();
        m_frames = m_file->frames();
        // A requested rate replaces the file's own for the plug-in and the output, but read()
        // passes the frames on without resampling.
        m_rate = options.sampleRate > 0 ? options.sampleRate : m_file->sampleRate();
        return true;
    }
    // Fills `frames` interleaved frames; returns how many it gave (fewer only at the end of a
    // file when `loop` is off).
    int64_t read(double* interleaved, int64_t frames, bool loop) {
        // With `loop` on, the demo position simply runs on past frames(); DemoSignal wraps its
        // sweep by itself.
        if (m_demo) {
            for (int64_t f = 0; f < frames; ++f) {
                if (m_position >= m_demo->frames() && !loop) return f;
                interleaved[f] = m_demo->sample(m_position++);
            }
            return frames;
        }
        int64_t got = m_file->read(interleaved, frames);
        // A block that reaches the end in a bench is completed from the start of the file: if 200
        // of 512 frames were left, the remaining 312 go in behind them, at an offset counted in
        // samples (frames times channels).
        if (got < frames && loop && m_frames > 0 && m_file->rewind()) {
            got += m_file->read(interleaved + got * m_channels, frames - got);
        }
        return got;
    }
    int32_t channels() const { return m_channels; }
    int64_t frames() const { return m_frames; }
    double rate() const { return m_rate; }

private:
    std::unique_ptr<AudioFileReader> m_file;
    std::unique_ptr<DemoSignal> m_demo;
    int32_t m_channels = 0;
    int64_t m_frames = 0;
    // Next demo frame; it stays 0 for a file, whose reader keeps its own position.
    int64_t m_position = 0;
    double m_rate = 0.0;
};

// Deinterleaved channel buffers of one sample type with their pointer array.
template <typename Sample>
struct Channels {
    // At least one channel is allocated, so a plug-in without inputs still gets a valid pointer.
    // For 2 channels of 512 frames the pointers refer to samples 0 and 512 of one block.
    Channels(int32_t count, int32_t frames)
        : data(static_cast<size_t>(std::max(count, 1)) * frames),
          pointers(static_cast<size_t>(std::max(count, 1))) {
        for (size_t c = 0; c < pointers.size(); ++c) pointers[c] = data.data() + c * frames;
    }
    std::vector<Sample> data;
    // These point into `data`, so `data` must not be resized, and a copy of the struct would still
    // point at the original's samples.
    std::vector<Sample*> pointers;
};

// The processing thread's loop for one sample type.
template <typename Sample>
void processLoop(HostedPlugin& plugin, Source& source, AudioFileWriter* output, int64_t total,
                 int32_t block, bool loop, RenderResult& result, std::atomic<int64_t>& done,
                 std::string& error) {
    // All buffers are sized for a full block before the loop starts, so the loop itself does not
    // resize them.
    const int32_t ins = plugin.inputs();
    const int32_t outs = plugin.outputs();
    const int32_t fileChannels = source.channels();
    Channels<Sample> in(ins, block);
    Channels<Sample> out(outs, block);
    std::vector<double> fileFrames(static_cast<size_t>(fileChannels) * block);
    std::vector<double> outFrames(static_cast<size_t>(outs) * block);
    Clock::duration inside{};
    bool first = true;
    result.outChannels.assign(static_cast<size_t>(outs), SignalStats());
    for (int64_t position = 0; position < total;) {
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and then 488.
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(block, total - position));
        const int64_t got = source.read(fileFrames.data(), frames, loop);
        // Whatever the source did not deliver becomes silence instead of leftovers from the
        // previous block. The input statistics below count only the delivered samples, so this
        // padding does not lower the input's rms.
        std::fill(fileFrames.begin() + got * fileChannels, fileFrames.end(), 0.0);
        for (int64_t i = 0; i < got * fileChannels; ++i) result.in.add(fileFrames[i]);
        for (int32_t c = 0; c < ins; ++c) {
            // With a stereo file and four inputs, inputs 0 and 2 get the left channel and 1 and 3
            // the right.
            const int32_t from = c % fileChannels;
            for (int32_t f = 0; f < frames; ++f) {
                in.pointers[c][f] = static_cast<Sample>(fileFrames[f * fileChannels + from]);
            }
        }
        // A plug-in that leaves an output unwritten gives silence, not the previous block.
        std::fill(out.data.begin(), out.data.end(), Sample{});
        // The clock surrounds the process call alone; conversion, statistics and file writing stay
        // out of the measured time.
        const Clock::time_point start = Clock::now();
        // Decided at compile time, because the pointer arrays of each instantiation fit only one
        // of the two entry points.
        if constexpr (std::is_same_v<Sample, double>) {
            plugin.processDouble(in.pointers.data(), out.pointers.data(), frames);
        } else {
            plugin.process(in.pointers.data(), out.pointers.data(), frames);
        }
        const Clock::time_point end = Clock::now();
        inside += end - start;
        if (first) {
            result.loadSeconds = std::chrono::duration<double>(end - plugin.loadStart()).count();
            first = false;
        }
        for (int32_t f = 0; f < frames; ++f) {
            for (int32_t c = 0; c < outs; ++c) {
                const double v = static_cast<double>(out.pointers[c][f]);
                outFrames[static_cast<size_t>(f) * outs + c] = v;
                result.out.add(v);
                result.outChannels[static_cast<size_t>(c)].add(v);
            }
        }
        // A failed write leaves before the position advances, so result.frames leaves out the
        // block that was not written; `error` carries the reason back to render().
        if (output != nullptr && !output->write(outFrames.data(), frames, error)) break;
        position += frames;
        result.frames = position;
        // Relaxed order is enough, since this number only drives the progress bar and no other
        // data is read on the strength of it.
        done.store(position, std::memory_order_relaxed);
        if (got < frames) break;  // the file was shorter than it said
    }
    result.processSeconds = std::chrono::duration<double>(inside).count();
}

}  // namespace

double SignalStats::rms() const {
    return samples > 0 ? std::sqrt(sumSquares / static_cast<double>(samples)) : 0.0;
}

std::string SignalStats::formatDb(double value) {
    // Zero has no logarithm, so silence takes this path. For comparison, 0.5 gives \"-6.02 dBFS\".
    if (value < 1e-20) return "-inf dBFS";
    return fixed(20.0 * std::log10(value), 2) + " dBFS";
}

double RenderResult::nsPerSamplePerChannel() const {
    // 0.5 s spent on 1,000,000 frames of 2 channels gives 250 ns.
    const int32_t channels = std::max(channelsOut, 1);
    return frames > 0 ? processSeconds * 1e9 / (static_cast<double>(frames) * channels) : 0.0;
}

std::string RenderResult::summary() const {
    std::string text = std::to_string(frames) + " frames (" + fixed(seconds(), 3) + " s) at " +
                       fixed(sampleRate, 0) + " Hz in " + fixed(processSeconds, 3) + " s, " +
                       fixed(realtimeFactor(), 1) + " times real-time; in peak " +
                       SignalStats::formatDb(in.peak) + " rms " +
                       SignalStats::formatDb(in.rms()) + "; out peak " +
                       SignalStats::formatDb(out.peak) + " rms ";
    // Pools the energy and sample counts of the channels that are not silent. With equal sound on
    // 2 of 8 channels, an rms over all 8 would have a quarter of the mean square and read about 6
    // dB too low.
    SignalStats sounding;
    int32_t soundingCount = 0;
    for (const SignalStats& channel : outChannels) {
        if (channel.sumSquares <= 0.0) continue;
        ++soundingCount;
        sounding.sumSquares += channel.sumSquares;
        sounding.samples += channel.samples;
    }
    const int32_t channels = static_cast<int32_t>(outChannels.size());
    // When all channels sound, or none does, the overall rms is already the right figure and needs
    // no note.
    if (soundingCount > 0 && soundingCount < channels) {
        text += SignalStats::formatDb(sounding.rms()) + " over the " + std::to_string(soundingCount) + " of " +
                std::to_string(channels) + " channels that carry sound";
    } else {
        text += SignalStats::formatDb(out.rms());
    }
    if (out.nonFinite > 0) {
        text += "; " + std::to_string(out.nonFinite) + " output samples not finite";
    }
    return text;
}

std::string RenderResult::benchSummary(int32_t blockSize, bool use64) const {
    return "load time " + fixed(loadSeconds * 1000.0, 2) +
           " ms (dlopen to first processed block); " + fixed(nsPerSamplePerChannel(), 2) +
           " ns per sample per channel (" + std::to_string(frames) + " frames x " +
           std::to_string(channelsOut) + " channels, block " + std::to_string(blockSize) + ", " +
           fixed(sampleRate, 0) + " Hz, " + (use64 ? "64" : "32") + "-bit)";
}

bool formatFromPath(const std::string& path, FileFormat& format) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: \"out.d/take\" has no
    // extension. `format` is left alone whenever the result is false.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    const std::string ext = lower(path.substr(dot + 1));
    if (ext == "wav") {
        format = FileFormat::Wav;
    } else if (ext == "flac") {
        format = FileFormat::Flac;
    } else if (ext == "aif" || ext == "aiff") {
        format = FileFormat::Aiff;
    } else {
        return false;
    }
    return true;
}

DemoSignal::DemoSignal(double sampleRate, double seconds)
    : m_rate(sampleRate), m_frames(static_cast<int64_t>(std::max(seconds, 0.0) * sampleRate)) {}

// The phases and the noise state advance with each call, so frames must be requested once each and
// in ascending order; `frame` itself only sets the frequencies and envelopes.
double DemoSignal::sample(int64_t frame) {
    const double t = static_cast<double>(frame) / m_rate;
    // The lower limit keeps the divisions below valid for a signal of zero length.
    const double length = std::max(static_cast<double>(m_frames) / m_rate, 1e-3);
    // Sweep: instantaneous frequency 20 * 1000^(t / length) Hz, at -12 dBFS.
    const double sweepHz = 20.0 * std::pow(1000.0, std::fmod(t, length) / length);
    // The phase is summed up step by step because the frequency changes with each sample. It is
    // kept in cycles, below 1, so precision does not fade in long runs. A third of the way
    // through, the sweep is at 200 Hz.
    m_sweepPhase = std::fmod(m_sweepPhase + sweepHz / m_rate, 1.0);
    const double sweep = 0.25 * std::sin(2.0 * std::numbers::pi * m_sweepPhase);
    // Pulse: twice a second, pitch falling from 150 Hz to 45 Hz, body decaying over ~120 ms.
    const double beat = std::fmod(t, 0.5);
    // Starts at 150 Hz and is down to about 84 Hz after 30 ms.
    const double kickHz = 45.0 + 105.0 * std::exp(-beat / 0.03);
    // The first sample of each beat resets the phase, so every pulse begins at a zero crossing
    // with the same shape.
    m_kickPhase = beat * m_rate < 1.0 ? 0.0 : std::fmod(m_kickPhase + kickHz / m_rate, 1.0);
    // Unsigned arithmetic wraps modulo 2^32, and the fixed seed yields the same noise in every
    // run.
    m_noise = m_noise * 1664525u + 1013904223u;
    // The upper 24 bits, 0 to 16777215, are scaled to the range from -1 up to just below 1.
    const double noise = static_cast<double>(m_noise >> 8) / 8388608.0 - 1.0;
    const double kick = 0.6 * std::exp(-beat / 0.12) * std::sin(2.0 * std::numbers::pi * m_kickPhase) +
                        0.2 * std::exp(-beat / 0.002) * noise;
    return sweep + kick;
}

// The source comes first because its rate is needed by both the output file and the plug-in.
// Failures up to the output file return before the plug-in is configured.
bool render(HostedPlugin& plugin, const RenderOptions& options, RenderResult& result,
            std::string& error) {
    result = RenderResult();
    if (plugin.outputs() < 1) {
        error = "the plug-in has no outputs";
        return false;
    }
    Source source;
    if (!source.open(options, error)) return false;
    // A bench length is independent of the source: 10 s at 44100 Hz are 441000 frames, with the
    // signal looped as often as that takes.
    const int64_t total = options.bench
                              ? static_cast<int64_t>(options.benchSeconds * source.rate())
                              : source.frames();
    result.sampleRate = source.rate();
    result.channelsIn = source.channels();
    result.channelsOut = plugin.outputs();

    std::unique_ptr<AudioFileWriter> output;
    if (!options.outputPath.empty() && !options.bench) {
        output = AudioFileWriter::create(options.outputPath, options.format, options.bits,
                                         source.rate(), plugin.outputs(), error);
        if (!output) return false;
    }

    bool ok = plugin.configure(source.rate(), options.blockSize, options.use64, error);
    if (ok) {
        plugin.resume();
        plugin.startProcess();
        std::atomic<int64_t> done{0};
        std::atomic<bool> finished{false};
        std::string threadError;
        // Process calls come from their own thread, as in a real host; this thread keeps the
        // role of the GUI thread and only draws the progress.
        std::thread audio([&] {
            if (options.use64) {
                processLoop<double>(plugin, source, output.get(), total, options.blockSize,
                                    options.bench, result, done, threadError);
            } else {
                processLoop<float>(plugin, source, output.get(), total, options.blockSize,
                                   options.bench, result, done, threadError);
            }
            finished.store(true);
        });
        // Polling every 50 ms can delay the return slightly after the last block, but does not
        // enter the measured process time.
        while (!finished.load()) {
            if (options.progress) drawProgress(done.load(std::memory_order_relaxed), total);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The thread uses locals of this function by reference, so it must end before they go
        // away. The join also makes `result` and `threadError` safe to read and ensures no process
        // call is running when the plug-in is stopped.
        audio.join();
        if (options.progress) clearProgress();
        plugin.stopProcess();
        plugin.suspend();
        if (!threadError.empty()) {
            error = threadError;
            ok = false;
        }
    }
    // The file is closed even after a failure, and explicitly, because the close can itself report
    // an error. An earlier error message is kept.
    if (output != nullptr && !output->close() && ok) {
        error = "cannot finish the output file";
        ok = false;
    }
    return ok;
}

}  // namespace vsthost
