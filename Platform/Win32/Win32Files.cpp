// Win32 files and folders with errno results. A file handle is kept in the descriptor field:
// kernel handles are 32-bit values on 64-bit Windows (HandleToLong / LongToHandle).
#include "Platform/Platform.h"

#include <algorithm>
#include <cerrno>

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

namespace {

HANDLE handleOf(int fd) { return LongToHandle(fd); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// File

int File::open(const std::string& path, OpenMode mode)
{
    close();
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
    switch (mode) {
    case OpenMode::Read: break;
    case OpenMode::Write: access = GENERIC_WRITE, disposition = CREATE_ALWAYS; break;
    case OpenMode::ReadWrite: access = GENERIC_READ | GENERIC_WRITE, disposition = OPEN_ALWAYS; break;
    }
    // Others may read, write, rename and delete meanwhile, as on POSIX systems.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const std::wstring wide = win32::systemPath(path);
    if (const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
    HANDLE h = ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win32::lastErrno();
    m_fd = HandleToLong(h);
    return 0;
}

int File::read(void* buffer, size_t count, size_t& got)
{
    if (m_fd < 0) return EBADF;
    size_t done = 0;
    while (done < count) {
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        DWORD n = 0;
        if (!::ReadFile(handleOf(m_fd), static_cast<char*>(buffer) + done, ask, &n, nullptr)) return win32::lastErrno();
        if (n == 0) break;
        done += n;
    }
    got = done;
    return 0;
}

int File::write(const void* buffer, size_t count)
{
    if (m_fd < 0) return EBADF;
    size_t done = 0;
    while (done < count) {
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(handleOf(m_fd), static_cast<const char*>(buffer) + done, ask, &n, nullptr))
            return win32::lastErrno();
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

int File::seek(int64_t offset, SeekOrigin origin, int64_t& position)
{
    if (m_fd < 0) return EBADF;
    const DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance{}, at{};
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(handleOf(m_fd), distance, &at, method)) return win32::lastErrno();
    position = at.QuadPart;
    return 0;
}

int File::tell(int64_t& position) { return seek(0, SeekOrigin::Current, position); }

int File::size(int64_t& bytes)
{
    if (m_fd < 0) return EBADF;
    LARGE_INTEGER n{};
    if (!::GetFileSizeEx(handleOf(m_fd), &n)) return win32::lastErrno();
    bytes = n.QuadPart;
    return 0;
}

int File::flush()
{
    if (m_fd < 0) return EBADF;
    return ::FlushFileBuffers(handleOf(m_fd)) ? 0 : win32::lastErrno();
}

int File::close()
{
    if (m_fd < 0) return 0;
    const int result = ::CloseHandle(handleOf(m_fd)) ? 0 : win32::lastErrno();
    m_fd = -1;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Paths

int statPath(const std::string& path, PathInfo& info)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(win32::systemPath(path).c_str(), GetFileExInfoStandard, &data))
        return win32::lastErrno();
    info.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.isRegularFile = !info.isDirectory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    info.size = info.isRegularFile ? static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow) : 0;
    return 0;
}

bool fileExists(const std::string& path)
{
    PathInfo info;
    return statPath(path, info) == 0 && info.isRegularFile;
}

bool isDirectory(const std::string& path)
{
    PathInfo info;
    return statPath(path, info) == 0 && info.isDirectory;
}

int createDirectory(const std::string& path)
{
    return ::CreateDirectoryW(win32::systemPath(path).c_str(), nullptr) ? 0 : win32::lastErrno();
}

int createDirectoryPath(const std::string& path)
{
    if (path.empty()) return ENOENT;
    // Each prefix ending before a "/" (and the whole path) is made when missing; a drive
    // ("C:") is never made.
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const bool drive = end == 2 && path[1] == ':';
        if (end > at && !drive) {
            const std::string prefix = path.substr(0, end);
            if (const int err = createDirectory(prefix); err != 0) {
                if (err != EEXIST) return err;
                if (!isDirectory(prefix)) return ENOTDIR;
            }
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return 0;
}

int renameOver(const std::string& from, const std::string& to)
{
    return ::MoveFileExW(win32::systemPath(from).c_str(), win32::systemPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : win32::lastErrno();
}

int removeFile(const std::string& path)
{
    return ::DeleteFileW(win32::systemPath(path).c_str()) ? 0 : win32::lastErrno();
}

int removeDirectory(const std::string& path)
{
    return ::RemoveDirectoryW(win32::systemPath(path).c_str()) ? 0 : win32::lastErrno();
}

int listFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    const std::string base = path.empty() || path.back() == '/' ? path : path + "/";
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW(win32::systemPath(base + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A folder with nothing in it at all (no "." either: a drive's root).
        if (code == ERROR_FILE_NOT_FOUND && isDirectory(path)) {
            entries.clear();
            return 0;
        }
        if (code == ERROR_DIRECTORY || (code == ERROR_PATH_NOT_FOUND && fileExists(path))) return ENOTDIR;
        return win32::errnoFromSystem(code);
    }
    std::vector<FolderEntry> found;
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry item;
        item.name = win32::narrow(name);
        item.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        found.push_back(std::move(item));
    } while (::FindNextFileW(find, &data));
    const DWORD code = ::GetLastError();
    ::FindClose(find);
    if (code != ERROR_NO_MORE_FILES) return win32::errnoFromSystem(code);
    entries = std::move(found);
    return 0;
}

}  // namespace qel::platform
