// Tests of page areas: nothing present until written, zero when read, whole pages writable.
#include "Platform/PageMemory.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tests/Support/PageResidency.h"

namespace platformpagememorytest {
namespace {

using qel::platform::allocatePages;
using qel::platform::freePages;

TEST(PlatformPageMemory, AnAreaTakesPagesOnlyAsTheyAreWritten) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = 40 * page + 123;  // not whole pages: the last one is given whole
    auto* area = static_cast<uint8_t*>(allocatePages(bytes));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % page, 0u);
    EXPECT_EQ(qel::test::residentPages(area, bytes), 0);
    area[3 * page + 5] = 7;
    area[bytes - 1] = 9;
    EXPECT_EQ(qel::test::residentPages(area, bytes), 2);
    EXPECT_EQ(area[3 * page + 4], 0);
    EXPECT_EQ(area[3 * page + 5], 7);
    EXPECT_EQ(area[bytes - 1], 9);
    freePages(area, bytes);
}

// An area of large pages starts on their boundary, reads zero, is writable to its last byte and
// takes nothing until written; areas that follow one another do not overlap.
TEST(PlatformPageMemory, ALargePageAreaStartsOnItsBoundaryAndIsWhole) {
    const size_t alignment = qel::platform::largePageAreaAlignment();
    ASSERT_GT(alignment, 0u);
    EXPECT_EQ(alignment & (alignment - 1), 0u);
    const size_t bytes = 2 * alignment + 5000;  // not whole large pages
    auto* first = static_cast<uint8_t*>(qel::platform::allocateLargePageArea(bytes));
    auto* second = static_cast<uint8_t*>(qel::platform::allocateLargePageArea(bytes));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (uint8_t* area : {first, second}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % alignment, 0u);
        const int64_t resident = qel::test::residentPages(area, bytes);
        if (resident >= 0) {
            EXPECT_EQ(resident, 0);
        }
        EXPECT_EQ(area[0], 0);
        EXPECT_EQ(area[bytes - 1], 0);
    }
    EXPECT_TRUE(first + bytes <= second || second + bytes <= first);
    std::memset(first, 0x5a, bytes);
    std::memset(second, 0xa5, bytes);
    EXPECT_EQ(std::count(first, first + bytes, 0x5a), static_cast<ptrdiff_t>(bytes));
    EXPECT_EQ(std::count(second, second + bytes, 0xa5), static_cast<ptrdiff_t>(bytes));
    freePages(first, bytes);
    freePages(second, bytes);
}

TEST(PlatformPageMemory, NothingAskedNothingGiven) {
    EXPECT_EQ(allocatePages(0), nullptr);
    EXPECT_EQ(qel::platform::allocateLargePageArea(0), nullptr);
    freePages(nullptr, 4096);  // ignored
}

}  // namespace
}  // namespace platformpagememorytest
