// The VST editor of one instance: its rectangle, and the user-interface tree while it is open.
#include "Plugin/Wrapper/CAudioWrapperVSTEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Plugin/ModuleState.h"
#include "Platform/NativeWindow.h"
#include "Platform/Platform.h"
#include "Platform/LifeLock.h"
#include "Sources/Core/CApplication.h"
#include "Sources/Core/CAttributeValue.h"
#include "Sources/Core/CError.h"
#include "Sources/Core/CObject.h"
#include "Sources/Core/CSystem.h"
#include "Sources/UI/Windows/CWindowRenderer.h"

namespace {

int16_t toCoordinate(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, 0, INT16_MAX)); }

// Errors of the root's attributes only reach the debug log.
void logError(qel::CError* err) {
    if (err == nullptr) return;
    qel::reportError(err);
    qel::CError::destroy(err);
}

// An opaque pointer value, stored with its class handler run and its observers told.
void setPointerAttribute(qel::CObject* root, const char* name, void* pointer) {
    qel::CAttributeValue value;
    value.setOpaque(pointer);
    logError(root->applyAttribute(qel::CString(name), value, true));
}

// The editor's windows live in the system's window system (the X display; on Windows the
// host's HWND is the parent, given through the same open(void*)): a host process switches to
// that backend at the first open (in-process tests may keep the headless one, see
// allowHeadlessWindows). Without it the editor stays closed and one line says why; the audio
// side is not touched.
bool g_headlessAllowed = false;

bool windowBackendReady() {
    using namespace qel::platform;
    if (windowBackend() == WindowBackend::Native) return true;
    if (g_headlessAllowed && windowBackend() == WindowBackend::Headless) return true;
    if (selectWindowBackend(WindowBackend::Native) == 0) return true;
    std::string line = "Corvantis: the editor cannot open: ";
#if defined(_WIN32)
    line += "the window backend did not start";
#else
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == 0) {
        line += "no X display is set (DISPLAY)";
    } else {
        line += "the X display '";
        line += display;
        line += "' does not answer";
    }
#endif
    line += "; the audio goes on without it.";
    writeDebugLine(line);
    return false;
}

// The host's window must exist for the editor's window to live in it (none at all: the editor
// opens as a window of its own). An id that names no window is the host's mistake, not a
// fault of the plug-in: one line says so and the editor stays closed.
bool isHostWindow(void* parentWindow) {
    if (parentWindow == nullptr) return true;
    qel::platform::Rect rect;
    const auto id = reinterpret_cast<uintptr_t>(parentWindow);
    if (qel::platform::getWindowRect(id, rect) == 0) return true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "Corvantis: the editor cannot open: the host's window 0x%llx is no window; the audio "
                  "goes on without it.",
                  static_cast<unsigned long long>(id));
    qel::platform::writeDebugLine(line);
    return false;
}

}  // namespace

CAudioWrapperVSTEditor::CAudioWrapperVSTEditor(vst::AudioEffectX* effect, int32_t width,
                                               int32_t height, qel::CObject* audioRoot,
                                               qel::platform::LifeLock life)
    : AEffEditor(effect), m_audioRoot(audioRoot), m_life(std::move(life)) {
    setSize(width, height);
}

CAudioWrapperVSTEditor::~CAudioWrapperVSTEditor() { close(); }

void CAudioWrapperVSTEditor::allowHeadlessWindows(bool allowed) { g_headlessAllowed = allowed; }

void CAudioWrapperVSTEditor::setSize(int32_t width, int32_t height) {
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = toCoordinate(height);
    m_rect.right = toCoordinate(width);
}

bool CAudioWrapperVSTEditor::getRect(vst::ERect** rect) {
    *rect = &m_rect;
    return true;
}

bool CAudioWrapperVSTEditor::open(void* parentWindow) {
    qel::CError* failure = nullptr;
    bool opened = false;
    {
        const qel::platform::LifeEntry entry(m_life, qel::platform::LifeEntry::Mode::Wait);
        opened = openTree(parentWindow, failure);
    }
    // Shown once the lock is free: the window waits for the user, other threads need not.
    if (failure != nullptr) qel::showFatalError(failure);
    return opened;
}

bool CAudioWrapperVSTEditor::openTree(void* parentWindow, qel::CError*& failure) {
    if (m_uiRoot.load() != nullptr) return false;
    m_systemWindow = parentWindow;
    m_thread.store(std::this_thread::get_id());
    if (!windowBackendReady()) return false;
    if (!isHostWindow(parentWindow)) return false;
    qel::CObject* root = nullptr;
    if (qel::CError* err = qel::CApplication::initRootObject(qel::ModuleState::application(), root,
                                                             qel::CString())) {
        failure = err;
        return false;
    }
    m_uiRoot = root;
    // The client connector takes the opaque value for the instance root itself (not the
    // address of a field that holds it); the root never changes while the editor exists.
    setPointerAttribute(root, "BaseConnectorRootPtr", m_audioRoot);
    // The window renderer reads the host's window as the decimal text of the pointer value.
    logError(root->setAttribute(
        "ParentWindow", std::to_string(reinterpret_cast<uintptr_t>(parentWindow)).c_str(), true));
    logError(root->setAttribute("plugin-tech", "VST PlugIn Technology by Steinberg", true));
    if (qel::CError* err = root->loadFromResource(qel::CString("UserInterface.xml"), true)) {
        failure = err;
        m_uiRoot = nullptr;
        qel::CObject::destroyTree(root);
        return false;
    }
    m_renderer = dynamic_cast<qel::CWindowRenderer*>(
        root->findObject(qel::CString("ui.main-window.window-renderer")));
    if (m_renderer == nullptr) {
        m_uiRoot = nullptr;
        qel::CObject::destroyTree(root);
        return false;
    }
    return true;
}

void CAudioWrapperVSTEditor::close() {
    const qel::platform::LifeEntry entry(m_life, qel::platform::LifeEntry::Mode::Wait);
    qel::CObject* root = m_uiRoot.exchange(nullptr);
    m_renderer = nullptr;
    if (root != nullptr) qel::CObject::destroyTree(root);
}

// The host's idle call also delivers the editor's pending window events and timers: a host may
// call the editor from another thread than the one that created the instance, whose
// dispatcher calls pump. While another thread opens, closes or delivers this instance, this
// call has nothing to do that the next one cannot do.
void CAudioWrapperVSTEditor::idle() {
    const qel::platform::LifeEntry entry(m_life, qel::platform::LifeEntry::Mode::Try);
    if (!entry.held()) return;
    if (m_renderer != nullptr) {
        qel::platform::pump();
        if (m_renderer != nullptr) m_renderer->idle();
    }
}

bool CAudioWrapperVSTEditor::onWheel(float distance) {
    const qel::platform::LifeEntry entry(m_life, qel::platform::LifeEntry::Mode::Wait);
    if (m_renderer == nullptr) return false;
    return m_renderer->onHostWheel(distance < 0.0f) != 0;
}
