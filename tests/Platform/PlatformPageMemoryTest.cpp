// Tests of page areas: nothing present until written, zero when read, whole pages writable.
#include "Platform/PageMemory.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/Support/PageResidency.h"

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

TEST(PlatformPageMemory, NothingAskedNothingGiven) {
    EXPECT_EQ(allocatePages(0), nullptr);
    freePages(nullptr, 4096);  // ignored
}

}  // namespace
