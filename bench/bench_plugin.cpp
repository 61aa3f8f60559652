// The whole plug-in per sample per channel and its load time, against a chain of Linux peers
// doing comparable work, all loaded through tools/vsthost's host in the same run.
//
// Reference chain (lsp-plugins-vst): Parametric Equalizer x16 Stereo with bands 0-6 switched to
// bell filters, then two Compressor Stereo. Ours: Corvantis.so with the setting of the second
// argument (0 default preset, 1 "7 bands on with tube stage and compander") at the oversampling
// of the first (1x or 2x), in blocks of the third (512 or 32 frames). Stereo, 48 kHz, 32-bit
// entry.
//
// Every case named *_Ours has a *_Reference beside it (the same arguments), and the whole-plug-in
// and load cases a *_Baseline: another build of our module, named by QEL_BENCH_BASELINE_MODULE
// (an earlier commit's, to see a change side by side with it in one run; the cases skip when the
// variable is not set). The last lines of the console output give each pair's ratio, ours to the
// peers' and to the baseline's, of the means of the same run.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Zefta/ZeftaCpu.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/HostedPlugin.h"
#include "tools/vsthost/Render.h"

namespace {

using vsthost::HostedPlugin;

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 512;  // frames per block unless a case says otherwise
const std::string kOurs = ::qel::test::modulePath();
const std::string kLspFolder = "/usr/lib/vst/lsp-plugins/";

using Chain = std::vector<std::unique_ptr<HostedPlugin>>;

// Sets a parameter to the first normalised value (in steps of 1/1000) whose display text
// starts with `display`; the peers' enumerations have no documented normalised values.
bool setByDisplay(HostedPlugin& plugin, const std::string& name, const std::string& display) {
    const int32_t index = plugin.findParameter(name);
    std::string error;
    for (int i = 0; index >= 0 && i <= 1000; ++i) {
        plugin.setParameter(index, static_cast<float>(i) / 1000.0f, error);
        if (plugin.parameter(index).display.rfind(display, 0) == 0) return true;
    }
    return false;
}

bool loadChain(const std::vector<std::string>& paths, Chain& chain, std::string& error,
               const vsthost::HostConfig& config = vsthost::HostConfig(), int32_t block = kBlock) {
    for (const std::string& path : paths) {
        auto plugin = HostedPlugin::load(path, config, error);
        if (!plugin) return false;
        if (plugin->inputs() != 2 || plugin->outputs() != 2) {
            error = path + " is not a stereo effect";
            return false;
        }
        if (!plugin->configure(kRate, block, false, error)) return false;
        chain.push_back(std::move(plugin));
    }
    return true;
}

const std::string kPeerEqualiser = kLspFolder + "para-equalizer-x16-stereo.so";
const std::string kPeerCompressor = kLspFolder + "compressor-stereo.so";

// The peer chain with `bells` of the equaliser's bands switched to bell filters, in blocks of
// `block` frames; `compressors` false leaves the equaliser alone.
bool loadReference(Chain& chain, std::string& error, int32_t block = kBlock, int bells = 7,
                   bool compressors = true) {
    if (!std::filesystem::exists(kPeerEqualiser) || !std::filesystem::exists(kPeerCompressor)) {
        error = "lsp-plugins-vst is not installed";
        return false;
    }
    std::vector<std::string> paths = {kPeerEqualiser};
    if (compressors) paths.insert(paths.end(), {kPeerCompressor, kPeerCompressor});
    if (!loadChain(paths, chain, error, vsthost::HostConfig(), block)) return false;
    for (int band = 0; band < bells; ++band) {
        if (!setByDisplay(*chain[0], "ft_" + std::to_string(band), "Bell")) {
            error = "cannot switch the reference's band " + std::to_string(band) + " on";
            return false;
        }
    }
    return true;
}

// Sets one of our host parameters from its display text, through the plug-in's text-to-value
// call (vendor-specific 27, answered 0xBEEF).
bool setOurs(HostedPlugin& plugin, const std::string& name, const char* text, std::string& error) {
    const int32_t index = plugin.findParameter(name);
    if (index < 0) {
        error = "no parameter " + name;
        return false;
    }
    char buffer[64] = {};
    std::snprintf(buffer, sizeof buffer, "%s", text);
    if (plugin.dispatch(vst::Opcode::VendorSpecific, 27, index, buffer) != 0xBEEF) {
        error = "text of " + name + " refused";
        return false;
    }
    return plugin.setParameter(index, static_cast<float>(std::strtod(buffer, nullptr)), error);
}

// Ours at oversampling 1x or 2x; setting 0 is the default program (compander on, bands off),
// setting 1 switches the seven bands of the first group on as peaking filters (each with its
// tube stage) under the "Comp Soft" compander mode, setting 2 only the first of them (the
// default program's compander).
bool loadOurs(Chain& chain, int64_t oversampling, int64_t setting, std::string& error,
              int32_t block = kBlock, const std::string& module = kOurs) {
    // Ours publishes 8 pins to a 2.3-or-later host and 2 to an older one; the benchmark's
    // stereo runner takes the stereo form.
    vsthost::HostConfig stereo;
    stereo.hostVersion = 2299;
    if (!loadChain({module}, chain, error, stereo, block)) return false;
    HostedPlugin& plugin = *chain.front();
    if (!setOurs(plugin, "Oversmp", oversampling == 2 ? "2" : "1", error)) return false;
    if (setting == 1 || setting == 2) {
        if (setting == 1 && !setOurs(plugin, "1Dyn", "6", error)) return false;
        static const char* const kGains[7] = {"2", "-3", "1.5", "-2", "3", "-1", "2.5"};
        for (int band = 1; band <= (setting == 1 ? 7 : 1); ++band) {
            const std::string n = std::to_string(band);
            if (!setOurs(plugin, "1Mode" + n, "1", error) || !setOurs(plugin, "1Gain" + n, kGains[band - 1], error)) {
                return false;
            }
        }
    }
    return true;
}

// Demo signal in, one block of `frames` (at most kBlock) through every plug-in of the chain in
// turn.
class ChainRunner {
public:
    explicit ChainRunner(Chain& chain, int32_t frames = kBlock)
        : m_chain(chain), m_frames(frames), m_demo(kRate, 10.0) {
        for (auto& plugin : m_chain) {
            plugin->resume();
            plugin->startProcess();
        }
        for (int32_t f = 0; f < kBlock; ++f) {
            m_a[0][f] = m_a[1][f] = static_cast<float>(m_demo.sample(f));
        }
    }
    ~ChainRunner() {
        if (!m_keepResumed) {
            for (auto& plugin : m_chain) plugin->suspend();
        }
    }
    // The chain stays resumed and processing when the runner ends, as a host's stays.
    void keepResumed() { m_keepResumed = true; }
    void block() {
        float* in[2] = {m_a[0].data(), m_a[1].data()};
        float* out[2] = {m_b[0].data(), m_b[1].data()};
        for (auto& plugin : m_chain) {
            plugin->process(in, out, m_frames);
            std::swap(in[0], out[0]);
            std::swap(in[1], out[1]);
        }
    }

private:
    Chain& m_chain;
    int32_t m_frames;
    bool m_keepResumed = false;
    vsthost::DemoSignal m_demo;
    std::array<std::array<float, kBlock>, 2> m_a{};
    std::array<std::array<float, kBlock>, 2> m_b{};
};

// Reported as time per sample per channel.
void countPerSample(benchmark::State& state, int32_t frames) {
    state.counters["per_sample_per_channel"] = benchmark::Counter(
        frames * 2.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runProcess(benchmark::State& state, Chain& chain, int32_t frames) {
    ChainRunner runner(chain, frames);
    for (auto _ : state) runner.block();
    countPerSample(state, frames);
}

// Arguments: oversampling, setting, frames per block.
void Plugin_Ours(benchmark::State& state) {
    Chain chain;
    std::string error;
    const auto frames = static_cast<int32_t>(state.range(2));
    if (!loadOurs(chain, state.range(0), state.range(1), error, frames)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runProcess(state, chain, frames);
}

// The module named by QEL_BENCH_BASELINE_MODULE (another commit's build) as ours is run; skips
// when the variable is not set.
void Plugin_Baseline(benchmark::State& state) {
    const char* baseline = std::getenv("QEL_BENCH_BASELINE_MODULE");
    if (baseline == nullptr || !std::filesystem::exists(baseline)) {
        state.SkipWithError("QEL_BENCH_BASELINE_MODULE names no module");
        return;
    }
    Chain chain;
    std::string error;
    const auto frames = static_cast<int32_t>(state.range(2));
    if (!loadOurs(chain, state.range(0), state.range(1), error, frames, baseline)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runProcess(state, chain, frames);
}

void Plugin_Reference(benchmark::State& state) {
    Chain chain;
    std::string error;
    const auto frames = static_cast<int32_t>(state.range(2));
    if (!loadReference(chain, error, frames)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runProcess(state, chain, frames);
}

// The cost of one active band: two instances side by side, one with a band on and one without,
// their blocks taken in turn; each iteration's time is the first's blocks less the second's.
// Ours: the default program at 1x with its first band a peaking filter (with its tube stage)
// against the default program. Reference: the peer equaliser alone with one bell against none.
constexpr int kBandBlocks = 16;  // blocks of each per iteration

void runBandCost(benchmark::State& state, Chain& with, Chain& without) {
    ChainRunner on(with);
    ChainRunner off(without);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        Clock::duration onTime{};
        Clock::duration offTime{};
        for (int i = 0; i < kBandBlocks; ++i) {
            const auto start = Clock::now();
            on.block();
            const auto middle = Clock::now();
            off.block();
            onTime += middle - start;
            offTime += Clock::now() - middle;
        }
        // A spell of noise can make one difference negative: it counts as nothing.
        state.SetIterationTime(std::max(0.0, std::chrono::duration<double>(onTime - offTime).count()));
    }
    countPerSample(state, kBlock * kBandBlocks);
}

void Band_Ours(benchmark::State& state) {
    Chain with;
    Chain without;
    std::string error;
    if (!loadOurs(with, 1, 2, error) || !loadOurs(without, 1, 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runBandCost(state, with, without);
}

void Band_Reference(benchmark::State& state) {
    Chain with;
    Chain without;
    std::string error;
    if (!loadReference(with, error, kBlock, 1, false) || !loadReference(without, error, kBlock, 0, false)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runBandCost(state, with, without);
}

// Load time: dlopen of the first module to the end of the first processed block.
template <bool kOursSide>
void loadTime(benchmark::State& state) {
    for (auto _ : state) {
        Chain chain;
        std::string error;
        const bool loaded = kOursSide ? loadOurs(chain, 1, 0, error) : loadReference(chain, error);
        if (!loaded) {
            state.SkipWithError(error.c_str());
            return;
        }
        ChainRunner runner(chain);
        runner.block();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(
            std::chrono::duration<double>(end - chain.front()->loadStart()).count());
    }
}

void LoadTime_Ours(benchmark::State& state) { loadTime<true>(state); }
void LoadTime_Reference(benchmark::State& state) { loadTime<false>(state); }

// The steps of one load, each timed on its own, as a host pays them for the first instance of a
// session: every iteration loads the module once in a new process (this program run again, so
// the libraries it links are there already, as they are in a host, but no module an earlier
// case loaded is):
//   Module:   dlopen, which runs the module's start-up;
//   Instance: the entry call that creates the instance, and Open;
//   Resume:   the set-up calls before processing (sample rate, block size, precision) and the
//             first resume;
//   Ready:    the whole first load, from before dlopen to the end of the first processed block
//             (the steps above, StartProcess and the block).
// Then the further instances of that session (LoadFurther): after the first is ready,
// kFurtherInstances more are made and kept, each to the end of its first block; per further
// instance, the time of its creation (entry call and Open) and the memory it adds (the growth
// of the process's resident set, counter "MiB").
// Reference: the peer equaliser alone. Baseline: another build of our module, named by
// QEL_BENCH_BASELINE_MODULE (an earlier commit's, to see a change to loading side by side with
// it in one run); its cases skip when the variable is not set.
enum class LoadStep { Module, Instance, Resume, Ready, Further };
constexpr int kLoadSteps = 5;
enum class LoadSide { Ours, Peer, Baseline };
constexpr int kFurtherInstances = 4;

struct LoadSteps {
    double seconds[kLoadSteps] = {};
    int64_t faults[kLoadSteps] = {};  // page faults of the process during each step
    double furtherBytes = 0.0;        // resident memory per further instance
    char error[256] = {};
};

// The process's resident memory in bytes; 0 when the system does not say.
double residentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0.0;
    long size = 0;
    long resident = 0;
    const bool read = std::fscanf(file, "%ld %ld", &size, &resident) == 2;
    std::fclose(file);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

// One instance to the end of its first block, timed: the steps as LoadSteps counts them.
bool loadToReady(const std::string& path, const vsthost::HostConfig& config, Chain& chain,
                 LoadSteps& steps, std::string& error) {
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, config, error);
    if (!plugin || !plugin->configure(kRate, kBlock, false, error)) return false;
    plugin->resume();
    const auto resumed = std::chrono::steady_clock::now();
    const int64_t faultsResumed = vsthost::processPageFaults();
    HostedPlugin& ready = *plugin;
    chain.push_back(std::move(plugin));
    {
        // The first block, through a runner over this instance alone; the instance stays resumed.
        Chain alone;
        alone.push_back(std::move(chain.back()));
        ChainRunner runner(alone);
        runner.block();
        runner.keepResumed();
        chain.back() = std::move(alone.front());
    }
    const auto processed = std::chrono::steady_clock::now();
    const int64_t faultsProcessed = vsthost::processPageFaults();
    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    steps.seconds[0] = seconds(ready.loadStart(), ready.moduleLoaded());
    steps.seconds[1] = seconds(ready.moduleLoaded(), ready.opened());
    steps.seconds[2] = seconds(ready.opened(), resumed);
    steps.seconds[3] = seconds(ready.loadStart(), processed);
    steps.faults[0] = ready.faultsAtModuleLoaded() - ready.faultsAtLoadStart();
    steps.faults[1] = ready.faultsAtOpened() - ready.faultsAtModuleLoaded();
    steps.faults[2] = faultsResumed - ready.faultsAtOpened();
    steps.faults[3] = faultsProcessed - ready.faultsAtLoadStart();
    return true;
}

// Runs in the child: loads, times, writes the steps to `fd` and leaves without unloading (the
// process ends; nothing of it returns to the parent's benchmark).
[[noreturn]] void loadInChild(const std::string& path, const vsthost::HostConfig& config, int fd,
                              int further) {
    LoadSteps steps;
    std::string error;
    Chain chain;
    bool loaded = loadToReady(path, config, chain, steps, error);
    if (loaded && further > 0) {
        LoadSteps first = steps;
        const double before = residentBytes();
        double creation = 0.0;
        int64_t faults = 0;
        for (int i = 0; loaded && i < further; ++i) {
            loaded = loadToReady(path, config, chain, steps, error);
            creation += steps.seconds[1];
            faults += steps.faults[3];
        }
        first.seconds[4] = creation / further;
        first.faults[4] = faults / further;
        first.furtherBytes = (residentBytes() - before) / further;
        steps = first;
    }
    if (!loaded) std::snprintf(steps.error, sizeof steps.error, "%s", error.c_str());
    const ssize_t written = write(fd, &steps, sizeof steps);
    _exit(written == static_cast<ssize_t>(sizeof steps) ? 0 : 1);
}

// The argument that makes this program the loading process of one load step:
//   bench_plugin --load-step-child ours|peer|baseline <fd> <further instances>
constexpr const char* kLoadChildFlag = "--load-step-child";
constexpr const char* kSideNames[] = {"ours", "peer", "baseline"};

std::string loadPath(LoadSide side) {
    switch (side) {
        case LoadSide::Ours: return kOurs;
        case LoadSide::Peer: return kPeerEqualiser;
        case LoadSide::Baseline: break;
    }
    const char* baseline = std::getenv("QEL_BENCH_BASELINE_MODULE");
    return baseline != nullptr ? baseline : "";
}

vsthost::HostConfig loadConfig(LoadSide side) {
    vsthost::HostConfig config;
    if (side != LoadSide::Peer) config.hostVersion = 2299;  // the stereo form, as loadOurs takes it
    return config;
}

bool loadInNewProcess(LoadSide side, int further, LoadSteps& steps) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(steps.error, sizeof steps.error, "pipe failed");
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string count = std::to_string(further);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A new image of this program: a module that an earlier case loaded (and could not
        // unload) is not in it, so dlopen runs the module's start-up again.
        close(fds[0]);
        execl("/proc/self/exe", "bench_plugin", kLoadChildFlag, kSideNames[static_cast<int>(side)],
              fd.c_str(), count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    const ssize_t got = child > 0 ? read(fds[0], &steps, sizeof steps) : -1;
    close(fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof steps)) {
        std::snprintf(steps.error, sizeof steps.error, "the loading process failed");
        return false;
    }
    return steps.error[0] == 0;
}

template <LoadSide kSide, LoadStep kStep>
void loadStep(benchmark::State& state) {
    const std::string path = loadPath(kSide);
    if (path.empty()) {
        state.SkipWithError("QEL_BENCH_BASELINE_MODULE is not set");
        return;
    }
    if (!std::filesystem::exists(path)) {
        state.SkipWithError((path + " is not there").c_str());
        return;
    }
    const int step = static_cast<int>(kStep);
    double faults = 0.0;
    double bytes = 0.0;
    for (auto _ : state) {
        LoadSteps steps;
        if (!loadInNewProcess(kSide, kStep == LoadStep::Further ? kFurtherInstances : 0, steps)) {
            state.SkipWithError(steps.error);
            return;
        }
        state.SetIterationTime(steps.seconds[step]);
        faults += static_cast<double>(steps.faults[step]);
        bytes += steps.furtherBytes;
    }
    // Page faults of the step per load: pages first touched, each a trip into the system.
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    if (kStep == LoadStep::Further) {
        state.counters["MiB"] = benchmark::Counter(bytes / (1024.0 * 1024.0), benchmark::Counter::kAvgIterations);
    }
}

void LoadModule_Ours(benchmark::State& state) { loadStep<LoadSide::Ours, LoadStep::Module>(state); }
void LoadModule_Reference(benchmark::State& state) { loadStep<LoadSide::Peer, LoadStep::Module>(state); }
void LoadModule_Baseline(benchmark::State& state) { loadStep<LoadSide::Baseline, LoadStep::Module>(state); }
void LoadInstance_Ours(benchmark::State& state) { loadStep<LoadSide::Ours, LoadStep::Instance>(state); }
void LoadInstance_Reference(benchmark::State& state) { loadStep<LoadSide::Peer, LoadStep::Instance>(state); }
void LoadInstance_Baseline(benchmark::State& state) { loadStep<LoadSide::Baseline, LoadStep::Instance>(state); }
void LoadResume_Ours(benchmark::State& state) { loadStep<LoadSide::Ours, LoadStep::Resume>(state); }
void LoadResume_Reference(benchmark::State& state) { loadStep<LoadSide::Peer, LoadStep::Resume>(state); }
void LoadResume_Baseline(benchmark::State& state) { loadStep<LoadSide::Baseline, LoadStep::Resume>(state); }
void LoadReady_Ours(benchmark::State& state) { loadStep<LoadSide::Ours, LoadStep::Ready>(state); }
void LoadReady_Reference(benchmark::State& state) { loadStep<LoadSide::Peer, LoadStep::Ready>(state); }
void LoadReady_Baseline(benchmark::State& state) { loadStep<LoadSide::Baseline, LoadStep::Ready>(state); }
void LoadFurther_Ours(benchmark::State& state) { loadStep<LoadSide::Ours, LoadStep::Further>(state); }
void LoadFurther_Reference(benchmark::State& state) { loadStep<LoadSide::Peer, LoadStep::Further>(state); }
void LoadFurther_Baseline(benchmark::State& state) { loadStep<LoadSide::Baseline, LoadStep::Further>(state); }

// Arguments: oversampling (1, 2), setting (0 default, 1 seven bands with tube and compander),
// frames per block (512, 32).
BENCHMARK(Plugin_Ours)->ArgsProduct({{1, 2}, {0, 1}, {512, 32}});
BENCHMARK(Plugin_Reference)->ArgsProduct({{1, 2}, {0, 1}, {512, 32}});
BENCHMARK(Plugin_Baseline)->ArgsProduct({{1, 2}, {0, 1}, {512, 32}});
BENCHMARK(Band_Ours)->UseManualTime();
BENCHMARK(Band_Reference)->UseManualTime();
BENCHMARK(LoadTime_Ours)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTime_Reference)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
#define QEL_LOAD_STEP_CASES(step)                                                                  \
    BENCHMARK(step##_Ours)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);      \
    BENCHMARK(step##_Reference)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond); \
    BENCHMARK(step##_Baseline)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond)
QEL_LOAD_STEP_CASES(LoadModule);
QEL_LOAD_STEP_CASES(LoadInstance);
QEL_LOAD_STEP_CASES(LoadResume);
QEL_LOAD_STEP_CASES(LoadReady);
QEL_LOAD_STEP_CASES(LoadFurther);
#undef QEL_LOAD_STEP_CASES

// Keeps the process on the processor it started on. The processors of a virtual machine
// differ in speed from moment to moment (with the load of their hosts); on one processor, ours
// and the peers are timed on the same one.
void stayOnThisProcessor() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof(set), &set) != 0) std::perror("bench_plugin: sched_setaffinity");
}

// The processor's model name from /proc/cpuinfo; "unknown" when it cannot be read.
std::string processorModel() {
    std::FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (file == nullptr) return "unknown";
    char line[512];
    std::string model = "unknown";
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, "model name", 10) != 0) continue;
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        model = colon + 1;
        while (!model.empty() && (model.front() == ' ' || model.front() == '\t')) model.erase(0, 1);
        while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
        break;
    }
    std::fclose(file);
    return model;
}

// The widest vector forms the kernels choose on this processor, widest first.
std::string vectorForms() {
    std::string forms;
    if (qel::zeftaCpuHasAvx512()) forms += "avx512 ";
    if (qel::zeftaCpuHasAvx2()) forms += "avx2 ";
    if (qel::zeftaCpuHasAvx()) forms += "avx ";
    forms += "sse2";
    return forms;
}

// The console's report, and after it each pair's ratio: every case named *_Ours against the
// *_Reference of the same arguments, the mean of ours over the mean of the peers' (the means of
// the repetitions when the run has them), in time and, where both count it, in memory.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type == Run::RT_Aggregate && !mean) continue;
            Means& means = m_means[run.run_name.str()];
            if (mean && !means.fromAggregate) means = Means{0.0, 0.0, 0, true};
            if (means.fromAggregate != mean) continue;
            means.seconds += run.GetAdjustedRealTime();
            const auto mib = run.counters.find("MiB");
            if (mib != run.counters.end()) means.mib += mib->second.value;
            ++means.count;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool first = true;
        for (const auto& [name, ours] : m_means) {
            const size_t at = name.find("_Ours");
            if (at == std::string::npos) continue;
            std::string peerName = name;
            peerName.replace(at, 5, "_Reference");
            const auto peer = m_means.find(peerName);
            if (peer == m_means.end() || ours.count == 0 || peer->second.count == 0) continue;
            if (first) std::printf("\nOurs to the peers' (means of this run; and to the baseline's where it ran):\n");
            first = false;
            std::printf("  %-46s time %6.2f", name.c_str(), ratio(ours.seconds / ours.count,
                                                                  peer->second.seconds / peer->second.count));
            if (ours.mib > 0.0 && peer->second.mib > 0.0) {
                std::printf("  memory %6.2f", ratio(ours.mib / ours.count, peer->second.mib / peer->second.count));
            }
            std::string baselineName = name;
            baselineName.replace(at, 5, "_Baseline");
            const auto baseline = m_means.find(baselineName);
            if (baseline != m_means.end() && baseline->second.count > 0) {
                std::printf("  baseline: time %6.2f", ratio(ours.seconds / ours.count,
                                                            baseline->second.seconds / baseline->second.count));
                if (ours.mib > 0.0 && baseline->second.mib > 0.0) {
                    std::printf("  memory %6.2f", ratio(ours.mib / ours.count, baseline->second.mib / baseline->second.count));
                }
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    struct Means {
        double seconds = 0.0;  // sums, over `count` runs
        double mib = 0.0;
        int count = 0;
        bool fromAggregate = false;
    };
    static double ratio(double ours, double peer) { return peer > 0.0 ? ours / peer : 0.0; }
    std::map<std::string, Means> m_means;
};

}  // namespace

// Google Benchmark's main, on one processor and with the repetitions of all cases interleaved
// in random order (unless the command line says otherwise), so that a slower spell of the
// machine falls on ours and the peers alike rather than on whichever ran during it.
int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kLoadChildFlag) == 0) {
        auto side = LoadSide::Ours;
        for (int i = 0; i < 3; ++i) {
            if (std::strcmp(argv[2], kSideNames[i]) == 0) side = static_cast<LoadSide>(i);
        }
        loadInChild(loadPath(side), loadConfig(side), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    stayOnThisProcessor();
    // The ratios go below the console's report; another format (--benchmark_format) goes as it is.
    bool console = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0) console = std::strcmp(argv[i] + 19, "console") == 0;
    }
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    // Results from different machines are read side by side: say which processor and forms ran.
    benchmark::AddCustomContext("processor", processorModel());
    benchmark::AddCustomContext("vector_forms", vectorForms());
    if (console) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
