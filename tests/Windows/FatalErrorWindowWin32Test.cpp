// The fatal-error window of the Windows module as its user meets it, under Windows or Wine: a
// copy of Corvantis.dll whose start-up fails (its processor check is made to fail) loads, and
// the host's first call of its entry point shows the window of its own class, outside the
// loader lock, while that call waits; a thread of the test finds the window through user32 by
// its class, title and process, as any program could, reads it and closes it as its user
// does, and only then does the call return, with no instance. While the window is up, the host
// goes on: its timer, run by the window's message loop, starts a thread and waits for it, and
// another of its threads loads a library.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/Support/TestPaths.h"

namespace {

constexpr wchar_t kClassName[] = L"ErrorWindowClass";
constexpr wchar_t kTitle[] = L"Tavrelo Application Message";

using Clock = std::chrono::steady_clock;

// The entry point's signature and a host callback of VST 2.4 that answers nothing else.
using HostCallback = intptr_t (*)(void*, int32_t, int32_t, intptr_t, void*, float);
using EntryPoint = void* (*)(HostCallback);
constexpr int32_t kHostVersion = 1;  // audioMasterVersion
intptr_t hostCallback(void*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == kHostVersion ? 2400 : 0;
}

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

// This process's fatal-error window, if one is up (the tests that run beside this one may show
// theirs on the same desktop).
HWND findOwnWindow() {
    for (HWND window = ::FindWindowExW(nullptr, nullptr, kClassName, kTitle); window != nullptr;
         window = ::FindWindowExW(nullptr, window, kClassName, kTitle)) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId()) return window;
    }
    return nullptr;
}

