// Test support: a top-level window of the host's own, which a plug-in's editor opens in, made,
// used and destroyed on one thread. On Linux it lives on a connection of the host's own to the
// X server (the plug-in's windows live on connections of their own); on Windows it is an HWND
// of the calling thread.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
// Last of the includes wherever this is included: Xlib's macros (None, Status, ...) would clash
// with names of the headers after it.
#include <X11/Xlib.h>
#endif

namespace qel::test {

class HostWindow {
public:
    // A shown window at (x, y) of the screen, `width` x `height`; ready() false when the window
    // system gives none.
    HostWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
#if defined(_WIN32)
        m_window = ::CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width, height,
                                     nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
#else
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
#endif
    }
    ~HostWindow() {
#if defined(_WIN32)
        if (m_window != nullptr) ::DestroyWindow(m_window);
#else
        if (m_display == nullptr) return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
#endif
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

#if defined(_WIN32)
    bool ready() const { return m_window != nullptr; }
    void* handle() const { return reinterpret_cast<void*>(m_window); }
#else
    bool ready() const { return m_display != nullptr; }
    // The window as the editor open call takes it (any thread may pass it).
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_window)); }
#endif

    // The host's own events, taken between its calls (on Windows every window of the thread's).
    void drain() {
#if defined(_WIN32)
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
#else
        while (m_display != nullptr && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
#endif
    }

#if !defined(_WIN32)
    // The host hides its window and shows it again (its children, if any, are exposed again).
    void hideAndShow() {
        XUnmapWindow(m_display, m_window);
        XSync(m_display, False);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    // The windows inside the host window, as the server has them; -1 when it cannot say.
    int childWindows() {
        XSync(m_display, False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, m_window, &root, &parent, &children, &count)) return -1;
        if (children != nullptr) XFree(children);
        return static_cast<int>(count);
    }
#endif

private:
#if defined(_WIN32)
    HWND m_window = nullptr;
#else
    Display* m_display = nullptr;
    Window m_window = 0;
#endif
};

}  // namespace qel::test
