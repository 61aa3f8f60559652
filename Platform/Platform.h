// Operating-system layer: locks, threads, floating-point state, files, sockets, message targets.
#pragma once

// Everything the framework asks of the operating system goes through this header; nothing
// outside Platform/ includes system headers for threads, files, sockets or windowing.
//
// Conventions:
// - Paths are UTF-8 `std::string`s with "/" separators; nothing here changes the process's
//   current directory.
// - Operations that can fail return an `int` error code: 0 on success, otherwise the `errno`
//   value of the failing system call (always > 0). Outputs are written only on success.
// - No function throws.

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qel::platform {

// ---------------------------------------------------------------------------------------------
// Locks

// A recursive mutex: the framework's "critical section". The owning thread may lock it again;
// it is released when every lock has been matched by an unlock. Never allocates.
class RecursiveMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex();
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock();
    bool tryLock();  // true when the lock was taken (or re-entered) without waiting
    void unlock();

private:
    alignas(16) unsigned char m_storage[64];
};

// Holds a lock for the lifetime of the scope.
class ScopedLock {
public:
    explicit ScopedLock(RecursiveMutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~ScopedLock() { m_mutex.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    RecursiveMutex& m_mutex;
};

// ---------------------------------------------------------------------------------------------
// Threads and events

// The calling thread's kernel id: stable for the thread's lifetime, unique among live threads.
uint32_t currentThreadId();

// Names the calling thread for debuggers and `top` (the system keeps the first 15 bytes).
void setCurrentThreadName(const std::string& name);

void sleepMs(uint32_t ms);

// Monotonic time in milliseconds, the system's tick count: counted from the system's start on
// Linux and Windows (the real clock, never the injected one of the message targets).
uint64_t monotonicMs();

constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signalled, Timeout };

// An auto-reset event: `set` wakes one waiter, or the next `wait` when nobody waits; each
// wake consumes the signal. Any thread.
class AutoResetEvent {
public:
    AutoResetEvent();
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void set();
    WaitResult wait(uint32_t timeoutMs = kWaitInfinite);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A joinable thread running one function. The owner joins before destruction (the destructor
// joins a thread still running).
class Thread {
public:
    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread. Returns once the thread exists and `id()` is valid.
    // `timeCritical` asks for real-time scheduling; refusal by the system is not an error.
    // Fails with EBUSY while a previous thread has not been joined.
    int start(std::function<void()> body, bool timeCritical = false);

    // Waits for the thread to end; does nothing when no thread runs. Not from the thread itself.
    void join();

    bool running() const { return m_impl != nullptr; }
    uint32_t id() const { return m_id; }  // kernel id of the started thread; 0 before start

private:
    struct Impl;
    Impl* m_impl = nullptr;
    uint32_t m_id = 0;
};

// ---------------------------------------------------------------------------------------------
// Floating-point state (x86-64)

// MXCSR bits: six exception masks (invalid, denormal, divide-by-zero, overflow, underflow,
// precision) and the two rounding-control bits.
constexpr uint32_t kMxcsrExceptionMasks = 0x1F80u;
constexpr uint32_t kMxcsrRoundingMask = 0x6000u;
// x87 control word: six exception masks and the two rounding-control bits.
constexpr uint16_t kX87ExceptionMasks = 0x003Fu;
constexpr uint16_t kX87RoundingMask = 0x0C00u;

uint32_t getMxcsr();
void setMxcsr(uint32_t value);
uint16_t getX87ControlWord();
// A word that unmasks any exception also clears the pending x87 exception flags first, so that
// a flag raised earlier under a mask cannot trap at the next x87 instruction.
void setX87ControlWord(uint16_t value);

// Entry guard for host and system callbacks: when any exception is unmasked or the rounding is
// not to-nearest, masks all exceptions and rounds to nearest (in MXCSR and the x87 word), and
// restores the caller's words on scope exit. Flush-to-zero, denormals-are-zero and x87
// precision bits are left as they are. MXCSR comes back exactly (its exception flags too);
// x87 flags raised inside are dropped when the caller's word unmasks exceptions. Cheap when
// nothing needs changing.
class FloatingPointGuard {
public:
    FloatingPointGuard();
    ~FloatingPointGuard();
    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

private:
    uint32_t m_oldMxcsr;
    uint16_t m_oldX87;
    bool m_mxcsrChanged;
    bool m_x87Changed;
};

// ---------------------------------------------------------------------------------------------
// Module and folders

// Full path of the shared object (or executable) holding this code; empty when unknown.
std::string modulePath();
// Its folder with a final "/"; empty when unknown.
std::string moduleFolder();
// Keeps the shared library that holds address loaded until the process ends, also when every
// module that loaded it is unloaded. False when address lies in no shared library that is
// loaded (the main executable counts as pinned).
bool pinLibraryOf(const void* address);
#if !defined(_WIN32)
// A library of the system opened by its file name ("libmvec.so.1"), found where the system's
// loader looks, for a part of the module that needs it only later than the module's load; null
// when it is not there. Kept open until closeLibrary. A system call that reads files: not on an
// audio thread.
void* openSystemLibrary(const char* file);
// The address of `name` in a library of openSystemLibrary; null when it has none.
void* librarySymbol(void* library, const char* name);
// Closes a library of openSystemLibrary (null is ignored); its symbols are no longer used.
void closeLibrary(void* library);
#endif

// Per-user application data base: $XDG_DATA_HOME, or ~/.local/share when unset, empty or not
// absolute. With a final "/". Empty when no home folder is known.
std::string userDataFolder();
// Shared application data base: the first absolute entry of $XDG_DATA_DIRS, or
// /usr/local/share. With a final "/".
std::string commonDataFolder();

// ---------------------------------------------------------------------------------------------
// Files and folders

enum class OpenMode {
    Read,       // existing file, read only
    Write,      // created when missing, truncated to 0 when present; write only
    ReadWrite,  // created when missing, contents kept; read and write
};

enum class SeekOrigin { Begin, Current, End };

// An open file. Move-only; the destructor closes it. One thread at a time.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int open(const std::string& path, OpenMode mode);  // closes a file already open first
    bool isOpen() const { return m_fd >= 0; }

    // Reads up to `count` bytes; fewer only at end of file. `got` receives the count read.
    int read(void* buffer, size_t count, size_t& got);
    // Writes all `count` bytes or fails.
    int write(const void* buffer, size_t count);
    // Moves the position; `position` receives the new one (may pass the end).
    int seek(int64_t offset, SeekOrigin origin, int64_t& position);
    int tell(int64_t& position);
    int size(int64_t& bytes);
    int flush();  // hands written data to the storage device
    // Closes the file; returns the error of the final close (a deferred write failure).
    int close();

private:
    int m_fd = -1;
};

struct PathInfo {
    bool isDirectory = false;
    bool isRegularFile = false;
    int64_t size = 0;
};

// Follows symbolic links. ENOENT when nothing is there.
int statPath(const std::string& path, PathInfo& info);
bool fileExists(const std::string& path);   // a regular file is there
bool isDirectory(const std::string& path);  // a folder is there

// Creates one folder (mode 0777 before the umask). EEXIST when something is already there.
int createDirectory(const std::string& path);
// Creates every missing folder of a "/"-separated path. Succeeds when all exist afterwards;
// a non-folder in the way gives ENOTDIR or EEXIST.
int createDirectoryPath(const std::string& path);
// Atomically replaces `to` with `from` (same file system): write a temporary, then rename.
int renameOver(const std::string& from, const std::string& to);
int removeFile(const std::string& path);
int removeDirectory(const std::string& path);  // an empty folder

struct FolderEntry {
    std::string name;  // no folder part; "." and ".." are never listed
    bool isDirectory = false;
};

// Lists a folder in no particular order.
int listFolder(const std::string& path, std::vector<FolderEntry>& entries);

// ---------------------------------------------------------------------------------------------
// Sockets (TCP over IPv4)

// Resolves a host name or dotted address to its first IPv4 address, in host byte order.
// Failures without an errno are mapped: EHOSTUNREACH (no such host), EAGAIN (temporary
// failure), ENOMEM; a system failure gives its errno.
int resolveHostIPv4(const std::string& host, uint32_t& address);

constexpr uint32_t kLoopbackIPv4 = 0x7F000001u;

// A connected TCP stream. Move-only; the destructor closes it. `send`/`receive` on one thread;
// `shutdown` from any thread unblocks them.
class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The two steps of a connection, so that a caller can tell which one failed. `create`
    // makes an unconnected stream socket (closing one already open first); its failure is the
    // system's (EMFILE when the process has no descriptor left). `connect` connects the created
    // socket to address:port (host byte order); EBADF when none was created, ETIMEDOUT after
    // `timeoutMs` (kWaitInfinite: the system's own limit); a failure closes the socket.
    int create();
    int connect(uint32_t address, uint16_t port, uint32_t timeoutMs);
    // Sends every byte or fails; a closed peer gives EPIPE (no signal is raised).
    int sendAll(const void* data, size_t count);
    // Receives up to `capacity` bytes; `got` is 0 when the peer has closed the stream.
    // With a receive timeout set, an expiry gives EAGAIN.
    int receive(void* buffer, size_t capacity, size_t& got);
    int setReceiveTimeout(uint32_t timeoutMs);  // 0: wait without limit
    void shutdown();  // ends both directions; blocked calls return
    void close();
    bool isOpen() const { return m_fd >= 0; }

private:
    friend class ListeningSocket;
    int m_fd = -1;
};

// A listening socket on 127.0.0.1 with a port chosen by the system (for local tests).
class ListeningSocket {
public:
    ListeningSocket() = default;
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int listenLoopback();
    uint16_t port() const { return m_port; }
    // Waits up to `timeoutMs` for one connection; ETIMEDOUT when none came.
    int accept(Socket& connection, uint32_t timeoutMs);
    void close();

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// ---------------------------------------------------------------------------------------------
// Clipboard (UTF-8 text). Headless: a process-wide store. Any thread.

void setClipboardText(const std::string& text);
std::string getClipboardText();  // empty when the clipboard holds no text

// ---------------------------------------------------------------------------------------------
// System pointer: warp and show/hide. GUI thread. Headless: nothing moves; the calls are
// recorded for tests (last warp position, number of warps, show and hide calls).

void warpPointer(int32_t x, int32_t y);
void showPointer(bool show);

struct PointerRecord {
    int32_t x = 0;
    int32_t y = 0;
    int32_t warpCount = 0;
    int32_t showCount = 0;
    int32_t hideCount = 0;
};
PointerRecord pointerRecord();
void resetPointerRecord();

// ---------------------------------------------------------------------------------------------
// Debug output

// Writes one line (a final newline is added) to the process's error output in one call.
void writeDebugLine(std::string_view line);

// ---------------------------------------------------------------------------------------------
// Message targets ("hidden windows")
//
// A target belongs to the thread that created it. Any thread posts to it; messages and timer
// ticks are delivered only by `pump()` on the owning thread, in the order each poster posted
// them (one queue per owning thread, so also across that thread's targets).
//
//   poster thread(s) --post--> [owner thread's queue] --pump() on owner--> handler(msg, w, l)
//
// Handles are ids looked up in a registry: using one after `destroyTarget` is safe and fails
// with EBADF. Destroying a target drops its pending messages and timers.

struct TargetHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const TargetHandle&) const = default;
};

