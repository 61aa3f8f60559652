// The editor's cost as a host sees it, against a Linux peer's editor opened by the same host on
// the same X server in the same run (tools/vsthost's editor window; $DISPLAY, e.g. Xvfb).
//
// Reference: lsp-plugins-vst's Parametric Equalizer x16 Stereo. Ours: Corvantis.so.
// - EditorOpenToFirstFrame: from the editor-open call to the first capture of the host window
//   that shows drawn content, not one colour (the same test for both), manual time.
// - EditorIdleCpu: an open editor that nothing changes, pumped by the host's idle calls for
//   10 s; the counter "cpu_percent" is the process's processor time over those 10 s in percent
//   of one core.
// Without a display, or without the peer, the pairs are skipped with the reason.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;

const std::string kOurs = QEL_MODULE_PATH;
const std::string kReference = "/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so";
constexpr double kFrameTimeout = 30.0;
constexpr double kIdleSeconds = 10.0;

// A plug-in loaded, configured and resumed, as a host has it before it shows the editor.
std::unique_ptr<HostedPlugin> loadPlugin(const std::string& path, std::string& error) {
    if (!std::filesystem::exists(path)) {
        error = path + " is not installed";
        return nullptr;
    }
    auto plugin = HostedPlugin::load(path, vsthost::HostConfig(), error);
    if (!plugin || !plugin->configure(48000.0, 512, false, error)) return nullptr;
    plugin->resume();
    return plugin;
}

double processSeconds() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Loads the plug-in and opens its editor; the seconds from the open call to its first frame,
// or -1 with the benchmark skipped for the reason.
double openEditor(benchmark::State& state, const std::string& path,
                  std::unique_ptr<HostedPlugin>& plugin, std::unique_ptr<EditorHost>& editor) {
    std::string error;
    plugin = loadPlugin(path, error);
    if (plugin) editor = EditorHost::open(*plugin, error);
    if (!editor) {
        state.SkipWithError(error.c_str());
        return -1.0;
    }
    const double seconds = editor->waitForFirstFrame(kFrameTimeout);
    if (seconds < 0.0) state.SkipWithError("the editor drew no frame");
    return seconds;
}

void openToFirstFrame(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::unique_ptr<HostedPlugin> plugin;
        std::unique_ptr<EditorHost> editor;
        const double seconds = openEditor(state, path, plugin, editor);
        if (seconds < 0.0) return;
        state.SetIterationTime(seconds);
        editor.reset();  // before the plug-in it belongs to
    }
}

void idleCpu(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::unique_ptr<HostedPlugin> plugin;
        std::unique_ptr<EditorHost> editor;
        if (openEditor(state, path, plugin, editor) < 0.0) return;
        // Let start-up work settle before the quiet period is measured.
        editor->pumpFor(1.0);
        const double cpuBefore = processSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        editor->pumpFor(kIdleSeconds);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        state.counters["cpu_percent"] = 100.0 * (processSeconds() - cpuBefore) / wall;
        state.SetIterationTime(wall);
        editor.reset();
    }
}

void BM_EditorOpenToFirstFrame_Ours(benchmark::State& state) { openToFirstFrame(state, kOurs); }
void BM_EditorOpenToFirstFrame_Reference(benchmark::State& state) { openToFirstFrame(state, kReference); }
void BM_EditorIdleCpu_Ours(benchmark::State& state) { idleCpu(state, kOurs); }
void BM_EditorIdleCpu_Reference(benchmark::State& state) { idleCpu(state, kReference); }

BENCHMARK(BM_EditorOpenToFirstFrame_Ours)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenToFirstFrame_Reference)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleCpu_Ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleCpu_Reference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
