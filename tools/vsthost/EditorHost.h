// A plug-in's editor in a top-level window of the host's own: open, pump, resize, capture. The
// steps every system shares are in EditorHost.cpp; the window system's own in EditorHostX11.cpp
// (Xlib) and EditorHostWin32.cpp (Win32).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/vsthost/HostedPlugin.h"

namespace vsthost {

// The pixels of a window, 8-bit red, green and blue per pixel, rows top to bottom.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes
};

// One editor shown the way a host shows it: a top-level window of the host's own is the parent
// whose handle goes to the plug-in's editor-open call (on Linux the XID of a window of the
// host's own connection to the X server, the plug-in's window living on a connection of its
// own; on Windows the HWND, the plug-in's window becoming its child on the same thread). The
// host pumps its window's events (on Windows every window of the thread, the plug-in's too) and
// calls the editor-idle opcode at a steady rate; the plug-in's size-window requests resize the
// host window. Everything runs on the thread that loaded the plug-in.
//
// Lifecycle: open -> pump ... -> close (or the user closes the window, which pump reports) ->
// destructor. The HostedPlugin outlives the EditorHost.
class EditorHost {
public:
    // Idle calls per second (hosts call the editor idle opcode at 30 to 60 Hz).
    static constexpr double kIdleRate = 50.0;

    // Connects to the window system ($DISPLAY on Linux), asks the editor's rectangle, creates
    // the host window with that client size, opens the editor in it and shows it. Null with
    // `error` set when there is no display, the plug-in has no editor, or its open call fails.
    static std::unique_ptr<EditorHost> open(HostedPlugin& plugin, std::string& error);
    ~EditorHost();  // closes the editor when open, then the window and the connection
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // Handles the host window's pending events and calls the editor's idle opcode when due;
    // never blocks. False once the user closed the window (the editor is closed then).
    bool pumpOnce();
    // Pumps for `seconds` at the idle rate; false when the window was closed meanwhile.
    bool pumpFor(double seconds);
    // Pumps until the window is closed.
    void run();

    // Reads the host window's client area with the plug-in's window inside it. False with
    // `error` set when the window system gives none.
    bool capture(RgbImage& image, std::string& error);

    // Pumps until the editor has drawn its first frame: the first capture of the window that
    // is not a single colour (a window that is only mapped shows its background or nothing,
    // one colour; drawn content brings a second). Returns the seconds from the editor-open
    // call to that capture, or -1 after `timeout` seconds.
    double waitForFirstFrame(double timeout);

    // Windows the plug-in keeps inside the host window (asked of the server).
    int32_t childWindowCount();
    // The size of the plug-in's first window inside the host window; false when there is none.
    bool childWindowSize(int32_t& width, int32_t& height);

    // Drags with the left button as a user would (XTest; on Windows SendInput): presses at
    // (x, y) of the host window, moves by (dx, dy) in `steps` even steps and releases, pumping
    // `pause` seconds after every event. On return the server has delivered all of it to the
    // plug-in's connection (on Windows the input queue has taken it; the pumps deliver it).
    // False when the server has no XTest, or the system refused the input.
    bool drag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps, double pause);

    // Closes the editor (the host window stays). Idempotent.
    void close();
    bool isOpen() const { return m_open; }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // The host window: an XID, or an HWND.
    uintptr_t window() const { return m_window; }
    // Size-window calls the plug-in made and the host honoured.
    int32_t resizeCount() const { return m_resizes; }
    // Processor time of this thread spent inside the editor's idle calls since open, in
    // seconds: the plug-in's own share of an idle editor's load, without the host's waits.
    double idleCallSeconds() const { return m_idleCallSeconds; }

private:
    explicit EditorHost(HostedPlugin& plugin);
    bool resize(int32_t width, int32_t height);
    // One pump step; readSocket false takes only the events Xlib holds already.
    bool pump(bool readSocket);
    // The editor rectangle's size; false when the plug-in gives none usable.
    bool editorSize(int32_t& width, int32_t& height);

    // The window system's part (EditorHostX11.cpp, EditorHostWin32.cpp).
    // Connects; false with `error` set when there is no window system to show the editor on.
    bool connect(std::string& error);
    // Creates the host window with a client area of this size (hidden until showWindow).
    bool createWindow(int32_t width, int32_t height, const std::string& title, std::string& error);
    bool resizeWindow(int32_t width, int32_t height);
    // Shows the window and returns once it is on screen.
    void showWindow();
    // Takes the pending events (readSocket as for pump) and notes a close by the user.
    void handleEvents(bool readSocket);
    // After the editor-close call: lets the window system finish what the plug-in asked.
    void settleAfterClose();

    HostedPlugin& m_plugin;
    struct Native;
    std::unique_ptr<Native> m_native;
    uintptr_t m_window = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_resizes = 0;
    bool m_open = false;
    bool m_closedByUser = false;
    double m_idleCallSeconds = 0.0;
    std::chrono::steady_clock::time_point m_nextIdle;
    std::chrono::steady_clock::time_point m_openCalled;
};

#if !defined(_WIN32)
// True when $DISPLAY names an X server that accepts a connection.
bool displayAvailable();

// X protocol errors the host's error handler has seen in this process (the handler is set by
// the first EditorHost and stays; errors are printed and counted, never fatal).
int32_t xErrorCount();
#endif

// The calling thread's processor time in seconds (user and system).
double threadCpuSeconds();

}  // namespace vsthost
