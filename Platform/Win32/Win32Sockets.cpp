// Windows Sockets TCP/IPv4: name resolution, client streams and a loopback listener. A SOCKET
// is kept in the descriptor field (socket handles are 32-bit values on 64-bit Windows).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "Platform/IPv4AddressList.h"
#include "Platform/Platform.h"

#include <algorithm>
#include <cerrno>

#include "Platform/Win32/Win32Api.h"

namespace qel::platform {

namespace {

// Windows Sockets is started once per process, on first use, and left running.
bool socketsStarted()
{
    // The initialiser runs once even when several threads arrive together. A failed start is
    // remembered too: each later call returns false and its caller reports EIO.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int errnoFromSockets(int code)
{
    switch (code) {
    case WSAEWOULDBLOCK:
    // Both labels land here and the conditional splits them: a timeout gives ETIMEDOUT, a
    // would-block EAGAIN. receive() handles its own timeouts before it gets here.
    case WSAETIMEDOUT: return code == WSAETIMEDOUT ? ETIMEDOUT : EAGAIN;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNABORTED: return ECONNABORTED;
    case WSAESHUTDOWN:
    case WSAENOTCONN: return EPIPE;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAEADDRINUSE: return EADDRINUSE;
    case WSAEINTR: return EINTR;
    case WSAENOBUFS: return ENOBUFS;
    case WSAEMFILE: return EMFILE;
    case WSANOTINITIALISED:
    case WSAENOTSOCK: return EBADF;
    default: return EIO;
    }
}

// Call this straight after the failing call: a further Winsock call, closesocket() included, may
// replace the thread's last error.
int lastSocketErrno() { return errnoFromSockets(::WSAGetLastError()); }

// Going through unsigned widens the value with zero bits, where a direct cast from int would copy
// the sign bit.
SOCKET socketOf(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

// Leaves -1 in the caller's field, so a second close does nothing and cannot hit a handle value
// the system has since given to another socket.
void closeFd(int& fd)
{
    if (fd >= 0) ::closesocket(socketOf(fd));
    fd = -1;
}

sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

// Waits until the socket is writable (connected) or readable (a connection to accept).
int waitFor(SOCKET s, bool write, uint32_t timeoutMs)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Windows reports a failed non-blocking connect in the exception set, not the write set.
    // Without this set a refused connection would look like a timeout.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    // 1500 ms becomes 1 s and 500000 microseconds. For kWaitInfinite the value is ignored, since
    // select() then gets a null pointer.
    timeval tv{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000};
    const int n = ::select(0, write ? nullptr : &set, write ? &set : nullptr, write ? &failed : nullptr,
                           timeoutMs == kWaitInfinite ? nullptr : &tv);
    if (n < 0) return lastSocketErrno();
    if (n == 0) return ETIMEDOUT;
    // Ready does not mean connected, as an entry in the failed set counts too; connect() therefore
    // reads SO_ERROR afterwards.
    return 0;
}

}  // namespace

int resolveHostIPv4(const std::string& host, uint32_t& address)
{
    if (!socketsStarted()) return EIO;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list); rc != 0) {
        switch (rc) {
        case EAI_AGAIN: return EAGAIN;
        case EAI_MEMORY: return ENOMEM;
        default: return EHOSTUNREACH;
        }
    }
    // The address must be read before the list is freed. The failure returns above have no list to
    // free.
    const int result = firstIPv4Address(list, address);
    ::freeaddrinfo(list);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Socket

int Socket::create()
{
    // A socket already held is given up first, so after a failure the object holds none.
    close();
    if (!socketsStarted()) return EIO;
    // Not inherited by child processes.
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return lastSocketErrno();
    m_fd = static_cast<int>(s);
    return 0;
}

int Socket::connect(uint32_t address, uint16_t port, uint32_t timeoutMs)
{
    if (m_fd < 0) return EBADF;
    const SOCKET s = socketOf(m_fd);
    // Non-blocking while connecting: the wait below has a time limit.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    const sockaddr_in sa = makeAddress(address, port);
    int err = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
        // WSAEWOULDBLOCK is the normal answer here: the connection is under way and waitFor() sees
        // it through. Other codes are final.
        err = ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : lastSocketErrno();
        if (err == 0) err = waitFor(s, true, timeoutMs);
        if (err == 0) {
            int soError = 0;
            int len = sizeof(soError);
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0)
                err = lastSocketErrno();
            else if (soError != 0)
                err = errnoFromSockets(soError);
        }
    }
    // Blocking from here on: send and receive wait as the callers expect.
    nonBlocking = 0;
    if (err == 0 && ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) err = lastSocketErrno();
    // A failure, a timeout included, closes the socket, so create() must run again before another
    // attempt. The error was saved before this.
    if (err != 0) close();
    return err;
}

