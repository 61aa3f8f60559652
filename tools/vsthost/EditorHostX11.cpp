// The editor host's window on X11: a top-level window of the host's own connection (Xlib).
#include "tools/vsthost/EditorHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace vsthost {

namespace {

std::atomic<int32_t> g_xErrors{0};

int countXError(Display* display, XErrorEvent* event) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "vsthost: X error: %s (request %d.%d, resource 0x%lx)\n", text,
                 event->request_code, event->minor_code, event->resourceid);
    g_xErrors.fetch_add(1);
    return 0;
}

// The position of a channel's mask: shift to its lowest bit and its width in bits.
void maskShape(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    if (mask == 0) return;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++bits;
    }
}

uint8_t channel(unsigned long pixel, int shift, int bits) {
    if (bits == 0) return 0;
    const unsigned long max = (1UL << bits) - 1;
    const unsigned long v = (pixel >> shift) & max;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

}  // namespace

struct EditorHost::Native {
    Display* display = nullptr;
    Atom deleteWindow = 0;
    ~Native() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

int32_t xErrorCount() { return g_xErrors.load(); }

double threadCpuSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool displayAvailable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}

// Here, where Native is complete.
EditorHost::EditorHost(HostedPlugin& plugin) : m_plugin(plugin) {}

bool EditorHost::connect(std::string& error) {
    // Plug-ins may call Xlib from threads of their own; the host's connection lives in the same
    // process.
    XInitThreads();
    m_native = std::make_unique<Native>();
    m_native->display = XOpenDisplay(nullptr);
    if (m_native->display == nullptr) {
        const char* name = XDisplayName(nullptr);
        error = std::string("cannot open the X display '") + (name != nullptr ? name : "") +
                "' (is DISPLAY set?)";
        return false;
    }
    // Once per process, and never taken back: a plug-in may install its own handler after ours
    // and hand other connections' errors on to it.
    static const bool handlerInstalled = (XSetErrorHandler(&countXError), true);
    (void)handlerInstalled;
    return true;
}

bool EditorHost::createWindow(int32_t width, int32_t height, const std::string& title,
                              std::string&) {
    Native& x = *m_native;
    const int screen = DefaultScreen(x.display);
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = BlackPixel(x.display, screen);
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(
        x.display, RootWindow(x.display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWEventMask, &attributes);
    m_window = window;
    XStoreName(x.display, window, title.c_str());
    x.deleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(x.display, window, &x.deleteWindow, 1);
    XSync(x.display, False);
    return true;
}

void EditorHost::showWindow() {
    Display* display = m_native->display;
    XMapWindow(display, m_window);
    // Wait until the window is on screen.
    XEvent event;
    XWindowEvent(display, m_window, StructureNotifyMask, &event);
    while (event.type != MapNotify) XWindowEvent(display, m_window, StructureNotifyMask, &event);
}

EditorHost::~EditorHost() {
    close();
    if (m_native && m_native->display != nullptr) {
        if (m_window != 0) XDestroyWindow(m_native->display, m_window);
        XSync(m_native->display, False);
    }
}

bool EditorHost::resizeWindow(int32_t width, int32_t height) {
    XResizeWindow(m_native->display, m_window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(m_native->display);
    return true;
}

void EditorHost::handleEvents(bool readSocket) {
    Display* display = m_native->display;
    // Without readSocket only the events Xlib holds already are taken: no read of the socket.
    const auto queued = [&] { return readSocket ? XPending(display) : XEventsQueued(display, QueuedAlready); };
    while (queued() > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.window == m_window &&
            static_cast<Atom>(event.xclient.data.l[0]) == m_native->deleteWindow) {
            m_closedByUser = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == m_window) {
            m_width = event.xconfigure.width;
            m_height = event.xconfigure.height;
        }
    }
}

bool EditorHost::pumpFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    Display* display = m_native->display;
    bool readSocket = true;
    while (true) {
        const int32_t resizes = m_resizes;
        if (!pump(readSocket)) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // Sleep until the next idle call, the end, or an event of the host window; the wait is
        // rounded up to whole milliseconds, so that the host never spins on a zero timeout.
        // The socket is read again only when the wait ended on data there: a wake-up for an
        // idle call costs no read. A resize made requests on the connection, which may have
        // taken events off the socket into Xlib's buffers, so it is followed by a read, no wait.
        if (m_resizes != resizes) {
            readSocket = true;
            continue;
        }
        const auto wake = std::min(end, m_nextIdle);
        const int64_t waitUs = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
        readSocket = false;
        if (XEventsQueued(display, QueuedAlready) == 0) {
            pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(std::max<int64_t>(0, (waitUs + 999) / 1000)));
            readSocket = ready != 0;  // data, or an error or interruption: let Xlib look
        }
    }
}

bool EditorHost::capture(RgbImage& image, std::string& error) {
    Display* display = m_native->display;
    XSync(display, False);
    XWindowAttributes attributes = {};
    if (XGetWindowAttributes(display, m_window, &attributes) == 0) {
        error = "the host window is gone";
        return false;
    }
    XImage* shot = XGetImage(display, m_window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        error = "the X server gave no image of the window (is it on screen?)";
        return false;
    }
    int rShift, rBits, gShift, gBits, bShift, bBits;
    maskShape(shot->red_mask, rShift, rBits);
    maskShape(shot->green_mask, gShift, gBits);
    maskShape(shot->blue_mask, bShift, bBits);
    image.width = shot->width;
    image.height = shot->height;
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    uint8_t* out = image.rgb.data();
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            *out++ = channel(pixel, rShift, rBits);
            *out++ = channel(pixel, gShift, gBits);
            *out++ = channel(pixel, bShift, bBits);
        }
    }
    XDestroyImage(shot);
    return true;
}

int32_t EditorHost::childWindowCount() {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_native->display, m_window, &root, &parent, &children, &count) == 0) return -1;
    if (children != nullptr) XFree(children);
    return static_cast<int32_t>(count);
}

bool EditorHost::childWindowSize(int32_t& width, int32_t& height) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_native->display, m_window, &root, &parent, &children, &count) == 0) return false;
    XWindowAttributes attributes = {};
    const bool found = count > 0 && XGetWindowAttributes(m_native->display, children[0], &attributes) != 0;
    if (children != nullptr) XFree(children);
    if (!found) return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool EditorHost::drag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps, double pause) {
    Display* display = m_native->display;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, m_window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    const int screen = DefaultScreen(display);
    const auto step = [&]() {
        XFlush(display);
        pumpFor(pause);
    };
    XTestFakeMotionEvent(display, screen, rootX, rootY, CurrentTime);
    step();
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    step();
    for (int32_t i = 1; i <= steps; ++i) {
        XTestFakeMotionEvent(display, screen, rootX + dx * i / steps, rootY + dy * i / steps, CurrentTime);
        step();
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // The server has handed every event of the drag to the plug-in's connection on return.
    XSync(display, False);
    pumpFor(pause);
    return true;
}

void EditorHost::settleAfterClose() {
    if (m_native->display != nullptr) XSync(m_native->display, False);
}

}  // namespace vsthost
