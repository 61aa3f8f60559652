// Module path, XDG application-data folders and the debug output line.
#include "Platform/Platform.h"
#include "Platform/Linux/LinuxPosix.h"

#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

namespace qel::platform {

bool pinLibraryOf(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        return false;
    // RTLD_NOLOAD: only an object already mapped; RTLD_NODELETE: never unmapped from now on.
    // The handle's own reference is dropped again; the flag stays.
    void* handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

void* openSystemLibrary(const char* file)
{
    // RTLD_LOCAL: its symbols bind nothing else in the process.
    return ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* library, const char* name)
{
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

void closeLibrary(void* library)
{
    if (library != nullptr)
        ::dlclose(library);
}

std::string modulePath()
{
    // dladdr on a function of ours names the shared object (or executable) it lives in.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    if (!path.empty() && path.front() == '/')
        return path;
    // A relative name (the main executable as started, or a module loaded by a relative
    // path) is resolved; a bare name is the main executable found through PATH.
    const char* name = path.find('/') != std::string::npos ? path.c_str() : "/proc/self/exe";
    if (char* resolved = ::realpath(name, nullptr)) {
        path = resolved;
        ::free(resolved);
    }
    return path;
}

std::string moduleFolder()
{
    std::string path = modulePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

std::string withFinalSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

}  // namespace

std::string userDataFolder()
{
    // Relative values are ignored, as the XDG base-directory rules require.
    if (const char* value = std::getenv("XDG_DATA_HOME"); value && value[0] == '/')
        return withFinalSlash(value);
    std::string home = homeFolder();
    return home.empty() ? std::string() : withFinalSlash(home) + ".local/share/";
}

std::string commonDataFolder()
{
    if (const char* value = std::getenv("XDG_DATA_DIRS")) {
        std::string_view list = value;
        while (!list.empty()) {
            size_t colon = list.find(':');
            std::string_view entry = list.substr(0, colon);
            if (!entry.empty() && entry.front() == '/')
                return withFinalSlash(std::string(entry));
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
    }
    return "/usr/local/share/";
}

void writeDebugLine(std::string_view line)
{
    std::string text(line);
    text += '\n';
    // A failed write loses the line: there is nowhere left to report it.
    posix::transferAll(text.data(), text.size(),
                       [](const char* bytes, size_t left) { return ::write(STDERR_FILENO, bytes, left); });
}

}  // namespace qel::platform
