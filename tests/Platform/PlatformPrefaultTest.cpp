// Tests of prefaulting: the pages of a range become present and keep what they held.
#include "Platform/Prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace platformprefaulttest {
namespace {

using qel::platform::prefaultMemory;

// Residency of each page of a mapping, from mincore.
std::vector<bool> residentPages(void* start, size_t pages, size_t pageSize) {
    std::vector<unsigned char> flags(pages);
    std::vector<bool> resident(pages, false);
    if (mincore(start, pages * pageSize, flags.data()) != 0) return resident;
    for (size_t i = 0; i < pages; ++i) resident[i] = (flags[i] & 1) != 0;
    return resident;
}

// A range that starts and ends inside pages already written: every page it touches is present
// afterwards, the written bytes around and inside it are unchanged, the fresh pages read zero,
// and the pages outside it stay untouched.
TEST(PlatformPrefault, MakesTheCoveredPagesPresentAndKeepsTheirContents) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kPages = 16;
    void* mapping = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* bytes = static_cast<uint8_t*>(mapping);
    // Pages 1 and 12 hold data; the range runs from inside page 1 to inside page 12.
    for (size_t i = 0; i < page; ++i) {
        bytes[page + i] = static_cast<uint8_t>(i * 7 + 1);
        bytes[12 * page + i] = static_cast<uint8_t>(i * 13 + 5);
    }
    const std::vector<bool> before = residentPages(mapping, kPages, page);
    ASSERT_FALSE(before[5]) << "a page never written is not present yet";

    if (!prefaultMemory(bytes + page + 100, 11 * page - 200)) {
        munmap(mapping, kPages * page);
        GTEST_SKIP() << "the kernel cannot prefault (older than Linux 5.14)";
    }
    const std::vector<bool> after = residentPages(mapping, kPages, page);
    for (size_t p = 1; p <= 12; ++p) EXPECT_TRUE(after[p]) << "page " << p;
    EXPECT_FALSE(after[0]);
    for (size_t p = 13; p < kPages; ++p) EXPECT_FALSE(after[p]) << "page " << p;
    for (size_t i = 0; i < page; ++i) {
        ASSERT_EQ(bytes[page + i], static_cast<uint8_t>(i * 7 + 1)) << "byte " << i << " of page 1";
        ASSERT_EQ(bytes[12 * page + i], static_cast<uint8_t>(i * 13 + 5)) << "byte " << i << " of page 12";
    }
    for (size_t i = 2 * page; i < 12 * page; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    munmap(mapping, kPages * page);
}

TEST(PlatformPrefault, RefusesNothingToDo) {
    uint8_t byte = 3;
    EXPECT_FALSE(prefaultMemory(nullptr, 4096));
    EXPECT_FALSE(prefaultMemory(&byte, 0));
    EXPECT_EQ(byte, 3);
}

}  // namespace
}  // namespace platformprefaulttest
