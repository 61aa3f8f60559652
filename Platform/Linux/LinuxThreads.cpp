// POSIX locks, events, threads, thread ids and the monotonic clock.
#include "Platform/Platform.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace qel::platform {

// ---------------------------------------------------------------------------------------------
// RecursiveMutex: a std::recursive_mutex placed in the object's own storage, so that the
// public header needs no threading header and construction allocates nothing.

static_assert(sizeof(std::recursive_mutex) <= 64);
static_assert(alignof(std::recursive_mutex) <= 16);

static std::recursive_mutex& nativeMutex(unsigned char* storage)
{
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}

RecursiveMutex::RecursiveMutex() { new (m_storage) std::recursive_mutex(); }
RecursiveMutex::~RecursiveMutex()
{
    // With glibc, std::recursive_mutex is statically initialised and its destructor leaves the
    // pthread mutex alone. Destroying it here ends its life for the thread checker, which
    // tracks locks by address: a lock built later at the same address (pooled objects reuse
    // their blocks) is then a new lock, not the old one with its lock-order history.
    pthread_mutex_destroy(nativeMutex(m_storage).native_handle());
    nativeMutex(m_storage).~recursive_mutex();
}
void RecursiveMutex::lock() { nativeMutex(m_storage).lock(); }
bool RecursiveMutex::tryLock() { return nativeMutex(m_storage).try_lock(); }
void RecursiveMutex::unlock() { nativeMutex(m_storage).unlock(); }

// ---------------------------------------------------------------------------------------------
// Thread ids, names, sleeping, time

uint32_t currentThreadId()
{
    // Cached per thread: gettid is a system call and the id never changes.
    thread_local uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

void setCurrentThreadName(const std::string& name)
{
    char shortName[16] = {};
    name.copy(shortName, sizeof(shortName) - 1);
    pthread_setname_np(pthread_self(), shortName);
}

void sleepMs(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint64_t monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// ---------------------------------------------------------------------------------------------
// AutoResetEvent

struct AutoResetEvent::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    bool signalled = false;
};

AutoResetEvent::AutoResetEvent() : m_impl(std::make_unique<Impl>()) {}
AutoResetEvent::~AutoResetEvent() = default;

void AutoResetEvent::set()
{
    {
        std::lock_guard<std::mutex> hold(m_impl->mutex);
        m_impl->signalled = true;
    }
    m_impl->wake.notify_one();
}

WaitResult AutoResetEvent::wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> hold(m_impl->mutex);
    auto isSignalled = [this] { return m_impl->signalled; };
    if (timeoutMs == kWaitInfinite)
        m_impl->wake.wait(hold, isSignalled);
    else if (!m_impl->wake.wait_for(hold, std::chrono::milliseconds(timeoutMs), isSignalled))
        return WaitResult::Timeout;
    m_impl->signalled = false;  // auto-reset: this wake consumes the signal
    return WaitResult::Signalled;
}

// ---------------------------------------------------------------------------------------------
// Thread

namespace {

struct ThreadState {
    pthread_t handle{};
    std::function<void()> body;
    // Start handshake: the new thread publishes its kernel id before start() returns.
    std::mutex mutex;
    std::condition_variable started;
    uint32_t id = 0;
};

void* threadEntry(void* arg)
{
    auto* impl = static_cast<ThreadState*>(arg);
    {
        std::lock_guard<std::mutex> hold(impl->mutex);
        impl->id = currentThreadId();
    }
    impl->started.notify_one();
    impl->body();
    return nullptr;
}

}  // namespace

struct Thread::Impl : ThreadState {};

Thread::Thread() = default;
Thread::~Thread() { join(); }

int Thread::start(std::function<void()> body, bool timeCritical)
{
    if (m_impl)
        return EBUSY;
    auto* impl = new (std::nothrow) Impl;
    if (!impl)
        return ENOMEM;
    impl->body = std::move(body);
    if (int err = pthread_create(&impl->handle, nullptr, threadEntry, static_cast<ThreadState*>(impl)); err != 0) {
        delete impl;
        return err;
    }
    if (timeCritical) {
        // Best effort: an unprivileged process is usually refused real-time scheduling.
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        pthread_setschedparam(impl->handle, SCHED_FIFO, &param);
    }
    {
        std::unique_lock<std::mutex> hold(impl->mutex);
        impl->started.wait(hold, [impl] { return impl->id != 0; });
        m_id = impl->id;
    }
    m_impl = impl;
    return 0;
}

void Thread::join()
{
    if (!m_impl)
        return;
    pthread_join(m_impl->handle, nullptr);
    delete m_impl;
    m_impl = nullptr;
    m_id = 0;
}

}  // namespace qel::platform