// Waits up to `limit` for `done`; whether it came.
bool waitFor(const std::atomic<bool>& done, std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (!done.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done.load();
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
// read, left open while `whileShown` runs (on this thread) and for a few looks more (the host's
// call must still be waiting then), and closed with WM_CLOSE, as its close button closes it.
class WindowUser {
public:
    // Returns once the thread has looked for the first time: the window system is ready for it
    // before the host's calls, as in a host whose threads have windows of their own.
    explicit WindowUser(const std::atomic<bool>& callReturned, std::function<void()> whileShown = {})
        : m_callReturned(callReturned), m_whileShown(std::move(whileShown)), m_thread([this] { watch(); }) {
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
            HWND window = findOwnWindow();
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
            if (m_whileShown) m_whileShown();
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
    std::function<void()> m_whileShown;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ready{false};
    mutable std::mutex m_mutex;
    SeenWindow m_seen;
    std::thread m_thread;
};

// The failing module, loaded by the host, and its entry point.
struct LoadedModule {
    LoadedModule() {
        module = ::LoadLibraryA(::qel::test::failStartModulePath());
        loadError = ::GetLastError();
        if (module != nullptr)
            entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(::GetProcAddress(module, "VSTPluginMain")));
    }
    ~LoadedModule() {
        if (module != nullptr) ::FreeLibrary(module);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    HMODULE module = nullptr;
    DWORD loadError = 0;
    EntryPoint entry = nullptr;
};

// The host loads the module, whose start-up fails: the load succeeds without a window; the
// first call of the entry point shows the explanation and the reason and returns no instance
// once the user has closed the window; a second call returns none at once, with no window.
TEST(FatalErrorWindowWin32Test, FailedStartUpShowsTheWindowAtTheFirstEntryCallUntilItsUserClosesIt) {
    std::atomic<bool> callReturned{false};
    ::GetDesktopWindow();  // the window system started on this thread too, as in a host
    WindowUser user(callReturned);
    std::unique_ptr<LoadedModule> loaded = std::make_unique<LoadedModule>();
    ASSERT_NE(loaded->module, nullptr) << "the module was refused, error " << loaded->loadError;
    ASSERT_NE(loaded->entry, nullptr);
    EXPECT_EQ(user.seen().count, 0) << "the window showed while the module loaded";
    void* effect = loaded->entry(&hostCallback);
    callReturned.store(true);
    EXPECT_EQ(effect, nullptr) << "a module whose start-up failed made an instance";

    const SeenWindow seen = user.seen();
    ASSERT_EQ(seen.count, 1) << "the entry returned without showing the fatal-error window";
    EXPECT_FALSE(seen.callReturnedWhileShown) << "the entry returned while the window was open";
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
    EXPECT_EQ(findOwnWindow(), nullptr) << "the window outlived the call";

    EXPECT_EQ(loaded->entry(&hostCallback), nullptr);
    EXPECT_EQ(user.seen().count, 1) << "a second call showed the window again";
    loaded.reset();
    EXPECT_EQ(user.seen().count, 1) << "the unload showed the window";
}

// The host's timer, set on the thread that loads the module and calls its entry point, and so
// run by whatever message loop that thread is in: at its first tick it starts a thread and
// waits for it to end, as a host whose timer joins a worker (up to 5 s: a join would hang the
// host, and the window with it, for good).
namespace hosttimer {

std::atomic<bool> ticked{false};
std::atomic<bool> workerRan{false};
std::atomic<bool> done{false};
std::atomic<DWORD> waitResult{WAIT_FAILED};

DWORD WINAPI worker(void*) {
    workerRan.store(true);
    return 0;
}

void reset() {
    ticked.store(false);
    workerRan.store(false);
    done.store(false);
    waitResult.store(WAIT_FAILED);
}

void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (ticked.exchange(true)) return;
    HANDLE thread = ::CreateThread(nullptr, 0, &worker, nullptr, 0, nullptr);
    waitResult.store(thread != nullptr ? ::WaitForSingleObject(thread, 5000) : WAIT_FAILED);
    if (thread != nullptr) ::CloseHandle(thread);
    done.store(true);
}

}  // namespace hosttimer

// Another thread of the host that loads a library when told to, and how long that took.
class LibraryLoader {
public:
    LibraryLoader() : m_thread([this] { run(); }) {}
    ~LibraryLoader() {
        m_stop.store(true);
        m_thread.join();
    }
    LibraryLoader(const LibraryLoader&) = delete;
    LibraryLoader& operator=(const LibraryLoader&) = delete;

    void start() { m_go.store(true); }
    const std::atomic<bool>& loaded() const { return m_loaded; }
    bool succeeded() const { return m_succeeded.load(); }

private:
    void run() {
        while (!m_go.load() && !m_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!m_go.load()) return;
        HMODULE library = ::LoadLibraryA("version.dll");
        m_succeeded.store(library != nullptr);
        if (library != nullptr) ::FreeLibrary(library);
        m_loaded.store(true);
    }

    std::atomic<bool> m_go{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_succeeded{false};
    std::thread m_thread;
};

// While the window is up, the host's own work goes on: its timer's thread starts and is joined
// within the timer's tick, and another host thread's load of a library returns; the window
// waits for neither.
TEST(FatalErrorWindowWin32Test, WhileTheWindowIsUpTheHostsTimerJoinsAThreadAndAnotherThreadLoadsALibrary) {
    std::atomic<bool> callReturned{false};
    ::GetDesktopWindow();
    hosttimer::reset();
    LibraryLoader loader;
    bool loadedWhileShown = false;
    bool timerDoneWhileShown = false;
    WindowUser user(callReturned, [&] {
        loader.start();
        loadedWhileShown = waitFor(loader.loaded(), std::chrono::seconds(3));
        timerDoneWhileShown = waitFor(hosttimer::done, std::chrono::seconds(8));
    });
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, &hosttimer::tick);
    ASSERT_NE(timer, 0u);
    void* effect = nullptr;
    {
        LoadedModule loaded;  // a module refused at load shows its window here
        if (loaded.entry != nullptr) effect = loaded.entry(&hostCallback);
    }
    callReturned.store(true);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(effect, nullptr);

    ASSERT_EQ(user.seen().count, 1) << "no fatal-error window showed";
    EXPECT_TRUE(hosttimer::ticked.load()) << "the window's loop never ran the host's timer";
    EXPECT_TRUE(timerDoneWhileShown);
    EXPECT_EQ(hosttimer::waitResult.load(), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the thread the host's timer started did not end within 5 s";
    EXPECT_TRUE(hosttimer::workerRan.load());
    EXPECT_TRUE(loadedWhileShown) << "another thread's LoadLibrary waited for the window";
    EXPECT_TRUE(waitFor(loader.loaded(), std::chrono::seconds(5)));
    EXPECT_TRUE(loader.succeeded());
}

}  // namespace
