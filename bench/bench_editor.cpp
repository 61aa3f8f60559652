// The editor's cost as a host sees it, against a Linux peer's editor opened by the same host on
// the same X server in the same run (tools/vsthost's editor window; $DISPLAY, e.g. Xvfb).
//
// Reference: lsp-plugins-vst's Parametric Equalizer x16 Stereo. Ours: Corvantis.so.
// - EditorOpenToFirstFrame: from the editor-open call to the first capture of the host window
//   that shows drawn content, not one colour (the same test for both), manual time.
// - EditorIdleCpu: an open editor that nothing changes, pumped by the host's idle calls for
//   10 s; the counter "cpu_percent" is the process's processor time over those 10 s in percent
//   of one core, "idle_calls_percent" the part spent inside the editor's idle calls (the
//   plug-in's own work, without the host's waits and wake-ups).
// - EditorAnimatingCpu: the same, while a second thread processes audio as a host's audio
//   thread does (blocks of 512 frames at the pace of 48 kHz, white noise at -12 dBFS on every
//   input), so that the spectrum and meters move for the 10 s. "cpu_percent" is the whole
//   process, "audio_cpu_percent" the audio thread's own processor time, "editor_cpu_percent"
//   the rest (the host's loop and what the plug-in draws) and "idle_calls_percent" the part of
//   it inside the editor's idle calls, each in percent of one core.
// - EditorFullRepaint/headless and /x11: the main window of an editor opened in this process
//   (the headless virtual screen, or a window of its own on the X server): the root view
//   invalidated, one render pass and the paint of every tile.
// - EditorHoverRepaint/headless and /x11: the pointer moves onto the resize grip and off it
//   again (window messages), each followed by a render pass and the paint.
// - SurfacePointerMove/headless: the pointer moves back and forth between two points
//   over the equaliser surface with its seven bands (window messages), each move followed by
//   a render pass and the paint of what it changed.
// - SurfaceIdleUpdateTimer: a tick of the surface's update timer while nothing was edited.
// Without a display, or without the peer, the cases are skipped with the reason.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Headless/HeadlessScreen.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Plugin/ModuleState.h"
#include "Plugin/Wrapper/CAudioWrapperVST.h"
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"
#include "Sources/Core/CDebugLog.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CResourceReader.h"
#include "Sources/UI/Surface/CControlSurfaceVisual.h"
#include "Sources/UI/Views/CView.h"
#include "Sources/UI/Views/CViewArea.h"
#include "Sources/UI/Windows/CWindowRenderer.h"
#include "kBenchEditorTrees.h"
#include "tests/Support/TestPaths.h"
#include "tools/vsthost/EditorHost.h"
#include "tools/vsthost/HostedPlugin.h"

namespace {

using vsthost::EditorHost;
using vsthost::HostedPlugin;

const std::string kOurs = ::qel::test::modulePath();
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
        const double callsBefore = editor->idleCallSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        editor->pumpFor(kIdleSeconds);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        state.counters["cpu_percent"] = 100.0 * (processSeconds() - cpuBefore) / wall;
        state.counters["idle_calls_percent"] = 100.0 * (editor->idleCallSeconds() - callsBefore) / wall;
        state.SetIterationTime(wall);
        editor.reset();
    }
}

// A host's audio thread: blocks of kBlock frames of noise through the plug-in, each started
// when its time at kRate has come, until stopped; its own processor time in `cpuSeconds`.
class AudioThread {
public:
    static constexpr int32_t kBlock = 512;
    static constexpr double kRate = 48000.0;

