// The editor host's window on Windows: a top-level window of a class of the host's own, whose
// HWND the plug-in takes as the parent of its editor. The plug-in's windows belong to the same
// thread, so the host's message loop serves them too.
#include "tools/vsthost/EditorHost.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace vsthost {

namespace {

constexpr wchar_t kClassName[] = L"vsthostEditorHost";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The state the window procedure reaches through the window's user data.
struct WindowState {
    bool closeAsked = false;
    int32_t width = 0;
    int32_t height = 0;
};

LRESULT CALLBACK hostWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<WindowState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (state != nullptr) {
        switch (message) {
        case WM_CLOSE:
            // The host closes the editor first, then destroys the window itself.
            state->closeAsked = true;
            return 0;
        case WM_SIZE:
            state->width = LOWORD(lParam);
            state->height = HIWORD(lParam);
            break;
        default:
            break;
        }
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registers the class once per process; an existing class counts as registered.
bool registerHostClass(std::string& error) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &hostWindowProcedure;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "cannot register the host window's class (error " +
                std::to_string(::GetLastError()) + ")";
        return false;
    }
    return true;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The outer size of a window of kStyle with this client size.
SIZE frameSize(int32_t width, int32_t height) {
    RECT frame = {0, 0, width, height};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

struct EditorHost::Native {
    HWND hwnd = nullptr;
    WindowState state;
    ~Native() {
        if (hwnd != nullptr) ::DestroyWindow(hwnd);
    }
};

double threadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns ticks
}

// Here, where Native is complete.
EditorHost::EditorHost(HostedPlugin& plugin) : m_plugin(plugin) {}

bool EditorHost::connect(std::string& error) {
    m_native = std::make_unique<Native>();
    return registerHostClass(error);
}

bool EditorHost::createWindow(int32_t width, int32_t height, const std::string& title,
                              std::string& error) {
    const SIZE outer = frameSize(width, height);
    HWND hwnd = ::CreateWindowExW(0, kClassName, widen(title).c_str(), kStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        error = "cannot create the host window (error " + std::to_string(::GetLastError()) + ")";
        return false;
    }
    m_native->hwnd = hwnd;
    m_native->state.width = width;
    m_native->state.height = height;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_native->state));
    m_window = reinterpret_cast<uintptr_t>(hwnd);
    return true;
}

void EditorHost::showWindow() {
    ::ShowWindow(m_native->hwnd, SW_SHOWNORMAL);
    ::UpdateWindow(m_native->hwnd);
    handleEvents(true);
}

EditorHost::~EditorHost() {
    close();
    // Native's destructor destroys the window, after the plug-in's windows inside it are gone.
}

bool EditorHost::resizeWindow(int32_t width, int32_t height) {
    const SIZE outer = frameSize(width, height);
    // The window is the calling thread's: WM_SIZE arrives before the call returns.
    return ::SetWindowPos(m_native->hwnd, nullptr, 0, 0, outer.cx, outer.cy,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

void EditorHost::handleEvents(bool) {
    // Every window of this thread: the host's and the plug-in's.
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    m_width = m_native->state.width;
    m_height = m_native->state.height;
    if (m_native->state.closeAsked) m_closedByUser = true;
}

bool EditorHost::pumpFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    while (true) {
        if (!pump(true)) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // Sleep until the next idle call, the end, or a message of this thread; whole
        // milliseconds, rounded up, so that the host never spins on a zero timeout.
        const auto wake = std::min(end, m_nextIdle);
        const int64_t waitUs = std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
        const auto waitMs = static_cast<DWORD>(std::max<int64_t>(0, (waitUs + 999) / 1000));
        ::MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

bool EditorHost::capture(RgbImage& image, std::string& error) {
    HWND hwnd = m_native->hwnd;
    RECT client = {};
    if (hwnd == nullptr || !::GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) {
        error = "the host window is gone";
        return false;
    }
    // Paints still due first, the plug-in's child windows included.
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    handleEvents(true);
    ::GdiFlush();
    const int32_t width = client.right;
    const int32_t height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDc = ::GetDC(hwnd);
    HDC memoryDc = ::CreateCompatibleDC(windowDc);
    HBITMAP bitmap = ::CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memoryDc != nullptr && bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = ::SelectObject(memoryDc, bitmap);
        // The window's DC reads what is on screen: the host's client area with the plug-in's
        // child windows drawn into it.
        copied = ::BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != FALSE;
        ::GdiFlush();
        ::SelectObject(memoryDc, old);
    }
    if (copied) {
        image.width = width;
        image.height = height;
        image.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        const auto* in = static_cast<const uint8_t*>(bits);  // blue, green, red, unused
        uint8_t* out = image.rgb.data();
        for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
            *out++ = in[4 * i + 2];
            *out++ = in[4 * i + 1];
            *out++ = in[4 * i];
        }
    } else {
        error = "the window system gave no image of the window (error " +
                std::to_string(::GetLastError()) + ")";
    }
    if (bitmap != nullptr) ::DeleteObject(bitmap);
    if (memoryDc != nullptr) ::DeleteDC(memoryDc);
    ::ReleaseDC(hwnd, windowDc);
    return copied;
}

int32_t EditorHost::childWindowCount() {
    int32_t count = 0;
    for (HWND child = ::GetWindow(m_native->hwnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        ++count;
    }
    return count;
}

bool EditorHost::childWindowSize(int32_t& width, int32_t& height) {
    HWND child = ::GetWindow(m_native->hwnd, GW_CHILD);
    RECT client = {};
    if (child == nullptr || !::GetClientRect(child, &client)) return false;
    width = client.right;
    height = client.bottom;
    return true;
}

namespace {

// One pointer event of the left button or a move, at a point of the virtual screen, through the
// system's input queue as a mouse would make it (hit testing, capture and activation included).
bool sendPointer(DWORD flags, POINT at) {
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = std::max(::GetSystemMetrics(SM_CXVIRTUALSCREEN), 2);
    const int height = std::max(::GetSystemMetrics(SM_CYVIRTUALSCREEN), 2);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // Absolute coordinates run from 0 to 65535 across the virtual screen.
    input.mi.dx = MulDiv(at.x - left, 65535, width - 1);
    input.mi.dy = MulDiv(at.y - top, 65535, height - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return ::SendInput(1, &input, sizeof input) == 1;
}

}  // namespace

bool EditorHost::drag(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t steps, double pause) {
    HWND hwnd = m_native->hwnd;
    if (hwnd == nullptr || steps < 1) return false;
    // The host window on top, so that the points below fall on it.
    ::SetForegroundWindow(hwnd);
    ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    handleEvents(true);
    const auto at = [&](int32_t i) {
        POINT point = {x + dx * i / steps, y + dy * i / steps};
        ::ClientToScreen(hwnd, &point);
        return point;
    };
    bool sent = sendPointer(0, at(0));
    pumpFor(pause);
    sent = sent && sendPointer(MOUSEEVENTF_LEFTDOWN, at(0));
    pumpFor(pause);
    for (int32_t i = 1; sent && i <= steps; ++i) {
        sent = sendPointer(0, at(i));
        pumpFor(pause);
    }
    sent = sendPointer(MOUSEEVENTF_LEFTUP, at(steps)) && sent;
    pumpFor(pause);
    return sent;
}

void EditorHost::settleAfterClose() {
    // The plug-in's windows may have posted their last messages.
    handleEvents(true);
}

}  // namespace vsthost