using MessageHandler = std::function<void(uint32_t msg, uint64_t wparam, int64_t lparam)>;

// Message id of timer ticks; wparam carries the timer id, lparam 0.
constexpr uint32_t kTimerMessage = 0x0113u;
// Pending posted messages one target may hold; a post beyond it fails with ENOBUFS.
constexpr size_t kMaxPendingMessages = 65536;

// Creates a target owned by the calling thread; an empty handler gives an empty handle. A
// handler's result, if any, is ignored. Targets are destroyed before their thread ends.
TargetHandle createTarget(MessageHandler handler);
template <class Handler>
    requires(!std::is_same_v<std::decay_t<Handler>, MessageHandler> &&
             std::is_invocable_v<Handler&, uint32_t, uint64_t, int64_t>)
TargetHandle createTarget(Handler&& handler)
{
    return createTarget(MessageHandler(
        [h = std::forward<Handler>(handler)](uint32_t msg, uint64_t wparam, int64_t lparam) mutable {
            (void)h(msg, wparam, lparam);
        }));
}

// Any thread. A destroyed target's handler that is running on its owner finishes its call.
int destroyTarget(TargetHandle target);
// Any thread. EBADF when the target is gone, ENOBUFS when its queue is full.
int post(TargetHandle target, uint32_t msg, uint64_t wparam, int64_t lparam);
// A bounded lock-free post path to one target, for posters that must never wait or allocate
// (the audio thread). `post()` above takes the registry lock, which the owner's pump also
// takes; a queue opened here is a fixed ring of message cells allocated once, written by any
// number of posters with atomic operations only and drained by the owner's `pump()` (after
// the messages of the locked path, in each poster's order). When the ring is full a post fails
// at once with ENOBUFS and is counted in `refusedCount()`; nothing grows while the owner does
// not pump. After the target is destroyed posts fail with EBADF and pending cells are dropped.
//
//   real-time poster --PostQueue::post--> [ring of `capacity` cells] --pump() on owner-->
//                                         handler(msg, w, l)
class PostQueue {
public:
    // Opens a queue on a live target; capacity is rounded up to a power of two (at least 2).
    // Not from a real-time thread (allocates, takes the registry lock). Null when the target
    // is gone.
    static std::shared_ptr<PostQueue> open(TargetHandle target, size_t capacity);
    ~PostQueue();
    PostQueue(const PostQueue&) = delete;
    PostQueue& operator=(const PostQueue&) = delete;

