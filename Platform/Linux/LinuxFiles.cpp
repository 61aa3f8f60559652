// POSIX files and folders with errno results.
#include "Platform/Platform.h"
#include "Platform/Linux/LinuxPosix.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel::platform {

// ---------------------------------------------------------------------------------------------
// File

int File::open(const std::string& path, OpenMode mode)
{
    // An object that is already open drops its old descriptor first, so a failed open leaves it
    // closed rather than on the previous file.
    close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    // Write empties an existing file at once, while ReadWrite below keeps its contents; both
    // create a missing one, with 0666 cut down by the process's umask.
    case OpenMode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    }
    const int fd = posix::retryOnInterrupt([&] { return ::open(path.c_str(), flags, 0666); });
    if (fd < 0)
        return errno;
    // A folder opens for reading on Linux; callers expect a file.
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    // Stored only after the folder check, so the EISDIR path leaves the object closed.
    m_fd = fd;
    return 0;
}

// Loops over short reads, so on success `got` is below `count` only when the end of the file was
// reached. On an error `got` is left unset, although earlier rounds may already have moved the
// file position.
int File::read(void* buffer, size_t count, size_t& got)
{
    if (m_fd < 0)
        return EBADF;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = posix::retryOnInterrupt(
            [&] { return ::read(m_fd, static_cast<char*>(buffer) + done, count - done); });
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    got = done;
    return 0;
}

// A failure part way, such as a full disk, can leave the first bytes written; the result does not
// tell how many.
int File::write(const void* buffer, size_t count)
{
    if (m_fd < 0)
        return EBADF;
    return posix::transferAll(buffer, count,
                              [this](const char* bytes, size_t left) { return ::write(m_fd, bytes, left); });
}

int File::seek(int64_t offset, SeekOrigin origin, int64_t& position)
{
    if (m_fd < 0)
        return EBADF;
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t at = lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return errno;
    position = at;
    return 0;
}

int File::tell(int64_t& position) { return seek(0, SeekOrigin::Current, position); }

// Asks the descriptor instead of seeking to the end, so the read and write position stays where it
// was.
int File::size(int64_t& bytes)
{
    if (m_fd < 0)
        return EBADF;
    struct stat st{};
    if (fstat(m_fd, &st) != 0)
        return errno;
    bytes = st.st_size;
    return 0;
}

int File::flush()
{
    if (m_fd < 0)
        return EBADF;
    return fsync(m_fd) == 0 ? 0 : errno;
}

int File::close()
{
    if (m_fd < 0)
        return 0;
    // Linux releases the descriptor even when close fails (EINTR included): never retry.
    int result = ::close(m_fd) == 0 ? 0 : errno;
    // Cleared on failure too, since a second close could hit a descriptor number that another
    // thread has just been given.
    m_fd = -1;
    return result == EINTR ? 0 : result;
}

// ---------------------------------------------------------------------------------------------
// Paths

int statPath(const std::string& path, PathInfo& info)
{
    struct stat st{};
    // stat follows symbolic links: a link to a folder counts as a folder, and a dangling link
    // gives ENOENT.
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isRegularFile = S_ISREG(st.st_mode);
    info.size = st.st_size;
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
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

// For "/a//b" the empty segments at 0 and 3 are skipped, and mkdir runs on "/a" and then "/a//b".
// Folders made before a failure stay.
int createDirectoryPath(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    // Each prefix ending before a "/" (and the whole path) is made when missing.
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) {  // a non-empty segment: skips the root and doubled separators
            std::string prefix = path.substr(0, end);
            if (::mkdir(prefix.c_str(), 0777) != 0) {
                int err = errno;
                if (err != EEXIST)
                    return err;
                // EEXIST also comes back for a plain file of that name, which cannot hold the next
                // segment.
                if (!isDirectory(prefix))
                    return ENOTDIR;
            }
        }
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    return 0;
}

int renameOver(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int removeDirectory(const std::string& path)
{
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

// `entries` is replaced only on full success and keeps its old contents on any error; the order is
// readdir's, unsorted.
int listFolder(const std::string& path, std::vector<FolderEntry>& entries)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return errno;
    std::vector<FolderEntry> found;
    std::string base = path.empty() || path.back() == '/' ? path : path + "/";
    int err = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart;
        // the isDirectory call of an earlier round may have left it set.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            err = errno;
            break;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry item;
        item.name = name;
        // The entry's own type saves a stat per name; only links and file systems that report no
        // type need the lookup. A dangling link is still listed, as a non-folder.
        if (entry->d_type == DT_DIR)
            item.isDirectory = true;
        else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
            item.isDirectory = isDirectory(base + item.name);
        found.push_back(std::move(item));
    }
    ::closedir(dir);
    if (err != 0)
        return err;
    entries = std::move(found);
    return 0;
}

}  // namespace qel::platform
