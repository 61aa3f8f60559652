// Module path, the per-user and common application-data folders and the debug output line.
#include "Platform/Platform.h"

#include <shlobj.h>

#include <mutex>

#include "Platform/Win32/Win32Api.h"
#include "Platform/Win32/Win32Testing.h"

namespace qel::platform {

namespace {

// The module (DLL or executable) that holds address; null when none does.
HMODULE moduleOf(const void* address)
{
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!::GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module)) return nullptr;
    return module;
}

std::string withFinalSlash(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A known folder by its CSIDL, in our form with a final "/"; empty when the system has none.
std::string shellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return withFinalSlash(win32::ourPath(path));
}

// Folders tests put in place of the shell's (Win32Testing.h); empty: the shell's.
std::mutex g_dataFolderLock;
std::string g_userDataOverride;
std::string g_commonDataOverride;

std::string dataFolder(const std::string& override, int csidl)
{
    {
        std::lock_guard<std::mutex> hold(g_dataFolderLock);
        if (!override.empty()) return override;
    }
    return shellFolder(csidl);
}

}  // namespace

bool pinLibraryOf(const void* address)
{
    HMODULE module = nullptr;
    // PIN: the module stays loaded until the process ends, whatever frees it later.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
    return ::GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module) != FALSE;
}

std::string modulePath()
{
    HMODULE module = moduleOf(reinterpret_cast<const void*>(&modulePath));
    if (module == nullptr) return {};
    // Long paths: the buffer grows until the name fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return win32::ourPath(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string moduleFolder()
{
    std::string path = modulePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The per-user application-data folder (roaming) and the one common to all users.
std::string userDataFolder() { return dataFolder(g_userDataOverride, CSIDL_APPDATA); }
std::string commonDataFolder() { return dataFolder(g_commonDataOverride, CSIDL_COMMON_APPDATA); }

namespace win32 {

void setDataFoldersForTesting(const std::string& user, const std::string& common)
{
    std::lock_guard<std::mutex> hold(g_dataFolderLock);
    g_userDataOverride = user.empty() ? user : withFinalSlash(user);
    g_commonDataOverride = common.empty() ? common : withFinalSlash(common);
}

}  // namespace win32

void writeDebugLine(std::string_view line)
{
    std::string text(line);
    text += '\n';
    // The error output when the process has one (a console, a redirected file), and the
    // debugger's output in any case. A failed write loses the line.
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    ::OutputDebugStringW(win32::widen(text).c_str());
}

}  // namespace qel::platform
