// POSIX TCP/IPv4 sockets: name resolution, client streams and a loopback listener.
#include "Platform/Platform.h"
#include "Platform/IPv4AddressList.h"
#include "Platform/Linux/LinuxPosix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qel::platform {

namespace {

// Takes both values in host byte order and stores them in network order, so callers never swap
// bytes themselves.
sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

// Waits for `events` on fd; ETIMEDOUT on expiry.
int waitFor(int fd, short events, uint32_t timeoutMs)
{
    pollfd pfd{fd, events, 0};
    // poll takes any negative timeout as endless, so finite waits are capped at 0x7FFFFFFF:
    // 3000000000 ms would otherwise turn negative in the cast to int.
    const int timeout = timeoutMs == kWaitInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
    const int n = posix::retryOnInterrupt([&] { return ::poll(&pfd, 1, timeout); });
    if (n > 0)
        return 0;
    return n == 0 ? ETIMEDOUT : errno;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    // Resetting to -1 makes a repeated close a no-op; the old number may already belong to another
    // descriptor.
    fd = -1;
}

}  // namespace

// Returns 0 or an errno value; resolver failures are mapped onto errno codes, with EHOSTUNREACH
// for those that have no case of their own.
int resolveHostIPv4(const std::string& host, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        switch (rc) {
        // EAI_SYSTEM is the code whose real reason is in errno; EIO stands in so that a failure
        // never returns 0.
        case EAI_SYSTEM: return errno != 0 ? errno : EIO;
        case EAI_AGAIN: return EAGAIN;
        case EAI_MEMORY: return ENOMEM;
        default: return EHOSTUNREACH;
        }
    }
    const int result = firstIPv4Address(list, address);
    ::freeaddrinfo(list);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Socket

int Socket::create()
{
    close();
    // Non-blocking until connected: connect waits with a time limit.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd < 0)
        return errno;
    m_fd = fd;
    return 0;
}

// Needs a socket from create(). Any failure after the EBADF check closes it, so another attempt
// must call create() again.
int Socket::connect(uint32_t address, uint16_t port, uint32_t timeoutMs)
{
    if (m_fd < 0)
        return EBADF;
    const int fd = m_fd;
    sockaddr_in sa = makeAddress(address, port);
    int err = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
        err = errno;
        // Neither code ends the attempt: the handshake goes on in the kernel, and the socket turns
        // writable once it is settled.
        if (err == EINPROGRESS || err == EINTR) {
            err = waitFor(fd, POLLOUT, timeoutMs);
            if (err == 0) {
                socklen_t len = sizeof(err);
                // Writable also covers a refused connection, so the outcome is read from SO_ERROR,
                // which puts 0 in err on success.
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
    }
    // Blocking from here on: send and receive wait as the callers expect.
    if (err == 0) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            err = errno;
    }
    if (err != 0)
        close();
    return err;
}

int Socket::sendAll(const void* data, size_t count)
{
    if (m_fd < 0)
        return ENOTCONN;
    return posix::transferAll(data, count, [this](const char* bytes, size_t left) {
        // MSG_NOSIGNAL makes a peer that has gone away show up as EPIPE instead of a SIGPIPE that
        // could end the process.
        return ::send(m_fd, bytes, left, MSG_NOSIGNAL);
    });
}

// Returns after one successful read, which may bring fewer bytes than capacity. A return of 0 with
// got at 0 means the peer ended its stream (or capacity was 0); on an error got is left unchanged.
int Socket::receive(void* buffer, size_t capacity, size_t& got)
{
    if (m_fd < 0)
        return ENOTCONN;
    const ssize_t n = posix::retryOnInterrupt([&] { return ::recv(m_fd, buffer, capacity, 0); });
    if (n < 0)
        return errno == EWOULDBLOCK ? EAGAIN : errno;
    got = static_cast<size_t>(n);
    return 0;
}

int Socket::setReceiveTimeout(uint32_t timeoutMs)
{
    if (m_fd < 0)
        return ENOTCONN;
    // 1500 ms becomes 1 s and 500000 us. A timeout of 0 gives a zero timeval, which means waiting
    // without limit.
    timeval tv{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
    return ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == 0 ? 0 : errno;
}

// Ends both directions but keeps the descriptor, so a receive blocked in another thread returns;
// close() is still needed to release it.
void Socket::shutdown()
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void Socket::close() { closeFd(m_fd); }

// ---------------------------------------------------------------------------------------------
// ListeningSocket

ListeningSocket::~ListeningSocket() { close(); }

int ListeningSocket::listenLoopback()
{
    close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return errno;
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
    // sa.
    sockaddr_in sa = makeAddress(kLoopbackIPv4, 0);
    socklen_t len = sizeof(sa);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        // Saved first, because ::close may overwrite errno.
        int err = errno;
        ::close(fd);
        return err;
    }
    // Members are set only once every step has worked, so a failure leaves the listener closed
    // with port 0.
    m_fd = fd;
    m_port = ntohs(sa.sin_port);
    return 0;
}

int ListeningSocket::accept(Socket& connection, uint32_t timeoutMs)
{
    if (m_fd < 0)
        return EBADF;
    if (int err = waitFor(m_fd, POLLIN, timeoutMs); err != 0)
        return err;
    const int fd = posix::retryOnInterrupt([&] { return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); });
    if (fd < 0)
        return errno;
    // The connection's earlier socket is dropped only now, so a timeout or failed accept leaves it
    // as it was.
    connection.close();
    connection.m_fd = fd;
    return 0;
}

void ListeningSocket::close()
{
    closeFd(m_fd);
    m_port = 0;
}

}  // namespace qel::platform