    explicit AudioThread(HostedPlugin& plugin) : m_plugin(plugin) {
        // One second of noise at -12 dBFS peak from a fixed-seed generator, read in a loop.
        m_noise.resize(static_cast<size_t>(kRate));
        uint32_t seed = 22222u;
        const float peak = std::pow(10.0f, -12.0f / 20.0f);
        for (float& v : m_noise) {
            seed = seed * 1664525u + 1013904223u;
            v = peak * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
        m_in.assign(static_cast<size_t>(std::max(plugin.inputs(), 1)), std::vector<float>(kBlock));
        m_out.assign(static_cast<size_t>(std::max(plugin.outputs(), 1)), std::vector<float>(kBlock));
        for (auto& c : m_in) m_inPointers.push_back(c.data());
        for (auto& c : m_out) m_outPointers.push_back(c.data());
        m_plugin.startProcess();
        m_thread = std::thread([this] { run(); });
    }
    ~AudioThread() { stop(); }

    void stop() {
        if (!m_thread.joinable()) return;
        m_stop.store(true);
        m_thread.join();
        m_plugin.stopProcess();
    }
    double cpuSeconds() const { return m_cpuSeconds.load(); }

private:
    void run() {
        const double start = vsthost::threadCpuSeconds();
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kBlock / kRate));
        auto next = std::chrono::steady_clock::now();
        size_t at = 0;
        while (!m_stop.load()) {
            for (int32_t i = 0; i < kBlock; ++i, at = (at + 1) % m_noise.size())
                for (auto& c : m_in) c[static_cast<size_t>(i)] = m_noise[at];
            m_plugin.process(m_inPointers.data(), m_outPointers.data(), kBlock);
            m_cpuSeconds.store(vsthost::threadCpuSeconds() - start);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    HostedPlugin& m_plugin;
    std::vector<float> m_noise;
    std::vector<std::vector<float>> m_in, m_out;
    std::vector<float*> m_inPointers, m_outPointers;
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_cpuSeconds{0.0};
    std::thread m_thread;
};

void animatingCpu(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::unique_ptr<HostedPlugin> plugin;
        std::unique_ptr<EditorHost> editor;
        if (openEditor(state, path, plugin, editor) < 0.0) return;
        AudioThread audio(*plugin);
        // The displays fill and start-up work settles before the period is measured.
        editor->pumpFor(1.0);
        const double cpuBefore = processSeconds();
        const double audioBefore = audio.cpuSeconds();
        const double callsBefore = editor->idleCallSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        editor->pumpFor(kIdleSeconds);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = processSeconds() - cpuBefore;
        const double audioCpu = audio.cpuSeconds() - audioBefore;
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["audio_cpu_percent"] = 100.0 * audioCpu / wall;
        state.counters["editor_cpu_percent"] = 100.0 * (cpu - audioCpu) / wall;
        state.counters["idle_calls_percent"] = 100.0 * (editor->idleCallSeconds() - callsBefore) / wall;
        state.SetIterationTime(wall);
        audio.stop();
        editor.reset();
    }
}

// ---- In-process editor -------------------------------------------------------------------

intptr_t quietHost(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == static_cast<int32_t>(vst::HostOpcode::Version) ? vst::kVstVersion : 0;
}

// The module's start-up once for the process, over the product's trees and skin.
bool startedUp() {
    static const bool ok = [] {
        qel::setDebugLogPath(nullptr);
        qel::CResourceReader::setResourceTable(qel::kBenchEditorTrees);
        qel::CError* err = qel::AppInit();
        qel::CError::destroy(err);
        return err == nullptr;
    }();
    return ok;
}

// One instance with its editor open on the chosen backend: in a host window of the virtual
// screen, or as a window of its own on the X server.
struct OpenEditor {
    CAudioWrapperVST* instance = nullptr;
    CAudioWrapperVSTEditor* editor = nullptr;
    qel::CWindowRenderer* renderer = nullptr;

    bool open(qel::platform::WindowBackend backend, std::string& error) {
        if (!startedUp()) {
            error = "the module did not start";
            return false;
        }
        if (backend == qel::platform::WindowBackend::Native && !vsthost::displayAvailable()) {
            error = "no X display";
            return false;
        }
        if (qel::platform::selectWindowBackend(backend) != 0) {
            error = "the window backend cannot be chosen";
            return false;
        }
        CAudioWrapperVSTEditor::allowHeadlessWindows(true);
        instance = CAudioWrapperVST::create(&quietHost);
        if (instance == nullptr) {
            error = "no instance";
            return false;
        }
        editor = static_cast<CAudioWrapperVSTEditor*>(instance->getEditor());
        uint64_t host = 0;
        if (backend == qel::platform::WindowBackend::Headless) {
            host = qel::platform::headless::createHostWindow(qel::platform::Rect{0, 0, 844, 610});
        }
        if (!editor->open(reinterpret_cast<void*>(host))) {
            error = "the editor did not open";
            return false;
        }
        renderer = dynamic_cast<qel::CWindowRenderer*>(
            editor->uiRoot()->findObject(qel::CString("ui.main-window.window-renderer")));
        if (renderer == nullptr || renderer->rootView == nullptr) {
            error = "no main window";
            return false;
        }
        // The first frame, drawn and painted.
        return pass(error);
    }

    // One render pass and the paint of what it drew.
    bool pass(std::string& error) {
        if (qel::CError* err = renderer->render()) {
            qel::CError::destroy(err);
            error = "the render pass failed";
            return false;
        }
        qel::platform::pumpWindows();
        return true;
    }

