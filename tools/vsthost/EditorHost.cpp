// A plug-in's editor in a top-level window of the host's own: the steps every window system
// shares (the editor's opcodes, sizes, the idle rate). EditorHostX11.cpp and EditorHostWin32.cpp
// hold each system's windows.
#include "tools/vsthost/EditorHost.h"

#include <cstring>
#include <thread>

namespace vsthost {

namespace {

// Used when the plug-in gives no rectangle before its editor is open (some ask for one only
// after open): the window takes the real size from the second question.
constexpr int32_t kFallbackWidth = 640;
constexpr int32_t kFallbackHeight = 480;
constexpr int32_t kMaxSide = 16384;

}  // namespace

std::unique_ptr<EditorHost> EditorHost::open(HostedPlugin& plugin, std::string& error) {
    if ((plugin.effect()->flags & vst::flagBits(vst::EffectFlag::HasEditor)) == 0) {
        error = "the plug-in has no editor";
        return nullptr;
    }
    std::unique_ptr<EditorHost> host(new EditorHost(plugin));
    if (!host->connect(error)) return nullptr;
    int32_t width = kFallbackWidth;
    int32_t height = kFallbackHeight;
    host->editorSize(width, height);
    const std::string title = plugin.effectName().empty() ? "vsthost" : plugin.effectName();
    if (!host->createWindow(width, height, title, error)) return nullptr;
    host->m_width = width;
    host->m_height = height;

    plugin.setSizeWindowHandler([h = host.get()](int32_t w, int32_t hgt) { return h->resize(w, hgt); });
    host->m_openCalled = std::chrono::steady_clock::now();
    if (plugin.dispatch(vst::Opcode::EditOpen, 0, 0, reinterpret_cast<void*>(host->m_window)) == 0) {
        plugin.setSizeWindowHandler(nullptr);
        error = "the plug-in's editor did not open";
        return nullptr;
    }
    host->m_open = true;
    // The rectangle may be known only now.
    if (host->editorSize(width, height) && (width != host->m_width || height != host->m_height)) {
        host->resize(width, height);
    }
    // On screen on return, so that a capture right after finds it there.
    host->showWindow();
    host->m_nextIdle = std::chrono::steady_clock::now();
    return host;
}

bool EditorHost::editorSize(int32_t& width, int32_t& height) {
    vst::ERect* rect = nullptr;
    if (m_plugin.dispatch(vst::Opcode::EditGetRect, 0, 0, &rect) == 0 || rect == nullptr) {
        return false;
    }
    const int32_t w = rect->right - rect->left;
    const int32_t h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    width = w;
    height = h;
    return true;
}

bool EditorHost::resize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    if (!m_native || m_window == 0 || !resizeWindow(width, height)) return false;
    m_width = width;
    m_height = height;
    ++m_resizes;
    return true;
}

bool EditorHost::pumpOnce() { return pump(true); }

bool EditorHost::pump(bool readSocket) {
    if (m_closedByUser) return false;
    handleEvents(readSocket);
    if (m_closedByUser) {
        close();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_open && now >= m_nextIdle) {
        const double before = threadCpuSeconds();
        m_plugin.dispatch(vst::Opcode::EditIdle);
        m_idleCallSeconds += threadCpuSeconds() - before;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / kIdleRate));
        m_nextIdle += period;
        if (m_nextIdle < now) m_nextIdle = now + period;  // fell behind: no burst of catch-ups
    }
    return true;
}

void EditorHost::run() {
    while (pumpFor(1.0)) {
    }
}

double EditorHost::waitForFirstFrame(double timeout) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(timeout));
    RgbImage image;
    std::string error;
    while (std::chrono::steady_clock::now() < end) {
        if (!pumpOnce()) return -1.0;
        if (capture(image, error) && image.rgb.size() >= 3) {
            const auto seen = std::chrono::steady_clock::now();
            const uint8_t* first = image.rgb.data();
            for (size_t i = 3; i < image.rgb.size(); i += 3) {
                if (std::memcmp(first, &image.rgb[i], 3) != 0) {
                    return std::chrono::duration<double>(seen - m_openCalled).count();
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1.0;
}

void EditorHost::close() {
    if (!m_open) return;
    m_open = false;
    m_plugin.dispatch(vst::Opcode::EditClose);
    m_plugin.setSizeWindowHandler(nullptr);
    if (m_native) settleAfterClose();
}

}  // namespace vsthost
