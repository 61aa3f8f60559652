// The first IPv4 address of a name resolver's answer (getaddrinfo's list), for the socket
// backends.
#pragma once

#include <cerrno>
#include <cstdint>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#endif

namespace qel::platform {

// Sets `address` (host byte order) from the list's first IPv4 entry and returns 0;
// EHOSTUNREACH when it has none. The list stays the caller's to free.
inline int firstIPv4Address(const addrinfo* list, uint32_t& address)
{
    for (const addrinfo* it = list; it; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr) {
            address = ntohl(reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr);
            return 0;
        }
    }
    return EHOSTUNREACH;
}

}  // namespace qel::platform