    ~OpenEditor() {
        if (editor != nullptr) editor->close();
        if (instance != nullptr) {
            instance->dispatcher(static_cast<int32_t>(vst::Opcode::Close), 0, 0, nullptr, 0.0f);
        }
        qel::platform::pumpWindows();
    }
};

qel::platform::WindowBackend backendOf(const benchmark::State& state) {
    return state.range(0) == 0 ? qel::platform::WindowBackend::Headless : qel::platform::WindowBackend::Native;
}

void BM_EditorFullRepaint(benchmark::State& state) {
    OpenEditor e;
    std::string error;
    if (!e.open(backendOf(state), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        e.renderer->rootView->invalidate();
        if (!e.pass(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

// Each iteration moves the pointer to the other of two window points (window messages), then
// runs a render pass and the paint of what the move changed.
void movePointerBetween(benchmark::State& state, OpenEditor& e, int64_t first, int64_t second) {
    const int64_t points[2] = {first, second};
    int which = 0;
    std::string error;
    for (auto _ : state) {
        qel::platform::sendMessage(e.renderer->window, qel::platform::kMsgMouseMove, 0, points[which]);
        which ^= 1;
        if (!e.pass(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

void BM_EditorHoverRepaint(benchmark::State& state) {
    OpenEditor e;
    std::string error;
    if (!e.open(backendOf(state), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // On the grip (bottom-right corner) and back into the window's middle.
    movePointerBetween(state, e, qel::platform::packPoint(844 - 9, 610 - 8), qel::platform::packPoint(400, 300));
}

// The equaliser surface of the main window, inside the display's zoom containers.
qel::CControlSurface* surfaceOf(OpenEditor& e) {
    return dynamic_cast<qel::CControlSurface*>(e.editor->uiRoot()->findObject(
        qel::CString("ui.main-window.eq-display.main-container.cs-container.control-surface")));
}

// A point of the surface's visible rectangle, at fractions of its width and height.
int64_t surfacePoint(qel::CControlSurface* surface, double fx, double fy) {
    const qel::CLayoutRect& r = surface->area->clipRect;
    return qel::platform::packPoint(static_cast<int32_t>(r.x + fx * r.width), static_cast<int32_t>(r.y + fy * r.height));
}

void BM_SurfacePointerMove(benchmark::State& state) {
    OpenEditor e;
    std::string error;
    if (!e.open(backendOf(state), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    qel::CControlSurface* surface = surfaceOf(e);
    if (surface == nullptr) {
        state.SkipWithError("no control surface");
        return;
    }
    movePointerBetween(state, e, surfacePoint(surface, 0.2, 0.4), surfacePoint(surface, 0.6, 0.45));
}

void BM_SurfaceIdleUpdateTimer(benchmark::State& state) {
    OpenEditor e;
    std::string error;
    if (!e.open(qel::platform::WindowBackend::Headless, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    qel::CControlSurface* surface = surfaceOf(e);
    if (surface == nullptr) {
        state.SkipWithError("no control surface");
        return;
    }
    for (auto _ : state) {
        qel::CError* err = surface->onUpdateTimer();
        benchmark::DoNotOptimize(err);
        qel::CError::destroy(err);
    }
}

void BM_EditorOpenToFirstFrame_Ours(benchmark::State& state) { openToFirstFrame(state, kOurs); }
void BM_EditorOpenToFirstFrame_Reference(benchmark::State& state) { openToFirstFrame(state, kReference); }
void BM_EditorIdleCpu_Ours(benchmark::State& state) { idleCpu(state, kOurs); }
void BM_EditorIdleCpu_Reference(benchmark::State& state) { idleCpu(state, kReference); }
void BM_EditorAnimatingCpu_Ours(benchmark::State& state) { animatingCpu(state, kOurs); }
void BM_EditorAnimatingCpu_Reference(benchmark::State& state) { animatingCpu(state, kReference); }

BENCHMARK(BM_EditorOpenToFirstFrame_Ours)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenToFirstFrame_Reference)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleCpu_Ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleCpu_Reference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorAnimatingCpu_Ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorAnimatingCpu_Reference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfacePointerMove)->ArgName("x11")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurfaceIdleUpdateTimer)->Unit(benchmark::kNanosecond);
// Argument 0: headless, 1: X11 (the X cases after the headless ones: the backend changes only
// while no window exists).
BENCHMARK(BM_EditorFullRepaint)->ArgName("x11")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorHoverRepaint)->ArgName("x11")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);


}  // namespace