    // Any thread; never blocks, never allocates. 0, ENOBUFS (ring full) or EBADF (target gone).
    int post(uint32_t msg, uint64_t wparam, int64_t lparam);
    // Posts refused because the ring was full, since the queue was opened.
    uint64_t refusedCount() const;
    size_t capacity() const;
    TargetHandle target() const;
    // Takes the oldest pending cell without delivering it; false when none is left. Only on
    // the target's owner thread (the ring's one consumer): to drain the ring early, or after
    // the target is destroyed to free what pending messages refer to.
    bool takePending(uint32_t& msg, uint64_t& wparam, int64_t& lparam);

    struct Impl;

private:
    explicit PostQueue(std::shared_ptr<Impl> ring);
    std::shared_ptr<Impl> m_ring;  // shared with the owner thread's list in the registry
};

// Any thread. Starts or restarts timer `id` of the target: ticks every `periodMs` (at least
// 1) from now. A timer ticks at most once per pump; ticks missed while nobody pumped are
// not made up.
int setTimer(TargetHandle target, uint32_t id, uint32_t periodMs);
// Any thread. ENOENT when the target has no such timer.
int killTimer(TargetHandle target, uint32_t id);

// Delivers, on the calling thread, the messages posted to its targets before this call and
// then the timers that are due. Never blocks; handlers may post, pump, create and destroy
// targets (a modal loop of the system's runs our pump from inside a handler). Returns the number
// of handler calls made. Entries of the host into the plug-in do not pump while the thread is
// inside a pump (insidePump): a host that calls back in from a handler finds nothing delivered.
int pump();

