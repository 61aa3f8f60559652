// The whole plug-in per sample per channel and its load time, against a chain of Linux peers
// doing comparable work, all loaded through tools/vsthost's host in the same run.
//
// Reference chain (lsp-plugins-vst): Parametric Equalizer x16 Stereo with bands 0-6 switched to
// bell filters, then two Compressor Stereo. Ours: Corvantis.so with the setting of the second
// argument (0 default preset, 1 "7 bands on with tube stage and compander") at the oversampling
// of the first (1x or 2x). Stereo, 48 kHz, 512-frame blocks, 32-bit entry.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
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
constexpr int32_t kBlock = 512;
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
               const vsthost::HostConfig& config = vsthost::HostConfig()) {
    for (const std::string& path : paths) {
        auto plugin = HostedPlugin::load(path, config, error);
        if (!plugin) return false;
        if (plugin->inputs() != 2 || plugin->outputs() != 2) {
            error = path + " is not a stereo effect";
            return false;
        }
        if (!plugin->configure(kRate, kBlock, false, error)) return false;
        chain.push_back(std::move(plugin));
    }
    return true;
}

bool loadReference(Chain& chain, std::string& error) {
    const std::string eq = kLspFolder + "para-equalizer-x16-stereo.so";
    const std::string comp = kLspFolder + "compressor-stereo.so";
    if (!std::filesystem::exists(eq) || !std::filesystem::exists(comp)) {
        error = "lsp-plugins-vst is not installed";
        return false;
    }
    if (!loadChain({eq, comp, comp}, chain, error)) return false;
    for (int band = 0; band < 7; ++band) {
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
// tube stage) under the "Comp Soft" compander mode.
bool loadOurs(Chain& chain, int64_t oversampling, int64_t setting, std::string& error) {
    // Ours publishes 8 pins to a 2.3-or-later host and 2 to an older one; the benchmark's
    // stereo runner takes the stereo form.
    vsthost::HostConfig stereo;
    stereo.hostVersion = 2299;
    if (!loadChain({kOurs}, chain, error, stereo)) return false;
    HostedPlugin& plugin = *chain.front();
    if (!setOurs(plugin, "Oversmp", oversampling == 2 ? "2" : "1", error)) return false;
    if (setting == 1) {
        if (!setOurs(plugin, "1Dyn", "6", error)) return false;
        static const char* const kGains[7] = {"2", "-3", "1.5", "-2", "3", "-1", "2.5"};
        for (int band = 1; band <= 7; ++band) {
            const std::string n = std::to_string(band);
            if (!setOurs(plugin, "1Mode" + n, "1", error) || !setOurs(plugin, "1Gain" + n, kGains[band - 1], error)) {
                return false;
            }
        }
    }
    return true;
}

// Demo signal in, one block through every plug-in of the chain in turn.
class ChainRunner {
public:
    explicit ChainRunner(Chain& chain) : m_chain(chain), m_demo(kRate, 10.0) {
        for (auto& plugin : m_chain) {
            plugin->resume();
            plugin->startProcess();
        }
        for (int32_t f = 0; f < kBlock; ++f) {
            m_a[0][f] = m_a[1][f] = static_cast<float>(m_demo.sample(f));
        }
    }
    ~ChainRunner() {
        for (auto& plugin : m_chain) plugin->suspend();
    }
    void block() {
        float* in[2] = {m_a[0].data(), m_a[1].data()};
        float* out[2] = {m_b[0].data(), m_b[1].data()};
        for (auto& plugin : m_chain) {
            plugin->process(in, out, kBlock);
            std::swap(in[0], out[0]);
            std::swap(in[1], out[1]);
        }
    }

private:
    Chain& m_chain;
    vsthost::DemoSignal m_demo;
    std::array<std::array<float, kBlock>, 2> m_a{};
    std::array<std::array<float, kBlock>, 2> m_b{};
};

void runProcess(benchmark::State& state, Chain& chain) {
    ChainRunner runner(chain);
    for (auto _ : state) runner.block();
    // Reported as time per sample per channel.
    state.counters["per_sample_per_channel"] = benchmark::Counter(
        kBlock * 2.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Plugin_Ours(benchmark::State& state) {
    Chain chain;
    std::string error;
    if (!loadOurs(chain, state.range(0), state.range(1), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runProcess(state, chain);
}

void Plugin_Reference(benchmark::State& state) {
    Chain chain;
    std::string error;
    if (!loadReference(chain, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    runProcess(state, chain);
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
//             first resume.
// Reference: the peer equaliser alone. Baseline: another build of our module, named by
// QEL_BENCH_BASELINE_MODULE (an earlier commit's, to see a change to loading side by side with
// it in one run); its cases skip when the variable is not set.
enum class LoadStep { Module, Instance, Resume };
enum class LoadSide { Ours, Peer, Baseline };

struct LoadSteps {
    double seconds[3] = {};
    int64_t faults[3] = {};  // page faults of the process during each step
    char error[256] = {};
};

// Runs in the child: loads, times, writes the steps to `fd` and leaves without unloading (the
// process ends; nothing of it returns to the parent's benchmark).
[[noreturn]] void loadInChild(const std::string& path, const vsthost::HostConfig& config, int fd) {
    LoadSteps steps;
    std::string error;
    std::unique_ptr<HostedPlugin> plugin = HostedPlugin::load(path, config, error);
    if (plugin && plugin->configure(kRate, kBlock, false, error)) {
        plugin->resume();
        const auto resumed = std::chrono::steady_clock::now();
        const int64_t faultsResumed = vsthost::processPageFaults();
        const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
        steps.seconds[0] = seconds(plugin->loadStart(), plugin->moduleLoaded());
        steps.seconds[1] = seconds(plugin->moduleLoaded(), plugin->opened());
        steps.seconds[2] = seconds(plugin->opened(), resumed);
        steps.faults[0] = plugin->faultsAtModuleLoaded() - plugin->faultsAtLoadStart();
        steps.faults[1] = plugin->faultsAtOpened() - plugin->faultsAtModuleLoaded();
        steps.faults[2] = faultsResumed - plugin->faultsAtOpened();
    } else {
        std::snprintf(steps.error, sizeof steps.error, "%s", error.c_str());
    }
    const ssize_t written = write(fd, &steps, sizeof steps);
    _exit(written == static_cast<ssize_t>(sizeof steps) ? 0 : 1);
}

// The argument that makes this program the loading process of one load step:
//   bench_plugin --load-step-child ours|peer|baseline <fd>
constexpr const char* kLoadChildFlag = "--load-step-child";
constexpr const char* kSideNames[] = {"ours", "peer", "baseline"};

std::string loadPath(LoadSide side) {
    switch (side) {
        case LoadSide::Ours: return kOurs;
        case LoadSide::Peer: return kLspFolder + "para-equalizer-x16-stereo.so";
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

bool loadInNewProcess(LoadSide side, LoadSteps& steps) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(steps.error, sizeof steps.error, "pipe failed");
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A new image of this program: a module that an earlier case loaded (and could not
        // unload) is not in it, so dlopen runs the module's start-up again.
        close(fds[0]);
        execl("/proc/self/exe", "bench_plugin", kLoadChildFlag, kSideNames[static_cast<int>(side)],
              fd.c_str(), static_cast<char*>(nullptr));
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
    double faults = 0.0;
    for (auto _ : state) {
        LoadSteps steps;
        if (!loadInNewProcess(kSide, steps)) {
            state.SkipWithError(steps.error);
            return;
        }
        state.SetIterationTime(steps.seconds[static_cast<int>(kStep)]);
        faults += static_cast<double>(steps.faults[static_cast<int>(kStep)]);
    }
    // Page faults of the step per load: pages first touched, each a trip into the system.
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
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

// Arguments: oversampling (1, 2), setting (0 default, 1 seven bands with tube and compander).
BENCHMARK(Plugin_Ours)->ArgsProduct({{1, 2}, {0, 1}});
BENCHMARK(Plugin_Reference)->ArgsProduct({{1, 2}, {0, 1}});
BENCHMARK(LoadTime_Ours)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadTime_Reference)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadModule_Ours)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadModule_Reference)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadInstance_Ours)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadInstance_Reference)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadResume_Ours)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadResume_Reference)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadModule_Baseline)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadInstance_Baseline)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadResume_Baseline)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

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

}  // namespace

// Google Benchmark's main, on one processor and with the repetitions of all cases interleaved
// in random order (unless the command line says otherwise), so that a slower spell of the
// machine falls on ours and the peers alike rather than on whichever ran during it.
int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kLoadChildFlag) == 0) {
        auto side = LoadSide::Ours;
        for (int i = 0; i < 3; ++i) {
            if (std::strcmp(argv[2], kSideNames[i]) == 0) side = static_cast<LoadSide>(i);
        }
        loadInChild(loadPath(side), loadConfig(side), std::atoi(argv[3]));
    }
    stayOnThisProcessor();
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    // Results from different machines are read side by side: say which processor and forms ran.
    benchmark::AddCustomContext("processor", processorModel());
    benchmark::AddCustomContext("vector_forms", vectorForms());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
