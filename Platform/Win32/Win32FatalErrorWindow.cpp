// The fatal-error window on Windows: a topmost window of its own class, with its own message loop.
#include "Platform/Win32/Win32Api.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/Win32WindowClasses.h"

#include "Platform/FatalErrorWindow.h"

#include <cerrno>
#include <functional>
#include <mutex>

// Layout of the window (600 x 600, centred in the work area, client W x H):
//
//   +----------------------------------------------+
//   | (10,10)  explanation ("STATIC")              |  W - 20 by H / 3 - 20
//   |                                              |
//   | (10, H/3 + 10)  details ("EDIT", read-only,  |  W - 20 by H - H / 3 - 20
//   |                  multi-line, scroll bars)    |
//   +----------------------------------------------+
//
// The class is registered for the call and unregistered before it returns, so a second window
// while one is open (on any thread) fails to register and shows nothing. Closing the window is
// the only way out of its loop, which also serves the calling thread's other windows.

namespace qel::platform {

namespace {

constexpr char kClassName[] = "ErrorWindowClass";
constexpr int kWindowSize = 600;
constexpr int kMargin = 10;
// The system colour with index 4 (the menu colour), plus one, as a class brush.
constexpr intptr_t kBackgroundBrush = 5;

struct ShownHook {
    std::mutex mutex;
    std::function<void(uint64_t)> shown;
};

ShownHook& shownHook()
{
    static ShownHook* hook = new ShownHook;
    return *hook;
}

void tellShown(HWND window)
{
    std::function<void(uint64_t)> shown;
    {
        std::lock_guard<std::mutex> hold(shownHook().mutex);
        shown = shownHook().shown;
    }
    if (shown)
        shown(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window)));
}

LRESULT CALLBACK errorWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CLOSE) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wparam, lparam);
}

HFONT makeFont()
{
    return ::CreateFontW(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"Verdana");
}

// A child of the window with its text and font, shown; null (and no font) when it cannot be made.
HWND makeChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int x, int y,
               int width, int height, HFONT& font)
{
    HWND child = ::CreateWindowExW(WS_EX_TOPMOST, className, text.c_str(), WS_CHILD | style, x, y, width,
                                   height, parent, nullptr, win32::moduleInstance(), nullptr);
    if (child == nullptr)
        return nullptr;
    font = makeFont();
    if (font != nullptr)
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ::ShowWindow(child, SW_SHOW);
    return child;
}

// The record's line ends for the edit field: every lone "\n" becomes CR LF.
std::wstring editText(const std::string& text)
{
    std::wstring wide = win32::widen(text);
    std::wstring out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r'))
            out += L'\r';
        out += wide[i];
    }
    return out;
}

}  // namespace

int showFatalErrorWindow(const std::string& title, const std::string& explanation,
                         const std::string& details)
{
    HINSTANCE instance = win32::moduleInstance();
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = errorWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(kBackgroundBrush);
    windowClass.lpszClassName = kClassName;
    if (::RegisterClassExA(&windowClass) == 0)
        return ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? EBUSY : win32::lastErrno();

    RECT area{};
    HWND window = nullptr;
    if (::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
        window = ::CreateWindowExA(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kClassName, title.c_str(),
                                   WS_POPUP | WS_OVERLAPPEDWINDOW, (area.right - kWindowSize) / 2,
                                   (area.bottom - kWindowSize) / 2, kWindowSize, kWindowSize, nullptr, nullptr,
                                   instance, nullptr);
    }
    if (window == nullptr) {
        const int err = win32::lastErrno();
        ::UnregisterClassA(kClassName, instance);
        return err != 0 ? err : EIO;
    }
    ::ShowWindow(window, SW_SHOWNORMAL);
    RECT client{};
    ::GetClientRect(window, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    HFONT explanationFont = nullptr;
    HFONT detailsFont = nullptr;
    makeChild(window, L"STATIC", editText(explanation), 0, kMargin, kMargin, w - 2 * kMargin,
              h / 3 - 2 * kMargin, explanationFont);
    makeChild(window, L"EDIT", editText(details),
              WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY, kMargin,
              h / 3 + kMargin, w - 2 * kMargin, h - h / 3 - 2 * kMargin, detailsFont);

    tellShown(window);
    MSG message{};
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    ::DestroyWindow(window);
    ::UnregisterClassA(kClassName, instance);
    if (explanationFont != nullptr)
        ::DeleteObject(explanationFont);
    if (detailsFont != nullptr)
        ::DeleteObject(detailsFont);
    return 0;
}

namespace win32 {

void setFatalErrorWindowShownForTesting(std::function<void(uint64_t window)> shown)
{
    std::lock_guard<std::mutex> hold(shownHook().mutex);
    shownHook().shown = std::move(shown);
}

}  // namespace win32

}  // namespace qel::platform