int Socket::sendAll(const void* data, size_t count)
{
    if (m_fd < 0) return ENOTCONN;
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        // send() takes an int length, hence the cap of 1 GiB a call: 3 GiB needs at least three
        // rounds. It may also accept less than asked, so the loop advances by what was taken.
        const int n = ::send(socketOf(m_fd), bytes, static_cast<int>(std::min<size_t>(count, 1u << 30)), 0);
        if (n < 0) return lastSocketErrno();
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

// Returns after one recv(), possibly with fewer bytes than the capacity. Success with got at 0
// means the peer closed its side (or capacity was 0); on an error got keeps its old value.
int Socket::receive(void* buffer, size_t capacity, size_t& got)
{
    if (m_fd < 0) return ENOTCONN;
    const int n = ::recv(socketOf(m_fd), static_cast<char*>(buffer), static_cast<int>(std::min<size_t>(capacity, 1u << 30)), 0);
    if (n < 0) {
        // A receive timeout reads as WSAETIMEDOUT here; callers expect EAGAIN as on POSIX.
        const int code = ::WSAGetLastError();
        return code == WSAETIMEDOUT ? EAGAIN : errnoFromSockets(code);
    }
    got = static_cast<size_t>(n);
    return 0;
}

int Socket::setReceiveTimeout(uint32_t timeoutMs)
{
    if (m_fd < 0) return ENOTCONN;
    const DWORD ms = timeoutMs;
    return ::setsockopt(socketOf(m_fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms)) == 0
               ? 0
               : lastSocketErrno();
}

void Socket::shutdown()
{
    // The descriptor stays open and in m_fd; close() is still needed to release it.
    if (m_fd >= 0) ::shutdown(socketOf(m_fd), SD_BOTH);
}

void Socket::close() { closeFd(m_fd); }

// ---------------------------------------------------------------------------------------------
// ListeningSocket

ListeningSocket::~ListeningSocket() { close(); }

int ListeningSocket::listenLoopback()
{
    close();
    if (!socketsStarted()) return EIO;
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return lastSocketErrno();
    // Port 0 lets the system pick a free port; getsockname() below overwrites sa with the one
    // chosen.
    sockaddr_in sa = makeAddress(kLoopbackIPv4, 0);
    int len = sizeof(sa);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        // Saved before closesocket(), which could replace the error of whichever call failed.
        const int err = lastSocketErrno();
        ::closesocket(s);
        return err;
    }
    m_fd = static_cast<int>(s);
    m_port = ntohs(sa.sin_port);
    return 0;
}

int ListeningSocket::accept(Socket& connection, uint32_t timeoutMs)
{
    if (m_fd < 0) return EBADF;
    if (const int err = waitFor(socketOf(m_fd), false, timeoutMs); err != 0) return err;
    const SOCKET s = ::accept(socketOf(m_fd), nullptr, nullptr);
    if (s == INVALID_SOCKET) return lastSocketErrno();
    // Only now is the caller's former connection dropped; a timeout or failed accept leaves it as
    // it was.
    connection.close();
    connection.m_fd = static_cast<int>(s);
    return 0;
}

void ListeningSocket::close()
{
    closeFd(m_fd);
    m_port = 0;
}

}  // namespace qel::platform
