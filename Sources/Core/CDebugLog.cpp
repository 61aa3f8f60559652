// The debug log: formats diagnostic lines and appends them to the file named by the log path.
#include "Sources/Core/CDebugLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Platform.h"
#include "Sources/Core/CString.h"

// The log path, fixed when the program is built. The product leaves it empty: nothing is
// written. Development builds may pass -DQEL_DEBUG_LOG_PATH="\"/tmp/corvantis.log\"".
#ifndef QEL_DEBUG_LOG_PATH
#define QEL_DEBUG_LOG_PATH ""
#endif

namespace qel {

namespace {

// Line buffers of debugLog: a formatted message, and a message with " // " and a name.
// They live on the caller's stack, so threads never share one.
constexpr size_t kMessageBuffer = 1024;
constexpr size_t kNamedBuffer = 2048;

struct LogState {
    platform::RecursiveMutex lock;  // serialises file access and the fields below
    std::string path = QEL_DEBUG_LOG_PATH;
    bool deleteBeforeFirstWrite = true;  // set at load; cleared by the first write attempt
    std::atomic<bool> enabled{!path.empty()};
};

// Built right after the allocator's teardown object and destroyed just before it (module
// global order, see CString.cpp), so lines written from the other globals' destructors still
// find it, and a module that is unloaded gives its memory back.
__attribute__((init_priority(102))) LogState g_logState;

LogState& logState() { return g_logState; }

void writeBytes(const char* text, size_t length) {
    LogState& state = logState();
    platform::ScopedLock guard(state.lock);
    if (state.path.empty()) return;
    if (state.deleteBeforeFirstWrite) platform::removeFile(state.path);
    // Opening is the first write attempt: the flag clears whether or not it succeeds.
    platform::File file;
    const int opened = file.open(state.path, platform::OpenMode::ReadWrite);
    state.deleteBeforeFirstWrite = false;
    if (opened != 0) return;  // the line is lost; a later line tries again
    int64_t end = 0;
    if (file.seek(0, platform::SeekOrigin::End, end) != 0) return;
    std::string line(text, length);
    line += "\r\n";
    file.write(line.data(), line.size());  // one write: lines never interleave
    file.close();
}

void logFormatted(const CString* name, const char* format, va_list args) {
    char message[kMessageBuffer];
    std::vsnprintf(message, sizeof(message), format, args);  // cuts to 1023 bytes
    if (name == nullptr || name->isEmpty()) {
        writeBytes(message, std::strlen(message));
        return;
    }
    CString narrowName(*name);
    if (narrowName.isWide()) narrowName.narrow();
    char named[kNamedBuffer];
    std::snprintf(named, sizeof(named), "%s // %s", message, narrowName.narrowData());
    writeBytes(named, std::strlen(named));
}

}  // namespace

void writeLogLine(const CString& line) {
    if (!debugLogEnabled()) return;
    if (!line.isWide()) {
        writeBytes(line.narrowData(), static_cast<size_t>(line.length()));
        return;
    }
    CString narrowed(line);
    narrowed.narrow();  // low byte of each character
    writeBytes(narrowed.narrowData(), static_cast<size_t>(narrowed.length()));
}

void debugLog(const char* format, ...) {
    if (!debugLogEnabled()) return;
    va_list args;
    va_start(args, format);
    logFormatted(nullptr, format, args);
    va_end(args);
}

void debugLogNamed(const CString& name, const char* format, ...) {
    if (!debugLogEnabled()) return;
    va_list args;
    va_start(args, format);
    logFormatted(&name, format, args);
    va_end(args);
}

bool debugLogEnabled() { return logState().enabled.load(std::memory_order_acquire); }

void setDebugLogPath(const char* path) {
    LogState& state = logState();
    platform::ScopedLock guard(state.lock);
    state.path = path != nullptr ? path : "";
    state.deleteBeforeFirstWrite = true;
    state.enabled.store(!state.path.empty(), std::memory_order_release);
}

}  // namespace qel
