// Ownership of the files and sockets of Platform.h, the same on every backend: each keeps its
// system handle in the descriptor field (-1 when closed) and releases it in its own close().
#include "Platform/Platform.h"

#include <utility>

namespace qel::platform {

File::~File() { close(); }

File::File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

}  // namespace qel::platform
