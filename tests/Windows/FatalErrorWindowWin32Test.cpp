// The fatal-error window of the Windows module as its user meets it, under Windows or Wine: a
// copy of Corvantis.dll whose start-up fails (its processor check is made to fail) shows the
// window of its own class while the host's load call waits; a thread of the test finds it
// through user32 by its class and title, as any program could, reads it and closes it as its
// user does, and only then does the load call return, refused.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "tests/Support/TestPaths.h"

namespace {

constexpr wchar_t kClassName[] = L"ErrorWindowClass";
constexpr wchar_t kTitle[] = L"Tavrelo Application Message";

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

// A window's text (another thread's window: the system asks its thread, whose loop answers).
std::string textOf(HWND hwnd) {
    if (hwnd == nullptr) return "<no window>";
    std::wstring wide(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    wide.resize(static_cast<size_t>(::GetWindowTextW(hwnd, wide.data(), static_cast<int>(wide.size()))));
    return utf8(wide);
}

// What the watcher saw of the window it closed.
struct SeenWindow {
    int count = 0;  // windows seen and closed
    std::string title;
    std::string explanation;
    std::string details;
    LONG_PTR style = 0;
    LONG_PTR exStyle = 0;
    LONG_PTR detailsStyle = 0;
    RECT frame = {};
    bool callReturnedWhileShown = false;  // the host's call had returned while the window was up
};

// A user in front of the screen, on a thread of its own: every fatal-error window that shows is
// read, left open for a few looks more (the host's call must still be waiting then), and closed
// with WM_CLOSE, as its close button closes it.
class WindowUser {
public:
    // Returns once the thread has looked for the first time: the window system is ready for it
    // before the host's load call takes the loader's lock, which a first use might need.
    explicit WindowUser(const std::atomic<bool>& callReturned)
        : m_callReturned(callReturned), m_thread([this] { watch(); }) {
        while (!m_ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~WindowUser() {
        m_stop.store(true);
        m_thread.join();
    }
    WindowUser(const WindowUser&) = delete;
    WindowUser& operator=(const WindowUser&) = delete;

    SeenWindow seen() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_seen;
    }

private:
    void watch() {
        while (!m_stop.load()) {
            HWND window = ::FindWindowW(kClassName, kTitle);
            m_ready.store(true);
            if (window == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            SeenWindow seen = this->seen();
            ++seen.count;
            seen.title = textOf(window);
            HWND details = ::FindWindowExW(window, nullptr, L"EDIT", nullptr);
            seen.explanation = textOf(::FindWindowExW(window, nullptr, L"STATIC", nullptr));
            seen.details = textOf(details);
            seen.style = ::GetWindowLongPtrW(window, GWL_STYLE);
            seen.exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
            seen.detailsStyle = details != nullptr ? ::GetWindowLongPtrW(details, GWL_STYLE) : 0;
            ::GetWindowRect(window, &seen.frame);
            // The user reads for a while; the host's call waits meanwhile.
            for (int look = 0; look < 10; ++look) {
                seen.callReturnedWhileShown = seen.callReturnedWhileShown || m_callReturned.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            seen.callReturnedWhileShown = seen.callReturnedWhileShown || m_callReturned.load();
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_seen = seen;
            }
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            while (::IsWindow(window) && !m_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const std::atomic<bool>& m_callReturned;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ready{false};
    mutable std::mutex m_mutex;
    SeenWindow m_seen;
    std::thread m_thread;
};

// The host loads the module; its start-up fails: the window shows the explanation and the
// reason, and the load returns, refused, once the user has closed the window.
TEST(FatalErrorWindowWin32Test, FailedStartUpShowsTheWindowUntilItsUserClosesItThenTheLoadIsRefused) {
    std::atomic<bool> callReturned{false};
    ::GetDesktopWindow();  // the window system started on this thread too, as in a host
    WindowUser user(callReturned);
    HMODULE module = ::LoadLibraryA(::qel::test::failStartModulePath());
    const DWORD loadError = ::GetLastError();
    callReturned.store(true);
    if (module != nullptr) ::FreeLibrary(module);
    EXPECT_EQ(module, nullptr) << "a module whose start-up failed was loaded";
    EXPECT_EQ(loadError, static_cast<DWORD>(ERROR_DLL_INIT_FAILED));

    const SeenWindow seen = user.seen();
    ASSERT_EQ(seen.count, 1) << "the load returned without showing the fatal-error window";
    EXPECT_FALSE(seen.callReturnedWhileShown) << "the load returned while the window was open";
    EXPECT_EQ(seen.title, "Tavrelo Application Message");
    EXPECT_EQ(seen.explanation.rfind("An issue has happened when executing Tavrelo application.\r\n\r\n"
                                     "If this issue persists please contact Tavrelo support staff",
                                     0),
              0u)
        << seen.explanation;
    EXPECT_NE(seen.details.find("SSE2 instruction set is required, but is not available on this computer.\r\n"),
              std::string::npos)
        << seen.details;
    // A topmost window of 600 x 600 with a read-only, multi-line details field.
    EXPECT_NE(seen.exStyle & WS_EX_TOPMOST, 0);
    EXPECT_EQ(seen.frame.right - seen.frame.left, 600);
    EXPECT_EQ(seen.frame.bottom - seen.frame.top, 600);
    EXPECT_NE(seen.style & WS_VISIBLE, 0);
    EXPECT_NE(seen.detailsStyle & ES_READONLY, 0);
    EXPECT_NE(seen.detailsStyle & ES_MULTILINE, 0);
    EXPECT_EQ(::FindWindowW(kClassName, kTitle), nullptr) << "the window outlived the load";
}

}  // namespace
