// A helper program run without a shell (CreateProcess with one quoted command line), its output
// read through a pipe and polled from the GUI thread's pump. The process handle is kept in the
// process id field (64-bit on Windows), the pipe's read handle in the descriptor field (kernel
// handles are 32-bit values).
#include "Platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

namespace {

HANDLE processOf(pid_t pid) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(pid)); }

// One argument quoted for the C run-time's command-line parser: blanks, tabs and quotes kept
// as they are, backslashes doubled only before a quote.
void appendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The full path of an executable found on PATH (".exe" added when the name has no extension).
std::wstring searchPath(const std::string& name)
{
    const std::wstring wide = win32::widen(name);
    wchar_t found[MAX_PATH] = {};
    if (::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr) == 0) return {};
    return found;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        ::TerminateProcess(processOf(pid_), 1);  // never stalls the thread that owns it
        ::CloseHandle(processOf(pid_));
    }
    closePipe();
}

int ChildProcess::start(const std::vector<std::string>& argv, const std::string& input)
{
    if (pid_ > 0) return EBUSY;
    if (argv.empty()) return EINVAL;
    if (!input.empty()) return ENOTSUP;  // no caller on Windows gives its program input
    closePipe();
    output_.clear();
    exitCode_ = -1;
    const std::wstring program = searchPath(argv[0]);
    if (program.empty()) return ENOENT;
    std::wstring line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += L' ';
        appendQuoted(line, win32::widen(a));
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return win32::lastErrno();
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = writeEnd;
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL made = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                       nullptr, nullptr, &si, &pi);
    const int err = made ? 0 : win32::lastErrno();
    ::CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (!made) {
        ::CloseHandle(readEnd);
        return err;
    }
    ::CloseHandle(pi.hThread);
    pid_ = static_cast<pid_t>(reinterpret_cast<intptr_t>(pi.hProcess));
    pipe_ = HandleToLong(readEnd);
    return 0;
}

void ChildProcess::drain()
{
    if (pipe_ < 0) return;
    HANDLE pipe = LongToHandle(pipe_);
    for (;;) {
        DWORD ready = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr)) {
            closePipe();  // the child closed its end
            return;
        }
        if (ready == 0) return;
        char buffer[4096];
        DWORD n = 0;
        if (!::ReadFile(pipe, buffer, std::min<DWORD>(ready, sizeof(buffer)), &n, nullptr) || n == 0) {
            closePipe();
            return;
        }
        output_.append(buffer, n);
    }
}

bool ChildProcess::poll()
{
    if (pid_ <= 0) return true;
    drain();
    if (::WaitForSingleObject(processOf(pid_), 0) != WAIT_OBJECT_0) return false;
    drain();
    DWORD code = 0;
    exitCode_ = ::GetExitCodeProcess(processOf(pid_), &code) ? static_cast<int>(code) : -1;
    ::CloseHandle(processOf(pid_));
    pid_ = -1;
    closePipe();
    return true;
}

void ChildProcess::closePipe()
{
    if (pipe_ >= 0) ::CloseHandle(LongToHandle(pipe_));
    pipe_ = -1;
}

bool findOnPath(const std::string& name) { return !searchPath(name).empty(); }

}  // namespace qel::platform
