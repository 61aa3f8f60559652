// Win32 critical sections, events, threads, thread ids and the monotonic clock.
#include "Platform/Platform.h"

#include <cerrno>
#include <new>

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

// ---------------------------------------------------------------------------------------------
// RecursiveMutex: a critical section in the object's own storage (they re-enter on their own).

static_assert(sizeof(CRITICAL_SECTION) <= 64);
static_assert(alignof(CRITICAL_SECTION) <= 16);

static CRITICAL_SECTION* criticalSection(unsigned char* storage)
{
    return std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

RecursiveMutex::RecursiveMutex() { ::InitializeCriticalSection(new (m_storage) CRITICAL_SECTION); }
RecursiveMutex::~RecursiveMutex() { ::DeleteCriticalSection(criticalSection(m_storage)); }
void RecursiveMutex::lock() { ::EnterCriticalSection(criticalSection(m_storage)); }
bool RecursiveMutex::tryLock() { return ::TryEnterCriticalSection(criticalSection(m_storage)) != FALSE; }
void RecursiveMutex::unlock() { ::LeaveCriticalSection(criticalSection(m_storage)); }

// ---------------------------------------------------------------------------------------------
// Thread ids, names, sleeping, time

uint32_t currentThreadId() { return static_cast<uint32_t>(::GetCurrentThreadId()); }

void setCurrentThreadName(const std::string& name)
{
    // SetThreadDescription exists from Windows 10 1607 on: looked up, not imported, so that the
    // module loads on older systems (and Wine versions) too. Best effort, like the POSIX form.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setDescription = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (setDescription == nullptr) return;
    const std::wstring wide = win32::widen(name.substr(0, 15));
    setDescription(::GetCurrentThread(), wide.c_str());
}

void sleepMs(uint32_t ms) { ::Sleep(ms); }

uint64_t monotonicMs() { return static_cast<uint64_t>(::GetTickCount64()); }

// ---------------------------------------------------------------------------------------------
// AutoResetEvent: a kernel event object in auto-reset mode.

struct AutoResetEvent::Impl {
    HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Impl()
    {
        if (event != nullptr) ::CloseHandle(event);
    }
};

AutoResetEvent::AutoResetEvent() : m_impl(std::make_unique<Impl>()) {}
AutoResetEvent::~AutoResetEvent() = default;

void AutoResetEvent::set() { ::SetEvent(m_impl->event); }

WaitResult AutoResetEvent::wait(uint32_t timeoutMs)
{
    const DWORD limit = timeoutMs == kWaitInfinite ? INFINITE : static_cast<DWORD>(timeoutMs);
    return ::WaitForSingleObject(m_impl->event, limit) == WAIT_OBJECT_0 ? WaitResult::Signalled
                                                                        : WaitResult::Timeout;
}

// ---------------------------------------------------------------------------------------------
// Thread

namespace {

struct ThreadState {
    HANDLE handle = nullptr;
    std::function<void()> body;
};

unsigned __stdcall threadEntry(void* arg)
{
    static_cast<ThreadState*>(arg)->body();
    return 0;
}

}  // namespace

struct Thread::Impl : ThreadState {};

Thread::Thread() = default;
Thread::~Thread() { join(); }

int Thread::start(std::function<void()> body, bool timeCritical)
{
    if (m_impl) return EBUSY;
    auto* impl = new (std::nothrow) Impl;
    if (!impl) return ENOMEM;
    impl->body = std::move(body);
    // _beginthreadex (not CreateThread) sets up the C run-time's per-thread state. The thread
    // id comes with the handle: no start handshake is needed.
    unsigned id = 0;
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, threadEntry, static_cast<ThreadState*>(impl), 0, &id);
    if (handle == 0) {
        const int err = errno != 0 ? errno : EAGAIN;
        delete impl;
        return err;
    }
    impl->handle = reinterpret_cast<HANDLE>(handle);
    if (timeCritical) ::SetThreadPriority(impl->handle, THREAD_PRIORITY_TIME_CRITICAL);
    m_id = static_cast<uint32_t>(id);
    m_impl = impl;
    return 0;
}

void Thread::join()
{
    if (!m_impl) return;
    ::WaitForSingleObject(m_impl->handle, INFINITE);
    ::CloseHandle(m_impl->handle);
    delete m_impl;
    m_impl = nullptr;
    m_id = 0;
}

}  // namespace qel::platform
