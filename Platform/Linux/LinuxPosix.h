// POSIX call helpers shared by the Linux backend: retries after EINTR and whole-buffer writes.
#pragma once

#include <cerrno>
#include <cstddef>

namespace qel::platform::posix {

// Runs call() again while it fails (a negative result) with EINTR; returns the last result,
// with errno set by that call when it failed.
template <class Call>
auto retryOnInterrupt(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

// Hands the count bytes at data to transfer(bytes, remaining) (a write or send returning the
// number taken, or a negative value with errno) until every byte is taken. Returns 0, or the
// errno of the first failure other than EINTR.
template <class Transfer>
int transferAll(const void* data, size_t count, Transfer transfer) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < count) {
        const auto n = retryOnInterrupt([&] { return transfer(bytes + done, count - done); });
        if (n < 0) return errno;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace qel::platform::posix
