// Test support (POSIX): the process's file descriptors all in use for one scope.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace qel::test {

// Lowers the soft descriptor limit to at most 256 and takes every descriptor left below it,
// so that the next call that needs one fails with EMFILE; gives them back and restores the
// limit at the end of the scope. `exhausted()` says whether the limit was reached.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft() {
        if (getrlimit(RLIMIT_NOFILE, &m_old) != 0) return;
        rlimit low = m_old;
        low.rlim_cur = std::min<rlim_t>(m_old.rlim_cur, 256);
        m_lowered = setrlimit(RLIMIT_NOFILE, &low) == 0;
        m_fds.reserve(static_cast<size_t>(low.rlim_cur));
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                m_exhausted = errno == EMFILE;
                break;
            }
            m_fds.push_back(fd);
        }
    }
    ~NoDescriptorsLeft() {
        for (const int fd : m_fds) ::close(fd);
        if (m_lowered) setrlimit(RLIMIT_NOFILE, &m_old);
    }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

    bool exhausted() const { return m_exhausted; }

private:
    rlimit m_old{};
    bool m_lowered = false;
    bool m_exhausted = false;
    std::vector<int> m_fds;
};

}  // namespace qel::test