// A delivery domain: targets that belong to a unit of work (one plug-in instance) instead of
// to the thread that created them. A host may create the instance on a thread that ends or
// never calls again and drive it from others; the domain's messages and timers are delivered
// by `pumpDomain` on whichever thread calls it, one thread at a time.
//
//   any poster --post--> [the domain's queue] --pumpDomain() on any thread--> handler
//
// Targets created on a thread while a DomainScope of the domain is open there join the domain.
// The thread that creates the domain (its home) also delivers it in its own pump(), as a
// courtesy to callers that pump only their thread; it is never the only one that can. The
// domain outlives its targets (the owner destroys them first).
class DeliveryDomain {
public:
    DeliveryDomain();
    ~DeliveryDomain();
    DeliveryDomain(const DeliveryDomain&) = delete;
    DeliveryDomain& operator=(const DeliveryDomain&) = delete;
    uint64_t key() const { return m_key; }

    struct State;  // shared with the registry's list of the home thread's domains

private:
    friend int pumpDomain(DeliveryDomain& domain);
    const uint64_t m_key;
    std::shared_ptr<State> m_state;
};

// Targets that the calling thread creates while the scope lives belong to `domain`. Scopes nest.
class DomainScope {
public:
    explicit DomainScope(DeliveryDomain& domain);
    ~DomainScope();
    DomainScope(const DomainScope&) = delete;
    DomainScope& operator=(const DomainScope&) = delete;

private:
    uint64_t m_outer;
};

// Delivers the domain's posted messages and due timers on the calling thread, as pump() does
// for a thread's. Never blocks: 0 at once while another thread delivers the domain, or when
// the calling thread is inside a pump (of its own targets or of a domain) already.
int pumpDomain(DeliveryDomain& domain);
// True while the calling thread runs a pump (of its own targets or of a domain).
bool insidePump();
// True when the calling thread owns at least one target.
bool hasTargets();

// Clock of the message targets, in milliseconds. Tests inject their own monotonic clock;
// an empty function restores the system's monotonic clock.
void setClock(std::function<uint64_t()> nowMs);
uint64_t clockNowMs();

}  // namespace qel::platform
